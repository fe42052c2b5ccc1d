// The IP channel records. The fixed parts are descriptors; the channel entries
// (whose byte 3 depends on the user) and the stream-source union (chosen by a
// 32-bit type) are walked here.
#include "module/config/device/IpParaCfg.h"

#include <cstring>
#include <vector>

#include "base/globalcontrol/LastError.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigRoadCalls.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// ---- entries ----

// The older device entry: wire 112, API 232.
constexpr FieldDesc kOldDevFields[] = {
    fld::U32(0, 0),       fld::Bytes(4, 4, 32),   fld::Bytes(36, 36, 16),  fld::Ipv4Net(52, 52),
    fld::Ipv6(56, 68),    fld::U16(76, 196),      fld::Bytes(78, 198, 32), fld::Bytes(110, 230, 2),
};
// Addresses become text on the API side, so an address pair grows from 24 wire bytes to 144. What
// follows it sits 120 bytes further on: the 16-bit field moves from 76 to 196 and the total from
// 112 to 232.
FLK_RECORD(kOldDev, kOldDevFields, 112, 232, 0, 0);

constexpr FieldDesc kDevFields[] = {
    fld::Bytes(0, 0, 3),   fld::Bytes(4, 4, 32),         fld::Bytes(36, 36, 16), fld::Bytes(52, 52, 64),
    fld::IpPair(116, 116, true), fld::U16(140, 260),     fld::Bytes(142, 262, 34),
};
FLK_RECORD(kDev, kDevFields, 176, 296, 0, 0);

// ---- the stream-source union ----

constexpr FieldDesc kIpStreamBlockAFields[] = {
    fld::Byte(0, 0), fld::IpPair(4, 4, true), fld::U16(28, 148), fld::Byte(30, 150),
};
FLK_RECORD(kIpStreamBlockA, kIpStreamBlockAFields, 100, 220, 0, 0);

constexpr FieldDesc kIpStreamBlockBFields[] = {
    fld::IpPair(0, 0, true), fld::U16(24, 144),       fld::Bytes(26, 146, 3),  fld::Bytes(30, 150, 4),
    fld::Bytes(36, 156, 64), fld::Bytes(100, 220, 32), fld::Bytes(132, 252, 16),
};
FLK_RECORD(kIpStreamBlockB, kIpStreamBlockBFields, 148, 268, 0, 0);

constexpr FieldDesc kIpStreamType2Fields[] = {
    fld::Byte(0, 0),          fld::IpPair(4, 4, false),  fld::U16(28, 148),         fld::U16(30, 150),
    fld::Bytes(32, 152, 32),  fld::U16(64, 184),         fld::Bytes(70, 190, 48),   fld::Bytes(118, 238, 32),
    fld::Bytes(150, 270, 16), fld::Byte(166, 286),
};
FLK_RECORD(kIpStreamType2, kIpStreamType2Fields, 167, 287, 0, 0);

// There are two address pairs, so the shift between the sides is 120 bytes after the first and 240
// after the second: 28 becomes 148, then 56 becomes 296.
constexpr FieldDesc kIpStreamType3Fields[] = {
    fld::Byte(0, 0),          fld::IpPair(4, 4, false),  fld::U16(28, 148),        fld::Byte(30, 150),
    fld::IpPair(32, 152, false), fld::U16(56, 296),      fld::Bytes(60, 300, 32),  fld::U16(92, 332),
    fld::U16(94, 334),        fld::Bytes(96, 336, 48),   fld::Bytes(144, 384, 32), fld::Bytes(176, 416, 16),
    fld::U16(192, 432),       fld::Byte(196, 436),       fld::Byte(198, 438),      fld::Byte(199, 439),
};
FLK_RECORD(kIpStreamType3, kIpStreamType3Fields, 200, 440, 0, 0);

constexpr FieldDesc kIpStreamType4Fields[] = {
    fld::Byte(0, 0), fld::Bytes(1, 1, 240), fld::Byte(241, 241), fld::U16(242, 242), fld::Byte(244, 244),
};
FLK_RECORD(kIpStreamType4, kIpStreamType4Fields, 245, 245, 0, 0);

constexpr FieldDesc kIpStreamType5Fields[] = {
    fld::Byte(0, 0),          fld::Bytes(4, 4, 64),      fld::U16(68, 68),         fld::U16(70, 70),
    fld::Bytes(72, 72, 32),   fld::U16(104, 104),        fld::Bytes(108, 108, 48), fld::Bytes(156, 156, 32),
    fld::Bytes(188, 188, 16), fld::Byte(204, 204),
};
FLK_RECORD(kIpStreamType5, kIpStreamType5Fields, 205, 205, 0, 0);

constexpr FieldDesc kIpStreamType6Fields[] = {
    fld::Byte(0, 0), fld::U16(2, 2), fld::U32(4, 4), fld::Bytes(8, 8, 3),
};
FLK_RECORD(kIpStreamType6, kIpStreamType6Fields, 11, 11, 0, 0);

// A length word plus the two blocks: 4 + 100 + 148 = 252 on the wire and 4 + 220 + 268 = 492 in
// the API record.
constexpr uint32_t k8211Wire = 252, k8211Api = 492;
// The 32-bit type plus the 8211 arm, the largest in the union. A new arm has to fit 252 wire bytes
// and 492 API bytes or it runs into the next entry.
constexpr uint32_t kStreamWire = 256, kStreamApi = 496;

// The 8211 record between buffers that hold it whole.
void Convert8211(uint8_t* w, uint8_t* a, int direction)
{
    // The destination is cleared before its length word is written, since the word lies inside the
    // cleared range. The clear also zeroes gaps that neither block describes.
    if (direction == CONV_WIRE_TO_API) {
        std::memset(a, 0, k8211Api);
        PutHost<uint32_t>(a, k8211Api);
    } else {
        std::memset(w, 0, k8211Wire);
        PutBe32(w, k8211Wire);
    }
    RunFields(kIpStreamBlockA, w + 4, a + 4, direction);
    RunFields(kIpStreamBlockB, w + 104, a + 224, direction);
}

// Byte 3 of a channel entry counts only on devices with more than 255 channels.
bool ChannelByte3(int32_t userId)
{
    if (userId < 0) {
        return false;
    }
    // A user no longer in the table reads as a small device; the conversion's own
    // result is not the table's error.
    const uint32_t keep = GetLastErrorNumber();
    // Exactly 255 channels still counts as few; 256 is the first value that keeps the byte.
    const bool many = GetUserCtrl()->GetSummaryWord80ByIndex(userId) > 255;
    SetLastErrorNumber(keep);
    return many;
}

void ChanEntry(uint8_t* w, uint8_t* a, int direction, bool byte3)
{
    // Going to the wire, all 36 bytes are copied and byte3 is not consulted, so byte 3 is sent as
    // the caller set it.
    if (direction != CONV_WIRE_TO_API) {
        std::memcpy(w, a, 36);
        return;
    }
    std::memcpy(a, w, 36);
    if (!byte3) {
        a[3] = 0;
    }
}

void ConvertIpStreamEntry(uint8_t* w, uint8_t* a, int direction, bool byte3)
{
    const bool get = direction == CONV_WIRE_TO_API;
    // The type travels as it is stored.
    get ? std::memcpy(a, w, 4) : std::memcpy(w, a, 4);
    // The copy above has put the type on both sides, so reading it from the API side is right in
    // either direction.
    const uint32_t type = GetHost<uint32_t>(a);
    // Indexed by type. Slots 0 and 1 are null only to keep the index aligned; the branches below
    // take those types before the table is read.
    static const RecordDesc* const kArms[] = {nullptr,         nullptr,         &kIpStreamType2, &kIpStreamType3,
                                              &kIpStreamType4, &kIpStreamType5, &kIpStreamType6};
    if (type == 0) {
        ChanEntry(w + 4, a + 4, direction, byte3);
    } else if (type == 1) {
        Convert8211(w + 4, a + 4, direction);
    } else if (type < sizeof kArms / sizeof kArms[0]) {
        RunFields(*kArms[type], w + 4, a + 4, direction);
    }
    // Any other type leaves its union as it is: zero, as both records were cleared.
}

// ---- the records ----

constexpr FieldDesc kIpParaFields[] = {
    fld::Nested(4, 4, &kOldDev, 32, 112, 232),
    fld::Flags(3588, 7428, 32),
    fld::Bytes(3592, 7460, 1152),
};
// The 32 flags take 4 bytes on the wire and 32 in the API record, which is why 3588 is followed by
// 3592 but 7428 by 7460. The last 1152 bytes are 32 entries of 36.
FLK_RECORD(kIpPara, kIpParaFields, 4744, 8612, 4, 4);
constexpr RecordPolicy kIpParaPolicy = Len32Policy("ConvertIpParaCfg");

// The channel entries of 4216 and the stream entries of 4221 follow the
// descriptors, walked by hand.
constexpr FieldDesc kIpParaV31Fields[] = {
    fld::Nested(4, 4, &kDev, 32, 176, 296),
    fld::Flags(5636, 9476, 32),
};
// The descriptors end at 5640 and 9508; the remaining 32 * 36 = 1152 bytes, up to 6792 and 10660,
// are the part walked by hand.
FLK_RECORD(kIpParaV31, kIpParaV31Fields, 6792, 10660, 4, 4);
constexpr RecordPolicy kIpParaV31Policy = Len32Policy("ConvertIpParaCfgV31");

constexpr FieldDesc kIpParaV40Fields[] = {
    fld::Repeat(fld::U32(4, 4), 4, 4, 4),
    fld::Flags(20, 20, 64),
    fld::Nested(28, 84, &kDev, 64, 176, 296),
};
// Sixty-four devices end at 28 + 64 * 176 = 11292 and 84 + 64 * 296 = 19028, where
// ConvertIpParaCfgV40 starts its stream entries. Those take 64 * 256 and 64 * 496 bytes, leaving
// 20 at the end of each record.
FLK_RECORD(kIpParaV40, kIpParaV40Fields, 27696, 50792, 4, 4);
constexpr RecordPolicy kIpParaV40Policy = Len32Policy("ConvertIpParaCfgV40");

} // namespace

void ConvertIpDevEntry(uint8_t* wire, uint8_t* api, int direction) { RunFields(kDev, wire, api, direction); }

void ConvertIpChanEntry(uint8_t* wire, uint8_t* api, int direction, int32_t userId)
{
    // The user table is consulted on a get only; on a set the short circuit skips the lookup.
    ChanEntry(wire, api, direction, direction == CONV_WIRE_TO_API && ChannelByte3(userId));
}

int ConvertIpParaCfg(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kIpPara, kIpParaPolicy, wire, api, direction);
}

int ConvertIpParaCfgV31(int32_t userId, WireSpan wire, ApiSpan api, int direction)
{
    // This goes first because it clears the destination, which would wipe channel entries written
    // earlier.
    if (ConvertRecord(kIpParaV31, kIpParaV31Policy, wire, api, direction) != 0) {
        return -1;
    }
    const bool byte3 = direction == CONV_WIRE_TO_API && ChannelByte3(userId);
    for (uint32_t i = 0; i < 32; ++i) {
        ChanEntry(wire.p + 5640 + 36 * i, api.p + 9508 + 36 * i, direction, byte3);
    }
    return 0;
}

int ConvertIpParaCfgV40(int32_t userId, WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kIpParaV40, kIpParaV40Policy, wire, api, direction) != 0) {
        return -1;
    }
    const bool byte3 = direction == CONV_WIRE_TO_API && ChannelByte3(userId);
    for (uint32_t i = 0; i < 64; ++i) {
        ConvertIpStreamEntry(wire.p + 11292 + kStreamWire * i, api.p + 19028 + kStreamApi * i, direction, byte3);
    }
    return 0;
}

int ConvertCfg8211(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertCfg8211";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    // Convert8211 has no size checks of its own, so they are made here, before it clears the
    // destination. The error code for a short wire buffer depends on the direction.
    if (wire.n < k8211Wire) {
        return ConvFail(name, direction == CONV_WIRE_TO_API ? 6 : 17, "size", wire.n);
    }
    if (api.cap < k8211Api) {
        return ConvFail(name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    Convert8211(wire.p, api.p, direction);
    return 0;
}

// ---- the older roads ----

namespace {

constexpr uint32_t kIpParaSize = 8612, kIpParaV31Size = 10660, kIpParaV40Size = 50792;

bool SizeIs(const uint8_t* rec, uint32_t size, const char* name)
{
    const uint32_t sz = GetHost<uint32_t>(rec);
    if (sz != size) {
        ConvFail(name, FLK_ERR_PARAMETER, "size", sz);
        return false;
    }
    return true;
}

void Sized(uint8_t* rec, uint32_t size)
{
    std::memset(rec, 0, size);
    PutHost<uint32_t>(rec, size);
}

} // namespace

int ConvertIpParaCfgUpgrade(uint8_t* older, uint8_t* newer, int direction)
{
    const char* name = "ConvertIpParaCfgUpgrade";
    if (older == nullptr || newer == nullptr) {
        return ConvNullBuffer(name);
    }
    // A nonzero direction goes from the 8612-byte record to the 10660-byte one, zero the other
    // way. The source's size word is checked before the destination is cleared, so a refused call
    // changes neither record.
    const bool up = direction != 0;
    if (!SizeIs(up ? older : newer, up ? kIpParaSize : kIpParaV31Size, name)) {
        return -1;
    }
    Sized(up ? newer : older, up ? kIpParaV31Size : kIpParaSize);
    auto move = [up](uint8_t* o, uint8_t* n, uint32_t len) { up ? std::memcpy(n, o, len) : std::memcpy(o, n, len); };
    for (uint32_t i = 0; i < 32; ++i) {
        uint8_t* o = older + 4 + 232 * i;
        uint8_t* n = newer + 4 + 296 * i;
        // The older entry's first word holds what the newer one keeps in a byte.
        up ? void(n[0] = o[0]) : PutHost<uint32_t>(o, n[0]);
        // The newer entry's 64 bytes at 52 have no place in the older one: they stay zero going up
        // and are dropped going down.
        move(o + 4, n + 4, 48);
        move(o + 52, n + 116, 144);   // the address texts
        move(o + 196, n + 260, 2);    // the port
    }
    move(older + 7428, newer + 9476, 32);
    move(older + 7460, newer + 9508, 1152);
    return 0;
}

int ConvertIpParaCfgV40Upgrade(uint8_t* older, uint8_t* newer, int direction, int32_t userId)
{
    const char* name = "ConvertIpParaCfgV40Upgrade";
    if (older == nullptr || newer == nullptr) {
        return ConvNullBuffer(name);
    }
    if (direction != 0) {
        if (!SizeIs(older, kIpParaV31Size, name)) {
            return -1;
        }
        USER_LOGIN_DATA login;
        // The lookup precedes the clear, so a failed one leaves the newer record as it was.
        if (GetUserCtrl()->GetUserDataByIndex(userId, &login) != 0) {
            return -1;
        }
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&login);
        Sized(newer, kIpParaV40Size);
        // These four words have no counterpart in the older record: two are constants and two come
        // from the login data.
        PutHost<uint32_t>(newer + 4, 1);
        PutHost<uint32_t>(newer + 8, raw[257]);
        PutHost<uint32_t>(newer + 12, GetHost<uint16_t>(raw + 288));
        PutHost<uint32_t>(newer + 16, 33);
        // Only the first 32 of the 64 flags and devices have a source; the other halves keep the
        // zeros from the clear.
        std::memcpy(newer + 20, older + 9476, 32);
        std::memcpy(newer + 84, older + 4, 32 * 296);
        // The type word of each slot stays zero from the clear and marks a channel entry, so only
        // the 36 bytes behind it are written: entry 1 goes from 9544 to 19528.
        for (uint32_t i = 0; i < 32; ++i) {
            std::memcpy(newer + 19028 + kStreamApi * i + 4, older + 9508 + 36 * i, 36);   // type 0
        }
        return 0;
    }
    if (!SizeIs(newer, kIpParaV40Size, name)) {
        return -1;
    }
    Sized(older, kIpParaV31Size);
    std::memcpy(older + 9476, newer + 20, 32);
    std::memcpy(older + 4, newer + 84, 32 * 296);
    for (uint32_t i = 0; i < 32; ++i) {
        const uint8_t* s = newer + 19028 + kStreamApi * i;
        // Only type 0 holds a 36-byte channel entry. A stream of another type leaves its older
        // entry zero.
        if (GetHost<uint32_t>(s) == 0) {
            std::memcpy(older + 9508 + 36 * i, s + 4, 36);
        }
    }
    return 0;
}

int RoadIpParaV40(CONFIG_PARAM* ctx, const RoadRow& road)
{
    uint8_t* rec = RoadCallerRecord(ctx, kIpParaV40Size);
    if (rec == nullptr) {
        return SEL_FAILED;
    }
    // The conversion addresses fixed offsets up to 10660, so the row's olderSize must be at least
    // that.
    std::vector<uint8_t> older(road.olderSize, 0);
    if (RoadIsGet(ctx)) {
        if (RoadOlderGet(ctx, road.olderGet, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
        if (ConvertIpParaCfgV40Upgrade(older.data(), rec, 1, ctx->lUserID) != 0) {
            return SEL_FAILED;
        }
    } else {
        // The size word of the caller's record is checked in here, so a wrong one fails before the
        // older command is sent.
        if (ConvertIpParaCfgV40Upgrade(older.data(), rec, 0, ctx->lUserID) != 0) {
            return SEL_FAILED;
        }
        if (RoadOlderSet(ctx, road.olderSet, ctx->lChannel, older) != 0) {
            return SEL_FAILED;
        }
    }
    SetLastErrorNumber(FLK_ERR_NONE);
    return SEL_SERVED;
}
