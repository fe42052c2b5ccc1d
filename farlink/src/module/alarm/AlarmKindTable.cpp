#include "module/alarm/AlarmKindTable.h"

#include "module/config/alarm/ConvertAlarmRecords.h"

namespace {

int AlarmInfo(WireSpan w, uint8_t* api) { return ConvertAlarmInfo(1, w, reinterpret_cast<ALARM_INFO*>(api)); }
int Kind150(WireSpan w, uint8_t* api) { return ConvertAlarmKind150(w, reinterpret_cast<ALARM_KIND150*>(api)); }
int Kind151(WireSpan w, uint8_t* api) { return ConvertAlarmKind151(w, reinterpret_cast<ALARM_KIND151*>(api)); }
int Sensor(WireSpan w, uint8_t* api) { return ConvertSensorAlarm(w, reinterpret_cast<ALARM_SENSOR*>(api)); }
int Kind133(WireSpan w, uint8_t* api) { return ConvertAlarmKind133(w, reinterpret_cast<ALARM_KIND133*>(api)); }
int Kind134(WireSpan w, uint8_t* api) { return ConvertAlarmKind134(w, reinterpret_cast<ALARM_KIND134*>(api)); }
int Kind135(WireSpan w, uint8_t* api) { return ConvertAlarmKind135(w, reinterpret_cast<ALARM_KIND135*>(api)); }
int Kind136(WireSpan w, uint8_t* api) { return ConvertAlarmKind136(w, reinterpret_cast<ALARM_KIND136*>(api)); }
int Kind137(WireSpan w, uint8_t* api) { return ConvertAlarmKind137(w, reinterpret_cast<ALARM_KIND137*>(api)); }
int Kind171(WireSpan w, uint8_t* api) { return ConvertAlarmKind171(w, reinterpret_cast<ALARM_KIND171*>(api)); }
int Kind65(WireSpan w, uint8_t* api) { return ConvertAlarmKind65(w, reinterpret_cast<ALARM_KIND65*>(api)); }
int Kind66(WireSpan w, uint8_t* api) { return ConvertAlarmKind66(w, reinterpret_cast<ALARM_KIND66*>(api)); }
int Button(WireSpan w, uint8_t* api) { return ConvertButtonDownAlarm(w, reinterpret_cast<ALARM_KIND66*>(api)); }
int Vqd(WireSpan w, uint8_t* api) { return VQDDiagnoseAlarmConvert(w, reinterpret_cast<ALARM_VQD_DIAGNOSE*>(api)); }

using H = AlarmHandler;

const ALARM_KIND_ROW kRows[] = {
    {2, H::KeepAlive, nullptr, 0, 0, nullptr},
    {20, H::Fixed, &AlarmInfo, 0x1100, sizeof(ALARM_INFO), "ConvertAlarmInfo"},
    {23, H::Snap, nullptr, 0x2800, sizeof(SNAP_PLATE_RESULT), "ConvertSnapPlateResult"},
    {63, H::NotBuilt, nullptr, 0x4008, 316, "ConvertHeatMapAlarm"},
    {65, H::Fixed, &Kind65, 0x1150, sizeof(ALARM_KIND65), "ConvertAlarmKind65"},
    {66, H::Fixed, &Kind66, 0x1151, sizeof(ALARM_KIND66), "ConvertAlarmKind66"},
    {67, H::Fixed, &Button, 0x1152, sizeof(ALARM_KIND66), "ConvertButtonDownAlarm"},
    {102, H::NotBuilt, nullptr, 0x1102, 340, "ConvertVcaRuleAlarm"},
    {103, H::Fixed, nullptr, 0x1103, 344, "ConvertVcaAlarm1103"},
    {104, H::Fixed, nullptr, 0x4000, 268, "ConvertAlarmInfoV30"},
    {105, H::Fixed, nullptr, 0x4001, 12448, "ConvertIPAlarmInfo"},
    {106, H::Fixed, nullptr, 0x4002, 14496, "ConvertIPAlarmInfoV31"},
    {107, H::Dropped, nullptr, 0, 0, nullptr},
    {108, H::Fixed, nullptr, 0x2820, 340, "ConvertAuxAlarmResult"},
    {110, H::Fixed, nullptr, 0x1104, 156, "ConvertAlarmKind110"},
    {120, H::NotBuilt, nullptr, 0x1110, 304, "ConvertVcaAlarm1110"},
    {121, H::Fixed, nullptr, 0x1111, 1124, "ConvertVcaAlarm1111"},
    {123, H::NotBuilt, nullptr, 0x1106, 284, "ConvertAlarmKind123"},
    {124, H::Fixed, nullptr, 0x1107, 684, "ConvertAlarmKind124"},
    {125, H::NotBuilt, nullptr, 0x1112, 284, "ConvertFaceSnapAlarm"},
    {126, H::NotBuilt, nullptr, 0x1115, 504, "ConvertVcaAlarm1115"},
    {127, H::NotBuilt, nullptr, 0x2902, 460, "ConvertFaceSnapMatchAlarm"},
    {128, H::NotBuilt, nullptr, 0x1113, 1492, "ConvertVcaAlarm1113"},
    {129, H::Fixed, nullptr, 0x1114, 1700, "ConvertVcaAlarm1114"},
    {130, H::Fixed, nullptr, 0x1105, 676, "ConvertAlarmKind130"},
    {131, H::Fixed, &Sensor, 0x1120, sizeof(ALARM_SENSOR), "ConvertSensorAlarm"},
    {132, H::Fixed, &Sensor, 0x1121, sizeof(ALARM_SENSOR), "ConvertSensorAlarm"},
    {133, H::Fixed, &Kind133, 0x1122, sizeof(ALARM_KIND133), "ConvertAlarmKind133"},
    {134, H::Fixed, &Kind134, 0x1123, sizeof(ALARM_KIND134), "ConvertAlarmKind134"},
    {135, H::Fixed, &Kind135, 0x1125, sizeof(ALARM_KIND135), "ConvertAlarmKind135"},
    {136, H::Fixed, &Kind136, 0x1126, sizeof(ALARM_KIND136), "ConvertAlarmKind136"},
    {137, H::Kind137, &Kind137, 0x1127, sizeof(ALARM_KIND137), "ConvertAlarmKind137"},
    {138, H::Fixed, nullptr, 0x1128, 96, "ConvertAlarmKind138"},
    {139, H::Fixed, nullptr, 0x1129, 80, "ConvertAlarmKind139"},
    {140, H::Fixed, nullptr, 0x1202, 76, "ConvertGpsInfo"},
    {142, H::Fixed, nullptr, 0x1200, 252, "ConvertAlarmKind142"},
    {143, H::Fixed, nullptr, 0x1201, 304, "ConvertAlarmKind143"},
    {144, H::DefendDev, nullptr, 0x4004, sizeof(DEFEND_DEV_ALARM), "ConvertDefendDevAlarm"},
    {145, H::Fixed, nullptr, 0x4005, 376, "ConvertAlarmKind145"},
    {146, H::Fixed, nullptr, 0x4006, 408, "ConvertAlarmKind146"},
    {147, H::InfoV40, nullptr, 0x4007, sizeof(ALARM_INFO_V40), "ConvertAlarmInfoV40"},
    {150, H::Fixed, &Kind150, 0x5000, sizeof(ALARM_KIND150), "ConvertAlarmKind150"},
    {151, H::Fixed, &Kind151, 0x5001, sizeof(ALARM_KIND151), "ConvertAlarmKind151"},
    {154, H::Fixed, nullptr, 0x1130, 280, "ConvertAlarmKind154"},
    {170, H::Kind170, nullptr, 0x3050, 860, "ConvertSnapAlarm"},
    {171, H::Kind171, &Kind171, 0x3051, sizeof(ALARM_KIND171), "ConvertAlarmKind171"},
    {172, H::Fixed, &Vqd, 0x6000, sizeof(ALARM_VQD_DIAGNOSE), "VQDDiagnoseAlarmConvert"},
    {173, H::Fixed, nullptr, 0x3057, 388, "ConvertAlarmKind173"},
    {174, H::Fixed, nullptr, 0x4500, 3712, "ConvertAlarmKind174"},
    {175, H::Fixed, nullptr, 0x3058, 72, "ConvertAlarmKind175"},
    {176, H::Fixed, nullptr, 0x3059, 148, "ConvertAlarmKind176"},
    {177, H::Fixed, nullptr, 0x3060, 144, "ConvertAlarmKind177"},
    {178, H::NotBuilt, nullptr, 0x3080, 324, "ConvertSignalLampAbnormalAlarm"},
    {179, H::Fixed, nullptr, 0x3061, 212, "ConvertGateAlarmUpload"},
    {180, H::Fixed, nullptr, 0x4520, 112, "ConvertAlarmKind180"},
    {181, H::Fixed, nullptr, 0x1131, 416, "ConverCrossLineAlarmData"},
    {201, H::Fixed, nullptr, 0x1116, 304, "ConvertAlarmKind201"},
    {0x20001, H::SnapFragment, nullptr, 0, 0, nullptr},
    {0x20002, H::SnapEnd, nullptr, 0, 0, nullptr},
};

}  // namespace

const ALARM_KIND_ROW* FindAlarmKind(uint32_t kind)
{
    for (const ALARM_KIND_ROW& r : kRows) {
        if (r.kind == kind) {
            return &r;
        }
    }
    return nullptr;
}

const ALARM_KIND_ROW* AlarmKindRows(uint32_t* count)
{
    *count = static_cast<uint32_t>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}
