// The analysis, region and single rule records of configuration ids 8225, 8245,
// 8226, 8246, 8228, 8241 and 8242: length-checked on reading (error 6).
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"

namespace {

// Lays out seven configuration records as constant field tables, pairing wire offsets with API
// offsets, and hands them to one shared conversion engine for both directions. Rule tables are
// built from the geometry blocks and then embedded eight times in the outer records, so a block
// must be defined before the table that takes its address. The exported functions differ just in
// the descriptor and the name they pass. Offsets and sizes are literals, so a changed block size
// must be carried by hand through the later fields, strides and totals.
#define SIZE_FILTER(w, a) fld::Nested(w, a, &kVcaSizeFilter, 1, kVcaSizeFilterWire, kVcaSizeFilterApi)
#define POLYGON(w, a) fld::Nested(w, a, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi)
// The channel mask record: the count word, then 96 channels as mask bits.
#define CHANNEL_MASK(w, a) fld::U32(w, a), fld::Flags((w) + 4, (a) + 4, 96)

// The two offset columns drift apart as blocks widen: the size filter takes 20 wire bytes and 36
// API bytes, so the polygon starts at 60 and 76. The mask's 96 flags fill 12 wire bytes but 96 API
// bytes, which puts the next API field at 260 + 4 + 96 = 360.
constexpr FieldDesc kAnalysisRuleFields[] = {
    fld::Byte(0, 0),
    fld::Bytes(4, 4, 32),
    fld::U32(36, 36),
    SIZE_FILTER(40, 40),
    POLYGON(60, 76),
    fld::Repeat(fld::U16(104, 160), 10, 2, 2),
    fld::Byte(124, 180),
    fld::Bytes(148, 204, 56),
    CHANNEL_MASK(204, 260),
    fld::Flags(224, 360, 64),
};
FLK_RECORD(kAnalysisRule, kAnalysisRuleFields, 308, 444, 0, 0);

// Matches the shorter rule up to wire 148, apart from the extra byte at 1. The raw block then
// grows from 56 to 224 bytes, moving the mask from 204 to 372, and 128 raw bytes stand where the
// shorter form has 64 flags.
constexpr FieldDesc kAnalysisRuleV41Fields[] = {
    fld::Byte(0, 0),
    fld::Byte(1, 1),
    fld::Bytes(4, 4, 32),
    fld::U32(36, 36),
    SIZE_FILTER(40, 40),
    POLYGON(60, 76),
    fld::Repeat(fld::U16(104, 160), 10, 2, 2),
    fld::Byte(124, 180),
    fld::Bytes(148, 204, 224),
    CHANNEL_MASK(372, 428),
    fld::Bytes(392, 528, 128),
};
FLK_RECORD(kAnalysisRuleV41, kAnalysisRuleV41Fields, 580, 716, 0, 0);

constexpr FieldDesc kRegionRuleFields[] = {
    fld::Byte(0, 0),
    fld::Byte(1, 1),
    fld::U32(4, 4),
    SIZE_FILTER(8, 8),
    POLYGON(28, 44),
    fld::Bytes(72, 128, 56),
    CHANNEL_MASK(128, 184),
};
FLK_RECORD(kRegionRule, kRegionRuleFields, 168, 304, 0, 0);

constexpr FieldDesc kRegionRuleV41Fields[] = {
    fld::Byte(0, 0),
    fld::Byte(1, 1),
    fld::U32(4, 4),
    SIZE_FILTER(8, 8),
    POLYGON(28, 44),
    fld::Bytes(72, 128, 224),
    CHANNEL_MASK(296, 352),
};
FLK_RECORD(kRegionRuleV41, kRegionRuleV41Fields, 376, 512, 0, 0);

// Eight rules start at 12 on both sides with strides 308 and 444, ending at 2476 and 3564; the
// declared totals leave 32 more bytes on each side.
constexpr FieldDesc kCfg8225Fields[] = {
    fld::Byte(4, 4),
    fld::PointShort(8, 8),
    fld::Nested(12, 12, &kAnalysisRule, 8, 308, 444),
};
FLK_RECORD(kCfg8225, kCfg8225Fields, 2508, 3596, 4, 4);

constexpr FieldDesc kCfg8245Fields[] = {
    fld::Byte(4, 4),
    fld::PointShort(8, 8),
    fld::Nested(12, 12, &kAnalysisRuleV41, 8, 580, 716),
};
FLK_RECORD(kCfg8245, kCfg8245Fields, 4780, 5868, 4, 4);

constexpr FieldDesc kCfg8226Fields[] = {
    fld::Nested(4, 4, &kRegionRule, 8, 168, 304),
};
FLK_RECORD(kCfg8226, kCfg8226Fields, 1388, 2476, 4, 4);

constexpr FieldDesc kCfg8246Fields[] = {
    fld::Nested(4, 4, &kRegionRuleV41, 8, 376, 512),
};
FLK_RECORD(kCfg8246, kCfg8246Fields, 3140, 4228, 4, 4);

// Shared start of the two single rule records. It ends at wire 112 and API 168, where both tables
// continue, so a change here shifts both.
#define SINGLE_RULE_HEAD                                                                                 \
    fld::Bytes(4, 4, 4), fld::Bytes(8, 8, 32), POLYGON(40, 40), fld::Byte(84, 124), fld::Byte(85, 125), \
        fld::U16(86, 126), fld::PointShort(88, 128), SIZE_FILTER(92, 132)

constexpr FieldDesc kCfg8228Fields[] = {
    SINGLE_RULE_HEAD,
    fld::Bytes(112, 168, 56),
    CHANNEL_MASK(168, 224),
    fld::Flags(188, 324, 64),
    fld::Byte(204, 388),
};
FLK_RECORD(kCfg8228, kCfg8228Fields, 244, 428, 4, 4);

// The raw block is 168 bytes longer than in the table above, so the mask, flags and following byte
// sit 168 further on: wire 168 becomes 336.
constexpr FieldDesc kCfg8241Fields[] = {
    SINGLE_RULE_HEAD,
    fld::Bytes(112, 168, 224),
    CHANNEL_MASK(336, 392),
    fld::Flags(356, 492, 64),
    fld::Byte(372, 556),
    fld::U16(374, 558),
    fld::Bytes(376, 560, 4),
    fld::Repeat(fld::U16(384, 568), 3, 2, 2),
};
FLK_RECORD(kCfg8241, kCfg8241Fields, 412, 596, 4, 4);

// The region and line with their times.
constexpr FieldDesc kCfg8242Fields[] = {
    fld::Byte(4, 4),
    POLYGON(28, 28),
    fld::Nested(72, 112, &kVcaLine, 1, kVcaLineWire, kVcaLineApi),
    fld::Bytes(80, 128, 224),
    fld::Time8(304, 352),
    fld::Time8(312, 360),
};
FLK_RECORD(kCfg8242, kCfg8242Fields, 420, 468, 4, 4);

#undef SINGLE_RULE_HEAD
#undef CHANNEL_MASK
#undef POLYGON
#undef SIZE_FILTER

} // namespace

int ConvertVcaCfg8225(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8225, Len32Policy("ConvertVcaCfg8225"), wire, api, direction);
}

int ConvertVcaCfg8245(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8245, Len32Policy("ConvertVcaCfg8245"), wire, api, direction);
}

int ConvertVcaCfg8226(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8226, Len32Policy("ConvertVcaCfg8226"), wire, api, direction);
}

int ConvertVcaCfg8246(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8246, Len32Policy("ConvertVcaCfg8246"), wire, api, direction);
}

int ConvertVcaCfg8228(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8228, Len32Policy("ConvertVcaCfg8228"), wire, api, direction);
}

int ConvertVcaCfg8241(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8241, Len32Policy("ConvertVcaCfg8241"), wire, api, direction);
}

int ConvertVcaCfg8242(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCfg8242, Len32Policy("ConvertVcaCfg8242"), wire, api, direction);
}
