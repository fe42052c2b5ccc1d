// The two forms of an event type and the event parameter union of a rule.
#include "module/config/vca/VcaBlocks.h"
#include "module/config/vca/VcaCfg.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Pairs the two forms of one event type. In each filled row the number is the position of the set
// bit plus one: 0x80000 is bit 19, so its number is 20. Numbers 18, 19 and 28 have no row.
struct EventTypeRow {
    uint32_t bit;
    uint16_t number;
};

// Searched first to last; the empty rows match 0 both ways.
constexpr EventTypeRow kEventTypes[32] = {
    {0x1, 1},          {0x2, 2},          {0x4, 3},          {0x8, 4},         {0x10, 5},
    {0x20, 6},         {0x40, 7},         {0x80, 8},         {0x100, 9},       {0x200, 10},
    {0x400, 11},       {0x800, 12},       {0x1000, 13},      {0x2000, 14},     {0x4000, 15},
    {0x8000, 16},      {0x10000, 17},     {0x80000, 20},     {0, 0},           {0, 0},
    {0x100000, 21},    {0x200000, 22},    {0x400000, 23},    {0x800000, 24},   {0x1000000, 25},
    {0x2000000, 26},   {0x4000000, 27},   {0x10000000, 29},  {0x20000000, 30}, {0, 0},
    {0x40000000, 31},  {0x80000000, 32},
};

// Union members, offsets inside the union.
#define POLY fld::Nested(0, 0, &kVcaPolygon, 1, kVcaPolygonWire, kVcaPolygonApi)
// The line takes 8 bytes on the wire and 16 in the API, so the fields behind it start at 8 and 16.
constexpr FieldDesc kLineRule[] = {fld::Nested(0, 0, &kVcaLine, 1, 8, 16), fld::U32(8, 16), fld::Byte(12, 20),
                                   fld::Byte(13, 21)};
// In this and the other polygon tables the polygon fills 44 wire bytes and 84 API bytes, which is
// why the next field sits at 44 and 84.
constexpr FieldDesc kPolyByte[] = {POLY, fld::Byte(44, 84)};
constexpr FieldDesc kRegionRule[] = {POLY, fld::U16(44, 84), fld::Byte(46, 86), fld::Byte(47, 87)};
constexpr FieldDesc kPolyShortByte[] = {POLY, fld::U16(44, 84), fld::Byte(46, 86)};
// The value at 44 takes two bytes on the wire but four in the API, so the bytes behind it move
// from 46 to 88, not to 86.
constexpr FieldDesc kPolyMilliBytes[] = {POLY, fld::Milli16(44, 84), fld::Byte(46, 88), fld::Byte(47, 89)};
constexpr FieldDesc kPolyMilliByteShort[] = {POLY, fld::Milli16(44, 84), fld::Byte(46, 88), fld::U16(48, 90)};
constexpr FieldDesc kLineShort[] = {fld::Nested(0, 0, &kVcaLine, 1, 8, 16), fld::U16(8, 16)};
constexpr FieldDesc kPolyTwoShortsTwoBytes[] = {POLY, fld::U16(44, 84), fld::U16(46, 86), fld::Byte(48, 88),
                                                fld::Byte(49, 89)};
// Bytes 44 and 45 of the wire form, 84 and 85 of the API form, belong to no field here, so this
// table does not carry them over.
constexpr FieldDesc kPolyByte46[] = {POLY, fld::Byte(46, 86)};
// The one member with neither polygon nor line; its offsets are the same on both sides.
constexpr FieldDesc kSizeParam[] = {fld::U16(0, 0), fld::Bytes(2, 2, 4)};
constexpr FieldDesc kPolyWord[] = {POLY, fld::U32(44, 84)};
// Each field carries its own offsets, so naming the 16-bit value before the polygon does not
// change the layout.
constexpr FieldDesc kShortPoly[] = {fld::U16(44, 84), POLY};
constexpr FieldDesc kPolyWordByte[] = {POLY, fld::U32(44, 84), fld::Byte(48, 88)};
constexpr FieldDesc kAnswer[] = {POLY, fld::Byte(44, 84), fld::Byte(45, 85)};
#undef POLY

// Every member record is declared with the size of the whole union, not with the length of its own
// fields, so each of them can run on the same pair of buffers.
FLK_RECORD(kLineRuleRec, kLineRule, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyByteRec, kPolyByte, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kRegionRuleRec, kRegionRule, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyShortByteRec, kPolyShortByte, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyMilliBytesRec, kPolyMilliBytes, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyMilliByteShortRec, kPolyMilliByteShort, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kLineShortRec, kLineShort, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyTwoShortsTwoBytesRec, kPolyTwoShortsTwoBytes, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyByte46Rec, kPolyByte46, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kSizeParamRec, kSizeParam, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyWordRec, kPolyWord, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kShortPolyRec, kShortPoly, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kPolyWordByteRec, kPolyWordByte, kVcaUnionWire, kVcaUnionApi, 0, 0);
FLK_RECORD(kAnswerRec, kAnswer, kVcaUnionWire, kVcaUnionApi, 0, 0);

// The member of an event number; null converts nothing.
const RecordDesc* MemberOfNumber(uint32_t number)
{
    // Events that share a layout share a record, so editing one table changes every event listed
    // on its line.
    switch (number) {
    case 1: return &kLineRuleRec;
    case 2: case 3: return &kPolyByteRec;
    // This record also serves ConvertVcaRegionRule and ConvertVcaLecture, so its layout must stay
    // right for them too.
    case 4: case 10: case 12: case 17: case 26: return &kRegionRuleRec;
    case 5: case 6: case 7: case 13: case 14: case 20: case 31: case 32: return &kPolyShortByteRec;
    case 8: return &kPolyMilliBytesRec;
    case 9: return &kPolyMilliByteShortRec;
    case 11: return &kLineShortRec;
    case 15: return &kPolyTwoShortsTwoBytesRec;
    case 16: return &kPolyByte46Rec;
    case 21: return &kSizeParamRec;
    case 22: return &kPolyWordRec;
    case 23: case 24: case 30: return &kShortPolyRec;
    case 25: return &kPolyWordByteRec;
    case 27: return &kAnswerRec;
    default: return nullptr;   // 29 and every other number
    }
}

// The bit values name the same members as their numbers; a value with no row has none.
uint32_t NumberOfBit(uint32_t bit)
{
    // The empty rows would also give 0 for a zero value; returning here only spares the search.
    if (bit == 0) {
        return 0;
    }
    for (const EventTypeRow& r : kEventTypes) {
        // The whole value must match. With two bits set, such as 0x3, no row is found and the
        // result is 0, which has no member.
        if (r.bit == bit) {
            return r.number;
        }
    }
    return 0;
}

int RunMember(const RecordDesc* member, uint8_t* wire60, uint8_t* api92, int direction)
{
    // An event without a member counts as success, and both buffers stay as they were.
    return member == nullptr ? 0 : RunFields(*member, wire60, api92, direction);
}

} // namespace

// Translates one form into the other: the direction tells which argument is read and which is
// written. If no row matches, the output keeps its old value, so the caller must set it
// beforehand. NarrowVcaRuleCfgTo153 relies on this by loading the copied bit value first.
void ConvertVcaEventTypeV41(uint32_t* bitValue, uint16_t* number, int direction)
{
    for (const EventTypeRow& r : kEventTypes) {
        // Number 20 finds the row with 0x80000. Number 0 stops at the first empty row and writes a
        // bit value of 0.
        if (direction == CONV_WIRE_TO_API ? r.bit == *bitValue : r.number == *number) {
            if (direction == CONV_WIRE_TO_API) {
                *number = r.number;
            } else {
                *bitValue = r.bit;
            }
            return;
        }
    }
}

// Takes the event as a bit value: 0x40 becomes number 7 and selects the polygon, short and byte
// record. 0x10000000 becomes 29, which has no member, so the call returns 0 without converting.
int ConvertVcaEventParam(uint8_t* wire60, uint8_t* api92, int direction, uint32_t bitValue)
{
    return RunMember(MemberOfNumber(NumberOfBit(bitValue)), wire60, api92, direction);
}

// Takes the number itself, so the row table is not consulted.
int ConvertVcaEventParamV41(uint8_t* wire60, uint8_t* api92, int direction, uint32_t number)
{
    return RunMember(MemberOfNumber(number), wire60, api92, direction);
}

int ConvertVcaLineRule(uint8_t* wire, uint8_t* api, int direction)
{
    return RunFields(kLineRuleRec, wire, api, direction);
}

int ConvertVcaRegionRule(uint8_t* wire, uint8_t* api, int direction)
{
    return RunFields(kRegionRuleRec, wire, api, direction);
}

int ConvertVcaSizeParam(uint8_t* wire, uint8_t* api, int direction)
{
    return RunFields(kSizeParamRec, wire, api, direction);
}

// Uses the region rule's layout: a polygon, a 16-bit value and two bytes.
int ConvertVcaLecture(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("VcaLecture");
    }
    return RunFields(kRegionRuleRec, wire, api, direction);
}

// Runs the same record as event number 27 in the union.
int ConvertVcaAnswer(uint8_t* wire, uint8_t* api, int direction)
{
    if (wire == nullptr || api == nullptr) {
        return ConvNullBuffer("VcaAnswer");
    }
    return RunFields(kAnswerRec, wire, api, direction);
}
