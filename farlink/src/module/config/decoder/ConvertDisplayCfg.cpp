// The display configuration of a decoder output in its five forms: the oldest
// devices' 48-byte reply and its host form, the V40 record with its 212-byte wire
// form, and the V41 record (296 bytes on both sides). Byte B (the switch) decides
// whether the 16 bytes behind it are carried.
#include <algorithm>
#include <cstring>

#include "module/config/decoder/DisplayCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

struct Move {
    uint32_t a, b, len;   // offset on the first side, on the second side, bytes
};

// Copies each move from one side to the other: forward from a to b, or back.
void Carry(const Move* moves, size_t n, const uint8_t* from, uint8_t* to, bool forward)
{
    for (size_t i = 0; i < n; ++i) {
        const Move& m = moves[i];
        std::memcpy(to + (forward ? m.b : m.a), from + (forward ? m.a : m.b), m.len);
    }
}

bool Holds(uint64_t have, uint32_t need) { return have >= need; }

// 48-byte wire reply <-> 48-byte host form; bytes A and B change places.
constexpr Move k48Bytes[] = {{4, 4, 4}, {12, 12, 16}, {28, 28, 2}, {46, 47, 1}, {47, 46, 1}};

// Host form (48) <-> V40 (312), no byte order.
constexpr Move kInterV40[] = {{4, 4, 4}, {8, 8, 4}, {12, 12, 16}, {28, 28, 2}, {47, 30, 1}, {46, 31, 1}};

// 212-byte wire <-> V40 (312): the same offsets on both sides.
constexpr FieldDesc kV40ExFields[] = {
    fld::Bytes(4, 4, 4), fld::U32(8, 8), fld::Bytes(12, 12, 20),
};
FLK_RECORD(kV40Ex, kV40ExFields, kDisplayCfgV40Wire, kDisplayCfgV40Api, 4, 4);
constexpr RecordPolicy kV40ExPolicy{"ConvertDisplayCfgV40Ex", HeadForm::Len32, HeadCompare::Equal,
                                    ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};
constexpr FieldDesc kV40ExSwitchFields[] = {fld::Bytes(32, 32, 20)};
FLK_RECORD(kV40ExSwitch, kV40ExSwitchFields, kDisplayCfgV40Wire, kDisplayCfgV40Api, 4, 4);

// The V41 item: 296 bytes on both sides.
constexpr FieldDesc kV41ItemFields[] = {
    fld::Bytes(4, 4, 2), fld::Byte(7, 7), fld::U32(8, 8), fld::U32(12, 12), fld::Bytes(16, 16, 40),
    fld::Bytes(56, 56, 72), fld::Bytes(136, 136, 80), fld::U32(216, 216), fld::Bytes(220, 220, 76),
};
FLK_RECORD(kV41Item, kV41ItemFields, kDisplayCfgV41Size, kDisplayCfgV41Size, 4, 4);
constexpr RecordPolicy kV41ItemPolicy{"ConvertDisplayCfgV41Item", HeadForm::Len32, HeadCompare::Equal,
                                      ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};
// Four 16-bit values at 128, turned only when byte B is 0, else carried as they are.
constexpr FieldDesc kV41ItemWordsFields[] = {fld::Repeat(fld::U16(128, 128), 4, 2, 2)};
FLK_RECORD(kV41ItemWords, kV41ItemWordsFields, kDisplayCfgV41Size, kDisplayCfgV41Size, 4, 4);
constexpr FieldDesc kV41ItemRawFields[] = {fld::Bytes(128, 128, 8)};
FLK_RECORD(kV41ItemRaw, kV41ItemRawFields, kDisplayCfgV41Size, kDisplayCfgV41Size, 4, 4);

constexpr uint32_t kV41FillMax = 36;

} // namespace

int ConvertDisplayCfg48(ApiSpan inter, WireSpan wire, int direction)
{
    if (inter.p == nullptr || wire.p == nullptr) {
        return ConvNullBuffer("ConvertDisplayCfg48");
    }
    if (!Holds(inter.cap, kDisplayCfg48Size) || !Holds(wire.n, kDisplayCfg48Size)) {
        return ConvFail("ConvertDisplayCfg48", direction ? 6 : 17, "size", direction ? wire.n : inter.cap);
    }
    if (direction != 0) {
        std::memset(inter.p, 0, kDisplayCfg48Size);
        PutHost<uint32_t>(inter.p, kDisplayCfg48Size);
        Carry(k48Bytes, 5, wire.p, inter.p, true);
        PutHost<uint32_t>(inter.p + 8, GetBe32(wire.p + 8));
        if (wire.p[47] <= 1) {
            std::memcpy(inter.p + 30, wire.p + 30, 16);
        }
        return 0;
    }
    const uint32_t size = GetHost<uint32_t>(inter.p);
    if (size != kDisplayCfg48Size) {
        return ConvFail("ConvertDisplayCfg48", FLK_ERR_PARAMETER, "size", size);
    }
    std::memset(wire.p, 0, kDisplayCfg48Size);
    PutBe32(wire.p, kDisplayCfg48Size);
    Carry(k48Bytes, 5, inter.p, wire.p, false);
    PutBe32(wire.p + 8, GetHost<uint32_t>(inter.p + 8));
    if (inter.p[46] <= 1) {
        std::memcpy(wire.p + 30, inter.p + 30, 16);
    }
    return 0;
}

int ConvertDisplayCfgV40(ApiSpan v40, ApiSpan inter, int direction)
{
    if (v40.p == nullptr || inter.p == nullptr) {
        return ConvNullBuffer("ConvertDisplayCfgV40");
    }
    if (!Holds(v40.cap, kDisplayCfgV40Api) || !Holds(inter.cap, kDisplayCfg48Size)) {
        return ConvFail("ConvertDisplayCfgV40", FLK_ERR_PARAMETER, "size", direction ? v40.cap : inter.cap);
    }
    if (direction != 0) {
        std::memset(v40.p, 0, kDisplayCfgV40Api);
        PutHost<uint32_t>(v40.p, kDisplayCfgV40Api);
        Carry(kInterV40, 6, inter.p, v40.p, true);
        if (inter.p[46] == 0) {
            std::memcpy(v40.p + 32, inter.p + 30, 16);
        }
        return 0;
    }
    std::memset(inter.p, 0, kDisplayCfg48Size);
    PutHost<uint32_t>(inter.p, kDisplayCfg48Size);
    Carry(kInterV40, 6, v40.p, inter.p, false);
    if (v40.p[31] == 0) {
        std::memcpy(inter.p + 30, v40.p + 32, 16);
    }
    return 0;
}

int ConvertDisplayCfgV40Ex(ApiSpan v40, WireSpan wire, int direction)
{
    if (ConvertRecord(kV40Ex, kV40ExPolicy, wire, v40, direction) != 0) {
        return -1;
    }
    const uint8_t byteB = direction != 0 ? wire.p[31] : v40.p[31];
    return byteB == 0 ? RunFields(kV40ExSwitch, wire.p, v40.p, direction) : 0;
}

int ConvertDisplayCfgV41(ApiSpan v40, ApiSpan v41, int direction, int kind)
{
    if (v40.p == nullptr || v41.p == nullptr) {
        return ConvNullBuffer("ConvertDisplayCfgV41");
    }
    if (!Holds(v40.cap, kDisplayCfgV40Api) || !Holds(v41.cap, kDisplayCfgV41Size)) {
        return ConvFail("ConvertDisplayCfgV41", FLK_ERR_PARAMETER, "size", direction ? v41.cap : v40.cap);
    }
    if (direction != 0) {
        uint8_t* o = v41.p;
        const uint8_t* s = v40.p;
        std::memset(o, 0, kDisplayCfgV41Size);
        PutHost<uint32_t>(o, kDisplayCfgV41Size);
        o[4] = s[4];
        o[5] = s[5];
        o[7] = s[7];
        std::memcpy(o + 52, s + 28, 4);
        const uint32_t count = GetHost<uint32_t>(s + 8);
        PutHost<uint32_t>(o + 12, count);
        std::memcpy(o + 16, s + 12, 16);
        if (s[31] == 0) {
            std::memcpy(o + 56, s + 32, 16);
            // One byte per unit of the count, never past the 36 bytes there are.
            std::memset(o + 92, s[48], std::min<uint32_t>(count, kV41FillMax));
        }
        uint8_t index = s[6];
        uint32_t code = 0;
        if (ConvertWinLayout(&index, &code, 1, 0) != 0) {
            return -1;
        }
        PutHost<uint32_t>(o + 8, code);
        return 0;
    }
    uint8_t* o = v40.p;
    const uint8_t* s = v41.p;
    std::memset(o, 0, kDisplayCfgV40Api);
    PutHost<uint32_t>(o, kDisplayCfgV40Api);
    o[4] = s[4];
    o[5] = s[5];
    o[7] = s[7];
    std::memcpy(o + 8, s + 12, 20);
    std::memcpy(o + 28, s + 52, 4);
    if (s[55] == 0) {
        std::memcpy(o + 32, s + 56, 16);
        std::memcpy(o + 48, s + 92, 4);
    }
    uint8_t index = 0;
    uint32_t code = GetHost<uint32_t>(s + 8);
    if (ConvertWinLayout(&index, &code, 0, kind) != 0) {
        return -1;
    }
    o[6] = index;
    return 0;
}

int ConvertDisplayCfgV41Item(ApiSpan api, WireSpan wire, int direction)
{
    if (ConvertRecord(kV41Item, kV41ItemPolicy, wire, api, direction) != 0) {
        return -1;
    }
    const uint8_t byteB = direction != 0 ? wire.p[55] : api.p[55];
    return RunFields(byteB == 0 ? kV41ItemWords : kV41ItemRaw, wire.p, api.p, direction);
}
