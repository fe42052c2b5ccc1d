// The two picture records of older devices: 4098 (commands 104/105) in its two
// wire forms and 4111 (200/201). Rectangles and the limited values are clamped
// to the 704 x 576 picture on a set, and the caller's record keeps what was sent.
#include "module/config/device/DeviceCfg.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Three tables list, field by field, where each piece sits on the wire and in the API record, and
// ConvertRecord walks the chosen one in either direction. ConvertCfg4111 has a single form, while
// ConvertCfg4098 picks between two tables by device version. Both 4098 forms fill the same
// 868-byte API record, so callers see one layout whichever device answers. kW and kH are the
// limits handed to the width, height and rectangle fields of all three tables.
constexpr uint32_t kW = 704;
constexpr uint32_t kH = 576;
// The form follows the threshold of the command's wire size, so the two agree.
constexpr uint32_t kVer532 = 0x010214CE;

// Every offset here is equal on both sides, which holds only up to byte 64; behind it the expanded
// flags push the API offsets ahead.
#define PICTURE_HEAD                                                                                      \
    fld::Bytes(4, 4, 32), fld::U32(36, 36), fld::Bytes(40, 40, 4), fld::U32(44, 44), fld::Limit16(48, 48, kW), \
        fld::Limit16(50, 50, kH), fld::LowByteOfU32(52, 52), fld::U32(56, 56), fld::FlagsBE32(60, 60, 4)
// The grid: 22 flags from each of 18 words.
#define PICTURE_GRID(w) fld::Repeat(fld::FlagsBE32(w, 176, 22), 18, 4, 22)

// The grid takes 18 * 4 = 72 wire bytes but 18 * 22 = 396 API bytes, so wire 248 continues at API
// 572.
constexpr FieldDesc kCfg4111Fields[] = {
    PICTURE_HEAD,
    fld::Bytes(64, 64, 112),
    PICTURE_GRID(176),
    fld::Bytes(248, 572, 3),
    fld::U32(252, 576),
    fld::FlagsBE32(256, 580, 4),
    fld::Bytes(260, 584, 112),
    fld::FlagsBE32(372, 696, 16),
    fld::U32(376, 712),
    fld::PictureRect(380, 716, kW, kH),
    fld::U32(388, 724),
    fld::FlagsBE32(392, 728, 4),
    fld::Bytes(396, 732, 112),
    fld::U32(508, 844),
    fld::Repeat(fld::PictureRect(512, 848, kW, kH), 4, 8, 8),
    fld::U32(544, 880),
    fld::Limit16(548, 884, kW),
    fld::Limit16(550, 886, kH),
    fld::Bytes(552, 888, 4),
};
FLK_RECORD(kCfg4111, kCfg4111Fields, 556, 892, 4, 4);

// Differs from 4111 in its tail: one rectangle at 512 instead of four, which accounts for the 24
// bytes between 532 and 556.
constexpr FieldDesc kCfg4098LongFields[] = {
    PICTURE_HEAD,
    fld::Bytes(64, 64, 112),
    PICTURE_GRID(176),
    fld::Bytes(248, 572, 2),
    fld::U32(252, 576),
    fld::FlagsBE32(256, 580, 4),
    fld::Bytes(260, 584, 112),
    fld::FlagsBE32(372, 696, 16),
    fld::U32(376, 712),
    fld::PictureRect(380, 716, kW, kH),
    fld::U32(388, 724),
    fld::FlagsBE32(392, 728, 4),
    fld::Bytes(396, 732, 112),
    fld::U32(508, 844),
    fld::PictureRect(512, 848, kW, kH),
    fld::U32(520, 856),
    fld::Limit16(524, 860, kW),
    fld::Limit16(526, 862, kH),
    fld::Bytes(528, 864, 3),
};
FLK_RECORD(kCfg4098Long, kCfg4098LongFields, 532, 868, 4, 4);

// Lacks the three 112-byte blocks of the long form (532 - 3 * 112 = 196), so no field touches API
// bytes 64-175, 584-695 and 732-843.
constexpr FieldDesc kCfg4098ShortFields[] = {
    PICTURE_HEAD,
    PICTURE_GRID(64),
    fld::Bytes(136, 572, 2),
    fld::U32(140, 576),
    fld::FlagsBE32(144, 580, 4),
    fld::FlagsBE32(148, 696, 16),
    fld::U32(152, 712),
    fld::PictureRect(156, 716, kW, kH),
    fld::U32(164, 724),
    fld::FlagsBE32(168, 728, 4),
    fld::U32(172, 844),
    fld::PictureRect(176, 848, kW, kH),
    fld::U32(184, 856),
    fld::Limit16(188, 860, kW),
    fld::Limit16(190, 862, kH),
    fld::Bytes(192, 864, 3),
};
FLK_RECORD(kCfg4098Short, kCfg4098ShortFields, 196, 868, 4, 4);

#undef PICTURE_HEAD
#undef PICTURE_GRID

} // namespace

int ConvertCfg4098(WireSpan wire, ApiSpan api, int direction, uint32_t version)
{
    static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg4098");
    // The comparison is strict: version 0x010214CE itself still takes the 196-byte form,
    // 0x010214CF the 532-byte one.
    return ConvertRecord(version > kVer532 ? kCfg4098Long : kCfg4098Short, kPolicy, wire, api, direction);
}

int ConvertCfg4111(WireSpan wire, ApiSpan api, int direction)
{
    static constexpr RecordPolicy kPolicy = Len32Policy("ConvertCfg4111");
    return ConvertRecord(kCfg4111, kPolicy, wire, api, direction);
}
