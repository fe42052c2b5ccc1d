// The alarm-host records that exported functions and the long-configuration
// session convert without the configuration dispatch.
#include "module/config/alarmhost/AlarmHostCfg.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// The records that name no clearing leave what their fields do not cover as
// the caller had it (the exports hand zeroed request bodies).
constexpr RecordPolicy Len32Keep(const char* name)
{
    // Both sides open with a 32-bit length, so the field offsets of these records start at 4. The
    // 6 and 17 are the error codes for a get and a set.
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Nothing, 6, 17, true};
}
constexpr RecordPolicy NoHeadKeep(const char* name)
{
    // With no length word in front, the fields of these records start at offset 0.
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Nothing, 6, 17, false};
}

// The IP address sits last so that it is written last, as the user type's log
// line comes first.
constexpr FieldDesc kDeviceUserFields[] = {
    fld::Bytes(4, 4, 32),   fld::Bytes(36, 36, 16),  fld::U32Raw(76, 196), fld::U16Raw(80, 200),
    fld::Byte(82, 202),     fld::Bytes(83, 203, 3),  fld::Flags(86, 206, 32), fld::Bytes(90, 238, 32),
    fld::IpPair24(52, 52, false),
};
// The address pair takes 24 bytes on the wire and 144 in the API record, so the next field stands
// at wire +76 and API +196. The flags at wire +86 widen 4 bytes to 32, which puts the run behind
// them at +90 and +238.
FLK_RECORD(kDeviceUser, kDeviceUserFields, kAlarmDeviceUserWireSize, kAlarmDeviceUserApiSize, 4, 4);
constexpr RecordPolicy kDeviceUserPolicy = Len32Keep("ConvertAlarmDeviceUser");
// API offset of the byte that the field list pairs with wire +82. The log line reads it directly,
// so the two have to move together.
const uint32_t kDeviceUserTypeAt = 202;

// The 512 flag bytes at API +8 to +519 pack into the 64 wire bytes +8 to +71.
constexpr FieldDesc kKeyboardUserFields[] = {fld::U32(4, 4), fld::Flags(8, 8, 512)};
FLK_RECORD(kKeyboardUser, kKeyboardUserFields, kKeyboardUserWireSize, kKeyboardUserApiSize, 4, 4);
constexpr RecordPolicy kKeyboardUserPolicy = Len32Keep("ConvertKeyboardUser");

constexpr FieldDesc kOperateUserFields[] = {fld::Bytes(4, 4, 32), fld::Bytes(36, 36, 16), fld::Byte(52, 52)};
FLK_RECORD(kOperateUser, kOperateUserFields, kOperateUserSize, kOperateUserSize, 4, 4);
constexpr RecordPolicy kOperateUserPolicy = Len32Keep("ConvertOperateUser");

constexpr FieldDesc kAirConditionFields[] = {fld::Bytes(4, 4, 3)};
FLK_RECORD(kAirCondition, kAirConditionFields, kAirConditionSize, kAirConditionSize, 4, 4);
constexpr RecordPolicy kAirConditionPolicy = Len32Keep("ConvertAirConditionParam");

constexpr FieldDesc kListItemFields[] = {fld::U32(0, 0), fld::Bytes(4, 4, 16)};
FLK_RECORD(kListItem, kListItemFields, kAlarmHostListItemSize, kAlarmHostListItemSize, 0, 0);
constexpr RecordPolicy kProtoItemPolicy = NoHeadKeep("ConvertDeviceProtoItem");
constexpr RecordPolicy kTypeItemPolicy = NoHeadKeep("ConvertDeviceTypeItem");

constexpr FieldDesc kChanListFields[] = {fld::Flags(0, 0, 512)};
FLK_RECORD(kChanList, kChanListFields, kAlarmChanListWireSize, kAlarmChanListApiSize, 0, 0);
constexpr RecordPolicy kChanListPolicy = NoHeadKeep("ConvertAlarmChanList");

constexpr FieldDesc kReportModeFields[] = {fld::Bytes(4, 4, 40)};
FLK_RECORD(kReportMode, kReportModeFields, kAlarmHostReportModeSize, kAlarmHostReportModeSize, 4, 4);
constexpr RecordPolicy kReportModePolicy = Len32Keep("ConvertAlarmHostReportMode");

// Six words fill +4 to +27, one byte stands at +28, and five words resume at +32; the gap at +29
// to +31 stays zero through the clearing.
constexpr FieldDesc kLongItemFields[] = {
    fld::Repeat(fld::U32(4, 4), 6, 4, 4),
    fld::Byte(28, 28),
    fld::Repeat(fld::U32(32, 32), 5, 4, 4),
};
FLK_RECORD(kLongItem, kLongItemFields, 84, 84, 4, 4);
constexpr RecordPolicy kLongItemPolicy{"ConvertAlarmHostLongCfgItem", HeadForm::Len16Any, HeadCompare::Equal,
                                       ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};

// The whole record passes raw apart from two swapped words.
constexpr FieldDesc kLongItem2Fields[] = {fld::U16(4, 4), fld::U16(6, 6), fld::Bytes(8, 8, 64)};
FLK_RECORD(kLongItem2, kLongItem2Fields, 72, 72, 4, 4);
// Read: any version byte; written: version 1.
constexpr RecordPolicy kLongItem2GetPolicy{"ConvertAlarmHostLongCfgItem2", HeadForm::Len16Any, HeadCompare::Equal,
                                           ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
constexpr RecordPolicy kLongItem2SetPolicy{"ConvertAlarmHostLongCfgItem2", HeadForm::Len16V1, HeadCompare::Equal,
                                           ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};

// The gaps at +6, +7 and +57 to +59 keep the words on multiples of 4. They go out as zero because
// the whole record is cleared.
constexpr FieldDesc kCond2060Fields[] = {
    fld::Bytes(4, 4, 2),
    fld::Repeat(fld::U32(8, 8), 12, 4, 4),
    fld::Byte(56, 56),
    fld::Repeat(fld::U32(60, 60), 4, 4, 4),
};
FLK_RECORD(kCond2060, kCond2060Fields, 108, 108, 4, 4);
constexpr RecordPolicy kCond2060Policy{"ConvertAlarmHostCond2060", HeadForm::Len16V1, HeadCompare::Equal,
                                       ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};

bool OneWay(int direction, int wanted) { return direction == wanted; }

} // namespace

// Logs the user type of an outgoing record, then converts. A record that fails the tests for the
// log line still goes to ConvertRecord, which gives the result.
int ConvertAlarmDeviceUser(WireSpan wire, ApiSpan api, int direction)
{
    // The tests run left to right: null and capacity come before the length word is read, and byte
    // 202 is read only once they all hold.
    if (direction != CONV_WIRE_TO_API && api.p != nullptr && api.cap > kDeviceUserTypeAt &&
        api.cap >= kAlarmDeviceUserApiSize && GetHost<uint32_t>(api.p) == kAlarmDeviceUserApiSize) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "FLK_ALARM_DEVICE_USER userType[%d]!", api.p[kDeviceUserTypeAt]);
    }
    return ConvertRecord(kDeviceUser, kDeviceUserPolicy, wire, api, direction);
}

int ConvertKeyboardUser(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kKeyboardUser, kKeyboardUserPolicy, wire, api, direction);
}

int ConvertOperateUser(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kOperateUser, kOperateUserPolicy, wire, api, direction);
}

int ConvertAirConditionParam(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kAirCondition, kAirConditionPolicy, wire, api, direction);
}

// This item goes from device to caller; the other direction returns -1 before a buffer is looked
// at.
int ConvertDeviceProtoItem(WireSpan wire, ApiSpan api, int direction)
{
    if (!OneWay(direction, CONV_WIRE_TO_API)) {
        return -1;
    }
    return ConvertRecord(kListItem, kProtoItemPolicy, wire, api, direction);
}

int ConvertDeviceTypeItem(WireSpan wire, ApiSpan api, int direction)
{
    if (!OneWay(direction, CONV_WIRE_TO_API)) {
        return -1;
    }
    return ConvertRecord(kListItem, kTypeItemPolicy, wire, api, direction);
}

int ConvertAlarmChanList(WireSpan wire, ApiSpan api, int direction)
{
    if (!OneWay(direction, CONV_API_TO_WIRE)) {
        return -1;
    }
    return ConvertRecord(kChanList, kChanListPolicy, wire, api, direction);
}

int ConvertAlarmHostReportMode(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kReportMode, kReportModePolicy, wire, api, direction);
}

// Unpacks by hand a record that mixes bit fields, inverted flags and shifted offsets. It needs 132
// wire bytes and fills API +0 to +96; +97 to +219 keep what the caller had, since nothing is
// cleared.
int ConvertAlarmHostAbility(WireSpan wire, ApiSpan api, int direction)
{
    static const char* kName = "ConvertAlarmHostAbility";
    if (direction != CONV_WIRE_TO_API) {
        return -1;
    }
    if (wire.p == nullptr || api.p == nullptr) {
        return ConvNullBuffer(kName);
    }
    if (wire.n < 132 || GetBe32(wire.p) != 132) {
        // With fewer than 4 bytes there is no length word to read, so the byte count is reported
        // in its place.
        return ConvFail(kName, FLK_ERR_VERSION_MISMATCH, "size", wire.n < 4 ? wire.n : GetBe32(wire.p));
    }
    if (api.cap < 220) {
        return ConvFail(kName, FLK_ERR_PARAMETER, "size", api.cap);
    }
    const uint8_t* w = wire.p;
    uint8_t* a = api.p;
    PutHost<uint32_t>(a, 220);
    for (uint32_t i = 0; i < 21; ++i) {
        PutHost<uint16_t>(a + 4 + 2 * i, GetBe16(w + 4 + 2 * i));
    }
    a[46] = w[46];
    a[47] = w[47];
    a[48] = w[48];
    // The device reports these abilities as "not supported" bits.
    a[49] = w[49] ^ 1;
    // Bits 0 to 2 of one byte become three caller bytes, each inverted: 0x05 gives 0, 1, 0.
    for (uint32_t i = 0; i < 3; ++i) {
        a[50 + i] = ((w[52] >> i) & 1) ^ 1;
    }
    // These 13 bits are not inverted. The word is read as big-endian, so bit 0 is the low bit of
    // wire byte 51; a value of 0x0005 sets a[53] and a[55] to 1.
    const uint16_t bits = GetBe16(w + 50);
    for (uint32_t i = 0; i < 13; ++i) {
        a[53 + i] = (bits >> i) & 1;
    }
    std::memcpy(a + 66, w + 53, 8);
    // Two neighbours change places here: wire +62, with its lowest bit inverted, goes in front of
    // wire +61.
    a[74] = w[62] ^ 1;
    a[75] = w[61];
    // From here on the API offset is the wire offset plus 12: wire +64 goes to +76, and the last
    // byte, wire +84, goes to +96.
    for (uint32_t i = 0; i < 4; ++i) {
        PutHost<uint32_t>(a + 76 + 4 * i, GetBe32(w + 64 + 4 * i));
    }
    a[92] = w[80];
    a[93] = w[81];
    PutHost<uint16_t>(a + 94, GetBe16(w + 82));
    a[96] = w[84];
    return 0;
}

// There is no direction argument: the item goes from device to caller.
int ConvertAlarmHostLongCfgItem(WireSpan wire, ApiSpan api)
{
    return ConvertRecord(kLongItem, kLongItemPolicy, wire, api, CONV_WIRE_TO_API);
}

int ConvertAlarmHostLongCfgItem2(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kLongItem2, direction == CONV_WIRE_TO_API ? kLongItem2GetPolicy : kLongItem2SetPolicy, wire,
                         api, direction);
}

// The condition goes the opposite way from the items above, from caller to device, under a version
// 1 head.
int ConvertAlarmHostCond2060(WireSpan wire, ApiSpan api)
{
    return ConvertRecord(kCond2060, kCond2060Policy, wire, api, CONV_API_TO_WIRE);
}
