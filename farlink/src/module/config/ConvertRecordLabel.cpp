/*
 * Translates label, picture, delete-condition and dead-pixel records by handing a static field
 * list and a policy to the shared record engine; the bare identifier is a plain copy. Run takes
 * both span lengths from the record description, not from the caller, so each buffer must have the
 * full fixed size. Labels and pictures go both ways under one headless policy, while the delete
 * condition is turned away before the engine unless it is bound for the wire.
 */
#include "module/config/ConvertRecordLabel.h"

#include <cstring>

#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Four bytes of wire seconds become a 24-byte API date-time, so the later fields sit 20 bytes
// further on: wire 68 is API 88, wire 113 is API 133.
constexpr FieldDesc kLabelFields[] = {
    fld::Bytes(0, 0, 64), fld::Seconds(64, 64, false), fld::U32(68, 88), fld::Bytes(72, 92, 40),
    fld::Byte(112, 132),  fld::Byte(113, 133),
};
FLK_RECORD(kLabel, kLabelFields, kRecordLabelWire, kRecordLabelApi, 0, 0);

// Differs from kLabelFields in the time flag alone; a layout change belongs in both lists.
constexpr FieldDesc kPictureFields[] = {
    fld::Bytes(0, 0, 64), fld::Seconds(64, 64, true), fld::U32(68, 88), fld::Bytes(72, 92, 40),
    fld::Byte(112, 132),  fld::Byte(113, 133),
};
FLK_RECORD(kPicture, kPictureFields, kRecordLabelWire, kRecordLabelApi, 0, 0);

// The size word is written by the converter, not read from the API.
constexpr FieldDesc kDelCondFields[] = {
    fld::Byte(4, 4),
    fld::U16(6, 6),
    fld::Repeat(fld::Bytes(8, 8, kRecordLabelIdLength), kDelRecordLabelIds, 72, 72),
};
// Identifiers start 72 bytes apart but fill 64, so the last covers bytes 1376 to 1439 of the 1608.
FLK_RECORD(kDelCond, kDelCondFields, kDelRecordLabelCondLength, kDelRecordLabelCondLength, 4, 4);

// Three words at 4, 8 and 12; no field covers bytes 16 to 27.
constexpr FieldDesc kDeadPixelFields[] = {fld::Repeat(fld::U32(4, 4), 3, 4, 4)};
FLK_RECORD(kDeadPixel, kDeadPixelFields, kDeadPixelCondLength, kDeadPixelCondLength, 4, 4);

constexpr RecordPolicy Plain(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};
}

int Run(const RecordDesc& d, const RecordPolicy& pol, uint8_t* wire, uint8_t* api, int direction)
{
    return ConvertRecord(d, pol, WireSpan{wire, d.wireSize}, ApiSpan{api, d.apiSize}, direction);
}

} // namespace

int ConvertRecordLabelId(uint8_t* wire64, uint8_t* api64, int direction)
{
    if (wire64 == nullptr || api64 == nullptr) {
        return ConvNullBuffer("ConvertRecordLabelId");
    }
    if (direction == CONV_WIRE_TO_API) {
        std::memcpy(api64, wire64, kRecordLabelIdLength);
    } else {
        std::memcpy(wire64, api64, kRecordLabelIdLength);
    }
    return 0;
}

int ConvertRecordLabel(uint8_t* wire144, uint8_t* api164, int direction)
{
    return Run(kLabel, Plain("ConvertRecordLabel"), wire144, api164, direction);
}

int ConvertPictureRecord(uint8_t* wire144, uint8_t* api164, int direction)
{
    return Run(kPicture, Plain("ConvertPictureRecord"), wire144, api164, direction);
}

int ConvertDelRecordLabelCond(uint8_t* wire1608, uint8_t* api1608, int direction)
{
    if (direction != CONV_API_TO_WIRE) {
        return -1;
    }
    // Len32 without the API size check: the caller's size word is not read.
    const RecordPolicy pol{"ConvertDelRecordLabelCond", HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize,
                           ClearRule::Whole, 6, 17, false};
    return Run(kDelCond, pol, wire1608, api1608, direction);
}

int ConvertDeadPixelCond(uint8_t* wire28, uint8_t* api28, int direction)
{
    const RecordPolicy pol{"ConvertDeadPixelCond", HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize,
                           ClearRule::Whole, 6, 17, false};
    return Run(kDeadPixel, pol, wire28, api28, direction);
}
