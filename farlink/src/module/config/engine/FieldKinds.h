// Table-driven record conversion: a record is a constexpr list of fields, each
// {wire offset, API offset, kind}, plus a record policy (head form, sizes, what is
// cleared, the errors). One runner applies a list in either direction; a
// constexpr validator proves at compile time that every field lies inside both
// records and that no two fields write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/engine/ConvSpan.h"

enum ConvDirection { CONV_API_TO_WIRE = 0, CONV_WIRE_TO_API = 1 };

enum class FieldKind : uint8_t {
    Bytes,        // n bytes copied both ways
    U16,          // network order <-> host order
    U32,
    U16Raw,       // carried as the same bytes
    U32Raw,
    LowByteOfU32, // wire u32 (network) <-> API u8
    Flags,        // wire bits <-> one byte per flag: flag i = bit (i mod 8) of byte i/8
    FlagsBE32,    // flag i = bit i of a big-endian 32-bit word
    FirstSetBit,  // wire u32 mask (network) <-> API u32 index of its lowest set bit
    Ipv4Net,      // wire u32, first octet in the first byte <-> 16-byte text
    Ipv4Host,     // wire u32 holding a host-order integer <-> 16-byte text
    Ipv6,         // 16 bytes <-> 128-byte text
    IpPair,       // 20 or 24 wire bytes <-> 144 API bytes; arg: host-order flag
    Milli16,      // u16 thousandths <-> float
    Milli32,      // u32 thousandths (not negative) <-> float
    Milli32Round, // s32 thousandths, half away from zero <-> float
    PointF,       // 2 x u16 thousandths <-> 2 floats
    RectF,        // 4 x u16 thousandths <-> 4 floats; a refused rectangle fails the set
    RectShort,    // 4 x u16 swapped
    PointShort,   // 2 x u16 swapped
    TimeBlock,    // six u32 swapped
    Time8,        // u16 year then six bytes
    SecondsLocal, // u32 seconds <-> six-u32 date-time, local time
    SecondsUtc,
    Schedule96,   // byte: wire 9 <-> API 6
    StreamFlag,   // wire 1 -> 0, else 1; API 0 -> 1, else 3; arg bit 7 carried
    Remap,        // byte through a small table (remap)
    Inverted,     // byte: API = wire ? 0 : 1 and back
    Const,        // the target gets arg (width from the field), the source is not read
    Limit16,      // u16 swapped; on a set values >= arg go out as arg and are written back
    PictureRect,  // 4 x u16 swapped, limited to arg x arg2 on a set and written back
    Scrambled,    // bytes copied; the copy written goes through the account scramble
    Nested,       // a sub-record, count times, with a stride on each side
    Milli32Plus360, // u32 thousandths of (value + 360) <-> float
    Union,        // one of several sub-records, chosen by a kind byte
    Tenths16,     // u16 tenths -> float; devices report it, nothing sends it (get only)
    ChannelMask,  // 16 wire bytes (count, 96 mask bits) <-> 100 API bytes (count, 96 flag bytes)
};

// Which directions a field is carried in.
enum : uint8_t { DIR_GET = 1, DIR_SET = 2, DIR_BOTH = 3 };
// The field may write bytes another field writes (declared, checked nowhere else).
enum : uint8_t { FIELD_OVERLAP_OK = 1 };

struct RemapPair {
    uint8_t from;
    uint8_t to;
};

// A byte re-mapping: decode pairs with a default, encode pairs with a default;
// the bits of keepMask pass unchanged both ways.
struct RemapTable {
    const RemapPair* decode;
    uint8_t decodeCount;
    uint8_t decodeDefault;
    const RemapPair* encode;
    uint8_t encodeCount;
    uint8_t encodeDefault;
    uint8_t keepMask;
};

struct RecordDesc;

// One arm of a union: the sub-record used when the kind byte holds kind.
struct UnionArm {
    uint8_t kind;
    const RecordDesc* desc;
};

struct FieldDesc {
    uint32_t wireOff;
    uint32_t apiOff;
    uint32_t wireLen;   // bytes one item takes on each side
    uint32_t apiLen;
    FieldKind kind;
    uint8_t dirs;
    uint8_t flags;
    uint32_t arg;
    uint32_t arg2;
    const RemapTable* remap;  // Remap
    const RecordDesc* sub;    // Nested
    const UnionArm* arms;     // Union: arg = wire offset, arg2 = API offset of the kind byte
    uint32_t armCount;
    uint32_t count;     // items (Nested), 1 otherwise
    uint32_t wireStride;
    uint32_t apiStride;
};

struct RecordDesc {
    const FieldDesc* fields;
    size_t fieldCount;
    uint32_t wireSize;
    uint32_t apiSize;
    // Head bytes that the record policy writes; no field may touch them.
    uint32_t wireHeadLen;
    uint32_t apiHeadLen;
};

namespace fld {

constexpr FieldDesc Make(uint32_t w, uint32_t a, uint32_t wl, uint32_t al, FieldKind k, uint32_t arg = 0,
                         uint32_t arg2 = 0, uint8_t dirs = DIR_BOTH)
{
    return FieldDesc{w, a, wl, al, k, dirs, 0, arg, arg2, nullptr, nullptr, nullptr, 0, 1, wl, al};
}
constexpr FieldDesc Bytes(uint32_t w, uint32_t a, uint32_t n) { return Make(w, a, n, n, FieldKind::Bytes); }
constexpr FieldDesc Byte(uint32_t w, uint32_t a) { return Make(w, a, 1, 1, FieldKind::Bytes); }
constexpr FieldDesc U16(uint32_t w, uint32_t a) { return Make(w, a, 2, 2, FieldKind::U16); }
constexpr FieldDesc U32(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::U32); }
constexpr FieldDesc U16Raw(uint32_t w, uint32_t a) { return Make(w, a, 2, 2, FieldKind::U16Raw); }
constexpr FieldDesc U32Raw(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::U32Raw); }
constexpr FieldDesc LowByteOfU32(uint32_t w, uint32_t a) { return Make(w, a, 4, 1, FieldKind::LowByteOfU32); }
constexpr FieldDesc Flags(uint32_t w, uint32_t a, uint32_t n) { return Make(w, a, (n + 7) / 8, n, FieldKind::Flags, n); }
constexpr FieldDesc FlagsBE32(uint32_t w, uint32_t a, uint32_t n) { return Make(w, a, 4, n, FieldKind::FlagsBE32, n); }
constexpr FieldDesc FirstSetBit(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::FirstSetBit); }
constexpr FieldDesc Ipv4Net(uint32_t w, uint32_t a) { return Make(w, a, 4, 16, FieldKind::Ipv4Net); }
constexpr FieldDesc Ipv4Host(uint32_t w, uint32_t a) { return Make(w, a, 4, 16, FieldKind::Ipv4Host); }
constexpr FieldDesc Ipv6(uint32_t w, uint32_t a) { return Make(w, a, 16, 128, FieldKind::Ipv6); }
// The address pair: IPv4 word and IPv6 address (20 bytes), in records that hold it in
// 24 bytes followed by 4 bytes sent as zero.
constexpr FieldDesc IpPair(uint32_t w, uint32_t a, bool hostOrder, uint32_t wireLen = 20)
{
    return Make(w, a, wireLen, 144, FieldKind::IpPair, hostOrder ? 1 : 0);
}
constexpr FieldDesc IpPair24(uint32_t w, uint32_t a, bool hostOrder) { return IpPair(w, a, hostOrder, 24); }
constexpr FieldDesc Milli16(uint32_t w, uint32_t a) { return Make(w, a, 2, 4, FieldKind::Milli16); }
constexpr FieldDesc Milli32(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::Milli32); }
constexpr FieldDesc Milli32Round(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::Milli32Round); }
constexpr FieldDesc PointF(uint32_t w, uint32_t a) { return Make(w, a, 4, 8, FieldKind::PointF); }
constexpr FieldDesc RectF(uint32_t w, uint32_t a) { return Make(w, a, 8, 16, FieldKind::RectF); }
constexpr FieldDesc RectShort(uint32_t w, uint32_t a) { return Make(w, a, 8, 8, FieldKind::RectShort); }
constexpr FieldDesc PointShort(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::PointShort); }
constexpr FieldDesc TimeBlock(uint32_t w, uint32_t a) { return Make(w, a, 24, 24, FieldKind::TimeBlock); }
constexpr FieldDesc Time8(uint32_t w, uint32_t a) { return Make(w, a, 8, 8, FieldKind::Time8); }
constexpr FieldDesc Seconds(uint32_t w, uint32_t a, bool utc)
{
    return Make(w, a, 4, 24, utc ? FieldKind::SecondsUtc : FieldKind::SecondsLocal);
}
constexpr FieldDesc Schedule96(uint32_t w, uint32_t a) { return Make(w, a, 1, 1, FieldKind::Schedule96); }
constexpr FieldDesc StreamFlag(uint32_t w, uint32_t a, bool bit7) { return Make(w, a, 1, 1, FieldKind::StreamFlag, bit7); }
constexpr FieldDesc Inverted(uint32_t w, uint32_t a) { return Make(w, a, 1, 1, FieldKind::Inverted); }
constexpr FieldDesc Remap(uint32_t w, uint32_t a, const RemapTable* t)
{
    FieldDesc f = Make(w, a, 1, 1, FieldKind::Remap);
    f.remap = t;
    return f;
}
// A constant written into the wire record on a set (width 1, 2 or 4, network order).
constexpr FieldDesc ConstWire(uint32_t w, uint32_t width, uint32_t value)
{
    return Make(w, 0, width, 0, FieldKind::Const, value, 0, DIR_SET);
}
// A constant written into the API record on a get (host order).
constexpr FieldDesc ConstApi(uint32_t a, uint32_t width, uint32_t value)
{
    return Make(0, a, 0, width, FieldKind::Const, value, 0, DIR_GET);
}
constexpr FieldDesc Limit16(uint32_t w, uint32_t a, uint32_t limit) { return Make(w, a, 2, 2, FieldKind::Limit16, limit); }
constexpr FieldDesc PictureRect(uint32_t w, uint32_t a, uint32_t maxX, uint32_t maxY)
{
    return Make(w, a, 8, 8, FieldKind::PictureRect, maxX, maxY);
}
constexpr FieldDesc Scrambled(uint32_t w, uint32_t a, uint32_t n) { return Make(w, a, n, n, FieldKind::Scrambled); }
constexpr FieldDesc Milli32Plus360(uint32_t w, uint32_t a) { return Make(w, a, 4, 4, FieldKind::Milli32Plus360); }
constexpr FieldDesc Tenths16(uint32_t w, uint32_t a) { return Make(w, a, 2, 4, FieldKind::Tenths16, 0, 0, DIR_GET); }
constexpr FieldDesc ChannelMask(uint32_t w, uint32_t a) { return Make(w, a, 16, 100, FieldKind::ChannelMask); }
// A union of wireLen/apiLen bytes whose arm the kind byte picks: on a set the API's
// kind byte, on a get the wire's (copied by its own field first). An unknown kind
// leaves the union zero.
template <size_t N>
constexpr FieldDesc Union(uint32_t w, uint32_t a, uint32_t wireLen, uint32_t apiLen, uint32_t wireKind,
                          uint32_t apiKind, const UnionArm (&arms)[N])
{
    FieldDesc f = Make(w, a, wireLen, apiLen, FieldKind::Union, wireKind, apiKind);
    f.arms = arms;
    f.armCount = N;
    return f;
}
constexpr FieldDesc Nested(uint32_t w, uint32_t a, const RecordDesc* sub, uint32_t count, uint32_t wireStride,
                           uint32_t apiStride);
constexpr FieldDesc OneWay(FieldDesc f, uint8_t dirs)
{
    f.dirs = dirs;
    return f;
}
constexpr FieldDesc Repeat(FieldDesc f, uint32_t count, uint32_t wireStride, uint32_t apiStride)
{
    f.count = count;
    f.wireStride = wireStride;
    f.apiStride = apiStride;
    return f;
}
constexpr FieldDesc Overlapping(FieldDesc f)
{
    f.flags |= FIELD_OVERLAP_OK;
    return f;
}

} // namespace fld

constexpr FieldDesc fld::Nested(uint32_t w, uint32_t a, const RecordDesc* sub, uint32_t count, uint32_t wireStride,
                                uint32_t apiStride)
{
    FieldDesc f{w, a, sub->wireSize, sub->apiSize, FieldKind::Nested, DIR_BOTH, 0, 0, 0, nullptr, sub, nullptr, 0,
                count, wireStride, apiStride};
    return f;
}

// ---- compile-time validation ----

namespace fldcheck {

constexpr uint64_t Extent(uint32_t off, uint32_t len, uint32_t count, uint32_t stride)
{
    return count == 0 ? off : uint64_t(off) + uint64_t(count - 1) * stride + len;
}

constexpr bool Overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) { return a0 < b1 && b0 < a1; }

// Spans of a repeated field: the stride must cover one item so items never overlap.
constexpr bool FieldFits(const FieldDesc& f, uint32_t wireSize, uint32_t apiSize)
{
    if (f.count == 0) {
        return false;
    }
    if (f.count > 1 && ((f.wireLen != 0 && f.wireStride < f.wireLen) || (f.apiLen != 0 && f.apiStride < f.apiLen))) {
        return false;
    }
    if (f.wireLen != 0 && Extent(f.wireOff, f.wireLen, f.count, f.wireStride) > wireSize) {
        return false;
    }
    if (f.apiLen != 0 && Extent(f.apiOff, f.apiLen, f.count, f.apiStride) > apiSize) {
        return false;
    }
    if (f.kind == FieldKind::Nested) {
        const RecordDesc* sub = f.sub;
        if (sub == nullptr || sub->wireSize != f.wireLen || sub->apiSize != f.apiLen) {
            return false;
        }
    }
    if (f.kind == FieldKind::Flags && (f.arg + 7) / 8 != f.wireLen) {
        return false;
    }
    if (f.kind == FieldKind::IpPair && f.wireLen != 20 && f.wireLen != 24) {
        return false;
    }
    // No rule says how a tenths value is sent.
    if (f.kind == FieldKind::Tenths16 && (f.dirs & DIR_SET)) {
        return false;
    }
    if (f.kind == FieldKind::Union) {
        if (f.arms == nullptr || f.armCount == 0 || f.arg >= wireSize || f.arg2 >= apiSize) {
            return false;
        }
        for (uint32_t i = 0; i < f.armCount; ++i) {
            const RecordDesc* arm = f.arms[i].desc;
            if (arm == nullptr || arm->wireSize > f.wireLen || arm->apiSize > f.apiLen) {
                return false;
            }
        }
    }
    return true;
}

// Does field f write (in the direction given) bytes that field g also writes?
constexpr bool WritesClash(const FieldDesc& f, const FieldDesc& g, bool toApi)
{
    uint8_t dir = toApi ? DIR_GET : DIR_SET;
    if (!(f.dirs & dir) || !(g.dirs & dir)) {
        return false;
    }
    uint32_t fl = toApi ? f.apiLen : f.wireLen, gl = toApi ? g.apiLen : g.wireLen;
    if (fl == 0 || gl == 0) {
        return false;
    }
    uint32_t fo = toApi ? f.apiOff : f.wireOff, go = toApi ? g.apiOff : g.wireOff;
    uint32_t fs = toApi ? f.apiStride : f.wireStride, gs = toApi ? g.apiStride : g.wireStride;
    for (uint32_t i = 0; i < f.count; ++i) {
        uint64_t a0 = uint64_t(fo) + uint64_t(i) * fs;
        for (uint32_t j = 0; j < g.count; ++j) {
            uint64_t b0 = uint64_t(go) + uint64_t(j) * gs;
            if (Overlap(a0, a0 + fl, b0, b0 + gl)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace fldcheck

constexpr bool ValidateRecord(const RecordDesc& d)
{
    for (size_t i = 0; i < d.fieldCount; ++i) {
        const FieldDesc& f = d.fields[i];
        if (!fldcheck::FieldFits(f, d.wireSize, d.apiSize)) {
            return false;
        }
        // The head belongs to the policy.
        if (f.wireLen != 0 && (f.dirs & DIR_SET) && f.wireOff < d.wireHeadLen) {
            return false;
        }
        if (f.apiLen != 0 && (f.dirs & DIR_GET) && f.apiOff < d.apiHeadLen) {
            return false;
        }
        for (size_t j = i + 1; j < d.fieldCount; ++j) {
            const FieldDesc& g = d.fields[j];
            if ((f.flags & FIELD_OVERLAP_OK) || (g.flags & FIELD_OVERLAP_OK)) {
                continue;
            }
            if (fldcheck::WritesClash(f, g, true) || fldcheck::WritesClash(f, g, false)) {
                return false;
            }
        }
    }
    return true;
}

#define FLK_RECORD(name, fieldArray, wireSz, apiSz, wireHead, apiHead)                                       \
    constexpr RecordDesc name{fieldArray, sizeof(fieldArray) / sizeof(fieldArray[0]), wireSz, apiSz, wireHead, \
                              apiHead};                                                                       \
    static_assert(ValidateRecord(name), #name ": a field lies outside its records or two fields clash")

// ---- run time ----

// Applies every field of d between wire and api (both at least d's sizes long).
// 0, or -1 with the last error set (a field refused its value: 17).
int RunFields(const RecordDesc& d, uint8_t* wire, uint8_t* api, int direction);
