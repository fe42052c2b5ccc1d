// The fixed alarm records that carry a length head, each a field list of the
// record engine (wire offset, API offset, kind) with its head policy.
#include <cstddef>

#include "base/sdklog/SdkLog.h"
#include "module/config/alarm/AlarmRecordBlocks.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Turns alarm records from big-endian wire bytes into API structures, driven by tables instead of
// code per field. A converter hands its record descriptor, a head policy bearing its own name and
// the two buffers to Run, which passes them to ConvertRecord in the wire-to-API direction and
// returns its status, 0 for success. The converters for the sensor alarm and for kind 171 then add
// scaled floats by hand, reading the same wire buffer a second time. Nothing is kept between
// calls.
#define SENSOR(f) uint32_t(offsetof(ALARM_SENSOR, f))
constexpr FieldDesc kSensorFields[] = {
    fld::U32(4, SENSOR(dwValue4)),
    fld::Bytes(8, SENSOR(byBytes8), 32),
    fld::Bytes(40, SENSOR(byBytes40), 4),
};
// The record takes 80 bytes on the wire, though the listed fields end at +44. The word at +44 is
// left out of the list on purpose: ConvertSensorAlarm reads it itself.
FLK_RECORD(kSensor, kSensorFields, 80, sizeof(ALARM_SENSOR), 4, 4);

#define K133(f) uint32_t(offsetof(ALARM_KIND133, f))
constexpr FieldDesc k133Fields[] = {
    fld::Bytes(4, K133(byBytes4), 32),
    fld::U16(36, K133(wValue36)),
    fld::Byte(38, K133(byValue38)),
};
FLK_RECORD(k133, k133Fields, 80, sizeof(ALARM_KIND133), 4, 4);

constexpr FieldDesc k134Fields[] = {fld::U32(4, uint32_t(offsetof(ALARM_KIND134, dwValue4)))};
FLK_RECORD(k134, k134Fields, 104, sizeof(ALARM_KIND134), 4, 4);

constexpr FieldDesc k135Fields[] = {fld::Bytes(4, uint32_t(offsetof(ALARM_KIND135, byBytes4)), 9)};
FLK_RECORD(k135, k135Fields, 76, sizeof(ALARM_KIND135), 4, 4);

#define K136(f) uint32_t(offsetof(ALARM_KIND136, f))
// Wire byte 37 belongs to no field: the single byte at +36 is followed by a 16-bit word at +38, so
// the word stays on an even offset.
constexpr FieldDesc k136Fields[] = {
    fld::Bytes(4, K136(byBytes4), 32),
    fld::Byte(36, K136(byValue36)),
    fld::U16(38, K136(wValue38)),
    fld::Byte(40, K136(byValue40)),
};
FLK_RECORD(k136, k136Fields, 76, sizeof(ALARM_KIND136), 4, 4);

#define K137(f) uint32_t(offsetof(ALARM_KIND137, f))
// Wire offsets run 4 ahead of the API offsets in the member names: byBytes4 is filled from wire +8
// and byValue62 from wire +66. Take the first argument from the wire layout, never from the name.
constexpr FieldDesc k137Fields[] = {
    fld::Bytes(8, K137(byBytes4), 4),
    fld::Bytes(12, K137(byBytes8), 32),
    fld::U16(44, K137(wValue40)),
    fld::Bytes(46, K137(byBytes42), 6),
    fld::U16(52, K137(wValue48)),
    fld::Bytes(54, K137(byBytes50), 6),
    fld::Bytes(60, K137(byBytes56), 6),
    fld::Byte(66, K137(byValue62)),
    fld::Byte(67, K137(byValue63)),
    fld::Bytes(68, K137(byBytes64), 32),
    fld::U16(100, K137(wValue96)),
    fld::Byte(102, K137(byValue98)),
    fld::Byte(103, K137(byValue99)),
    fld::U16(104, K137(wValue100)),
    fld::Byte(106, K137(byValue102)),
    fld::Byte(107, K137(byValue103)),
    fld::U16(108, K137(wValue104)),
};
FLK_RECORD(k137, k137Fields, 172, sizeof(ALARM_KIND137), 4, 4);

#define K171(f) uint32_t(offsetof(ALARM_KIND171, f))
#define K171E(f) uint32_t(offsetof(ALARM_KIND171_ENTRY, f))
// Start of the six 36-byte entries, used as the base on both sides, so struEntries has to stay at
// API offset 128. ConvertAlarmKind171 counts from the same base.
constexpr uint32_t k171Entries = 128;
// Each Repeat walks one member through all six entries, stepping 36 bytes on both sides: wValue4
// of entry 2 is read at 128 + 72 + 4 = 204. Wire word +14 of an entry is missing here because it
// becomes a float, which the converter fills in afterwards.
constexpr FieldDesc k171Fields[] = {
    fld::Bytes(4, K171(byBytes4), 48),
    fld::Bytes(52, K171(byBytes52), 48),
    fld::Bytes(100, K171(byValues100), 3),
    fld::U32(104, K171(dwValue104)),
    fld::Repeat(fld::U16(108, K171(wValues108)), 7, 2, 2),
    fld::U32(124, K171(dwValue124)),
    fld::Repeat(fld::Byte(k171Entries + 0, k171Entries + K171E(byValue0)), 6, 36, 36),
    fld::Repeat(fld::U16(k171Entries + 4, k171Entries + K171E(wValue4)), 6, 36, 36),
    fld::Repeat(fld::U16(k171Entries + 6, k171Entries + K171E(wValue6)), 6, 36, 36),
    fld::Repeat(fld::U16(k171Entries + 8, k171Entries + K171E(wValue8)), 6, 36, 36),
    fld::Repeat(fld::U16(k171Entries + 16, k171Entries + K171E(wValue16)), 6, 36, 36),
    fld::Repeat(fld::U16(k171Entries + 18, k171Entries + K171E(wValue18)), 6, 36, 36),
};
FLK_RECORD(k171, k171Fields, 368, sizeof(ALARM_KIND171), 4, 4);

#define VQD(f) uint32_t(offsetof(ALARM_VQD_DIAGNOSE, f))
// The six words at +12 end at 36, exactly where the closing byte sits, so a change of the repeat
// count would run into it.
constexpr FieldDesc kVqdFields[] = {
    fld::U32(4, VQD(dwValue4)),
    fld::U32(8, VQD(dwValue8)),
    fld::Repeat(fld::U32(12, VQD(dwValues12)), 6, 4, 4),
    fld::Byte(36, VQD(byValue36)),
};
FLK_RECORD(kVqd, kVqdFields, 64, sizeof(ALARM_VQD_DIAGNOSE), 4, 4);

FLK_ALARM_BLOCKS();

// The device address is a nested block of 28 wire bytes, here from +8 to +36. Its API form has a
// size of its own, hence the separate strides.
constexpr FieldDesc k65Fields[] = {
    fld::Byte(4, uint32_t(offsetof(ALARM_KIND65, byValue4))),
    fld::U16(6, uint32_t(offsetof(ALARM_KIND65, wValue6))),
    fld::Nested(8, uint32_t(offsetof(ALARM_KIND65, struDevAddr)), &kDevAddr, 1, 28, sizeof(ALARM_DEV_ADDR)),
};
FLK_RECORD(k65, k65Fields, 100, sizeof(ALARM_KIND65), 4, 4);

constexpr FieldDesc k66Fields[] = {
    fld::Nested(4, uint32_t(offsetof(ALARM_KIND66, struDevAddr)), &kDevAddr, 1, 28, sizeof(ALARM_DEV_ADDR)),
};
FLK_RECORD(k66, k66Fields, 96, sizeof(ALARM_KIND66), 4, 4);

// For records whose head holds a 16-bit length. Apart from the head form it equals Len16V0Policy,
// so a change to one policy usually concerns the other too.
constexpr RecordPolicy Len16AnyPolicy(const char* name)
{
    return RecordPolicy{name, HeadForm::Len16Any, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}

constexpr RecordPolicy Len16V0Policy(const char* name)
{
    return RecordPolicy{name, HeadForm::Len16V0, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}

// Wraps the typed API structure as a byte span of exactly its own size, so that the converters
// cannot pass a length that disagrees with the type.
template <class Api>
int Run(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, Api* api)
{
    return ConvertRecord(d, pol, wire, ApiSpan{reinterpret_cast<uint8_t*>(api), sizeof *api}, CONV_WIRE_TO_API);
}

}  // namespace

// Two steps: the table carries the plain fields, then the signed word at wire +44 is scaled into
// fValue44, so -1500 gives -1.5. The second step reads the wire directly and therefore relies on
// Run having accepted the record first.
int ConvertSensorAlarm(WireSpan wire, ALARM_SENSOR* api)
{
    if (Run(kSensor, Len32Policy("ConvertSensorAlarm"), wire, api) != 0) {
        return -1;
    }
    // Signed thousandths, which no field kind carries: the single-precision constant,
    // the product in long double (a float of the word would round it above 2^24 first).
    api->fValue44 = float((long double)int32_t(GetBe32(wire.p + 44)) * (long double)0.001f);
    return 0;
}
int ConvertAlarmKind133(WireSpan wire, ALARM_KIND133* api)
{
    return Run(k133, Len32Policy("ConvertAlarmKind133"), wire, api);
}
int ConvertAlarmKind134(WireSpan wire, ALARM_KIND134* api)
{
    return Run(k134, Len32Policy("ConvertAlarmKind134"), wire, api);
}
int ConvertAlarmKind135(WireSpan wire, ALARM_KIND135* api)
{
    return Run(k135, Len32Policy("ConvertAlarmKind135"), wire, api);
}
int ConvertAlarmKind136(WireSpan wire, ALARM_KIND136* api)
{
    return Run(k136, Len32Policy("ConvertAlarmKind136"), wire, api);
}
int ConvertAlarmKind137(WireSpan wire, ALARM_KIND137* api)
{
    return Run(k137, Len32Policy("ConvertAlarmKind137"), wire, api);
}

// The floats come last, after Run has succeeded, because the loop reads the wire up to entry 5 at
// 128 + 180 + 14 = 322 with no length test of its own.
int ConvertAlarmKind171(WireSpan wire, ALARM_KIND171* api)
{
    if (Run(k171, Len32Policy("ConvertAlarmKind171"), wire, api) != 0) {
        return -1;
    }
    // Tenths, which no field kind carries: wire entry +14 into API entry +12, the
    // word times the single-precision constant in long double, as the thousandths.
    for (int i = 0; i < 6; ++i) {
        // The source is two bytes further into the entry than the target, since the 16-bit word
        // widens to a four-byte float. A word of 365 becomes 36.5.
        api->struEntries[i].fValue12 =
            float((long double)GetBe16(wire.p + k171Entries + 36 * i + 14) * (long double)0.1f);
    }
    return 0;
}

// A non-zero third byte is merely logged here. Whether the record is accepted is decided by Run
// under the Len16V0 policy, and its status is what the caller gets.
int VQDDiagnoseAlarmConvert(WireSpan wire, ALARM_VQD_DIAGNOSE* api)
{
    // This look at the head comes before Run, so it has to test the pointer and the length for
    // itself.
    if (wire.p != nullptr && wire.n >= 3 && wire.p[2] != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[VQDDiagnoseAlarmConvert] version error");
    }
    return Run(kVqd, Len16V0Policy("VQDDiagnoseAlarmConvert"), wire, api);
}

int ConvertAlarmDevAddr(WireSpan wire, ALARM_DEV_ADDR* api)
{
    // The address block has no length head when it is converted alone, so the policy reads none
    // and leaves the API size unwritten.
    const RecordPolicy none{"ConvertAlarmDevAddr", HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero,
                            ClearRule::Whole, 6, 17, false};
    return Run(kDevAddr, none, wire, api);
}
int ConvertAlarmKind65(WireSpan wire, ALARM_KIND65* api)
{
    return Run(k65, Len32Policy("ConvertAlarmKind65"), wire, api);
}
int ConvertAlarmKind66(WireSpan wire, ALARM_KIND66* api)
{
    return Run(k66, Len32Policy("ConvertAlarmKind66"), wire, api);
}
// Shares the field list and the API structure of ConvertAlarmKind66 and differs in the head alone,
// a 16-bit length in place of a 32-bit one. A change to k66Fields affects both converters.
int ConvertButtonDownAlarm(WireSpan wire, ALARM_KIND66* api)
{
    return Run(k66, Len16AnyPolicy("ConvertButtonDownAlarm"), wire, api);
}
