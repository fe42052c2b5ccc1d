/*
 * Converts single fixed-size configuration records between the device's big-endian form and the
 * caller's host-order form. Simple records are described by a Record and its Field table, and Run
 * does the work for all of them: it checks the head of the source, clears the target, writes the
 * target's head and moves the fields. The calibration record has its head behind its data and so
 * takes its own path through Calibrate. The Member functions check both buffer lengths before
 * converting, while the Convert functions see bare pointers and rely on their caller for that.
 */
#include "module/config/names/ChannelCfgRecords.h"
#include "module/config/ConfigBaseFun.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireBytes.h"
#include "base/sdklog/SdkLog.h"

namespace {

// Versioned16 is a big-endian 16-bit length at 0 with a version byte at 2 and a length extension
// at 3. Size32 is a plain big-endian 32-bit length at 0.
enum class Head : uint8_t { Versioned16, Size32 };
enum class Kind : uint8_t { Bytes, U16, U32 };

// One offset serves both sides, so a field sits at the same place in the wire record and in the
// caller's. A repeated field steps by stride: B(8, 4, 70, 20) copies 4 bytes at 8, 28, 48 and so
// on up to 8 + 69 * 20 = 1388.
struct Field {
    uint16_t off;
    Kind kind;
    uint16_t width;   // bytes copied
    uint16_t count;   // repeats
    uint16_t stride;
};

// With a count of 1 the stride is multiplied by 0 alone, so its default of 0 does no harm. A
// repeated field must name its stride, or each round would copy the same bytes again.
constexpr Field B(uint16_t off, uint16_t n, uint16_t count = 1, uint16_t stride = 0)
{
    return {off, Kind::Bytes, n, count, stride};
}
constexpr Field H(uint16_t off, uint16_t count = 1, uint16_t stride = 0) { return {off, Kind::U16, 2, count, stride}; }
constexpr Field W(uint16_t off) { return {off, Kind::U32, 4, 1, 0}; }

// Single bits, tested with & in Run, so a record may combine several rules.
enum : uint8_t {
    R_VERSIONED_GET = 1,   // a non-zero version byte is taken whatever the length
    R_GET_ONLY = 2,
    R_LENGTH_AS_SIZE = 4,  // the time sign: its own length rule
    R_DATE_MODE = 8,
};

// size is the length of the record on both sides, and it also bounds the clearing of the target,
// so every field must end within it. A null nullText means that a missing buffer is refused
// without a log line.
struct Record {
    const char* name;
    uint32_t size;
    Head head;
    uint8_t rules;
    const Field* fields;
    uint32_t fieldCount;
    const char* nullText;
};

// Eight entries of 60 bytes start at 8, each giving 32 bytes at its start and 3 bytes at 32 within
// it. The last entry starts at 8 + 7 * 60 = 428, well inside the 572 bytes of the record.
constexpr Field kCabinet[] = {B(4, 1), B(8, 32, 8, 60), B(40, 3, 8, 60)};
constexpr Field kTimeSign[] = {B(4, 32)};
constexpr Field k3380[] = {B(4, 1), B(8, 4, 70, 20), H(12, 70, 20), H(14, 70, 20), W(1408)};
constexpr Field k5090[] = {B(4, 2)};
constexpr Field k5092[] = {B(4, 1), B(28, 1), B(52, 1), B(76, 1)};
constexpr Field k5095[] = {B(4, 1), B(8, 2), W(12)};
constexpr Field kOneByte[] = {B(4, 1)};
constexpr Field k3239[] = {B(4, 48)};
constexpr Field kTestSpot[] = {B(4, 2)};

#define FIELDS(f) f, sizeof f / sizeof f[0]
const Record kCabinetRec{"ConvertCabinetCfg", 572, Head::Versioned16, 0, FIELDS(kCabinet), "ConvertCabinetCfg buffer is NULL"};
const Record kTimeSignRec{"ConvertTimeSignCfg", 132, Head::Versioned16, R_LENGTH_AS_SIZE, FIELDS(kTimeSign),
                          "ConvertTimeSignCfg buffer is NULL"};
const Record k3380Rec{"ConvertCfg3380", 1476, Head::Versioned16, R_VERSIONED_GET, FIELDS(k3380), nullptr};
const Record k5090Rec{"ConvertCfg5090", 328, Head::Versioned16, R_DATE_MODE, FIELDS(k5090), nullptr};
const Record k5092Rec{"ConvertCfg5092", 164, Head::Versioned16, 0, FIELDS(k5092), nullptr};
const Record k5095Rec{"ConvertCfg5095", 56, Head::Versioned16, 0, FIELDS(k5095), nullptr};
const Record k5096Rec{"ConvertCfg5096", 68, Head::Versioned16, 0, FIELDS(kOneByte), nullptr};
const Record k3237Rec{"ConvertCfg3237", 68, Head::Versioned16, 0, FIELDS(kOneByte), nullptr};
const Record k3239Rec{"ConvertCfg3239", 116, Head::Versioned16, R_GET_ONLY, FIELDS(k3239), nullptr};
const Record kTestSpotRec{"ConvertTestSpot", 20, Head::Size32, 0, FIELDS(kTestSpot), "ConvertTestSpot buffer is NULL"};
#undef FIELDS

// The host side of a number goes through a local and memcpy, so the buffers need no particular
// alignment. Byte runs are copied unchanged, and get decides which side is big-endian.
void MoveField(const Field& f, const uint8_t* src, uint8_t* dst, bool get)
{
    for (uint32_t k = 0; k < f.count; ++k) {
        const uint32_t at = f.off + uint32_t(k) * f.stride;
        switch (f.kind) {
        case Kind::Bytes: std::memcpy(dst + at, src + at, f.width); break;
        case Kind::U16: {
            uint16_t v;
            if (get) {
                v = wire::GetBe16(src + at);
                std::memcpy(dst + at, &v, 2);
            } else {
                std::memcpy(&v, src + at, 2);
                wire::PutBe16(dst + at, v);
            }
            break;
        }
        case Kind::U32: {
            uint32_t v;
            if (get) {
                v = wire::GetBe32(src + at);
                std::memcpy(dst + at, &v, 4);
            } else {
                std::memcpy(&v, src + at, 4);
                wire::PutBe32(dst + at, v);
            }
            break;
        }
        }
    }
}

// The date-mode body: eight entries of which three bytes count, 256 bytes, or four blocks of 72.
void DateBody(const uint8_t* src, uint8_t* dst)
{
    // The mode is read from the source, where offset 4 holds it in either direction. An unknown
    // mode is logged but not refused: Run still returns 0, with the body left cleared.
    switch (src[4]) {
    case 1:
        // Each entry takes 24 bytes, of which the 21 after the copied three stay zero in the
        // target.
        for (uint32_t k = 0; k < 8; ++k) {
            std::memcpy(dst + 8 + 24 * k, src + 8 + 24 * k, 3);
        }
        break;
    case 2: std::memcpy(dst + 8, src + 8, 256); break;
    // The longest body: it ends at 8 + 288 = 296, within the 328 bytes of the record.
    case 3: std::memcpy(dst + 8, src + 8, 4 * 72); break;
    default: WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Unknown date mode"); break;
    }
}

int Run(const Record& r, uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        if (r.nullText != nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, r.nullText);
        }
        return Refuse(FLK_ERR_PARAMETER);
    }
    // Any non-zero direction counts as device to caller.
    const bool get = direction != 0;
    // Decided before the wire buffer is cleared, so a refused set leaves it as it was.
    if (!get && (r.rules & R_GET_ONLY)) {
        return -1;
    }
    if (get) {
        uint32_t size = r.size;
        if (r.head == Head::Size32) {
            if (wire::GetBe32(wire) != r.size) {
                return Refuse(FLK_ERR_VERSION_MISMATCH);
            }
        } else {
            // The byte at 3 counts units of 65535, not 65536: a low part of 5 with a 1 there gives
            // 65540. The records of this table are far shorter, so an exact match needs that byte
            // to be 0.
            const uint32_t length = wire::GetBe16(wire) + 0xFFFFu * wire[3];
            if (r.rules & R_LENGTH_AS_SIZE) {
                // Only a versioned reply says how long it is.
                if (wire[2] != 0 && length < r.size) {
                    return Refuse(FLK_ERR_VERSION_MISMATCH);
                }
                size = wire::GetBe16(wire);
            } else if (length != r.size && !((r.rules & R_VERSIONED_GET) && wire[2] != 0)) {
                return Refuse(FLK_ERR_VERSION_MISMATCH);
            }
        }
        // Clearing waits until the head has passed, so a refused reply leaves the caller's record
        // untouched. Whatever no field covers reads as zero afterwards.
        std::memset(api, 0, r.size);
        std::memcpy(api, &size, 4);
    } else {
        // On a set the caller must have filled in the size word at the start of its record.
        if (GetHost<uint32_t>(api) != r.size) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        // The clear also zeroes the version byte and the length extension, which the 16-bit head
        // write below does not touch.
        std::memset(wire, 0, r.size);
        if (r.head == Head::Size32) {
            wire::PutBe32(wire, r.size);
        } else {
            wire::PutBe16(wire, uint16_t(r.size));
        }
    }
    // Since offsets are shared, swapping the two pointers is all that the direction changes for
    // the field table.
    const uint8_t* src = get ? wire : api;
    uint8_t* dst = get ? api : wire;
    for (uint32_t i = 0; i < r.fieldCount; ++i) {
        MoveField(r.fields[i], src, dst, get);
    }
    if (r.rules & R_DATE_MODE) {
        DateBody(src, dst);
    }
    return 0;
}

int Member(const Record& r, CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api)
{
    // Both lengths are settled here because Run does not know them. A short caller record is a
    // parameter error in either direction, while short wire data gives 6 on a get and 17 on a set.
    if (wire.p == nullptr || api.p == nullptr || api.cap < r.size) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    if (wire.n < r.size) {
        return Refuse(ctx->dwDirection != 0 ? 6 : 17);
    }
    return Run(r, wire.p, api.p, int(ctx->dwDirection));
}

// The six words fill wire bytes 0 to 23 and the head follows at 24, but the caller's record starts
// with its size. Word k thus moves between wire 4 * k and caller 4 + 4 * k, while the 16-bit value
// is at 28 on both sides.
int Calibrate(uint8_t* wire, uint8_t* api, int direction, bool old)
{
    if (wire == nullptr || api == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "ConvertCalibrateTime buffer is NULL");
        return Refuse(FLK_ERR_PARAMETER);
    }
    // The older form has no way back to the device, so a set in that form ends before anything is
    // written.
    if (direction == 0) {
        if (old) {
            return -1;
        }
        if (GetHost<uint32_t>(api) != kCalibrateTimeSize) {
            return Refuse(FLK_ERR_PARAMETER);
        }
        std::memset(wire, 0, kCalibrateTimeSize);
        for (uint32_t k = 0; k < 6; ++k) {
            wire::PutBe32(wire + 4 * k, GetHost<uint32_t>(api + 4 + 4 * k));
        }
        wire::PutBe16(wire + 24, 20);
        wire[26] = 1;   // the newer form
        uint16_t v;
        std::memcpy(&v, api + 28, 2);
        wire::PutBe16(wire + 28, v);
        return 0;
    }
    if (!old && wire::GetBe16(wire + 24) != kCalibrateTimeSize) {
        return Refuse(FLK_ERR_VERSION_MISMATCH);
    }
    // For the older form the value at 28 keeps the zero from this clear, since that form ends
    // after the six words.
    std::memset(api, 0, kCalibrateTimeSize);
    std::memcpy(api, &kCalibrateTimeSize, 4);
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t v = wire::GetBe32(wire + 4 * k);
        std::memcpy(api + 4 + 4 * k, &v, 4);
    }
    if (!old) {
        const uint16_t v = wire::GetBe16(wire + 28);
        std::memcpy(api + 28, &v, 2);
    }
    return 0;
}

int CalibrateMember(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api, bool byMarker)
{
    if (wire.p == nullptr || api.p == nullptr || api.cap < kCalibrateTimeSize) {
        return Refuse(FLK_ERR_PARAMETER);
    }
    const bool get = ctx->dwDirection != 0;
    // The length is tested before the marker is read, so a 24-byte reply counts as the older form
    // instead of being read past its end. A 40-byte reply with the marker set counts as the newer
    // form and fails for being shorter than 44.
    const bool old = get && byMarker && !(wire.n > 26 && wire.p[26] == 1);
    if (wire.n < (old ? kCalibrateTimeOldWire : kCalibrateTimeSize)) {
        return Refuse(get ? 6 : 17);
    }
    return Calibrate(wire.p, api.p, int(ctx->dwDirection), old);
}

} // namespace

int ConvertCabinetCfg(uint8_t* w, uint8_t* a, int d) { return Run(kCabinetRec, w, a, d); }
int ConvertTimeSignCfg(uint8_t* w, uint8_t* a, int d) { return Run(kTimeSignRec, w, a, d); }
int ConvertCfg3380(uint8_t* w, uint8_t* a, int d) { return Run(k3380Rec, w, a, d); }
int ConvertCfg5090(uint8_t* w, uint8_t* a, int d) { return Run(k5090Rec, w, a, d); }
int ConvertCfg5092(uint8_t* w, uint8_t* a, int d) { return Run(k5092Rec, w, a, d); }
int ConvertCfg5095(uint8_t* w, uint8_t* a, int d) { return Run(k5095Rec, w, a, d); }
int ConvertCfg5096(uint8_t* w, uint8_t* a, int d) { return Run(k5096Rec, w, a, d); }
int ConvertCfg3237(uint8_t* w, uint8_t* a, int d) { return Run(k3237Rec, w, a, d); }
int ConvertCfg3239(uint8_t* w, uint8_t* a, int d) { return Run(k3239Rec, w, a, d); }
int ConvertTestSpot(uint8_t* w, uint8_t* a, int d) { return Run(kTestSpotRec, w, a, d); }
int ConvertCalibrateTime(uint8_t* w, uint8_t* a, int d) { return Calibrate(w, a, d, false); }
int ConvertCalibrateTimeOld(uint8_t* w, uint8_t* a, int d) { return Calibrate(w, a, d, true); }
int ConvertCfg1098(uint8_t* w, uint8_t* a, int d)
{
    // The null test must come before the read of w[26]; a null pointer then reaches Calibrate as
    // the newer form and is refused there. On a get w needs at least 27 readable bytes, even for
    // the older form.
    return Calibrate(w, a, d, d != 0 && w != nullptr && w[26] != 1);
}

// Each member hands over the same Record as its Convert counterpart, so the size checked here and
// the size converted cannot drift apart.
int MemberCabinetCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(kCabinetRec, c, w, a); }
int MemberTimeSignCfg(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(kTimeSignRec, c, w, a); }
int MemberCfg3380(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k3380Rec, c, w, a); }
int MemberCfg5090(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k5090Rec, c, w, a); }
int MemberCfg5092(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k5092Rec, c, w, a); }
int MemberCfg5095(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k5095Rec, c, w, a); }
int MemberCfg5096(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k5096Rec, c, w, a); }
int MemberCfg3237(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k3237Rec, c, w, a); }
int MemberCfg3239(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(k3239Rec, c, w, a); }
int MemberTestSpot(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return Member(kTestSpotRec, c, w, a); }
int MemberCalibrateTime(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return CalibrateMember(c, w, a, false); }
int MemberCfg1098(CONFIG_PARAM* c, WireSpan w, ApiSpan a) { return CalibrateMember(c, w, a, true); }
