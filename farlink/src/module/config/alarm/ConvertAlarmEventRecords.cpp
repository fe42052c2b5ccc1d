// The fixed alarm records without pictures: the V30 alarm and its texted form,
// the texted older alarm, the position report, and the small event records,
// each a field list of the record engine with the checks of its head.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/AlarmLinkUnits.h"
#include "module/config/alarm/AlarmRecordBlocks.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

// Defines DevAddr(), which the field lists of kind 154 and the cross-line alarm use, so it has to
// stand before them.
FLK_ALARM_BLOCKS();

int Fail(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

// For records whose head the engine does not check. The API size word is not filled by this policy
// either, so a record that has one lists it as a ConstApi field, as kind 110 does.
constexpr RecordPolicy Plain(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};
}
// This policy and Len16V0 differ in the head form alone; both fill in the API size word.
constexpr RecordPolicy Len16Any(const char* name)
{
    return RecordPolicy{name, HeadForm::Len16Any, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}
constexpr RecordPolicy Len16V0(const char* name)
{
    return RecordPolicy{name, HeadForm::Len16V0, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}
// Serves kind 138, whose API size word is left at zero.
constexpr RecordPolicy Len32LeaveZero(const char* name)
{
    return RecordPolicy{name, HeadForm::Len32, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, true};
}

// The engine call for wire to API. The capacity comes from the struct type, and a null struct is
// passed on as an empty span.
template <class Api>
int Run(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, Api* api)
{
    return ConvertRecord(d, pol, wire, ApiSpan{reinterpret_cast<uint8_t*>(api), api != nullptr ? sizeof *api : 0},
                         CONV_WIRE_TO_API);
}

// Lowest set bit of a bit string, bit i being bit i mod 8 of byte i / 8; 0 when none is set.
uint32_t FirstSetBitOf(const uint8_t* bits, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // With byte 0 clear and byte 1 equal to 4, the answer is 10: byte 10 / 8 = 1, bit 10 % 8 =
        // 2. A result of 0 can mean that bit 0 is set or that no bit is, so callers cannot tell
        // the two apart.
        if ((bits[i / 8] >> (i % 8)) & 1u) {
            return i;
        }
    }
    return 0;
}

// ---- the V30 alarm, bare and with a trailing text ----

#define V30(f) uint32_t(offsetof(ALARM_INFO_V30, f))
// Each flag bit on the wire becomes one byte in the struct: 96 flags are 12 bytes here and 96
// there. The list skips the input bits from byte 4 on, because ConvertAlarmInfoV30 reduces them to
// a single number after the engine has run.
constexpr FieldDesc kV30Fields[] = {
    fld::U32(0, V30(dwAlarmType)),
    fld::Flags(36, V30(byFlags8), 96),
    fld::Flags(52, V30(byFlags104), 64),
    fld::Flags(68, V30(byFlags168), 64),
    fld::Flags(84, V30(byFlags232), 33),
};
FLK_RECORD(kV30, kV30Fields, 100, sizeof(ALARM_INFO_V30), 0, 0);

#define V30T(f) uint32_t(offsetof(ALARM_INFO_V30_TEXT, f))
// The fields of kV30Fields, each four bytes later on the wire to make room for the head: 36
// becomes 40 and 84 becomes 88. Keep the two lists in step.
constexpr FieldDesc kV30TextFields[] = {
    fld::U32(4, V30T(dwAlarmType)),
    fld::Flags(40, V30T(byFlags8), 96),
    fld::Flags(56, V30T(byFlags104), 64),
    fld::Flags(72, V30T(byFlags168), 64),
    fld::Flags(88, V30T(byFlags232), 33),
};
FLK_RECORD(kV30Text, kV30TextFields, 108, sizeof(ALARM_INFO_V30_TEXT), 4, 0);
// Byte 107 is the last of the 108 fixed bytes; the text behind them goes to byText265.
FLK_POLICY(kV30TextPolicy, kV30Text,
           VersionedTailPolicy("ConvertAlarmInfoV30Headed", 107, V30T(byText265), ApiSizeRule::LeaveZero));

// ---- kind 130 ----

constexpr FieldDesc k130Fields[] = {
    fld::U32(0, uint32_t(offsetof(ALARM_KIND130, dwAlarmType))),
    fld::Flags(4, uint32_t(offsetof(ALARM_KIND130, byFlags4)), 512),
};
// The 512 flags come from 64 bytes, wire 4 to 67; nothing behind them is converted.
FLK_RECORD(k130, k130Fields, 132, sizeof(ALARM_KIND130), 0, 0);

// ---- kind 110 ----

#define K110(f) uint32_t(offsetof(ALARM_KIND110, f))
// The 32 flags grow from 4 wire bytes to 32 struct bytes, so the byte blocks behind them no longer
// share their offsets: wire 28 goes to byBytes56, 44 to byBytes72 and 60 to byBytes88. The last
// block ends at 128, the size of the record.
constexpr FieldDesc k110Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND110)),
    fld::Byte(4, K110(byValue4)),
    fld::Byte(5, K110(byValue5)),
    fld::U16Raw(6, K110(wValue6)),
    fld::Bytes(8, K110(byBytes8), 8),
    fld::U32(16, K110(dwValue16)),
    fld::Byte(20, K110(byValue20)),
    fld::Bytes(21, K110(byBytes21), 3),
    fld::FlagsBE32(24, K110(byFlags24), 32),
    fld::Bytes(28, K110(byBytes56), 16),
    fld::Bytes(44, K110(byBytes72), 16),
    fld::Bytes(60, K110(byBytes88), 68),
};
FLK_RECORD(k110, k110Fields, 128, sizeof(ALARM_KIND110), 0, 0);

// ---- kind 138: a union the kind byte picks ----

constexpr FieldDesc k138ArmFields[] = {
    fld::Bytes(0, 0, 3),
    fld::U32(4, 4),
};
FLK_RECORD(k138Arm, k138ArmFields, 72, 72, 0, 0);
// Kinds 1 to 4 share one layout, three bytes and then a word at 4. A new kind needs an arm here.
constexpr UnionArm k138Arms[] = {{1, &k138Arm}, {2, &k138Arm}, {3, &k138Arm}, {4, &k138Arm}};
// The union finds its kind byte through the literal offsets 4 and 4, while the Byte field above it
// uses offsetof. If byUnionKind moves in the struct, the literal has to follow.
constexpr FieldDesc k138Fields[] = {
    fld::Byte(4, uint32_t(offsetof(ALARM_KIND138, byUnionKind))),
    fld::Union(8, uint32_t(offsetof(ALARM_KIND138, byValues8)), 72, 72, 4, 4, k138Arms),
};
FLK_RECORD(k138, k138Fields, 96, sizeof(ALARM_KIND138), 4, 4);

// ---- kind 139 ----

#define K139(f) uint32_t(offsetof(ALARM_KIND139, f))
// The five words cover wire 12 to 31. The kind in byte 4 does not choose a layout here;
// ConvertAlarmKind139 judges it after the conversion.
constexpr FieldDesc k139Fields[] = {
    fld::Byte(4, K139(byBlockKind)),
    fld::Byte(8, K139(byValue8)),
    fld::Byte(9, K139(byValue9)),
    fld::Repeat(fld::U32(12, K139(dwValues12)), 5, 4, 4),
};
FLK_RECORD(k139, k139Fields, 80, sizeof(ALARM_KIND139), 4, 4);

// ---- the position report ----

#define GPS(f) uint32_t(offsetof(ALARM_GPS_INFO, f))
// The struct begins with the text, which on the wire comes last, behind the 48 fixed bytes. The
// other fields move back to make room: wire 4 goes to wValue32, wire 12 to dwValues40.
constexpr FieldDesc kGpsFields[] = {
    fld::U16(4, GPS(wValue32)),
    fld::Byte(6, GPS(byValue34)),
    fld::Byte(7, GPS(byValue35)),
    fld::Bytes(8, GPS(byBytes36), 4),
    fld::Repeat(fld::U32(12, GPS(dwValues40)), 4, 4, 4),
    fld::U16(28, GPS(wValue56)),
    fld::U16(30, GPS(wValue58)),
    fld::U32(32, GPS(dwValue60)),
    fld::U32(36, GPS(dwValue64)),
    fld::U16(40, GPS(wValue68)),
    fld::U16Raw(42, GPS(wValue70)),
    fld::Byte(44, GPS(byValue72)),
};
FLK_RECORD(kGps, kGpsFields, 48, sizeof(ALARM_GPS_INFO), 4, 0);
FLK_POLICY(kGpsPolicy, kGps, VersionedTailPolicy("ConvertGpsInfo", 47, GPS(byText0), ApiSizeRule::LeaveZero));

// ---- kind 146 ----

constexpr FieldDesc k146Fields[] = {
    fld::U32(4, uint32_t(offsetof(ALARM_KIND146, dwValue4))),
    fld::IpPair(8, uint32_t(offsetof(ALARM_KIND146, sIpV4)), true),
};
FLK_RECORD(k146, k146Fields, 288, sizeof(ALARM_KIND146), 4, 4);
// The data fields of k146 without its head check: the listener's form writes the struct size as a
// constant instead of relying on the record's own size word. A new data field belongs in both
// lists.
constexpr FieldDesc k146ListenFields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND146)),
    fld::U32(4, uint32_t(offsetof(ALARM_KIND146, dwValue4))),
    fld::IpPair(8, uint32_t(offsetof(ALARM_KIND146, sIpV4)), true),
};
FLK_RECORD(k146Listen, k146ListenFields, 288, sizeof(ALARM_KIND146), 0, 0);

// ---- kinds 154 and 181 ----

constexpr FieldDesc k154Fields[] = {DevAddr(4, uint32_t(offsetof(ALARM_KIND154, struDevAddr)))};
FLK_RECORD(k154, k154Fields, 160, sizeof(ALARM_KIND154), 4, 4);

#define CROSS(f) uint32_t(offsetof(ALARM_CROSS_LINE, f))
// The address block takes 28 wire bytes, 4 to 31, and the 8-byte time follows directly at 32. Wire
// bytes from 104 on are not converted.
constexpr FieldDesc kCrossFields[] = {
    DevAddr(4, CROSS(struDevAddr)),
    fld::Time8(32, CROSS(byTime152)),
    fld::Bytes(40, CROSS(byBytes160), 32),
    fld::Bytes(72, CROSS(byBytes192), 32),
};
FLK_RECORD(kCross, kCrossFields, 296, sizeof(ALARM_CROSS_LINE), 4, 4);

// ---- kinds 173 and 174 ----

#define K173(f) uint32_t(offsetof(ALARM_KIND173, f))
// Used by both ConvertAlarmKind173 and ConvertVcaAlarm380, so a change here alters both.
constexpr FieldDesc k173Fields[] = {
    fld::U32(4, K173(dwValue4)),
    fld::Byte(8, K173(byValue8)),
    fld::Bytes(12, K173(byBytes12), 32),
    fld::Bytes(44, K173(byValues44), 5),
    fld::U32Raw(84, K173(dwValue84)),
    fld::U32Raw(88, K173(dwValue88)),
    fld::Bytes(92, K173(byBytes100), 32),
};
FLK_RECORD(k173, k173Fields, 380, sizeof(ALARM_KIND173), 4, 4);

#define K174E(f) uint32_t(offsetof(ALARM_KIND174_ENTRY, f))
constexpr FieldDesc k174EntryFields[] = {
    fld::Repeat(fld::U32(0, K174E(dwValues0)), 4, 4, 4),
    fld::Bytes(16, K174E(byBytes16), 32),
    fld::Bytes(48, K174E(byBytes48), 48),
    fld::U16(96, K174E(wValue96)),
    fld::Bytes(98, K174E(byValues98), 5),
    fld::U16(104, K174E(wValue104)),
};
FLK_RECORD(k174Entry, k174EntryFields, 112, sizeof(ALARM_KIND174_ENTRY), 0, 0);
#define K174(f) uint32_t(offsetof(ALARM_KIND174, f))
// The nested entries start at 112 and are 112 bytes long, so entry 31 ends at 3696, inside the
// 3712 bytes. All 32 are converted whatever the words in front of them say. ConvertITSAlarm3712
// uses this list too.
constexpr FieldDesc k174Fields[] = {
    fld::U32(4, K174(dwValue4)),
    fld::Byte(8, K174(byValue8)),
    fld::U32(12, K174(dwValue12)),
    fld::Bytes(16, K174(byBytes16), 48),
    fld::Bytes(64, K174(byBytes64), 48),
    fld::Nested(112, K174(struEntries), &k174Entry, 32, 112, sizeof(ALARM_KIND174_ENTRY)),
};
FLK_RECORD(k174, k174Fields, 3712, sizeof(ALARM_KIND174), 4, 4);

// ---- kinds 175 to 177: a versioned head whose total is bounded below ----

constexpr FieldDesc k175Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND175)),
    fld::U32(4, uint32_t(offsetof(ALARM_KIND175, dwValue4))),
    fld::Bytes(8, uint32_t(offsetof(ALARM_KIND175, byBytes8)), 32),
};
FLK_RECORD(k175, k175Fields, 72, sizeof(ALARM_KIND175), 4, 0);

#define K176(f) uint32_t(offsetof(ALARM_KIND176, f))
constexpr FieldDesc k176Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND176)),
    fld::Bytes(4, K176(byValues4), 3),
    fld::Bytes(8, K176(byBytes8), 16),
    fld::Bytes(24, K176(byBytes24), 48),
    fld::U16(72, K176(wValue72)),
    fld::Bytes(74, K176(byBytes74), 6),
    fld::U16(80, K176(wValue80)),
    fld::Bytes(82, K176(byBytes82), 2),
};
FLK_RECORD(k176, k176Fields, 148, sizeof(ALARM_KIND176), 4, 0);

#define K177(f) uint32_t(offsetof(ALARM_KIND177, f))
constexpr FieldDesc k177Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND177)),
    fld::U16(4, K177(wValue4)),
    fld::Bytes(6, K177(byBytes6), 6),
    fld::U16(12, K177(wValue12)),
    fld::Bytes(14, K177(byBytes14), 2),
};
FLK_RECORD(k177, k177Fields, 144, sizeof(ALARM_KIND177), 4, 0);

// total > floor (strict) or total >= floor.
template <class Api>
int RunHeaded(const RecordDesc& d, const char* name, uint64_t floor, bool strict, WireSpan wire, Api* api)
{
    // The order matters: the buffer must be known to hold the record before its head is read for
    // the total.
    if (wire.p == nullptr || api == nullptr) {
        return ConvNullBuffer(name);
    }
    if (wire.n < d.wireSize) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", wire.n);
    }
    const uint64_t total = ReadVersionedHead(wire.p).total;
    // Both forms serve the same bound in this file. Kind 175 passes 71 with strict and so needs
    // 72, kind 177 passes 144 without it and needs 144; each is the wire size of its record. A
    // larger total is accepted, and the fields still come from the fixed part.
    if (strict ? total <= floor : total < floor) {
        return ConvFail(name, FLK_ERR_VERSION_MISMATCH, "size", total);
    }
    // Plain is enough, because the head has just been checked. It leaves the struct's size word
    // alone, which is why the lists run from here start with a ConstApi field.
    return Run(d, Plain(name), wire, api);
}


// ---- the listener's versioned records 416 and 196 ----

#define COS(f) uint32_t(offsetof(ALARM_COS_ITEM, f))
// Wire bytes 112 to 115 are left out on purpose: ConvertCosTitem turns them into a float after the
// engine has run.
constexpr FieldDesc kCosFields[] = {
    fld::U32(4, COS(dwValue4)),
    fld::Bytes(8, COS(byBytes8), 88),
    fld::Bytes(96, COS(byBytes96), 16),
    fld::Bytes(116, COS(byBytes116), 32),
    fld::Byte(148, COS(byValue148)),
    fld::U32(152, COS(dwValue152)),
    fld::U32(156, COS(dwValue156)),
};
FLK_RECORD(kCos, kCosFields, 416, sizeof(ALARM_COS_ITEM), 4, 4);

#define HAND(f) uint32_t(offsetof(ALARM_HAND_OVER, f))
// The gap at wire 124 to 127 is the scaled value that ConvertHandOver fills in afterwards.
constexpr FieldDesc kHandFields[] = {
    fld::Bytes(4, HAND(byBytes4), 120),
    fld::U32(128, HAND(dwValue128)),
};
FLK_RECORD(kHand, kHandFields, 196, sizeof(ALARM_HAND_OVER), 4, 4);

constexpr RecordPolicy VersionedPolicy(const char* name)
{
    return RecordPolicy{name, HeadForm::Versioned, HeadCompare::MoreThanTotal, ApiSizeRule::ApiSize, ClearRule::Whole,
                        6, 17, true};
}

// Signed thousandths: the single-precision constant, the product in long double.
float SignedMilli(const uint8_t* wire4)
{
    // The word must become signed before it is scaled: 0xFFFFFE0C is -500 and gives -0.5, whereas
    // unsigned it would give over four million. Changing the constant to double precision could
    // alter the last digits of the result.
    return float((long double)int32_t(GetBe32(wire4)) * (long double)0.001f);
}


// ---- the IP-channel alarm ----

#define IPDEV(f) uint32_t(offsetof(ALARM_IP_DEV_ENTRY, f))
// The IPv6 field has 20 bytes up to the port at 76, of which an address needs 16. The final block
// ends at 112, the stride used in kIpAlarmFields.
constexpr FieldDesc kIpDevFields[] = {
    fld::U32(0, IPDEV(dwValue0)),
    fld::Bytes(4, IPDEV(byBytes4), 32),
    fld::Bytes(36, IPDEV(byBytes36), 16),
    fld::Ipv4Net(52, IPDEV(sIpV4)),
    fld::Ipv6(56, IPDEV(sIpV6)),
    fld::U16(76, IPDEV(wPort)),
    fld::Bytes(78, IPDEV(byBytes198), 34),
};
FLK_RECORD(kIpDev, kIpDevFields, 112, sizeof(ALARM_IP_DEV_ENTRY), 0, 0);

#define IPA(f) uint32_t(offsetof(ALARM_IP_ALARM_INFO, f))
// The parts follow each other without a gap: 32 * 112 = 3584 bytes of devices, 4 of flags, then
// 1152, 2560 and 1280 bytes up to 8580. Changing one size moves all the wire offsets behind it.
constexpr FieldDesc kIpAlarmFields[] = {
    fld::Nested(0, IPA(struDevices), &kIpDev, 32, 112, sizeof(ALARM_IP_DEV_ENTRY)),
    fld::FlagsBE32(3584, IPA(byFlags7424), 32),
    fld::Bytes(3588, IPA(byBytes7456), 1152),
    fld::Bytes(4740, IPA(byBytes8608), 2560),
    fld::Bytes(7300, IPA(byBytes11168), 1280),
};
FLK_RECORD(kIpAlarm, kIpAlarmFields, 8580, sizeof(ALARM_IP_ALARM_INFO), 0, 0);


// ---- the V31 IP-channel alarm ----

#define IPDEV31(f) uint32_t(offsetof(ALARM_IP_DEV_ENTRY_V31, f))
constexpr FieldDesc kIpDev31Fields[] = {
    fld::Bytes(0, IPDEV31(byValues0), 3),
    fld::Bytes(4, IPDEV31(byBytes4), 32),
    fld::Bytes(36, IPDEV31(byBytes36), 16),
    fld::Bytes(52, IPDEV31(byBytes52), 64),
    fld::IpPair(116, IPDEV31(sIpV4), true),
    fld::U16(140, IPDEV31(wPort)),
    fld::Bytes(142, IPDEV31(byBytes262), 34),
};
FLK_RECORD(kIpDev31, kIpDev31Fields, 176, sizeof(ALARM_IP_DEV_ENTRY_V31), 0, 0);

// A channel entry of an alarm: byte 3 needs the user's channel count, which an
// alarm does not name, so it stays 0.
constexpr FieldDesc kIpChanFields[] = {
    fld::Bytes(0, 0, 3),
    fld::Bytes(4, 4, 32),
};
FLK_RECORD(kIpChan, kIpChanFields, 36, 36, 0, 0);

#define IPA31(f) uint32_t(offsetof(ALARM_IP_ALARM_INFO_V31, f))
// Devices end at 32 * 176 = 5632, channels at 6788, and the two tables of 20-byte entries at 9348
// and 10628. Just the first two bytes of each table entry are converted. The flags use Flags and
// not the FlagsBE32 of the older record, so the two field kinds are not interchangeable.
constexpr FieldDesc kIpAlarm31Fields[] = {
    fld::Nested(0, IPA31(struDevices), &kIpDev31, 32, 176, sizeof(ALARM_IP_DEV_ENTRY_V31)),
    fld::Flags(5632, IPA31(byFlags9472), 32),
    fld::Nested(5636, IPA31(byChannels9504), &kIpChan, 32, 36, 36),
    fld::Repeat(fld::Bytes(6788, IPA31(byEntries10656), 2), 128, 20, 20),
    fld::Repeat(fld::Bytes(9348, IPA31(byEntries13216), 2), 64, 20, 20),
};
FLK_RECORD(kIpAlarm31, kIpAlarm31Fields, 10628, sizeof(ALARM_IP_ALARM_INFO_V31), 0, 0);

// ---- the auxiliary alarm result and its linkage units ----

constexpr UnionArm kAuxArms[] = {{1, &linkunit::kLite}, {2, &linkunit::kFull}, {3, &linkunit::kShort}};

#define AUX(f) uint32_t(offsetof(ALARM_AUX_RESULT, f))
// The type in byte 8 picks one of the three linkage units for the 264 bytes from 12 to 275. The
// arms have to agree with the range 1 to 3 that ConvertAuxAlarmResult accepts.
constexpr FieldDesc kAuxFields[] = {
    fld::U32(4, AUX(dwValue4)),
    fld::Byte(8, AUX(byResultType)),
    fld::Union(12, AUX(byUnit12), 264, 264, 8, 8, kAuxArms),
    fld::OneWay(fld::Bytes(276, AUX(byBytes276), 32), DIR_GET),   // only from the device
};
FLK_RECORD(kAux, kAuxFields, 340, sizeof(ALARM_AUX_RESULT), 4, 4);


// ---- the gate alarm and kind 180 ----

constexpr FieldDesc kGateType1Fields[] = {
    fld::Bytes(0, 0, 16),
    fld::Byte(16, 16),
};
FLK_RECORD(kGateType1, kGateType1Fields, 17, 17, 0, 0);
constexpr UnionArm kGateArms[] = {{1, &kGateType1}};
#define GUP(f) uint32_t(offsetof(ALARM_GATE_UPLOAD, f))
// Type 1 is the sole type with a union layout: 16 bytes and a single one, 17 in all. The literal 4
// in the union must stay the offset of byType.
constexpr FieldDesc kGateUploadFields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_GATE_UPLOAD)),
    fld::Byte(4, GUP(byType)),
    fld::U16(8, GUP(wShort8)),
    fld::Bytes(10, GUP(byShort10), 6),
    fld::U16(16, GUP(wShort16)),
    fld::Bytes(18, GUP(byShort18), 2),
    fld::Union(20, GUP(byBytes20), 17, 17, 4, 4, kGateArms),
};
FLK_RECORD(kGateUpload, kGateUploadFields, 212, sizeof(ALARM_GATE_UPLOAD), 4, 0);

#define K180(f) uint32_t(offsetof(ALARM_KIND180, f))
constexpr FieldDesc k180Fields[] = {
    fld::U32(4, K180(dwValue4)),
    fld::Byte(8, K180(byValue8)),
    fld::Byte(9, K180(byValue9)),
    fld::U32(12, K180(dwValue12)),
    fld::Repeat(fld::U32(24, K180(dwValues24)), 6, 4, 4),
};
FLK_RECORD(k180, k180Fields, 112, sizeof(ALARM_KIND180), 4, 4);

}  // namespace

int ConvertAlarmInfoV30(WireSpan wire, ALARM_INFO_V30* api)
{
    if (Run(kV30, Plain("ConvertAlarmInfoV30"), wire, api) != 0) {
        return -1;
    }
    // Follows the engine call for two reasons: that call has made sure the record is long enough,
    // and it clears the whole struct. The 160 bits are wire bytes 4 to 23.
    api->dwInputNumber = FirstSetBitOf(wire.p + 4, 160);
    return 0;
}

int ConvertAlarmInfoV30Headed(WireSpan wire, ALARM_INFO_V30_TEXT* api)
{
    if (Run(kV30Text, kV30TextPolicy, wire, api) != 0) {
        return -1;
    }
    api->dwInputNumber = FirstSetBitOf(wire.p + 8, 160);
    return 0;
}

// The wire holds a 4-byte head, 24 bytes of alarm, the text length in byte 31 and the text from
// byte 32. With a length of 10 the buffer needs 42 bytes, and a head with 1 in byte 2 must also
// state exactly 42; for other values there the stated length is not compared.
int ConvertAlarmInfoHeaded(int mode, WireSpan wire, ALARM_INFO_TEXT* api)
{
    const uint32_t head = 32;
    if (wire.p == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (wire.n < head) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    const uint32_t tail = wire.p[31];
    // Bounds the copy at the end by the room for text; the next check bounds it by the bytes
    // received. A length above the limit gives the parameter error, not the version error.
    if (tail > kTrailingTextMax) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (wire.n < uint64_t(head) + tail || (wire.p[2] == 1 && GetBe16(wire.p) != head + tail)) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    if (ConvertAlarmInfo(mode, WireSpan{wire.p + 4, 24}, &api->struInfo) != 0) {
        return -1;
    }
    // Copies just the tail and adds no end mark, so a caller that reads the text as a string has
    // to clear the record first.
    std::memcpy(api->byText216, wire.p + head, tail);
    return 0;
}

int ConvertAlarmKind130(WireSpan wire, ALARM_KIND130* api)
{
    return Run(k130, Plain("ConvertAlarmKind130"), wire, api);
}

int ConvertAlarmKind110(WireSpan wire, ALARM_KIND110* api)
{
    if (Run(k110, Plain("ConvertAlarmKind110"), wire, api) != 0) {
        return -1;
    }
    // Zero on the wire is reported as 255, so a caller never sees 0 in this field.
    if (api->byValue5 == 0) {
        api->byValue5 = 255;
    }
    return 0;
}

int ConvertAlarmKind138(WireSpan wire, ALARM_KIND138* api)
{
    return Run(k138, Len32LeaveZero("ConvertAlarmKind138"), wire, api);
}

int ConvertAlarmKind139(WireSpan wire, ALARM_KIND139* api)
{
    // Byte 4 is looked at once the engine has accepted the record. For a block kind other than 1
    // the struct has therefore been filled although -1 is returned.
    if (Run(k139, Len16V0("ConvertAlarmKind139"), wire, api) != 0) {
        return -1;
    }
    // Only block kind 1 is known; another ends the conversion without an error.
    return wire.p[4] == 1 ? 0 : -1;
}

int ConvertGpsInfo(WireSpan wire, ALARM_GPS_INFO* api)
{
    return Run(kGps, kGpsPolicy, wire, api);
}

// Written by hand rather than as a field list because its eight texts must be ended in the struct.
// Both sides place the texts at the same offsets, so the offset list below serves source and
// target alike.
int ConvertAlarmKind145(WireSpan wire, ALARM_KIND145* api)
{
    const uint32_t size = 284;
    if (wire.p == nullptr || api == nullptr) {
        return Fail(FLK_ERR_PARAMETER);
    }
    if (wire.n < size) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    std::memset(api, 0, sizeof *api);
    uint8_t* out = reinterpret_cast<uint8_t*>(api);
    // Texts of 32 bytes: at most 31 characters, always ended.
    for (uint32_t off : {0u, 32u, 64u, 124u, 156u, 188u, 220u, 252u}) {
        const uint8_t* from = wire.p + off;
        size_t n = 0;
        // Stops at the first zero or after 31 characters. The struct was cleared above, so the
        // last byte of each 32-byte text stays zero even when the wire fills all 32.
        while (n < 31 && from[n] != 0) {
            ++n;
        }
        std::memcpy(out + off, from, n);
    }
    for (int i = 0; i < 6; ++i) {
        api->dwTime96[i] = GetBe32(wire.p + 96 + 4 * i);
    }
    api->byValue120 = wire.p[120];
    api->byValue121 = wire.p[121];
    return 0;
}

int ConvertAlarmKind146(WireSpan wire, ALARM_KIND146* api)
{
    return Run(k146, Len32Policy("ConvertAlarmKind146"), wire, api);
}

int ConvertAlarmKind146Listen(WireSpan wire, ALARM_KIND146* api)
{
    return Run(k146Listen, Plain("ConvertAlarmKind146Listen"), wire, api);
}

int ConvertAlarmKind154(WireSpan wire, ALARM_KIND154* api)
{
    return Run(k154, Len16Any("ConvertAlarmKind154"), wire, api);
}

int ConverCrossLineAlarmData(WireSpan wire, ALARM_CROSS_LINE* api)
{
    // Only logs a non-zero version byte; it does not end the conversion, and the policy below
    // decides whether the record is accepted. The length test keeps byte 2 from being read in a
    // shorter buffer.
    if (wire.p != nullptr && wire.n >= 3 && wire.p[2] != 0) {
        WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "[ConverCrossLineAlarmData] version error");
    }
    return Run(kCross, Len16V0("ConverCrossLineAlarmData"), wire, api);
}

int ConvertAlarmKind173(WireSpan wire, ALARM_KIND173* api)
{
    return Run(k173, Len32Policy("ConvertAlarmKind173"), wire, api);
}

int ConvertAlarmKind174(WireSpan wire, ALARM_KIND174* api)
{
    return Run(k174, Len32Policy("ConvertAlarmKind174"), wire, api);
}

int ConvertAlarmKind175(WireSpan wire, ALARM_KIND175* api)
{
    return RunHeaded(k175, "ConvertAlarmKind175", 71, true, wire, api);
}

int ConvertAlarmKind176(WireSpan wire, ALARM_KIND176* api)
{
    return RunHeaded(k176, "ConvertAlarmKind176", 147, true, wire, api);
}

int ConvertAlarmKind177(WireSpan wire, ALARM_KIND177* api)
{
    return RunHeaded(k177, "ConvertAlarmKind177", 144, false, wire, api);
}

// The same conversion as ConvertAlarmKind173, under another name for the engine's messages.
int ConvertVcaAlarm380(WireSpan wire, ALARM_KIND173* api)
{
    return Run(k173, Len32Policy("ConvertVcaAlarm380"), wire, api);
}

int ConvertITSAlarm3712(WireSpan wire, ALARM_KIND174* api)
{
    return Run(k174, Len32Policy("ConvertITSAlarm3712"), wire, api);
}

// Read as a caller that knows only version 0: a newer record (its total above the
// head's) is accepted and its version-0 fields are read.
int ConvertCosTitem(WireSpan wire, ALARM_COS_ITEM* api)
{
    if (Run(kCos, VersionedPolicy("ConvertCosTitem"), wire, api) != 0) {
        return -1;
    }
    // Has to come after the engine, which checks the length and clears the struct; set earlier,
    // the value would be lost.
    api->fValue112 = SignedMilli(wire.p + 112);
    return 0;
}

int ConvertHandOver(WireSpan wire, ALARM_HAND_OVER* api)
{
    if (Run(kHand, VersionedPolicy("ConvertHandOver"), wire, api) != 0) {
        return -1;
    }
    api->fValue124 = SignedMilli(wire.p + 124);
    return 0;
}

int ConvertIPAlarmInfo(WireSpan wire, ALARM_IP_ALARM_INFO* api)
{
    return Run(kIpAlarm, Plain("ConvertIPAlarmInfo"), wire, api);
}

int ConvertIPAlarmInfoV31(WireSpan wire, ALARM_IP_ALARM_INFO_V31* api)
{
    return Run(kIpAlarm31, Plain("ConvertIPAlarmInfoV31"), wire, api);
}

int ConvertAuxAlarmResult(WireSpan wire, ALARM_AUX_RESULT* api)
{
    return ConvertAuxAlarmResult(wire, ApiSpan{reinterpret_cast<uint8_t*>(api), api != nullptr ? sizeof *api : 0},
                                 CONV_WIRE_TO_API);
}

// The type is read from the side just written, the struct for wire to API and the wire otherwise.
// A type outside 1 to 3 therefore fails with the version error after the target has already been
// filled, so the target must not be used when -1 comes back.
int ConvertAuxAlarmResult(WireSpan wire, ApiSpan api, int direction)
{
    if (ConvertRecord(kAux, Len32Policy("ConvertAuxAlarmResult"), wire, api, direction) != 0) {
        return -1;
    }
    const uint8_t type = direction == CONV_WIRE_TO_API ? api.p[AUX(byResultType)] : wire.p[8];
    if (type < 1 || type > 3) {
        return Fail(FLK_ERR_VERSION_MISMATCH);
    }
    return 0;
}

int ConvertGateAlarmUpload(WireSpan wire, ALARM_GATE_UPLOAD* api)
{
    // 211 with strict means a total of at least 212, the size of the fixed record.
    return RunHeaded(kGateUpload, "ConvertGateAlarmUpload", 211, true, wire, api);
}

int ConvertAlarmKind180(WireSpan wire, ALARM_KIND180* api)
{
    return Run(k180, Len16Any("ConvertAlarmKind180"), wire, api);
}
