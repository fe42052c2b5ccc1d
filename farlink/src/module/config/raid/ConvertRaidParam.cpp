// The disk-array records.
#include <cstring>

#include "module/config/ConvertCfgFamily.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/raid/RaidCfg.h"

namespace {

// A fixed-width string inside a record, with its place on each side and the number of bytes
// copied.
struct Text {
    uint32_t wireOff, apiOff, chars;
};

// What Run needs for one record: numeric fields in desc, strings in texts, and the name used when
// reporting a failure.
struct RaidRecord {
    const RecordDesc* desc;
    const char* name;
    const Text* texts;
    uint32_t textCount;
    bool zero;   // the destination is cleared first
};

// A bounded string copy of n characters: up to the first NUL, the rest of the n cleared.
void CopyText(uint8_t* dst, const uint8_t* src, uint32_t n)
{
    // Nothing past the first NUL is carried over: a 16-byte field holding a four-letter name
    // copies 4 bytes and clears 12. A source that fills all n bytes leaves the destination without
    // a NUL inside them.
    uint32_t i = 0;
    for (; i < n && src[i] != 0; ++i) {
        dst[i] = src[i];
    }
    for (; i < n; ++i) {
        dst[i] = 0;
    }
}

// Converts one record that has no size word, so the buffer lengths are all that can be checked.
// Both are tested before anything is written, and longer buffers are accepted. A short wire buffer
// gives 6 on a get and 17 on a set, while short API room is a parameter error both ways.
int Run(const RaidRecord& r, WireSpan wire, ApiSpan api, int direction)
{
    const RecordDesc& d = *r.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(r.name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < d.wireSize) {
        return ConvFail(r.name, get ? 6 : 17, "size", wire.n);
    }
    if (api.cap < d.apiSize) {
        return ConvFail(r.name, FLK_ERR_PARAMETER, "size", api.cap);
    }
    // Without the clear, this function leaves bytes covered by no field or text as the destination
    // buffer had them.
    if (r.zero) {
        std::memset(get ? api.p : wire.p, 0, get ? d.apiSize : d.wireSize);
    }
    if (RunFields(d, wire.p, api.p, direction) != 0) {
        return -1;
    }
    for (uint32_t i = 0; i < r.textCount; ++i) {
        const Text& t = r.texts[i];
        get ? CopyText(api.p + t.apiOff, wire.p + t.wireOff, t.chars)
            : CopyText(wire.p + t.wireOff, api.p + t.apiOff, t.chars);
    }
    return 0;
}

// Defines the descriptor and the record that points to it. The texts argument must be a real
// array, since its length comes from sizeof.
#define RAID_RECORD(var, logName, fields, wire, api, texts, zero)                              \
    FLK_RECORD(var##Desc, fields, wire, api, 0, 0);                                           \
    constexpr RaidRecord var{&var##Desc, logName, texts, sizeof texts / sizeof texts[0], zero}

// An array cannot be empty, so records without strings get one entry of width 0, for which
// CopyText does nothing.
constexpr Text kNoText[] = {{0, 0, 0}};

// The list starts at 4 because ConvertRaidCfg4259 checks or writes the size word itself.
constexpr FieldDesc k4259Fields[] = {
    fld::U16(4, 4),   fld::U16(6, 6),   fld::U16(8, 8),   fld::U16(10, 10), fld::Byte(12, 12), fld::Byte(13, 13),
    fld::Byte(14, 14), fld::Byte(15, 15), fld::U16(16, 16), fld::U16(18, 18), fld::Byte(20, 20),
};
FLK_RECORD(k4259, k4259Fields, 48, 48, 4, 4);

constexpr FieldDesc kPDFields[] = {fld::U16(0, 0),   fld::Byte(2, 2),  fld::Byte(3, 3),
                                   fld::U32(44, 44), fld::U32(48, 48), fld::U16(68, 68)};
// The strings fill the gaps between the numeric fields exactly: 4 to 43 ends before the value at
// 44, and 52 to 67 before the one at 68.
constexpr Text kPDTexts[] = {{4, 4, 40}, {52, 52, 16}};
RAID_RECORD(kPDList, "ConvertPDList", kPDFields, 172, 172, kPDTexts, false);

// The repeats give a count and then the step on each side. Four 32-bit values from 4 end at 20,
// where the text starts, and thirty-two 16-bit values from 40 end at 104.
constexpr FieldDesc kArrayFields[] = {
    fld::U16(0, 0),    fld::Byte(2, 2),     fld::Byte(3, 3),    fld::Repeat(fld::U32(4, 4), 4, 4, 4),
    fld::Byte(36, 36), fld::Byte(37, 37),   fld::Repeat(fld::U16(40, 40), 32, 2, 2),
    fld::Byte(104, 104), fld::Byte(105, 105), fld::U16(106, 106),
};
constexpr Text kArrayTexts[] = {{20, 20, 16}};
RAID_RECORD(kArrayList, "ConvertArrayList", kArrayFields, 192, 192, kArrayTexts, false);

constexpr FieldDesc kVDItemFields[] = {
    fld::U16(0, 0),    fld::Byte(2, 2),   fld::Byte(3, 3),   fld::U16(4, 4),    fld::Byte(6, 6),
    fld::Byte(7, 7),   fld::Repeat(fld::U32(40, 40), 4, 4, 4), fld::Byte(56, 56), fld::Byte(57, 57),
    fld::U16(58, 58),  fld::U32(64, 64),  fld::IpPair24(68, 68, false),
};
// The address pair at 68 takes 24 wire bytes but 144 API bytes, so the text after it is at 92 on
// the wire and 212 in the API. That difference of 120 is also the one between the record sizes 144
// and 264.
constexpr Text kVDItemTexts[] = {{8, 8, 15}, {24, 24, 15}, {92, 212, 31}};
RAID_RECORD(kVDItem, "ConvertVDItem", kVDItemFields, 144, 264, kVDItemTexts, false);

constexpr FieldDesc kSpaceFields[] = {fld::U16(0, 0), fld::Byte(2, 2), fld::U32(8, 8), fld::U32(12, 12)};
RAID_RECORD(kArraySpaceItem, "ConvertArraySpaceItem", kSpaceFields, 16, 16, kNoText, false);

constexpr FieldDesc kArrayParamFields[] = {
    fld::Byte(0, 0), fld::Byte(1, 1), fld::U16(2, 2), fld::Repeat(fld::U16(4, 4), 16, 2, 2),
    fld::Repeat(fld::U32Raw(36, 36), 4, 4, 4), fld::Byte(52, 52),
};
// The API record ends right after its last field, the byte at 52, while the wire record runs on to
// 72.
RAID_RECORD(kArrayParam, "ConvertArrayParam", kArrayParamFields, 72, 53, kNoText, false);

constexpr FieldDesc kVDParamFields[] = {fld::U16(0, 0), fld::Byte(2, 2), fld::Byte(3, 3), fld::U32(4, 4),
                                        fld::U32(8, 8)};
constexpr Text kVDParamTexts[] = {{12, 12, 16}};
// The API form stops where the text ends, 12 + 16 = 28, and the wire form has 16 more bytes.
RAID_RECORD(kVDParam, "ConvertVDParam", kVDParamFields, 44, 28, kVDParamTexts, false);

constexpr FieldDesc kVDEx1Fields[] = {fld::U32(0, 0), fld::U32(4, 4), fld::U32(24, 24)};
constexpr Text kVDEx1Texts[] = {{8, 8, 15}, {28, 28, 31}};
// Clearing first matters for the strings: 15 bytes from 8 and 31 from 28 leave bytes 23 and 59
// unwritten, and the clear makes them the closing NULs.
RAID_RECORD(kVDParamEx1, "ConvertVDParamEx1", kVDEx1Fields, 60, 60, kVDEx1Texts, true);

constexpr FieldDesc kVDEx2Fields[] = {fld::U32(0, 0), fld::U32(4, 4), fld::U32(24, 24), fld::IpPair24(28, 28, false)};
// Behind the address pair the text moves from 52 to 172, again 120 bytes. It ends one byte short
// of the record on both sides, and the cleared last byte closes it.
constexpr Text kVDEx2Texts[] = {{8, 8, 15}, {52, 172, 31}};
RAID_RECORD(kVDParamEx2, "ConvertVDParamEx2", kVDEx2Fields, 84, 204, kVDEx2Texts, true);

constexpr FieldDesc kSpareFields[] = {fld::U16(0, 0), fld::U16(2, 2), fld::Byte(4, 4)};
// A packed record whose last field is the single byte at 4, hence the odd size of 5.
RAID_RECORD(kSpareDisk, "ConvertSpareDisk", kSpareFields, 5, 5, kNoText, false);

// A 4-byte head and 288 bytes for the variant. The largest variant needs 204 API bytes, so each
// kind fits once this size has been checked.
constexpr uint32_t kVDParamExSize = 292;

} // namespace

int ConvertRaidCfg4259(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertRaidCfg4259";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < 48 || api.cap < 48) {
        return ConvFail(name, get ? 6 : 17, "size", wire.n);
    }
    if (get) {
        // The device's size must be exactly 48, and a longer record is refused too. This happens
        // before the API record is written.
        if (GetBe32(wire.p) != 48) {
            return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", GetBe32(wire.p));
        }
        PutHost<uint32_t>(api.p, 48);
    } else {
        // The caller's size field is not looked at.
        PutBe32(wire.p, 48);
    }
    return RunFields(k4259, wire.p, api.p, direction);
}

int ConvertPDList(WireSpan wire, ApiSpan api, int direction) { return Run(kPDList, wire, api, direction); }
int ConvertArrayList(WireSpan wire, ApiSpan api, int direction)
{
    return Run(kArrayList, wire, api, direction);
}
int ConvertVDItem(WireSpan wire, ApiSpan api, int direction) { return Run(kVDItem, wire, api, direction); }
int ConvertArraySpaceItem(WireSpan wire, ApiSpan api, int direction)
{
    return Run(kArraySpaceItem, wire, api, direction);
}
int ConvertArrayParam(WireSpan wire, ApiSpan api, int direction)
{
    return Run(kArrayParam, wire, api, direction);
}
int ConvertVDParam(WireSpan wire, ApiSpan api, int direction) { return Run(kVDParam, wire, api, direction); }
int ConvertVDParamEx1(WireSpan wire, ApiSpan api, int direction)
{
    return Run(kVDParamEx1, wire, api, direction);
}
int ConvertVDParamEx2(WireSpan wire, ApiSpan api, int direction)
{
    return Run(kVDParamEx2, wire, api, direction);
}

int ConvertVDParamEx(WireSpan wire, ApiSpan api, int direction)
{
    const char* name = "ConvertVDParamEx";
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(name);
    }
    const bool get = direction == CONV_WIRE_TO_API;
    if (wire.n < kVDParamExSize || api.cap < kVDParamExSize) {
        return ConvFail(name, get ? 6 : 17, "size", get ? wire.n : api.cap);
    }
    // The kind byte is copied first so that api.p[0] holds it in both directions and the switch
    // can read one place. An unknown kind is refused after this byte has been written.
    get ? (void)(api.p[0] = wire.p[0]) : (void)(wire.p[0] = api.p[0]);
    // The variants count their offsets from byte 4. Of the four head bytes only the first is
    // carried across.
    WireSpan w{wire.p + 4, kVDParamExSize - 4};
    ApiSpan a{api.p + 4, kVDParamExSize - 4};
    switch (api.p[0]) {
    case 0: return ConvertVDParam(w, a, direction);
    // Kinds 1 and 2 clear their own record length in the destination, 60 API bytes for kind 1 on a
    // get, and not the whole 288. Kind 0 clears nothing.
    case 1: return ConvertVDParamEx1(w, a, direction);
    case 2: return ConvertVDParamEx2(w, a, direction);
    default: return ConvFail(name, FLK_ERR_PARAMETER, "kind", api.p[0]);
    }
}

int ConvertSpareDisk(WireSpan wire, ApiSpan api, int direction)
{
    // This record goes only from caller to device, so a get is refused before the buffers are
    // looked at.
    if (direction == CONV_WIRE_TO_API) {
        return ConvFail("ConvertSpareDisk", FLK_ERR_PARAMETER, "direction", uint64_t(direction));
    }
    return Run(kSpareDisk, wire, api, direction);
}

int ConvertRaidParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction)
{
    // An id other than 4259 gives -2 without touching the buffers or reporting an error, which
    // sets it apart from a failed conversion.
    return configId == 4259 ? ConvertRaidCfg4259(wire, api, direction) : -2;
}

// Unpacks the context for the overload above and hands its result back unchanged, -2 included.
int ConvertRaidParam(CONFIG_PARAM* ctx)
{
    return ConvertRaidParam(ctx->dwInterCommand, ContextWire(ctx), ContextApi(ctx), int(ctx->dwDirection));
}
