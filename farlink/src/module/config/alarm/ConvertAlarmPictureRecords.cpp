// The alarm records that carry pictures, a matrix or data behind the device
// record. Each converter fills the record and points it at its parts inside the
// wire buffer; it never reads the parts, and the sessions check that they lie
// inside the bytes received before they copy them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "module/config/alarm/AlarmRecordBlocks.h"
#include "module/config/alarm/ConvertAlarmRecords.h"
#include "module/config/engine/FieldKinds.h"
#include "module/config/engine/RecordPolicy.h"

namespace {

FLK_ALARM_BLOCKS();

int Fail(uint32_t error)
{
    SetLastErrorNumber(error);
    return -1;
}

template <class Api>
int Run(const RecordDesc& d, const RecordPolicy& pol, WireSpan wire, Api* api)
{
    return ConvertRecord(d, pol, wire, ApiSpan{reinterpret_cast<uint8_t*>(api), api != nullptr ? sizeof *api : 0},
                         CONV_WIRE_TO_API);
}

constexpr RecordPolicy Plain(const char* name)
{
    return RecordPolicy{name, HeadForm::None, HeadCompare::Equal, ApiSizeRule::LeaveZero, ClearRule::Whole, 6, 17, false};
}
constexpr RecordPolicy Len16Any(const char* name)
{
    return RecordPolicy{name, HeadForm::Len16Any, HeadCompare::Equal, ApiSizeRule::ApiSize, ClearRule::Whole, 6, 17, true};
}

// A part's place: the wire buffer plus an offset that may lie past what arrived.
uint8_t* At(const WireSpan& wire, uint64_t off)
{
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(wire.p) + uintptr_t(off));
}

// ---- kind 201 ----

#define K201(f) uint32_t(offsetof(ALARM_KIND201, f))
constexpr FieldDesc k201Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_KIND201)),
    fld::U32(4, K201(dwValue4)),
    fld::U32(8, K201(dwValue8)),
    DevAddr(12, K201(struDevAddr)),
    fld::U32(40, K201(dwValue160)),
    fld::Milli32(44, K201(fValue164)),
    fld::U32(48, K201(dwPicLen)),
};
FLK_RECORD(k201, k201Fields, 180, sizeof(ALARM_KIND201), 4, 0);

// ---- the rule brief and the rule alarm 1110 ----

#define BRIEF(f) uint32_t(offsetof(ALARM_RULE_BRIEF, f))
constexpr FieldDesc kBriefFields[] = {
    fld::Byte(0, BRIEF(byRuleId)),
    fld::Bytes(4, BRIEF(byRuleName), 32),
    fld::U32(36, BRIEF(dwValue36)),
    fld::PointF(40, BRIEF(fPoints)),
    fld::PointF(44, BRIEF(fPoints) + 8),
    fld::Byte(48, BRIEF(byValue56)),
    fld::Byte(49, BRIEF(byValue57)),
};
FLK_RECORD(kBrief, kBriefFields, 56, sizeof(ALARM_RULE_BRIEF), 0, 0);

#define V1110(f) uint32_t(offsetof(ALARM_VCA_1110, f))
constexpr FieldDesc k1110Fields[] = {
    fld::U32(4, V1110(dwValue4)),
    fld::U32(8, V1110(dwValue8)),
    DevAddr(12, V1110(struDevAddr)),
    fld::Nested(40, V1110(struRule), &kBrief, 1, 56, sizeof(ALARM_RULE_BRIEF)),
    fld::U32(128, V1110(dwPicLen)),
};
FLK_RECORD(k1110, k1110Fields, 176, sizeof(ALARM_VCA_1110), 4, 4);

// ---- kind 123 ----

#define K123(f) uint32_t(offsetof(ALARM_KIND123, f))
constexpr FieldDesc k123Fields[] = {
    fld::U32(4, K123(dwValue4)),
    fld::U32(8, K123(dwValue8)),
    fld::Bytes(12, K123(byBytes12), 32),
    fld::Nested(44, K123(struRect), &kRectBlock, 1, 12, sizeof(ALARM_RECT_BLOCK)),
    DevAddr(60, K123(struDevAddr)),
    fld::U32(88, K123(dwPicLenA)),
    fld::Bytes(92, K123(byValues220), 3),
    fld::U32(96, K123(dwPicLenB)),
    fld::U32(100, K123(dwValue228)),
};
FLK_RECORD(k123, k123Fields, 152, sizeof(ALARM_KIND123), 4, 4);

// ---- the snapshot alarm and its six picture entries ----

#define PIC(f) uint32_t(offsetof(ALARM_PIC_ENTRY, f))
constexpr FieldDesc kPicFields[] = {
    fld::U32(0, PIC(dwPicLen)),
    fld::Byte(4, PIC(byValue4)),
    fld::Byte(5, PIC(byValue5)),
    fld::U32(8, PIC(dwValue8)),
    fld::Bytes(12, PIC(byBytes12), 32),
    fld::RectF(44, PIC(fRectA)),
    fld::RectF(52, PIC(fRectB)),
};
FLK_RECORD(kPic, kPicFields, 76, sizeof(ALARM_PIC_ENTRY), 0, 0);

#define SNAP(f) uint32_t(offsetof(ALARM_SNAP, f))
constexpr FieldDesc kSnapFields[] = {
    fld::U32(4, SNAP(dwValue4)),
    fld::Bytes(8, SNAP(byValues8), 6),
    fld::U16(16, SNAP(wValue16)),
    fld::Bytes(18, SNAP(byBytes18), 8),
    fld::Byte(26, SNAP(byValue26)),
    fld::Byte(27, SNAP(byValue27)),
    fld::U16(28, SNAP(wValue28)),
    fld::Bytes(32, SNAP(byValues32), 5),
    fld::RectF(72, SNAP(fRect72)),
    fld::Bytes(80, SNAP(byBytes88), 16),
    fld::Bytes(96, SNAP(byBytes104), 16),
    fld::U32(112, SNAP(dwValue120)),
    fld::Bytes(116, SNAP(byValues124), 3),
    fld::U16(120, SNAP(wValue128)),
    fld::U16(122, SNAP(wValue130)),
    fld::Byte(124, SNAP(byValue132)),
    fld::Byte(125, SNAP(byValue133)),
    fld::Bytes(128, SNAP(byBytes136), 16),
    fld::Bytes(160, SNAP(byBytes168), 48),
    fld::Bytes(208, SNAP(byBytes216), 48),
    fld::Byte(256, SNAP(byValue264)),
    fld::Byte(257, SNAP(byValue265)),
    fld::Byte(278, SNAP(byValue286)),
    fld::Byte(279, SNAP(byValue287)),
    fld::U16(280, SNAP(wValue288)),
    fld::Bytes(282, SNAP(byValues290), 5),
    fld::U16(288, SNAP(wValue296)),
    fld::U32(292, SNAP(dwValue300)),
    fld::U32(296, SNAP(dwValue304)),
    fld::Nested(300, SNAP(struPics), &kPic, 6, 76, sizeof(ALARM_PIC_ENTRY)),
};
FLK_RECORD(kSnap, kSnapFields, 756, sizeof(ALARM_SNAP), 4, 4);

// ---- the signal lamp fault ----

#define LAMP(f) uint32_t(offsetof(ALARM_SIGNAL_LAMP, f))
constexpr FieldDesc kLampFields[] = {
    fld::Bytes(4, LAMP(byBytes4), 32),
    fld::Ipv4Host(36, LAMP(sIpV4)),
    fld::Ipv6(40, LAMP(sIpV6)),
    fld::U32(60, LAMP(dwPicLenA)),
    fld::U32(64, LAMP(dwPicLenB)),
};
FLK_RECORD(kLamp, kLampFields, 196, sizeof(ALARM_SIGNAL_LAMP), 4, 4);

// ---- the heat map ----

#define HEAT(f) uint32_t(offsetof(ALARM_HEAT_MAP, f))
constexpr FieldDesc kHeatFields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_HEAT_MAP)),
    DevAddr(4, HEAT(struDevAddr)),
    fld::Time8(32, HEAT(byTime152)),
    fld::Time8(40, HEAT(byTime160)),
    fld::Repeat(fld::U32(48, HEAT(dwValues168)), 3, 4, 4),
    fld::U16(60, HEAT(wWidth)),
    fld::U16(62, HEAT(wHeight)),
};
FLK_RECORD(kHeat, kHeatFields, 192, sizeof(ALARM_HEAT_MAP), 4, 0);

// ---- the listener's record with a trailing text and data ----

#define L2900(f) uint32_t(offsetof(ALARM_LISTEN_2900, f))
constexpr FieldDesc k2900Fields[] = {
    fld::ConstApi(0, 4, sizeof(ALARM_LISTEN_2900)),
    fld::Bytes(4, L2900(byBytes4), 4),
    fld::Bytes(8, L2900(byBytes40), 32),
    fld::U32(40, L2900(dwDataLen)),
    fld::Bytes(44, L2900(byBytes76), 31),
};
FLK_RECORD(k2900, k2900Fields, 76, sizeof(ALARM_LISTEN_2900), 0, 0);

}  // namespace

int ConvertAlarmKind201(WireSpan wire, ALARM_KIND201* api)
{
    if (wire.p == nullptr || api == nullptr) {
        return Fail(17);
    }
    if (wire.n < 2 || GetBe16(wire.p) < 180) {
        return Fail(6);
    }
    if (Run(k201, Plain("ConvertAlarmKind201"), wire, api) != 0) {
        return -1;
    }
    api->pPic = api->dwPicLen != 0 ? At(wire, 180) : nullptr;
    return 0;
}

int ConvertVcaAlarm1110(WireSpan wire, ALARM_VCA_1110* api)
{
    if (Run(k1110, Len32Policy("ConvertVcaAlarm1110"), wire, api) != 0) {
        return -1;
    }
    api->pPic = api->dwPicLen != 0 ? At(wire, 176) : nullptr;
    return 0;
}

int ConvertAlarmKind123(WireSpan wire, ALARM_KIND123* api)
{
    if (Run(k123, Len32Policy("ConvertAlarmKind123"), wire, api) != 0) {
        return -1;
    }
    api->pPicA = api->dwPicLenA != 0 ? At(wire, 152) : nullptr;
    api->pPicB = api->dwPicLenB != 0 ? At(wire, 152ull + api->dwPicLenA) : nullptr;
    return 0;
}

int ConvertSnapAlarm(WireSpan wire, ALARM_SNAP* api)
{
    if (Run(kSnap, Len32Policy("ConvertSnapAlarm"), wire, api) != 0) {
        return -1;
    }
    uint64_t at = 756;
    for (ALARM_PIC_ENTRY& e : api->struPics) {
        e.pPic = e.dwPicLen != 0 ? At(wire, at) : nullptr;
        at += e.dwPicLen;
    }
    return 0;
}

int ConvertSignalLampAbnormalAlarm(WireSpan wire, ALARM_SIGNAL_LAMP* api)
{
    if (Run(kLamp, Len16Any("ConvertSignalLampAbnormalAlarm"), wire, api) != 0) {
        return -1;
    }
    api->pPicA = api->dwPicLenA != 0 ? At(wire, 196) : nullptr;
    api->pPicB = api->dwPicLenB != 0 ? At(wire, 196ull + api->dwPicLenA) : nullptr;
    return 0;
}

int ConvertHeatMapAlarm(WireSpan wire, ALARM_HEAT_MAP* api)
{
    if (wire.p == nullptr || api == nullptr) {
        return Fail(17);
    }
    if (wire.n < 192 || ReadVersionedHead(wire.p).total < 192) {
        return Fail(6);
    }
    if (Run(kHeat, Plain("ConvertHeatMapAlarm"), wire, api) != 0) {
        return -1;
    }
    api->pMatrix = api->wWidth != 0 && api->wHeight != 0 ? At(wire, 192) : nullptr;
    return 0;
}

int ConvertAlarmListen2900(WireSpan wire, ALARM_LISTEN_2900* api)
{
    if (wire.p == nullptr || api == nullptr) {
        return Fail(17);
    }
    if (wire.n < 76) {
        return Fail(6);
    }
    const uint32_t tail = wire.p[75];
    // The pointer is set before the trailing length is judged.
    api->pData = At(wire, 76ull + tail);
    if (tail > kTrailingTextMax) {
        return Fail(17);
    }
    if (wire.n < 76ull + tail) {
        return Fail(6);
    }
    uint8_t* data = api->pData;
    if (Run(k2900, Plain("ConvertAlarmListen2900"), wire, api) != 0) {
        return -1;
    }
    api->pData = data;
    std::memcpy(api->byText8, wire.p + 76, tail);
    return 0;
}
