// The snapshot-camera commands that older devices, or devices without a
// capability, answer through other commands: the camera record from the CCD
// record and the camera parameters, the ITS composite record inside its 2012
// bytes, and the 6162 entries from the records of 134 and 6103.
#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigReentry.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/snap/SnapCfg.h"

namespace {

constexpr uint32_t kCcd = 152, kCamera320 = 320, kVtp = 204, kAbility = 40;
constexpr uint32_t kComposite = 492, kComposite2012 = 2012, kRecord4118 = 108, kEntry6162 = 588;
// The store of a 108-byte record goes out with this buffer size.
constexpr uint32_t kStore4118 = 244;
// Keeps the entry buffer size within 32 bits: 588 * 65536 is 38535168.
constexpr uint32_t kMaxEntries = 0x10000;

// One run of bytes: its offset in the CCD record, its offset in the camera record and its length.
struct Map {
    uint16_t ccd, rec, len;
};
// Most runs after byte 112 change place, for example CCD byte 116 is camera byte 228. Bytes 76 to
// 78 are also permuted: 76 goes to 78, 77 to 79 and 78 to 76.
constexpr Map kCcdFields[] = {{4, 4, 72},     {72, 72, 4},    {76, 78, 1},    {77, 79, 1},    {78, 76, 1},
                              {84, 84, 24},   {108, 108, 4},  {112, 112, 4},  {116, 228, 1},  {117, 229, 1},
                              {118, 230, 1},  {120, 231, 1},  {121, 232, 1},  {122, 233, 1},  {123, 234, 1},
                              {124, 235, 1},  {131, 239, 1},  {119, 142, 1},  {129, 220, 1},  {130, 221, 1}};
// By byte 10 of the snapshot-camera ability.
constexpr Map kCcdAbility0[] = {{13, 161, 1}, {36, 164, 4}};
// Camera bytes 161 and 164 to 167 come from CCD 134 and 136 here, but from CCD 13 and 36 under
// ability 0.
constexpr Map kCcdAbility1[] = {{132, 160, 1}, {133, 163, 1}, {134, 161, 1},
                                {135, 162, 1}, {136, 164, 4}, {140, 168, 4}};

// Copies each run towards the camera record on a get and back on a set. Nothing is byte-swapped,
// as both records are in host order.
template <size_t N> void Apply(const Map (&m)[N], uint8_t* ccd, uint8_t* rec, bool get)
{
    for (const Map& f : m) {
        get ? std::memcpy(rec + f.rec, ccd + f.ccd, f.len) : std::memcpy(ccd + f.ccd, rec + f.rec, f.len);
    }
}

// Returns -1 so that a caller can log and fail in one statement. The last error is read but not
// changed, which lets Tolerated() look at it afterwards.
int LogFailed(const char* what)
{
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "%s err[%u]", what, GetLastErrorNumber());
    return -1;
}

// Error 23 from a sub-command counts as no failure. This reads the last error, so it must be asked
// before another call can replace it.
bool Tolerated() { return GetLastErrorNumber() == 23; }

// The 40-byte snapshot-camera ability, or -1 with the error left by the call.
int FetchAbility(const CONFIG_PARAM* ctx, uint8_t* out40)
{
    const ConfigReentry& r = GetConfigReentry();
    if (r.GetDeviceAbility == nullptr) {
        SetLastErrorNumber(FLK_ERR_NOT_SUPPORT);
        return -1;
    }
    if (!r.GetDeviceAbility(ctx->lUserID, 768, nullptr, 0, reinterpret_cast<char*>(out40), kAbility)) {
        // Carries the error of the ability call into the last error, where the caller's log and
        // Tolerated() look for it.
        if (r.GetLastError != nullptr) {
            SetLastErrorNumber(r.GetLastError());
        }
        return -1;
    }
    return 0;
}

} // namespace

// Reads the ability and the camera parameters first, then moves the fields between the two
// records, and on a set writes the changed camera parameters back. The ability decides which extra
// CCD fields take part.
int ConvertVTPParam(CONFIG_PARAM* ctx, uint8_t* ccd152, uint8_t* rec320, int direction)
{
    const bool get = direction != 0;
    // Only a set reads rec320, so only a set checks its length word.
    if (!get && GetHost<uint32_t>(rec320) != kCamera320) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // A get still carries the CCD fields when a fetch fails; a set stops before
    // it builds anything.
    int result = 0;
    std::vector<uint8_t> ability(kAbility, 0), vtp(kVtp, 0);
    if (FetchAbility(ctx, ability.data()) != 0) {
        LogFailed("GetDeviceAbility SNAPCAMERA_ABILITY");
        if (!Tolerated()) {
            if (!get) {
                return -1;
            }
            result = -1;
        }
        // With a cleared ability, byte 10 is 0 and the fields of kCcdAbility0 are used.
        std::fill(ability.begin(), ability.end(), 0);
    }
    // A set needs this read as well: 1085 stores the whole 204-byte record, but only nine words of
    // it come from the camera record. The rest goes back as it was read, or as zeros if the read
    // failed with 23.
    if (RoadOlderGet(ctx, 1084, ctx->lChannel, vtp) != 0) {
        LogFailed("FLK_GET_VTPPARAM");
        if (!Tolerated()) {
            if (!get) {
                return -1;
            }
            result = -1;
        }
        std::fill(vtp.begin(), vtp.end(), 0);
    }
    if (!get) {
        // Built only after both fetches, so a set that stopped earlier leaves ccd152 without its
        // length word. ConvertCCDParamCfg relies on that.
        std::memset(ccd152, 0, kCcd);
        PutHost<uint32_t>(ccd152, kCcd);
    }
    // Must come before the ability fields. On a set the run of 72 bytes at 4 also writes CCD bytes
    // 13 and 36 to 39, which kCcdAbility0 then replaces from camera bytes 161 and 164. An ability
    // byte other than 0 or 1 adds no fields.
    Apply(kCcdFields, ccd152, rec320, get);
    if (ability[10] == 0) {
        Apply(kCcdAbility0, ccd152, rec320, get);
        if (get) {
            // No CCD field feeds byte 160 under ability 0, so the caller gets 255 there.
            rec320[160] = 255;
        }
    } else if (ability[10] == 1) {
        Apply(kCcdAbility1, ccd152, rec320, get);
    }
    // Nine words, camera bytes 176 to 211 against bytes 68 to 103 of the camera parameters; the
    // last, i = 8, pairs 208 with 100.
    for (uint32_t i = 0; i < 9; ++i) {
        get ? std::memcpy(rec320 + 176 + 4 * i, vtp.data() + 68 + 4 * i, 4)
            : std::memcpy(vtp.data() + 68 + 4 * i, rec320 + 176 + 4 * i, 4);
    }
    if (get) {
        return result;
    }
    PutHost<uint32_t>(vtp.data(), kVtp);
    // The CCD record is complete by now, so a failure here still leaves the caller something it
    // can store.
    if (RoadOlderSet(ctx, 1085, ctx->lChannel, vtp) != 0) {
        LogFailed("FLK_SET_VTPPARAM");
        return Tolerated() ? 0 : -1;
    }
    return 0;
}

// Serves 3001 from 1067 and 3002 through 1068, with ConvertVTPParam translating between the
// records. Returns 1 when the command is done.
int ConvertCCDParamCfg(CONFIG_PARAM* ctx)
{
    if (ctx->dwInterCommand != 12323) {
        return -1;
    }
    uint8_t* rec = RoadCallerRecord(ctx, kCamera320);
    if (rec == nullptr) {
        return -1;
    }
    std::vector<uint8_t> ccd(kCcd, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, 1067, ctx->lChannel, ccd) != 0) {
            return LogFailed("FLK_GET_CCDPARAMCFG");
        }
        std::memset(rec, 0, kCamera320);
        // The length word is written here because ConvertVTPParam does not set it on a get.
        PutHost<uint32_t>(rec, kCamera320);
        // The camera parameters complete the record where the device has them.
        ConvertVTPParam(ctx, ccd.data(), rec, 1);
        // The result of ConvertVTPParam is ignored, so any error it left is cleared before
        // reporting success.
        SetLastErrorNumber(FLK_ERR_NONE);
        return 1;
    }
    // A record of the wrong size would store an empty CCD record.
    if (GetHost<uint32_t>(rec) != kCamera320) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::vector<uint8_t> copy(rec, rec + kCamera320);
    // Tells two failures apart by the length word. Without 152 a fetch failed and nothing was
    // built, so the set stops. With 152 only the store of 1085 failed, and the CCD record is still
    // sent.
    if (ConvertVTPParam(ctx, ccd.data(), copy.data(), 0) != 0 && GetHost<uint32_t>(ccd.data()) != kCcd) {
        // Nothing of the caller's record reached the CCD record.
        return -1;
    }
    if (RoadOlderSet(ctx, 1068, ctx->lChannel, ccd) != 0) {
        LogFailed("FLK_SET_CCDPARAMCFG");
        if (!Tolerated()) {
            return -1;
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return 1;
}

// Direction 1 wraps the 492-byte record into a 2012-byte one, direction 0 takes it out again. The
// source's length word is checked before the target is touched.
int ConvertITSComposite2012(uint8_t* rec492, uint8_t* rec2012, int direction)
{
    if (direction != 0) {
        if (GetHost<uint32_t>(rec492) != kComposite) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        // Everything outside bytes 24 to 515 is zero after a get, apart from the length word.
        std::memset(rec2012, 0, kComposite2012);
        PutHost<uint32_t>(rec2012, kComposite2012);
        std::memcpy(rec2012 + 24, rec492, kComposite);
        return 0;
    }
    if (GetHost<uint32_t>(rec2012) != kComposite2012) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Only these 492 bytes are taken from the caller's record; its other fields have no
    // counterpart here.
    std::memcpy(rec492, rec2012 + 24, kComposite);
    return 0;
}

// Serves 3255 and 3256 through 3368 and 3369, which carry just the composite record inside the
// 2012 bytes. A failing step returns -1 and leaves its error in place.
int ConvertITSCfg3255Old(CONFIG_PARAM* ctx)
{
    if (ctx->dwInterCommand != 12332) {
        return -1;
    }
    uint8_t* rec = RoadCallerRecord(ctx, kComposite2012);
    if (rec == nullptr) {
        return -1;
    }
    std::vector<uint8_t> part(kComposite, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, 3368, ctx->lChannel, part) != 0 || ConvertITSComposite2012(part.data(), rec, 1) != 0) {
            return -1;
        }
    } else if (ConvertITSComposite2012(part.data(), rec, 0) != 0 || RoadOlderSet(ctx, 3369, ctx->lChannel, part) != 0) {
        return -1;
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return 1;
}

// Checks the source's length word, clears the target and gives it its own, then moves the shared
// fields. The entry has a 16-bit length word, the record a 32-bit one.
int ConvertSnapCompositeEntry(uint8_t* entry588, uint8_t* rec108, int direction)
{
    if (direction != 0) {
        if (GetHost<uint32_t>(rec108) != kRecord4118) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        std::memset(entry588, 0, kEntry6162);
        PutHost<uint16_t>(entry588, uint16_t(kEntry6162));
    } else {
        if (GetHost<uint16_t>(entry588) != kEntry6162) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        std::memset(rec108, 0, kRecord4118);
        PutHost<uint32_t>(rec108, kRecord4118);
    }
    uint8_t* e = entry588;
    uint8_t* r = rec108;
    const bool get = direction != 0;
    // Takes the record offset first and the entry offset second: mv(24, 6, 2) pairs record bytes
    // 24 and 25 with entry bytes 6 and 7.
    auto mv = [&](uint32_t ro, uint32_t eo, uint32_t n) {
        get ? std::memcpy(e + eo, r + ro, n) : std::memcpy(r + ro, e + eo, n);
    };
    mv(4, 4, 1);
    mv(24, 6, 2);
    mv(28, 152, 32);
    mv(60, 184, 16);
    mv(76, 328, 1);
    mv(80, 329, 1);
    mv(82, 330, 1);
    mv(84, 332, 1);
    // A named server replaces the four words.
    if (get || e[333] == 0) {
        // When a set skips this, record bytes 8 to 23 stay zero from the clearing above. A get
        // always fills the words and leaves entry byte 333 at 0.
        mv(8, 8, 16);
    }
    return 0;
}

// Runs one sub-command per entry and goes on after a failure, so each entry gets its own status.
int GetSnapCompositeCfg6162(CONFIG_PARAM* ctx)
{
    const uint32_t count = ctx->dwCount;
    const uint8_t* cond = static_cast<const uint8_t*>(ctx->lpCondBuffer);
    // Each entry needs a four-byte condition. The product is taken in 64 bits so that it cannot
    // wrap.
    if (count == 0 || count > kMaxEntries || cond == nullptr || ctx->dwCondBufferSize < uint64_t(4) * count) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    uint8_t* entries = RoadCallerRecord(ctx, kEntry6162 * count);
    if (entries == nullptr) {
        return SEL_FAILED;
    }
    uint8_t* status = static_cast<uint8_t*>(ctx->lpStatusList);
    const bool get = RoadIsGet(ctx);
    uint32_t done = 0, lastError = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The first byte of the condition picks the command pair: nonzero uses 6103/6104, zero
        // 134/135.
        const uint32_t cmd = cond[4 * uint64_t(i)] != 0 ? (get ? 6103 : 6104) : (get ? 134 : 135);
        uint8_t* entry = entries + uint64_t(kEntry6162) * i;
        // A fresh buffer per entry, so nothing carries over from the previous one. On a set the
        // conversion fills the first 108 bytes and the rest of the 244 go out as zeros.
        std::vector<uint8_t> rec(get ? kRecord4118 : kStore4118, 0);
        int r;
        if (get) {
            r = RoadOlderGet(ctx, cmd, ctx->lChannel, rec) == 0 ? ConvertSnapCompositeEntry(entry, rec.data(), 1) : -1;
        } else {
            r = ConvertSnapCompositeEntry(entry, rec.data(), 0) == 0 ? RoadOlderSet(ctx, cmd, ctx->lChannel, rec) : -1;
        }
        // Read at once, before the next entry's calls can change the last error.
        const uint32_t err = r == 0 ? 0 : GetLastErrorNumber();
        if (status != nullptr) {
            PutHost<uint32_t>(status + 4 * uint64_t(i), err);
        }
        if (r == 0) {
            ++done;
        } else {
            lastError = err;
        }
    }
    // Only a batch without any success fails, with the error of its last entry. If one of three
    // entries fails, the call is served with no error and the code stands only in the status list.
    if (done == 0) {
        SetLastErrorNumber(lastError);
        return SEL_FAILED;
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}
