/*
 * Converts a family of ITS configuration records, mostly by handing a field table and a policy to
 * the record engine. Two of the records are replies only and refuse the other direction before
 * touching a buffer. One does not use a table here and goes to the alarm converter instead.
 * Address blocks are described once and nested where a record needs them.
 */
#include "module/config/vca/ItsCfg.h"

#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/vca/IpAddrBlock.h"

namespace {

// The address takes 120 bytes more in the API block, so every field after it is shifted by that
// much: 24 becomes 144 and 36 becomes 156.
constexpr FieldDesc kAddrFields[] = {
    fld::Ipv4Net(0, 0), fld::U16(24, 144), fld::U32(28, 148), fld::Byte(32, 152),
    fld::Byte(33, 153), fld::U16(34, 154), fld::U32(36, 156),
};
FLK_RECORD(kAddr, kAddrFields, kItsAddrBlockWire, kItsAddrBlockApi, 0, 0);

constexpr FieldDesc k20576Fields[] = {fld::Repeat(fld::Bytes(4, 4, 32), 6, 32, 32)};
FLK_RECORD(k20576, k20576Fields, 448, 448, 4, 4);

constexpr FieldDesc k20578Fields[] = {
    fld::Byte(4, 4), fld::Byte(5, 5), fld::Repeat(fld::U32(8, 8), 6, 4, 4), fld::U16(32, 32),
};
FLK_RECORD(k20578, k20578Fields, 64, 64, 4, 4);

// The two address blocks follow each other directly. On the wire they start at 4 and 68 and end at
// 132; in the API record they start at 4 and 188 and end at 372.
constexpr FieldDesc k20579Fields[] = {
    fld::Nested(4, 4, &kAddr, 1, kItsAddrBlockWire, kItsAddrBlockApi),
    fld::Nested(68, 188, &kAddr, 1, kItsAddrBlockWire, kItsAddrBlockApi),
};
FLK_RECORD(k20579, k20579Fields, 132, 372, 4, 4);

constexpr FieldDesc k20582Fields[] = {
    fld::Byte(4, 4), fld::Bytes(8, 8, 48), fld::Bytes(56, 56, 48), fld::Byte(104, 104), fld::Bytes(105, 105, 48),
};
FLK_RECORD(k20582, k20582Fields, 168, 168, 4, 4);

constexpr FieldDesc k20601Fields[] = {fld::U16(4, 4), fld::Byte(6, 6), fld::U32(8, 8)};
FLK_RECORD(k20601, k20601Fields, 140, 140, 4, 4);

// One of the 64 entries: six address pairs of 24 wire bytes, 144 API bytes.
constexpr FieldDesc k20581EntryFields[] = {
    fld::Bytes(0, 0, 3),
    fld::U32(4, 4),
    fld::U32(8, 8),
    fld::Repeat(fld::IpPair(16, 12, true), 6, 24, 144),
    fld::U32(156, 876),
    fld::Byte(160, 880),
};
// Each of the six pairs is 120 bytes longer in the API entry, which makes up the whole growth of
// 720 bytes from 172 to 892.
FLK_RECORD(k20581Entry, k20581EntryFields, 172, 892, 0, 0);

// The offsets after the entries follow from the array size: 580 + 64 * 172 = 11588 on the wire and
// 820 + 64 * 892 = 57908 in the API record. Changing the entry size or count means moving every
// later offset.
constexpr FieldDesc k20581Fields[] = {
    fld::Bytes(4, 4, 32),
    fld::U32(36, 36),
    fld::Nested(40, 40, &kIpAddrBlock, 1, 44, 56),
    fld::Nested(104, 224, &kIpAddrBlock, 1, 44, 56),
    fld::Repeat(fld::U32(168, 408), 4, 4, 4),
    fld::Repeat(fld::U32(184, 424), 99, 4, 4),
    fld::Nested(580, 820, &k20581Entry, 64, 172, 892),
    fld::Bytes(11588, 57908, 160),
    fld::Bytes(11748, 58068, 96),
    fld::U32(11844, 58164),
    fld::FlagsBE32(11848, 58168, 8),
};
FLK_RECORD(k20581, k20581Fields, 11884, 58212, 4, 4);

// The head is checked on reading only; writing does not look at the API size word.
constexpr RecordPolicy ReadChecked(const char* name)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, false};
}

} // namespace

// Takes bare pointers, so the caller must guarantee 64 wire bytes and 184 API bytes.
int ConvertITSAddrBlock(uint8_t* wire64, uint8_t* api184, int direction)
{
    return RunFields(kAddr, wire64, api184, direction);
}

int ConvertITSCfg20576(WireSpan wire, ApiSpan api, int direction)
{
    // A reply only; the other direction returns -1 with no error recorded here.
    if (direction != CONV_WIRE_TO_API) {
        return -1;
    }
    return ConvertRecord(k20576, ReadChecked("ConvertITSCfg20576"), wire, api, direction);
}

int ConvertITSCfg20578(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k20578, ReadChecked("ConvertITSCfg20578"), wire, api, direction);
}

int ConvertITSCfg20579(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k20579, ReadChecked("ConvertITSCfg20579"), wire, api, direction);
}

int ConvertITSCfg20581(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;
    }
    return ConvertRecord(k20581, ReadChecked("ConvertITSCfg20581"), wire, api, direction);
}

int ConvertITSCfg20582(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k20582, ReadChecked("ConvertITSCfg20582"), wire, api, direction);
}

int ConvertITSCfg20585(WireSpan wire, ApiSpan api, int direction)
{
    if (direction != CONV_WIRE_TO_API) {
        return -1;
    }
    // The alarm converter receives a typed pointer and no capacity, so the room has to be checked
    // before the cast. A null buffer and a short one give the same parameter error.
    if (api.p == nullptr || api.cap < sizeof(ALARM_KIND174)) {
        return ConvFail("ConvertITSCfg20585", FLK_ERR_PARAMETER, "size", api.cap);
    }
    // The same record the listener hands on as the ITS result alarm.
    return ConvertITSAlarm3712(wire, reinterpret_cast<ALARM_KIND174*>(api.p));
}

int ConvertITSCfg20601(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(k20601, Len32Policy("ConvertITSCfg20601"), wire, api, direction);
}
