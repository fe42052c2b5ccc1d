/*
 * Converts small fixed blocks between their wire and API layouts and builds one outgoing record
 * from two of them. Most functions hand a constant field table and the direction to RunFields;
 * ConvertAlarmShortBlock moves its bytes directly. The tables kSub and kShort are also nested in
 * the long item's table, so changing either changes that record too. The long item goes through
 * ConvertRecord, whose policy adds the head and size checks.
 */
#include "module/config/vca/VcaNestedBlocks.h"

#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/IpAddrBlock.h"

namespace {

// The rectangle at 40 takes 8 bytes on the wire and 16 in the API, so everything behind it lies 8
// bytes further on in the API form.
constexpr FieldDesc kSubFields[] = {
    fld::Bytes(0, 0, 5),
    fld::RectF(40, 40),
    fld::Repeat(fld::U32(48, 56), 4, 4, 4),
    fld::Bytes(64, 72, 16),
};
FLK_RECORD(kSub, kSubFields, 80, 88, 0, 0);

constexpr FieldDesc kSub2Fields[] = {
    fld::U32(0, 0), fld::Bytes(4, 4, 3), fld::U16(8, 8), fld::U16(10, 10), fld::Byte(12, 12), fld::Bytes(16, 16, 16),
};
FLK_RECORD(kSub2, kSub2Fields, 32, 32, 0, 0);

constexpr FieldDesc kNameFields[] = {
    fld::U32(0, 0), fld::Bytes(4, 4, 32), fld::Byte(36, 36), fld::Repeat(fld::U16(40, 40), 4, 2, 2),
};
FLK_RECORD(kName, kNameFields, 48, 48, 0, 0);

constexpr FieldDesc kShortFields[] = {
    fld::U16(0, 0),
    fld::Bytes(2, 2, 6),
    fld::U16(8, 8),
    fld::Bytes(10, 10, 2),
};
FLK_RECORD(kShort, kShortFields, 12, 12, 0, 0);

// The nested kSub block is 8 bytes longer in the API, so each later field is shifted by 8, as are
// the record sizes, 428 and 436.
constexpr FieldDesc kLongItemFields[] = {
    fld::U32(4, 4),
    fld::Nested(8, 8, &kSub, 1, 80, 88),
    fld::U16(88, 96),
    fld::Bytes(92, 100, 128),
    fld::Nested(220, 228, &kShort, 1, 12, 12),
    fld::Byte(232, 240),
    fld::Bytes(236, 244, 64),
};
FLK_RECORD(kLongItem, kLongItemFields, kVcaLongCfgItemWire, kVcaLongCfgItemApi, 4, 4);

constexpr RecordPolicy kLongItemPolicy{"ConvertVcaLongCfgItem", HeadForm::Len16V0, HeadCompare::Equal,
                                       ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};

} // namespace

int ConvertAlarmSubBlock(uint8_t* wire80, uint8_t* api88, int direction)
{
    return RunFields(kSub, wire80, api88, direction);
}

int ConvertAlarmSubBlock2(uint8_t* wire32, uint8_t* api32, int direction)
{
    return RunFields(kSub2, wire32, api32, direction);
}

int ConvertAlarmNameBlock(uint8_t* wire48, uint8_t* api48, int direction)
{
    return RunFields(kName, wire48, api48, direction);
}

int ConvertVcaShortBlock(uint8_t* wire12, uint8_t* api12, int direction)
{
    return RunFields(kShort, wire12, api12, direction);
}

int ConvertAlarmShortBlock(uint8_t* wire16, uint8_t* api16, int direction)
{
    uint8_t* to = direction == CONV_WIRE_TO_API ? api16 : wire16;
    const uint8_t* from = direction == CONV_WIRE_TO_API ? wire16 : api16;
    // memmove allows both arguments to be the same buffer; the clearing then wipes bytes 3 to 15
    // of the source as well.
    std::memmove(to, from, 3);
    std::memset(to + 3, 0, 13);
    return 0;
}

int ConvertIPAddrBlock(uint8_t* wire44, uint8_t* api56, int direction)
{
    return RunFields(kIpAddrBlock, wire44, api56, direction);
}

int ConvertVcaLongCfgItem(WireSpan wire, ApiSpan api, int direction)
{
    // Refused before either buffer is looked at, and no error number is set here.
    if (direction != CONV_API_TO_WIRE) {
        return -1;   // the session only sends it
    }
    return ConvertRecord(kLongItem, kLongItemPolicy, wire, api, direction);
}
