// The matrix object records. Dates travel as 32-bit seconds (local time).
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"
#include "module/config/matrix/MatrixObjects.h"

namespace {

// Policy for objects that open with a 32-bit length. A failed set is error 17 throughout; the
// error of a get and the check of the caller's size word vary by record.
constexpr RecordPolicy HeadPolicy(const char* name, uint8_t getError, bool checkApiSize)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole,
                        getError, 17, checkApiSize};
}
// For records whose data starts at offset 0. They have no size word to compare or to fill in, so
// the API side must not get one: it would overwrite the first field.
constexpr RecordPolicy NoHead(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17,
                        false};
}

constexpr FieldDesc kTrunkFields[] = {
    fld::U32(4, 4),  fld::Bytes(8, 8, 32), fld::U32(40, 40), fld::U32(44, 44), fld::Bytes(48, 48, 4),
    fld::U16(52, 52), fld::Bytes(54, 54, 16), fld::Byte(70, 70),
};
FLK_RECORD(kTrunk, kTrunkFields, kTrunkInfoSize, kTrunkInfoSize, 4, 4);
constexpr RecordPolicy kTrunkPolicy = HeadPolicy("ConvertTrunkInfo", 17, false);

// The time takes 4 bytes on the wire and 24 in the API form. Every field behind it is therefore 20
// bytes further on in the API form: 56 goes to 76 and 88 to 108.
constexpr FieldDesc kCameraFields[] = {
    fld::U32(0, 0),           fld::Bytes(4, 4, 32),      fld::U32(36, 36),          fld::U32(40, 40),
    fld::Bytes(44, 44, 5),    fld::U16Raw(49, 49),       fld::Byte(51, 51),         fld::Seconds(52, 52, false),
    fld::Bytes(56, 76, 32),   fld::Bytes(88, 108, 20),
};
FLK_RECORD(kCamera, kCameraFields, kMatrixCameraWire, kMatrixCameraApi, 0, 0);
constexpr RecordPolicy kCameraPolicy = NoHead("ConvertMatrixCameraInfo");

// The same 20-byte shift follows the time here, from 52 to 72 and from 84 to 104.
constexpr FieldDesc kMonitorFields[] = {
    fld::U32(0, 0),         fld::Bytes(4, 4, 32),  fld::U32(36, 36), fld::U32(40, 40), fld::Bytes(44, 44, 4),
    fld::Seconds(48, 48, false), fld::Bytes(52, 72, 32), fld::Bytes(84, 104, 20),
};
FLK_RECORD(kMonitor, kMonitorFields, kMatrixMonitorWire, kMatrixMonitorApi, 0, 0);
constexpr RecordPolicy kMonitorPolicy = NoHead("ConvertMatrixMonitorInfo");

// Holds the fields common to every kind. The kind is the byte at 40, and the part that depends on
// it, from 48 up to 144 on the wire and 264 in the API form, is left to the two tables below.
constexpr FieldDesc kMatrixFields[] = {
    fld::U32(4, 4),           fld::Bytes(8, 8, 32),         fld::Byte(40, 40),          fld::Byte(41, 41),
    fld::U32Raw(42, 42),      fld::U16Raw(46, 46),          fld::U32(144, 264),         fld::U32(148, 268),
    fld::Scrambled(152, 272, 32), fld::Scrambled(184, 304, 16), fld::Seconds(200, 320, false),
    fld::Bytes(204, 344, 32), fld::Bytes(236, 376, 20),
};
FLK_RECORD(kMatrix, kMatrixFields, kMatrixInfoWire, kMatrixInfoApi, 4, 4);
// The part for kind 1. It lies in the same bytes as the part for kind 2, so only one of the tables
// may run on a record.
constexpr FieldDesc kMatrixSerialFields[] = {
    fld::Bytes(48, 48, 2), fld::U32(52, 52), fld::Bytes(56, 56, 4), fld::U32(60, 60),
};
FLK_RECORD(kMatrixSerial, kMatrixSerialFields, kMatrixInfoWire, kMatrixInfoApi, 4, 4);
// The part for kind 2. The address pair widens from 24 to 144 bytes, so the number after it moves
// from 72 to 192.
constexpr FieldDesc kMatrixNetFields[] = {fld::IpPair(48, 48, true), fld::U16(72, 192), fld::Byte(74, 194)};
FLK_RECORD(kMatrixNet, kMatrixNetFields, kMatrixInfoWire, kMatrixInfoApi, 4, 4);
constexpr RecordPolicy kMatrixPolicy = HeadPolicy("ConvertMatrixInfo", 6, true);

// The 510 numbers end at 36 + 510 * 2 = 1056. The 32 flags behind them take 4 bytes on the wire
// and 32 in the API form, hence 1060 against 1088 for the last run.
constexpr FieldDesc kUserGroupFields[] = {
    fld::Bytes(4, 4, 32),
    fld::Repeat(fld::U16(36, 36), 510, 2, 2),
    fld::FlagsBE32(1056, 1056, 32),
    fld::Bytes(1060, 1088, 20),
};
FLK_RECORD(kUserGroup, kUserGroupFields, kMatrixUserGroupWire, kMatrixUserGroupApi, 4, 4);
constexpr RecordPolicy kUserGroupPolicy = HeadPolicy("ConvertMatrixUserGroupInfo", 6, true);

// The 512 words fill 40 to 2087, since 40 + 512 * 4 = 2088. Both forms have the same offsets
// throughout.
constexpr FieldDesc kResourceFields[] = {
    fld::Bytes(4, 4, 32),  fld::Bytes(36, 36, 2), fld::U16(38, 38), fld::Repeat(fld::U32(40, 40), 512, 4, 4),
    fld::Bytes(2088, 2088, 20),
};
FLK_RECORD(kResource, kResourceFields, kMatrixResourceSize, kMatrixResourceSize, 4, 4);
constexpr RecordPolicy kResourcePolicy = HeadPolicy("ConvertMatrixResourceInfo", 6, true);

// The two scrambled fields keep their lengths of 32 and 16 bytes, so the offsets agree on both
// sides.
constexpr FieldDesc kUserFields[] = {
    fld::Scrambled(4, 4, 32), fld::Scrambled(36, 36, 16), fld::Bytes(52, 52, 2), fld::Bytes(54, 54, 16),
    fld::Byte(70, 70),
};
FLK_RECORD(kUser, kUserFields, kMatrixUserSize, kMatrixUserSize, 4, 4);
constexpr RecordPolicy kUserPolicy = HeadPolicy("ConvertMatrixUserInfo", 6, true);

constexpr FieldDesc kUartFields[] = {
    fld::Bytes(4, 4, 32), fld::U16(36, 36), fld::Bytes(38, 38, 8), fld::Bytes(46, 46, 22),
};
FLK_RECORD(kUart, kUartFields, kMatrixUartSize, kMatrixUartSize, 4, 4);
constexpr RecordPolicy kUartPolicy = HeadPolicy("ConvertMatrixUartParam", 6, true);

constexpr FieldDesc kEncodeJointFields[] = {
    fld::Bytes(4, 4, 2), fld::IpPair(8, 8, false), fld::U16(32, 152), fld::U16(34, 154),
};
FLK_RECORD(kEncodeJoint, kEncodeJointFields, kEncodeJointWire, kEncodeJointApi, 4, 4);
constexpr RecordPolicy kEncodeJointPolicy = HeadPolicy("ConvertEncodeJoint", 6, false);

// The 32-bit field at 38 directly follows a 16-bit one and is not aligned to four bytes in either
// form.
constexpr FieldDesc kUnitedFields[] = {
    fld::Bytes(0, 0, 2), fld::U32Raw(2, 2),  fld::Byte(6, 6),      fld::U32(8, 8), fld::IpPair(12, 12, true),
    fld::U16(36, 156),   fld::U32Raw(38, 158), fld::Byte(42, 162),
};
FLK_RECORD(kUnited, kUnitedFields, kUnitedMatrixWire, kUnitedMatrixApi, 0, 0);
constexpr RecordPolicy kUnitedPolicy = NoHead("ConvertUnitedMatrixInfo");

} // namespace

int ConvertTrunkInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kTrunk, kTrunkPolicy, wire, api, direction);
}

int ConvertMatrixCameraInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kCamera, kCameraPolicy, wire, api, direction);
}

int ConvertMatrixMonitorInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kMonitor, kMonitorPolicy, wire, api, direction);
}

int ConvertMatrixInfo(WireSpan wire, ApiSpan api, int direction)
{
    // The common fields go first. RunFields below gets bare pointers without lengths, so it
    // depends on this call having accepted both spans. The policy's whole clear also belongs
    // before the kind's own part is written, or it would wipe it.
    if (ConvertRecord(kMatrix, kMatrixPolicy, wire, api, direction) != 0) {
        return -1;
    }
    // The kind is taken from the source side, the wire on a get and the caller's record on a set.
    // It is a single byte, so byte order plays no part.
    const uint8_t kind = direction == CONV_WIRE_TO_API ? wire.p[40] : api.p[40];
    if (kind == 1) {
        return RunFields(kMatrixSerial, wire.p, api.p, direction);
    }
    if (kind == 2) {
        return RunFields(kMatrixNet, wire.p, api.p, direction);
    }
    // A kind other than 1 or 2 is no error: the common fields are converted and the part from 48
    // on is not.
    return 0;
}

int ConvertMatrixUserGroupInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kUserGroup, kUserGroupPolicy, wire, api, direction);
}

int ConvertMatrixResourceInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kResource, kResourcePolicy, wire, api, direction);
}

int ConvertMatrixUserInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kUser, kUserPolicy, wire, api, direction);
}

int ConvertMatrixUartParam(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kUart, kUartPolicy, wire, api, direction);
}

// The policy does not check the caller's size word, unlike most headed records here;
// ConvertTrunkInfo is the other one.
int ConvertEncodeJoint(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kEncodeJoint, kEncodeJointPolicy, wire, api, direction);
}

// The first bytes on both sides are data and not a size, so a caller must not put a length there
// before a set.
int ConvertUnitedMatrixInfo(WireSpan wire, ApiSpan api, int direction)
{
    return ConvertRecord(kUnited, kUnitedPolicy, wire, api, direction);
}
