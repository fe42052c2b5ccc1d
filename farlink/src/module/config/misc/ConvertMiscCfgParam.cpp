// The miscellaneous unit's records. Most carry the 16-bit head: on a get its
// length counts only when the version byte is 1; a set writes the length and
// version 1. Two carry the 32-bit head, compared always.
#include <cstring>

#include "module/config/ConvertCfgFamily.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/misc/MiscCfg.h"

namespace {

// Len16 is a big-endian length in bytes 0 and 1 with the version in byte 2. Len32 is a big-endian
// length filling bytes 0 to 3, with no version that could excuse a mismatch.
enum class MiscHead : uint8_t { Len16, Len32 };

// Pairs a field layout with the rules for its head, clearing and error codes, so that one get
// routine and one set routine can serve nearly all the records.
struct MiscRecord {
    const RecordDesc* desc;
    const char* name;
    MiscHead head;
    bool zero;          // the destination is cleared first
    uint8_t getError;   // a wire length that does not fit
    uint8_t setError;   // an API size field that does not fit
};

int Fail(const MiscRecord& r, uint32_t error, const char* what, uint64_t value)
{
    return ConvFail(r.name, error, what, value);
}

// wire to API
int MiscGet(const MiscRecord& r, WireSpan wire, ApiSpan api, bool sizeField = true)
{
    // All checks come before the first write, so a refused size or head leaves the caller's record
    // as it was.
    const RecordDesc& d = *r.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(r.name);
    }
    // A longer buffer is accepted and its tail ignored; only the length in the head must match
    // exactly.
    if (wire.n < d.wireSize) {
        return Fail(r, r.getError, "size", wire.n);
    }
    if (api.cap < d.apiSize) {
        return Fail(r, 17, "size", api.cap);
    }
    if (r.head == MiscHead::Len32) {
        // For 20488 the first four bytes must read 216, whatever the buffer's own length is.
        if (GetBe32(wire.p) != d.wireSize) {
            return Fail(r, r.getError, "size", GetBe32(wire.p));
        }
    } else if (wire.p[2] == 1 && GetBe16(wire.p) != d.wireSize) {
        // With version 1, a 16394 record whose head says 120 instead of 124 is refused with error
        // 6; with version 0 the same head passes and the fields are converted.
        return Fail(r, r.getError, "size", GetBe16(wire.p));
    }
    // Clearing must come before the size field and the fields, or it would wipe them. It also
    // gives API bytes that no field covers a defined value of zero.
    if (r.zero) {
        std::memset(api.p, 0, d.apiSize);
    }
    if (sizeField) {
        PutHost<uint32_t>(api.p, d.apiSize);
    }
    return RunFields(d, wire.p, api.p, CONV_WIRE_TO_API);
}

// API to wire
int MiscSet(const MiscRecord& r, WireSpan wire, ApiSpan api)
{
    // The error codes mirror the get: here the API record is the input, so its faults give the
    // record's setError, while a wire buffer that is too short gives 17.
    const RecordDesc& d = *r.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(r.name);
    }
    if (api.cap < d.apiSize) {
        return Fail(r, r.setError, "size", api.cap);
    }
    if (wire.n < d.wireSize) {
        return Fail(r, 17, "size", wire.n);
    }
    // The caller must fill in this size, in host byte order, before a set. It has to equal the API
    // size exactly: 360 for 16394, even if the buffer is larger.
    const uint32_t size = GetHost<uint32_t>(api.p);
    if (size != d.apiSize) {
        return Fail(r, r.setError, "size", size);
    }
    if (r.zero) {
        std::memset(wire.p, 0, d.wireSize);
    }
    if (r.head == MiscHead::Len32) {
        PutBe32(wire.p, d.wireSize);
    } else {
        PutBe16(wire.p, uint16_t(d.wireSize));
        // Only bit 0 is set, so the version is exactly 1 because the wire record was cleared
        // above; all the Len16 records ask for that. A 16394 head comes out as 0, 124, 1, which
        // MiscGet accepts.
        wire.p[2] |= 1;
    }
    return RunFields(d, wire.p, api.p, CONV_API_TO_WIRE);
}

int Misc(const MiscRecord& r, WireSpan wire, ApiSpan api, int direction)
{
    // Any direction other than wire to API is treated as a set.
    return direction == CONV_WIRE_TO_API ? MiscGet(r, wire, api) : MiscSet(r, wire, api);
}

// The usual rules: 16-bit head, destination cleared, error 6 for a bad wire length. Only the error
// for a bad API size varies, 17 unless the record passes another.
constexpr MiscRecord Rec16(const RecordDesc* d, const char* name, uint8_t setError = 17)
{
    return MiscRecord{d, name, MiscHead::Len16, true, 6, setError};
}

// ---- layouts ----

constexpr FieldDesc k16394Fields[] = {
    fld::IpPair24(4, 4, false), fld::IpPair24(80, 200, false), fld::U16(28, 148), fld::Bytes(32, 152, 32),
    fld::Bytes(64, 184, 16),    fld::U16(104, 344),            fld::U16(108, 346),
};
// The two sides drift apart because an IpPair24 takes 24 wire bytes but 144 API bytes: the pair at
// 4/4 ends at 28/148, where the next field starts. Changing one field's width means moving every
// later offset on that side.
FLK_RECORD(k16394, k16394Fields, 124, 360, 4, 4);

// Wire offsets start at 4 but API offsets at 0. The four address pairs step by 24 and 144 bytes,
// so they end at 20 + 96 = 116 and 16 + 576 = 592, where the last field begins.
constexpr FieldDesc k16395Fields[] = {
    fld::Byte(4, 0),     fld::Byte(5, 1),     fld::Bytes(6, 2, 4),
    fld::U16Raw(10, 6),  fld::U32(12, 8),     fld::U32(16, 12),
    fld::Repeat(fld::IpPair24(20, 16, false), 4, 24, 144),
    fld::Bytes(116, 592, 16),
};
// No size field on either side: nothing is reserved for a head.
FLK_RECORD(k16395, k16395Fields, 132, 608, 0, 0);

// Flags packs eight API bytes into one wire byte: 32 flags fill wire bytes 32 to 35 and API bytes
// 32 to 63. The rest of the block, from 40 on the wire and 96 in the API, has no field and stays
// zero.
constexpr FieldDesc k16396BlockFields[] = {fld::Bytes(0, 0, 32), fld::Flags(32, 32, 32), fld::Flags(36, 64, 32)};
FLK_RECORD(k16396Block, k16396BlockFields, 56, 224, 0, 0);
// Eight blocks follow the 12-byte start, ending at 12 + 8 * 56 = 460 and 12 + 8 * 224 = 1804, the
// offsets of the final field.
constexpr FieldDesc k16396Fields[] = {
    fld::Byte(4, 4), fld::Bytes(5, 5, 6), fld::Byte(11, 11), fld::Nested(12, 12, &k16396Block, 8, 56, 224),
    fld::Bytes(460, 1804, 32),
};
FLK_RECORD(k16396, k16396Fields, 492, 1836, 4, 4);

constexpr FieldDesc k16397Fields[] = {fld::Bytes(4, 4, 5)};
FLK_RECORD(k16397, k16397Fields, 12, 12, 4, 4);

constexpr FieldDesc k16398Fields[] = {fld::Byte(4, 4), fld::Bytes(5, 5, 2), fld::Byte(7, 7), fld::Bytes(8, 8, 28),
                                      fld::Bytes(36, 36, 12)};
FLK_RECORD(k16398, k16398Fields, 48, 48, 4, 4);

// Bytes 9 to 11 travel only on a set. After a get they are zero in the API record, because the
// destination was cleared.
constexpr FieldDesc k20480Fields[] = {fld::U32(4, 4), fld::Byte(8, 8), fld::OneWay(fld::Bytes(9, 9, 3), DIR_SET),
                                      fld::Bytes(12, 12, 56), fld::Byte(68, 68), fld::Byte(69, 69)};
FLK_RECORD(k20480, k20480Fields, 104, 104, 4, 4);

// The 64 flags take 8 wire bytes but 64 API bytes, so every later field sits 56 bytes further on
// in the API record, which is also the difference between 692 and 748.
constexpr FieldDesc k20481Fields[] = {
    fld::Byte(4, 4),         fld::Bytes(5, 5, 2),     fld::Byte(7, 7),           fld::Flags(8, 8, 64),
    fld::Bytes(16, 72, 64),  fld::Bytes(80, 136, 64), fld::Bytes(144, 200, 512), fld::Bytes(656, 712, 36),
};
FLK_RECORD(k20481, k20481Fields, 692, 748, 4, 4);

// The fields are not listed in offset order, so look for gaps and overlaps by offset: wire bytes
// 48 to 51, for example, belong to no field.
constexpr FieldDesc k20482Fields[] = {
    fld::Byte(4, 4),         fld::Byte(5, 5),       fld::Byte(6, 6),        fld::Byte(7, 7),
    fld::Byte(12, 12),       fld::Byte(17, 17),     fld::Bytes(13, 13, 4),  fld::U32(8, 8),
    fld::U16(18, 18),        fld::Flags(20, 20, 64), fld::U32(28, 84),      fld::U32(32, 88),
    fld::Flags(36, 92, 96),  fld::Bytes(52, 188, 36),
};
FLK_RECORD(k20482, k20482Fields, 88, 224, 4, 4);

constexpr FieldDesc k20483Fields[] = {fld::Repeat(fld::U32Raw(4, 4), 4, 4, 4), fld::Flags(20, 20, 64),
                                      fld::Bytes(28, 84, 32)};
FLK_RECORD(k20483, k20483Fields, 60, 116, 4, 4);

constexpr FieldDesc k20484Fields[] = {
    fld::U32(4, 4),    fld::U32(8, 8),       fld::U32(12, 12),       fld::U32(24, 24),         fld::U32Raw(16, 16),
    fld::Byte(20, 20), fld::Bytes(21, 21, 2), fld::Byte(23, 23),     fld::Flags(28, 28, 96),  fld::Bytes(44, 124, 24),
};
FLK_RECORD(k20484, k20484Fields, 68, 148, 4, 4);

// Only the address pair is converted; the 64 bytes after it on either side stay zero.
constexpr FieldDesc k20485Fields[] = {fld::IpPair24(4, 4, true)};
FLK_RECORD(k20485, k20485Fields, 92, 212, 4, 4);

constexpr FieldDesc k20486Fields[] = {fld::Bytes(4, 4, 16)};
FLK_RECORD(k20486, k20486Fields, 20, 20, 4, 4);

// The API side is packed at the end: the four 32-bit values lie at 322, 326, 330 and 334, which
// are not multiples of four, while their wire offsets are. A struct for this record needs matching
// packing.
constexpr FieldDesc k20487Fields[] = {
    fld::Byte(4, 4),           fld::Byte(5, 5),          fld::Bytes(6, 6, 4),       fld::U16Raw(10, 10),
    fld::U32(12, 12),          fld::U32(16, 16),         fld::Byte(20, 20),         fld::Byte(21, 21),
    fld::IpPair24(28, 28, true), fld::IpPair24(56, 176, true), fld::Bytes(52, 172, 4), fld::U16(80, 320),
    fld::U32Raw(84, 322),      fld::U32Raw(88, 326),     fld::U32Raw(92, 330),      fld::U32Raw(96, 334),
};
FLK_RECORD(k20487, k20487Fields, 100, 340, 4, 4);

constexpr FieldDesc k20488Fields[] = {
    fld::Byte(4, 4),          fld::Byte(5, 5),             fld::Byte(6, 6),          fld::IpPair24(8, 8, true),
    fld::IpPair24(92, 212, true), fld::U16(32, 152),       fld::Byte(34, 154),       fld::Bytes(36, 156, 32),
    fld::Bytes(68, 188, 24),  fld::U16(116, 356),          fld::Byte(118, 358),      fld::Bytes(120, 360, 32),
    fld::Bytes(152, 392, 64),
};
FLK_RECORD(k20488, k20488Fields, 216, 456, 4, 4);

constexpr FieldDesc k20489Fields[] = {fld::Bytes(4, 4, 64)};
FLK_RECORD(k20489, k20489Fields, 68, 68, 4, 4);

constexpr MiscRecord kR16394 = Rec16(&k16394, "ConvertMiscCfg16394");
constexpr MiscRecord kR16395{&k16395, "ConvertMiscCfg16395", MiscHead::Len16, true, 6, 17};
constexpr MiscRecord kR16396 = Rec16(&k16396, "ConvertMiscCfg16396");
constexpr MiscRecord kR16397 = Rec16(&k16397, "ConvertMiscCfg16397");
constexpr MiscRecord kR16398 = Rec16(&k16398, "ConvertMiscCfg16398", 6);
constexpr MiscRecord kR20480 = Rec16(&k20480, "ConvertMiscCfg20480");
constexpr MiscRecord kR20481 = Rec16(&k20481, "ConvertMiscCfg20481", 6);
constexpr MiscRecord kR20482 = Rec16(&k20482, "ConvertMiscCfg20482");
constexpr MiscRecord kR20483 = Rec16(&k20483, "ConvertMiscCfg20483", 6);
constexpr MiscRecord kR20484 = Rec16(&k20484, "ConvertMiscCfg20484");
constexpr MiscRecord kR20485 = Rec16(&k20485, "ConvertMiscCfg20485");
constexpr MiscRecord kR20486 = Rec16(&k20486, "ConvertMiscCfg20486");
constexpr MiscRecord kR20487 = Rec16(&k20487, "ConvertMiscCfg20487");
// The destination is not cleared, so bytes without a field keep what the buffer held: 7, 35 and
// 119 on the wire, 7, 155 and 359 in the API record.
constexpr MiscRecord kR20488{&k20488, "ConvertMiscCfg20488", MiscHead::Len32, false, 17, 17};
constexpr MiscRecord kR20489{&k20489, "ConvertMiscCfg20489", MiscHead::Len32, false, 17, 17};

} // namespace

int ConvertMiscCfg16394(WireSpan wire, ApiSpan api, int direction) { return Misc(kR16394, wire, api, direction); }

// MiscGet does not suit this record: it would take the first wire bytes for a length and version,
// and the API record has its first fields where a size would go.
int ConvertMiscCfg16395(WireSpan wire, ApiSpan api)
{
    // No head is read and no size field written: the record is taken as it comes.
    const RecordDesc& d = *kR16395.desc;
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kR16395.name);
    }
    if (wire.n < d.wireSize) {
        return Fail(kR16395, 6, "size", wire.n);
    }
    if (api.cap < d.apiSize) {
        return Fail(kR16395, 17, "size", api.cap);
    }
    std::memset(api.p, 0, d.apiSize);
    return RunFields(d, wire.p, api.p, CONV_WIRE_TO_API);
}

int ConvertMiscCfg16396(WireSpan wire, ApiSpan api, int direction) { return Misc(kR16396, wire, api, direction); }
int ConvertMiscCfg16397(WireSpan wire, ApiSpan api) { return MiscGet(kR16397, wire, api); }
// The one-way records take no direction: this one always reads the API record, and 16397 always
// reads the wire.
int ConvertMiscCfg16398(WireSpan wire, ApiSpan api) { return MiscSet(kR16398, wire, api); }
int ConvertMiscCfg20480(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20480, wire, api, direction); }
int ConvertMiscCfg20481(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20481, wire, api, direction); }
int ConvertMiscCfg20482(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20482, wire, api, direction); }
int ConvertMiscCfg20483(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20483, wire, api, direction); }
int ConvertMiscCfg20484(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20484, wire, api, direction); }
int ConvertMiscCfg20485(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20485, wire, api, direction); }
int ConvertMiscCfg20486(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20486, wire, api, direction); }
int ConvertMiscCfg20487(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20487, wire, api, direction); }
int ConvertMiscCfg20488(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20488, wire, api, direction); }
int ConvertMiscCfg20489(WireSpan wire, ApiSpan api, int direction) { return Misc(kR20489, wire, api, direction); }

// The direction is dropped for 16395, 16397 and 16398, so the caller must ask only for the way
// each of them supports. An unknown id returns before either buffer is looked at.
int ConvertMiscCfgParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction)
{
    switch (configId) {
    case 16394: return ConvertMiscCfg16394(wire, api, direction);
    case 16395: return ConvertMiscCfg16395(wire, api);
    case 16396: return ConvertMiscCfg16396(wire, api, direction);
    case 16397: return ConvertMiscCfg16397(wire, api);
    case 16398: return ConvertMiscCfg16398(wire, api);
    case 20480: return ConvertMiscCfg20480(wire, api, direction);
    case 20481: return ConvertMiscCfg20481(wire, api, direction);
    case 20482: return ConvertMiscCfg20482(wire, api, direction);
    case 20483: return ConvertMiscCfg20483(wire, api, direction);
    case 20484: return ConvertMiscCfg20484(wire, api, direction);
    case 20485: return ConvertMiscCfg20485(wire, api, direction);
    case 20486: return ConvertMiscCfg20486(wire, api, direction);
    case 20487: return ConvertMiscCfg20487(wire, api, direction);
    case 20488: return ConvertMiscCfg20488(wire, api, direction);
    case 20489: return ConvertMiscCfg20489(wire, api, direction);
    default: return -2;
    }
}

int ConvertMiscCfgParam(CONFIG_PARAM* ctx)
{
    // The internal command serves as the config id. A foreign one gives -2, which the chain sees
    // as not converted.
    return ConvertMiscCfgParam(ctx->dwInterCommand, ContextWire(ctx), ContextApi(ctx), int(ctx->dwDirection));
}
