/*
 * Turns the kind number of an alarm message into a row that tells the alarm session what to do
 * with it. ProcessAlarm looks the row up, branches on its handler, lets its converter fill a
 * cleared buffer, checks or copies the parts behind the record and delivers the result under the
 * row's command. Small adapters give the converters one signature, so that the table can hold them
 * as plain function pointers. The table is constant and needs no locking.
 */
#include "module/alarm/AlarmKindTable.h"

#include "module/alarm/AlarmParts.h"
#include "module/config/alarm/ConvertAlarmRecords.h"

namespace {

// The cast is the only link between the buffer and the record type, so the compiler can't catch a
// row that pairs this adapter with another size. ProcessAlarm clears and delivers exactly
// recordSize bytes, so each row must name the sizeof of the struct its adapter casts to. The same
// holds for the adapters below.
int AlarmInfo(WireSpan w, uint8_t* api) { return ConvertAlarmInfo(1, w, reinterpret_cast<ALARM_INFO*>(api)); }
int Kind150(WireSpan w, uint8_t* api) { return ConvertAlarmKind150(w, reinterpret_cast<ALARM_KIND150*>(api)); }
int Kind151(WireSpan w, uint8_t* api) { return ConvertAlarmKind151(w, reinterpret_cast<ALARM_KIND151*>(api)); }
// Two rows share this adapter: kind 131 goes out as command 0x1120 and kind 132 as 0x1121. The
// record type is the same for both, so the command is what tells the application which kind
// arrived.
int Sensor(WireSpan w, uint8_t* api) { return ConvertSensorAlarm(w, reinterpret_cast<ALARM_SENSOR*>(api)); }
int Kind133(WireSpan w, uint8_t* api) { return ConvertAlarmKind133(w, reinterpret_cast<ALARM_KIND133*>(api)); }
int Kind134(WireSpan w, uint8_t* api) { return ConvertAlarmKind134(w, reinterpret_cast<ALARM_KIND134*>(api)); }
int Kind135(WireSpan w, uint8_t* api) { return ConvertAlarmKind135(w, reinterpret_cast<ALARM_KIND135*>(api)); }
int Kind136(WireSpan w, uint8_t* api) { return ConvertAlarmKind136(w, reinterpret_cast<ALARM_KIND136*>(api)); }
// The result also decides whether the device gets an answer: on a nonzero return ProcessAlarm
// leaves before both the delivery and SendKind137Confirm.
int Kind137(WireSpan w, uint8_t* api) { return ConvertAlarmKind137(w, reinterpret_cast<ALARM_KIND137*>(api)); }
// Runs only for a body of exactly 368 bytes, which is an alarm length of 376 with the 8-byte head.
// ProcessAlarm drops other sizes silently before it gets here.
int Kind171(WireSpan w, uint8_t* api) { return ConvertAlarmKind171(w, reinterpret_cast<ALARM_KIND171*>(api)); }
int Kind65(WireSpan w, uint8_t* api) { return ConvertAlarmKind65(w, reinterpret_cast<ALARM_KIND65*>(api)); }
int Kind66(WireSpan w, uint8_t* api) { return ConvertAlarmKind66(w, reinterpret_cast<ALARM_KIND66*>(api)); }
// Fills the same record type as kind 66 but through a converter of its own, so the row for kind 67
// carries sizeof(ALARM_KIND66) and a different command, 0x1152.
int Button(WireSpan w, uint8_t* api) { return ConvertButtonDownAlarm(w, reinterpret_cast<ALARM_KIND66*>(api)); }
int Vqd(WireSpan w, uint8_t* api) { return VQDDiagnoseAlarmConvert(w, reinterpret_cast<ALARM_VQD_DIAGNOSE*>(api)); }
int V30(WireSpan w, uint8_t* api) { return ConvertAlarmInfoV30(w, reinterpret_cast<ALARM_INFO_V30*>(api)); }
int K110(WireSpan w, uint8_t* api) { return ConvertAlarmKind110(w, reinterpret_cast<ALARM_KIND110*>(api)); }
int K130(WireSpan w, uint8_t* api) { return ConvertAlarmKind130(w, reinterpret_cast<ALARM_KIND130*>(api)); }
int K138(WireSpan w, uint8_t* api) { return ConvertAlarmKind138(w, reinterpret_cast<ALARM_KIND138*>(api)); }
int K139(WireSpan w, uint8_t* api) { return ConvertAlarmKind139(w, reinterpret_cast<ALARM_KIND139*>(api)); }
int Gps(WireSpan w, uint8_t* api) { return ConvertGpsInfo(w, reinterpret_cast<ALARM_GPS_INFO*>(api)); }
// Shares the leading argument 1 with AlarmInfo but writes the larger-purpose ALARM_INFO_TEXT, so
// the two adapters can't stand in for each other in the table.
int K142(WireSpan w, uint8_t* api) { return ConvertAlarmInfoHeaded(1, w, reinterpret_cast<ALARM_INFO_TEXT*>(api)); }
int K143(WireSpan w, uint8_t* api) { return ConvertAlarmInfoV30Headed(w, reinterpret_cast<ALARM_INFO_V30_TEXT*>(api)); }
int K145(WireSpan w, uint8_t* api) { return ConvertAlarmKind145(w, reinterpret_cast<ALARM_KIND145*>(api)); }
int K146(WireSpan w, uint8_t* api) { return ConvertAlarmKind146(w, reinterpret_cast<ALARM_KIND146*>(api)); }
int K154(WireSpan w, uint8_t* api) { return ConvertAlarmKind154(w, reinterpret_cast<ALARM_KIND154*>(api)); }
int K173(WireSpan w, uint8_t* api) { return ConvertAlarmKind173(w, reinterpret_cast<ALARM_KIND173*>(api)); }
int K174(WireSpan w, uint8_t* api) { return ConvertAlarmKind174(w, reinterpret_cast<ALARM_KIND174*>(api)); }
int K175(WireSpan w, uint8_t* api) { return ConvertAlarmKind175(w, reinterpret_cast<ALARM_KIND175*>(api)); }
int K176(WireSpan w, uint8_t* api) { return ConvertAlarmKind176(w, reinterpret_cast<ALARM_KIND176*>(api)); }
int K177(WireSpan w, uint8_t* api) { return ConvertAlarmKind177(w, reinterpret_cast<ALARM_KIND177*>(api)); }
int Cross(WireSpan w, uint8_t* api) { return ConverCrossLineAlarmData(w, reinterpret_cast<ALARM_CROSS_LINE*>(api)); }
// The row for kind 201 has a parts function but doesn't copy. PackAlarmParts then only checks that
// the picture lies inside the body, and the delivered record goes on pointing into the received
// message. Its picture is therefore valid no longer than that message buffer.
int K201(WireSpan w, uint8_t* api) { return ConvertAlarmKind201(w, reinterpret_cast<ALARM_KIND201*>(api)); }
int V1110(WireSpan w, uint8_t* api) { return ConvertVcaAlarm1110(w, reinterpret_cast<ALARM_VCA_1110*>(api)); }
int K123(WireSpan w, uint8_t* api) { return ConvertAlarmKind123(w, reinterpret_cast<ALARM_KIND123*>(api)); }
// Reached only when the body is longer than 756 bytes, so the shortest alarm length that gets
// converted is 765. The confirmation to the device is decided earlier and doesn't depend on this
// result.
int SnapAlarm(WireSpan w, uint8_t* api) { return ConvertSnapAlarm(w, reinterpret_cast<ALARM_SNAP*>(api)); }
int Lamp(WireSpan w, uint8_t* api) { return ConvertSignalLampAbnormalAlarm(w, reinterpret_cast<ALARM_SIGNAL_LAMP*>(api)); }
int V1103(WireSpan w, uint8_t* api) { return ConvertVcaAlarm1103(w, reinterpret_cast<ALARM_VCA_1103*>(api)); }
int Face(WireSpan w, uint8_t* api) { return ConvertFaceSnapAlarm(w, reinterpret_cast<ALARM_FACE_SNAP*>(api)); }
int V1115(WireSpan w, uint8_t* api) { return ConvertVcaAlarm1115(w, reinterpret_cast<ALARM_VCA_1115*>(api)); }
// The record holds eight picture entries, the largest number of parts that a parts function here
// reports. Each entry with a pointer and a length is copied behind the record in entry order.
int V1113(WireSpan w, uint8_t* api) { return ConvertVcaAlarm1113(w, reinterpret_cast<ALARM_VCA_1113*>(api)); }
int V1111(WireSpan w, uint8_t* api) { return ConvertVcaAlarm1111(w, reinterpret_cast<ALARM_VCA_1111*>(api)); }
int V1114(WireSpan w, uint8_t* api) { return ConvertVcaAlarm1114(w, reinterpret_cast<ALARM_VCA_1114*>(api)); }
int K124(WireSpan w, uint8_t* api) { return ConvertAlarmKind124(w, reinterpret_cast<ALARM_KIND124*>(api)); }
int IpAlarm(WireSpan w, uint8_t* api) { return ConvertIPAlarmInfo(w, reinterpret_cast<ALARM_IP_ALARM_INFO*>(api)); }
// ProcessAlarm compares the first body word with 176 before this call, so code that calls the
// adapter by another route has to make that comparison itself.
int VcaRule(WireSpan w, uint8_t* api) { return ConvertVcaRuleAlarm(w, reinterpret_cast<ALARM_VCA_RULE*>(api)); }
int IpAlarm31(WireSpan w, uint8_t* api) { return ConvertIPAlarmInfoV31(w, reinterpret_cast<ALARM_IP_ALARM_INFO_V31*>(api)); }
int Aux(WireSpan w, uint8_t* api) { return ConvertAuxAlarmResult(w, reinterpret_cast<ALARM_AUX_RESULT*>(api)); }
int GateUp(WireSpan w, uint8_t* api) { return ConvertGateAlarmUpload(w, reinterpret_cast<ALARM_GATE_UPLOAD*>(api)); }
int K180(WireSpan w, uint8_t* api) { return ConvertAlarmKind180(w, reinterpret_cast<ALARM_KIND180*>(api)); }
int Match(WireSpan w, uint8_t* api) { return ConvertFaceSnapMatchAlarm(w, reinterpret_cast<ALARM_FACE_MATCH*>(api)); }
// Like the other converters whose rows have a parts function, this one has to leave its data
// pointer null or aimed into the wire body. PackAlarmParts reads the pointer back from the record
// and refuses the alarm if it lies elsewhere while the part has a length.
int Heat(WireSpan w, uint8_t* api) { return ConvertHeatMapAlarm(w, reinterpret_cast<ALARM_HEAT_MAP*>(api)); }

using H = AlarmHandler;

// The columns follow ALARM_KIND_ROW: kind, handler, converter, command, record size, converter
// name, parts function, copy flag. A null converter is allowed only where the handler finishes
// before the conversion step, as for kinds 2, 23, 107, 144, 147 and the two fragment kinds. Other
// rows need a converter and a record of at most 16384 bytes, the size of the buffer in
// ProcessAlarm. The copy flag has effect only together with a parts function. For example, kind 63
// is converted by Heat, has its matrix copied behind the record and leaves as command 0x4008.
const ALARM_KIND_ROW kRows[] = {
    {2, H::KeepAlive, nullptr, 0, 0, nullptr, nullptr, false},
    {20, H::Fixed, &AlarmInfo, 0x1100, sizeof(ALARM_INFO), "ConvertAlarmInfo", nullptr, false},
    {23, H::Snap, nullptr, 0x2800, sizeof(SNAP_PLATE_RESULT), "ConvertSnapPlateResult", nullptr, false},
    {63, H::Trailing, &Heat, 0x4008, sizeof(ALARM_HEAT_MAP), "ConvertHeatMapAlarm", &PartsHeatMap, true},
    {65, H::Fixed, &Kind65, 0x1150, sizeof(ALARM_KIND65), "ConvertAlarmKind65", nullptr, false},
    {66, H::Fixed, &Kind66, 0x1151, sizeof(ALARM_KIND66), "ConvertAlarmKind66", nullptr, false},
    {67, H::Fixed, &Button, 0x1152, sizeof(ALARM_KIND66), "ConvertButtonDownAlarm", nullptr, false},
    {102, H::Trailing, &VcaRule, 0x1102, sizeof(ALARM_VCA_RULE), "ConvertVcaRuleAlarm", &PartsVcaRule, true},
    {103, H::Fixed, &V1103, 0x1103, sizeof(ALARM_VCA_1103), "ConvertVcaAlarm1103", nullptr, false},
    {104, H::Fixed, &V30, 0x4000, sizeof(ALARM_INFO_V30), "ConvertAlarmInfoV30", nullptr, false},
    {105, H::Fixed, &IpAlarm, 0x4001, sizeof(ALARM_IP_ALARM_INFO), "ConvertIPAlarmInfo", nullptr, false},
    {106, H::Fixed, &IpAlarm31, 0x4002, sizeof(ALARM_IP_ALARM_INFO_V31), "ConvertIPAlarmInfoV31", nullptr, false},
    {107, H::Dropped, nullptr, 0, 0, nullptr, nullptr, false},
    {108, H::Fixed, &Aux, 0x2820, sizeof(ALARM_AUX_RESULT), "ConvertAuxAlarmResult", nullptr, false},
    {110, H::Fixed, &K110, 0x1104, sizeof(ALARM_KIND110), "ConvertAlarmKind110", nullptr, false},
    {120, H::Trailing, &V1110, 0x1110, sizeof(ALARM_VCA_1110), "ConvertVcaAlarm1110", &PartsVca1110, true},
    {121, H::Fixed, &V1111, 0x1111, sizeof(ALARM_VCA_1111), "ConvertVcaAlarm1111", nullptr, false},
    {123, H::Trailing, &K123, 0x1106, sizeof(ALARM_KIND123), "ConvertAlarmKind123", &PartsKind123, true},
    {124, H::Fixed, &K124, 0x1107, sizeof(ALARM_KIND124), "ConvertAlarmKind124", nullptr, false},
    {125, H::Trailing, &Face, 0x1112, sizeof(ALARM_FACE_SNAP), "ConvertFaceSnapAlarm", &PartsFaceSnap, true},
    {126, H::Trailing, &V1115, 0x1115, sizeof(ALARM_VCA_1115), "ConvertVcaAlarm1115", &PartsVca1115, true},
    {127, H::Trailing, &Match, 0x2902, sizeof(ALARM_FACE_MATCH), "ConvertFaceSnapMatchAlarm", &PartsFaceMatch, true},
    {128, H::Trailing, &V1113, 0x1113, sizeof(ALARM_VCA_1113), "ConvertVcaAlarm1113", &PartsVca1113, true},
    {129, H::Fixed, &V1114, 0x1114, sizeof(ALARM_VCA_1114), "ConvertVcaAlarm1114", nullptr, false},
    {130, H::Fixed, &K130, 0x1105, sizeof(ALARM_KIND130), "ConvertAlarmKind130", nullptr, false},
    {131, H::Fixed, &Sensor, 0x1120, sizeof(ALARM_SENSOR), "ConvertSensorAlarm", nullptr, false},
    {132, H::Fixed, &Sensor, 0x1121, sizeof(ALARM_SENSOR), "ConvertSensorAlarm", nullptr, false},
    {133, H::Fixed, &Kind133, 0x1122, sizeof(ALARM_KIND133), "ConvertAlarmKind133", nullptr, false},
    {134, H::Fixed, &Kind134, 0x1123, sizeof(ALARM_KIND134), "ConvertAlarmKind134", nullptr, false},
    {135, H::Fixed, &Kind135, 0x1125, sizeof(ALARM_KIND135), "ConvertAlarmKind135", nullptr, false},
    {136, H::Fixed, &Kind136, 0x1126, sizeof(ALARM_KIND136), "ConvertAlarmKind136", nullptr, false},
    {137, H::Kind137, &Kind137, 0x1127, sizeof(ALARM_KIND137), "ConvertAlarmKind137", nullptr, false},
    {138, H::Fixed, &K138, 0x1128, sizeof(ALARM_KIND138), "ConvertAlarmKind138", nullptr, false},
    {139, H::Fixed, &K139, 0x1129, sizeof(ALARM_KIND139), "ConvertAlarmKind139", nullptr, false},
    {140, H::Fixed, &Gps, 0x1202, sizeof(ALARM_GPS_INFO), "ConvertGpsInfo", nullptr, false},
    {142, H::Fixed, &K142, 0x1200, sizeof(ALARM_INFO_TEXT), "ConvertAlarmKind142", nullptr, false},
    {143, H::Fixed, &K143, 0x1201, sizeof(ALARM_INFO_V30_TEXT), "ConvertAlarmKind143", nullptr, false},
    {144, H::DefendDev, nullptr, 0x4004, sizeof(DEFEND_DEV_ALARM), "ConvertDefendDevAlarm", nullptr, false},
    {145, H::Fixed, &K145, 0x4005, sizeof(ALARM_KIND145), "ConvertAlarmKind145", nullptr, false},
    {146, H::Fixed, &K146, 0x4006, sizeof(ALARM_KIND146), "ConvertAlarmKind146", nullptr, false},
    {147, H::InfoV40, nullptr, 0x4007, sizeof(ALARM_INFO_V40), "ConvertAlarmInfoV40", nullptr, false},
    {150, H::Fixed, &Kind150, 0x5000, sizeof(ALARM_KIND150), "ConvertAlarmKind150", nullptr, false},
    {151, H::Fixed, &Kind151, 0x5001, sizeof(ALARM_KIND151), "ConvertAlarmKind151", nullptr, false},
    {154, H::Fixed, &K154, 0x1130, sizeof(ALARM_KIND154), "ConvertAlarmKind154", nullptr, false},
    {170, H::Kind170, &SnapAlarm, 0x3050, sizeof(ALARM_SNAP), "ConvertSnapAlarm", &PartsSnapAlarm, true},
    {171, H::Kind171, &Kind171, 0x3051, sizeof(ALARM_KIND171), "ConvertAlarmKind171", nullptr, false},
    {172, H::Fixed, &Vqd, 0x6000, sizeof(ALARM_VQD_DIAGNOSE), "VQDDiagnoseAlarmConvert", nullptr, false},
    {173, H::Fixed, &K173, 0x3057, sizeof(ALARM_KIND173), "ConvertAlarmKind173", nullptr, false},
    {174, H::Fixed, &K174, 0x4500, sizeof(ALARM_KIND174), "ConvertAlarmKind174", nullptr, false},
    {175, H::Fixed, &K175, 0x3058, sizeof(ALARM_KIND175), "ConvertAlarmKind175", nullptr, false},
    {176, H::Fixed, &K176, 0x3059, sizeof(ALARM_KIND176), "ConvertAlarmKind176", nullptr, false},
    {177, H::Fixed, &K177, 0x3060, sizeof(ALARM_KIND177), "ConvertAlarmKind177", nullptr, false},
    {178, H::Trailing, &Lamp, 0x3080, sizeof(ALARM_SIGNAL_LAMP), "ConvertSignalLampAbnormalAlarm", &PartsSignalLamp, true},
    {179, H::Fixed, &GateUp, 0x3061, sizeof(ALARM_GATE_UPLOAD), "ConvertGateAlarmUpload", nullptr, false},
    {180, H::Fixed, &K180, 0x4520, sizeof(ALARM_KIND180), "ConvertAlarmKind180", nullptr, false},
    {181, H::Fixed, &Cross, 0x1131, sizeof(ALARM_CROSS_LINE), "ConverCrossLineAlarmData", nullptr, false},
    {201, H::Fixed, &K201, 0x1116, sizeof(ALARM_KIND201), "ConvertAlarmKind201", &PartsKind201, false},
    {0x20001, H::SnapFragment, nullptr, 0, 0, nullptr, nullptr, false},
    {0x20002, H::SnapEnd, nullptr, 0, 0, nullptr, nullptr, false},
};

}  // namespace

// Scans from the top and stops at the first match, so a second row with the same kind would never
// be reached; the ascending order is not needed for the search. Kind 103 yields the row with
// command 0x1103, while its neighbour 104 yields 0x4000, so a command can't be computed from a
// kind. The returned row is static and stays valid; on null ProcessAlarm logs the kind and drops
// the message.
const ALARM_KIND_ROW* FindAlarmKind(uint32_t kind)
{
    for (const ALARM_KIND_ROW& r : kRows) {
        if (r.kind == kind) {
            return &r;
        }
    }
    return nullptr;
}

// Lets a caller walk the whole table. The count comes from the array itself, so a new row needs no
// second change. The count pointer is written without a check and must not be null.
const ALARM_KIND_ROW* AlarmKindRows(uint32_t* count)
{
    *count = static_cast<uint32_t>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}
