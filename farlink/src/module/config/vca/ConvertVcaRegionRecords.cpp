// The analysis unit's plain 32-bit-head records: the region and line (8209),
// the eight polygons (8224), the eight targets (8229), the 33 entries of 8232,
// the address record of 8233, the eight named regions of 8227, the one-word record 8243
// and the seven times of 8244. Length-checked on reading (error 6).
#include <cstring>

#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Converts records that mostly need nothing beyond a field table: each entry point passes its
// table and a policy to ConvertRecord, which works in the given direction. Polygons, lines and
// size filters are nested tables that are wider in the API than on the wire, so the fields behind
// them have different offsets on the two sides. 8227 adds a second pass of its own for names, and
// 8233 brings its own policy instead of the one from Len32Policy.
#define POLYGON(w, a) fld::Nested(w, a, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi)

constexpr FieldDesc kCfg8209Fields[] = {
    fld::Byte(4, 4),
    POLYGON(28, 28),
    fld::Nested(72, 112, &kVcaLine, 1, kVcaLineWire, kVcaLineApi),
};
// The polygon runs from 28 up to the line, 44 bytes on the wire and 84 in the API, which is why
// the line is at 72 on one side and 112 on the other.
FLK_RECORD(kCfg8209, kCfg8209Fields, 80, 128, 4, 4);

constexpr FieldDesc kCfg8224Fields[] = {
    fld::Byte(4, 4),
    fld::Nested(8, 8, &kVcaPolygon, 8, kVcaPolygonWire, kVcaPolygonApi),
};
FLK_RECORD(kCfg8224, kCfg8224Fields, 380, 700, 4, 4);

constexpr FieldDesc kTarget8229Fields[] = {
    fld::Byte(0, 0),
    fld::Byte(1, 1),
    fld::Nested(4, 4, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi),
    POLYGON(24, 40),
};
// The size filter takes 20 wire bytes and 36 API bytes, which moves the polygon from 24 to 40.
FLK_RECORD(kTarget8229, kTarget8229Fields, 68, 124, 0, 0);

constexpr FieldDesc kCfg8229Fields[] = {
    fld::Bytes(4, 4, 8),
    fld::PointShort(12, 12),
    fld::Nested(16, 16, &kTarget8229, 8, 68, 124),
    fld::U16(560, 1008),
    fld::Byte(562, 1010),
};
// The fields after the targets start where the eight end: 16 + 8 * 68 = 560 on the wire and 16 + 8
// * 124 = 1008 in the API.
FLK_RECORD(kCfg8229, kCfg8229Fields, 660, 1108, 4, 4);

constexpr FieldDesc kEntry8232Fields[] = {
    fld::Byte(0, 0), fld::Byte(1, 1), fld::Byte(2, 2), fld::U32(8, 8), fld::U32(12, 12),
};
FLK_RECORD(kEntry8232, kEntry8232Fields, 24, 24, 0, 0);

constexpr FieldDesc kCfg8232Fields[] = {
    fld::Nested(4, 4, &kEntry8232, 33, 24, 24),
};
// The entries end at 4 + 33 * 24 = 796; the remaining 40 bytes up to 836 are in no field.
FLK_RECORD(kCfg8232, kCfg8232Fields, 836, 836, 4, 4);

constexpr FieldDesc kCfg8233Fields[] = {
    fld::IpPair(4, 4, false),
    fld::U16(28, 148),
    fld::Byte(30, 150),
    fld::Bytes(32, 152, 32),
    fld::Bytes(64, 184, 16),
};
// The address pair has 24 bytes on the wire and 144 in the API, so each later field lies 120 bytes
// further on in the API, for example 28 and 148.
FLK_RECORD(kCfg8233, kCfg8233Fields, 140, 260, 4, 4);
// A caller's record of another size is refused with 6 here.
constexpr RecordPolicy kPolicy8233{"ConvertVcaCfg8233", HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize,
                                   ClearRule::Whole, 6, 6, true};

// The name at 12 of each region is copied as a string after the fields.
constexpr FieldDesc kRegion8227Fields[] = {
    fld::Bytes(0, 0, 4),
    fld::Nested(44, 44, &kVcaLine, 1, kVcaLineWire, kVcaLineApi),
    POLYGON(52, 60),
};
// Bytes 12 to 43 are left out of this table on purpose: they hold the name that ConvertVcaCfg8227
// copies.
FLK_RECORD(kRegion8227, kRegion8227Fields, 96, 144, 0, 0);

constexpr FieldDesc kCfg8227Fields[] = {
    fld::Nested(4, 4, &kRegion8227, 8, 96, 144),
};
FLK_RECORD(kCfg8227, kCfg8227Fields, 812, 1196, 4, 4);

constexpr FieldDesc kCfg8243Fields[] = {
    fld::U16(4, 4),
};
FLK_RECORD(kCfg8243, kCfg8243Fields, 68, 68, 4, 4);

constexpr FieldDesc kCfg8244Fields[] = {
    fld::Byte(4, 4),
    fld::Repeat(fld::Time8(8, 8), 7, 8, 8),
};
FLK_RECORD(kCfg8244, kCfg8244Fields, 128, 128, 4, 4);

#undef POLYGON

} // namespace

int ConvertVcaCfg8209(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8209, Len32Policy("ConvertVcaCfg8209"), wire, api, direction);
}

int ConvertVcaCfg8224(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8224, Len32Policy("ConvertVcaCfg8224"), wire, api, direction);
}

int ConvertVcaCfg8227(WireSpan wire, ApiSpan api, int direction)
{
    // The names come after this call, so that a refused record is never touched by the loop and no
    // clearing in ConvertRecord can wipe them.
    if (ConvertRecord(kCfg8227, Len32Policy("ConvertVcaCfg8227"), wire, api, direction) != 0) {
        return -1;
    }
    constexpr uint32_t kName = 32;
    for (uint32_t k = 0; k < 8; ++k) {
        // The regions are 96 bytes apart on the wire and 144 in the API. For k = 1 the name is at
        // 4 + 96 + 12 = 112 on the wire and 4 + 144 + 12 = 160 in the API.
        const uint8_t* from = direction != 0 ? wire.p + 4 + 96 * k + 12 : api.p + 4 + 144 * k + 12;
        uint8_t* to = direction != 0 ? api.p + 4 + 144 * k + 12 : wire.p + 4 + 96 * k + 12;
        const void* end = std::memchr(from, 0, kName);
        // Without a zero byte among the 32 the whole field is copied, and the result then has no
        // terminator.
        const size_t n = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - from) : kName;
        // Clearing first drops whatever followed the terminator in the source: a two-letter name
        // gives two bytes and 30 zeros.
        std::memset(to, 0, kName);
        std::memcpy(to, from, n);
    }
    return 0;
}

int ConvertVcaCfg8229(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8229, Len32Policy("ConvertVcaCfg8229"), wire, api, direction);
}

int ConvertVcaCfg8232(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8232, Len32Policy("ConvertVcaCfg8232"), wire, api, direction);
}

int ConvertVcaCfg8233(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8233, kPolicy8233, wire, api, direction);
}

int ConvertVcaCfg8243(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8243, Len32Policy("ConvertVcaCfg8243"), wire, api, direction);
}

int ConvertVcaCfg8244(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8244, Len32Policy("ConvertVcaCfg8244"), wire, api, direction);
}
