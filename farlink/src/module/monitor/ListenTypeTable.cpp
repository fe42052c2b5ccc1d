#include "module/monitor/ListenTypeTable.h"

#include "module/config/alarm/ConvertAlarmRecords.h"

namespace {

// Types 2 and 3 carry the older alarm record in little-endian host order.
int AlarmInfoHost(WireSpan w, uint8_t* a, int) { return ConvertAlarmInfo(0, w, reinterpret_cast<ALARM_INFO*>(a)); }
int Sensor(WireSpan w, uint8_t* a, int) { return ConvertSensorAlarm(w, reinterpret_cast<ALARM_SENSOR*>(a)); }
int K133(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind133(w, reinterpret_cast<ALARM_KIND133*>(a)); }
int K134(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind134(w, reinterpret_cast<ALARM_KIND134*>(a)); }
int K135(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind135(w, reinterpret_cast<ALARM_KIND135*>(a)); }
int K136(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind136(w, reinterpret_cast<ALARM_KIND136*>(a)); }
int K137(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind137(w, reinterpret_cast<ALARM_KIND137*>(a)); }
int K171(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind171(w, reinterpret_cast<ALARM_KIND171*>(a)); }
int K65(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind65(w, reinterpret_cast<ALARM_KIND65*>(a)); }
int K66(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind66(w, reinterpret_cast<ALARM_KIND66*>(a)); }
int Button(WireSpan w, uint8_t* a, int) { return ConvertButtonDownAlarm(w, reinterpret_cast<ALARM_KIND66*>(a)); }
int Vqd(WireSpan w, uint8_t* a, int) { return VQDDiagnoseAlarmConvert(w, reinterpret_cast<ALARM_VQD_DIAGNOSE*>(a)); }

using L = ListenLayout;

const LISTEN_TYPE_ROW kRows[] = {
    {2, 0, L::Each, &AlarmInfoHost, 0x1100, sizeof(ALARM_INFO), 24, false, "ConvertAlarmInfo"},
    {3, 1, L::Each, &AlarmInfoHost, 0x1100, sizeof(ALARM_INFO), 24, false, "ConvertAlarmInfo"},
    {4, 1, L::Unchanged, nullptr, 0x1500, 0, 0, false, nullptr},
    {5, 0, L::Unchanged, nullptr, 0x1500, 0, 0, false, nullptr},
    {18, 1, L::NotBuilt, nullptr, 0x4000, 268, 100, false, "ConvertAlarmInfoV30"},
    {20, 1, L::Unchanged, nullptr, 0x1500, 0, 0, false, nullptr},
    {24, 1, L::NotBuilt, nullptr, 0x1102, 340, 0, false, "ConvertVcaRuleAlarm"},
    {25, 1, L::NotBuilt, nullptr, 0x1103, 344, 0, false, "ConvertVcaAlarm1103"},
    {26, 1, L::NotBuilt, nullptr, 0x4001, 12448, 0, false, "ConvertIPAlarmInfo"},
    {27, 1, L::NotBuilt, nullptr, 0x4002, 14496, 0, false, "ConvertIPAlarmInfoV31"},
    {28, 0, L::Ignored, nullptr, 0, 0, 0, false, nullptr},
    {30, 0, L::NotBuilt, nullptr, 0x2810, 88, 88, false, "ConvertAlarmListen2810"},
    {31, 0, L::NotBuilt, nullptr, 0x2820, 340, 340, false, "ConvertAuxAlarmResult"},
    {32, 1, L::Each, &Sensor, 0x1120, sizeof(ALARM_SENSOR), 80, false, "ConvertSensorAlarm"},
    {33, 1, L::Each, &Sensor, 0x1121, sizeof(ALARM_SENSOR), 80, false, "ConvertSensorAlarm"},
    {34, 1, L::Each, &K133, 0x1122, sizeof(ALARM_KIND133), 80, false, "ConvertAlarmKind133"},
    {35, 1, L::Each, &K134, 0x1123, sizeof(ALARM_KIND134), 104, false, "ConvertAlarmKind134"},
    {36, 1, L::One, &K135, 0x1125, sizeof(ALARM_KIND135), 0, false, "ConvertAlarmKind135"},
    {37, 1, L::One, &K136, 0x1126, sizeof(ALARM_KIND136), 0, false, "ConvertAlarmKind136"},
    {38, 1, L::NotBuilt, nullptr, 0x3050, 860, 0, false, "ConvertSnapAlarm"},
    {39, 1, L::One, &K171, 0x3051, sizeof(ALARM_KIND171), 0, false, "ConvertAlarmKind171"},
    {40, 1, L::NotBuilt, nullptr, 0x3057, 388, 0, false, "ConvertVcaAlarm380"},
    {41, 1, L::NotBuilt, nullptr, 0x4500, 3712, 0, false, "ConvertITSAlarm3712"},
    {48, 1, L::NotBuilt, nullptr, 0x1107, 684, 0, false, "ConvertAlarmKind124"},
    {49, 1, L::NotBuilt, nullptr, 0x1106, 284, 0, false, "ConvertAlarmKind123"},
    {50, 1, L::NotBuilt, nullptr, 0x1110, 304, 0, false, "ConvertVcaAlarm1110"},
    {51, 1, L::NotBuilt, nullptr, 0x1111, 1124, 0, false, "ConvertVcaAlarm1111"},
    {52, 1, L::NotBuilt, nullptr, 0x1112, 284, 0, false, "ConvertFaceSnapAlarm"},
    {53, 1, L::NotBuilt, nullptr, 0x2902, 460, 0, false, "ConvertFaceSnapMatchAlarm"},
    {54, 1, L::NotBuilt, nullptr, 0x3052, 968, 0, false, "ConvertListenAlarm3052"},
    {55, 1, L::NotBuilt, nullptr, 0x3053, 652, 0, false, "ConvertITSGateFaceAlarm"},
    {56, 1, L::NotBuilt, nullptr, 0x3056, 712, 0, false, "ConvertListenAlarm672"},
    {57, 1, L::NotBuilt, nullptr, 0x1113, 1492, 0, false, "ConvertVcaAlarm1113"},
    {58, 1, L::NotBuilt, nullptr, 0x1114, 1700, 0, false, "ConvertVcaAlarm1114"},
    {59, 1, L::NotBuilt, nullptr, 0x1115, 504, 0, false, "ConvertVcaAlarm1115"},
    {60, 1, L::NotBuilt, nullptr, 0x1116, 304, 0, false, "ConvertAlarmKind201"},
    {61, 1, L::NotBuilt, nullptr, 0x3055, 196, 0, false, "ConvertHandOver"},
    {62, 1, L::NotBuilt, nullptr, 0x3054, 416, 0, false, "ConvertCosTitem"},
    {63, 1, L::NotBuilt, nullptr, 0x4008, 316, 0, false, "ConvertHeatMapAlarm"},
    {64, 1, L::NotBuilt, nullptr, 0x5100, 468, 0, false, "ConvertListenAlarm468"},
    {65, 1, L::Each, &K65, 0x1150, sizeof(ALARM_KIND65), 100, false, "ConvertAlarmKind65"},
    {66, 1, L::Each, &K66, 0x1151, sizeof(ALARM_KIND66), 96, false, "ConvertAlarmKind66"},
    {67, 0, L::One, &Button, 0x1152, sizeof(ALARM_KIND66), 0, false, "ConvertButtonDownAlarm"},
    {80, 1, L::NotBuilt, nullptr, 0x4520, 112, 0, false, "ConvertAlarmKind180"},
    {128, 1, L::NotBuilt, nullptr, 0x1104, 156, 0, false, "ConvertAlarmKind110"},
    {129, 1, L::NotBuilt, nullptr, 0x1105, 676, 132, false, "ConvertAlarmKind130"},
    {130, 1, L::NotBuilt, nullptr, 0x1129, 80, 80, false, "ConvertAlarmKind139"},
    {137, 1, L::One, &K137, 0x1127, sizeof(ALARM_KIND137), 0, true, "ConvertAlarmKind137"},
    {138, 1, L::NotBuilt, nullptr, 0x1128, 96, 0, false, "ConvertAlarmKind138"},
    {140, 0, L::NotBuilt, nullptr, 0x1202, 76, 0, false, "ConvertGpsInfo"},
    {141, 0, L::NotBuilt, nullptr, 0x2900, 112, 0, false, "ConvertAlarmListen2900"},
    {142, 0, L::NotBuilt, nullptr, 0x1200, 252, 0, false, "ConvertAlarmKind142"},
    {143, 0, L::NotBuilt, nullptr, 0x1201, 304, 0, false, "ConvertAlarmListen1201"},
    {144, 1, L::NotBuilt, nullptr, 0x4009, 784, 0, false, "ConvertDefendDevAlarmV40"},
    {145, 1, L::NotBuilt, nullptr, 0x4005, 376, 0, false, "ConvertAlarmKind145"},
    {146, 1, L::NotBuilt, nullptr, 0x4006, 408, 288, false, "ConvertAlarmInfoV30Listen"},
    {147, 1, L::NotBuilt, nullptr, 0x4007, 144, 0, false, "ConvertAlarmInfoV40"},
    {154, 1, L::NotBuilt, nullptr, 0x1130, 280, 0, false, "ConvertAlarmKind154"},
    {155, 1, L::NotBuilt, nullptr, 0x1131, 416, 0, false, "ConverCrossLineAlarmData"},
    {172, 1, L::Each, &Vqd, 0x6000, sizeof(ALARM_VQD_DIAGNOSE), 64, false, "VQDDiagnoseAlarmConvert"},
    {175, 1, L::NotBuilt, nullptr, 0x3058, 72, 0, false, "ConvertAlarmKind175"},
    {176, 1, L::NotBuilt, nullptr, 0x3059, 148, 0, false, "ConvertAlarmKind176"},
    {177, 1, L::NotBuilt, nullptr, 0x3060, 144, 0, false, "ConvertAlarmKind177"},
    {178, 1, L::NotBuilt, nullptr, 0x3080, 324, 0, false, "ConvertSignalLampAbnormalAlarm"},
    {179, 1, L::NotBuilt, nullptr, 0x3061, 212, 212, false, "ConvertGateAlarmUpload"},
};

}  // namespace

const LISTEN_TYPE_ROW* FindListenType(uint8_t type)
{
    for (const LISTEN_TYPE_ROW& r : kRows) {
        if (r.type == type) {
            return &r;
        }
    }
    return nullptr;
}

const LISTEN_TYPE_ROW* ListenTypeRows(uint32_t* count)
{
    *count = static_cast<uint32_t>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}
