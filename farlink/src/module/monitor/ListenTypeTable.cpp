/*
 * Maps the type byte of an alarm received on a listener to a constant row that says how its
 * records are cut, converted and reported. Small wrappers give the typed converters one common
 * signature, so that a row can hold a plain function pointer. FindListenType picks the row for one
 * type, and ListenTypeRows hands out the whole array to callers that walk it. The rows are
 * constant and nothing here keeps state, so lookups need no lock and no order of calls. Another
 * type takes a row, plus a wrapper if its converter has none yet.
 */
#include "module/monitor/ListenTypeTable.h"

#include "module/config/alarm/ConvertAlarmRecords.h"

namespace {

// Types 2 and 3 carry the older alarm record in little-endian host order.
int AlarmInfoHost(WireSpan w, uint8_t* a, int) { return ConvertAlarmInfo(0, w, reinterpret_cast<ALARM_INFO*>(a)); }
// Serves types 32 and 33, whose records are alike; only the message command in the row, 0x1120 or
// 0x1121, tells the application which one came. As in the other wrappers, the cast relies on the
// caller: the buffer must hold at least the row's recordSize bytes and be aligned for the
// structure.
int Sensor(WireSpan w, uint8_t* a, int) { return ConvertSensorAlarm(w, reinterpret_cast<ALARM_SENSOR*>(a)); }
// The number in a wrapper's name need not be the type it serves: this one belongs to type 34, and
// K134 to type 35. Go by the row when looking for the converter of a type.
int K133(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind133(w, reinterpret_cast<ALARM_KIND133*>(a)); }
int K134(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind134(w, reinterpret_cast<ALARM_KIND134*>(a)); }
int K135(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind135(w, reinterpret_cast<ALARM_KIND135*>(a)); }
int K136(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind136(w, reinterpret_cast<ALARM_KIND136*>(a)); }
// Type 137 is the one row with confirm137 set, so its delivery is followed by a confirmation to
// the device.
int K137(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind137(w, reinterpret_cast<ALARM_KIND137*>(a)); }
int K171(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind171(w, reinterpret_cast<ALARM_KIND171*>(a)); }
int K65(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind65(w, reinterpret_cast<ALARM_KIND65*>(a)); }
int K66(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind66(w, reinterpret_cast<ALARM_KIND66*>(a)); }
// Fills the same application structure as K66, so a change to ALARM_KIND66 touches types 66 and 67
// alike. Their device records differ in layout: type 66 comes as a run of 96-byte records, type 67
// as a single one.
int Button(WireSpan w, uint8_t* a, int) { return ConvertButtonDownAlarm(w, reinterpret_cast<ALARM_KIND66*>(a)); }
int Vqd(WireSpan w, uint8_t* a, int) { return VQDDiagnoseAlarmConvert(w, reinterpret_cast<ALARM_VQD_DIAGNOSE*>(a)); }
// Used for type 18 alone. Type 143 brings a related record that starts with its own length and
// goes through L1201 instead.
int V30(WireSpan w, uint8_t* a, int) { return ConvertAlarmInfoV30(w, reinterpret_cast<ALARM_INFO_V30*>(a)); }
int K110(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind110(w, reinterpret_cast<ALARM_KIND110*>(a)); }
// Easily mixed up: K130 serves type 129, while type 130 is served by K139.
int K130(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind130(w, reinterpret_cast<ALARM_KIND130*>(a)); }
int K138(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind138(w, reinterpret_cast<ALARM_KIND138*>(a)); }
int K139(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind139(w, reinterpret_cast<ALARM_KIND139*>(a)); }
int Gps(WireSpan w, uint8_t* a, int) { return ConvertGpsInfo(w, reinterpret_cast<ALARM_GPS_INFO*>(a)); }
// Type 141 pairs this converter with PartsListen2900, which deals with the data behind the fixed
// record; the wrapper itself converts just the record.
int L2900(WireSpan w, uint8_t* a, int) { return ConvertAlarmListen2900(w, reinterpret_cast<ALARM_LISTEN_2900*>(a)); }
// Type 142 carries the older alarm's words in little-endian host order.
int K142Host(WireSpan w, uint8_t* a, int) { return ConvertAlarmInfoHeaded(0, w, reinterpret_cast<ALARM_INFO_TEXT*>(a)); }
// Goes with the OwnLength layout, as K142Host does: each record begins with a 16-bit length in
// network order, so the row gives no device size and the span passed in has to be cut by that
// length.
int L1201(WireSpan w, uint8_t* a, int) { return ConvertAlarmInfoV30Headed(w, reinterpret_cast<ALARM_INFO_V30_TEXT*>(a)); }
int K145(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind145(w, reinterpret_cast<ALARM_KIND145*>(a)); }
// Type 146 comes as a run of 288-byte device records, unlike its neighbour 145, which is a single
// record.
int K146(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind146Listen(w, reinterpret_cast<ALARM_KIND146*>(a)); }
int K154(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind154(w, reinterpret_cast<ALARM_KIND154*>(a)); }
int Cross(WireSpan w, uint8_t* a, int) { return ConverCrossLineAlarmData(w, reinterpret_cast<ALARM_CROSS_LINE*>(a)); }
int K175(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind175(w, reinterpret_cast<ALARM_KIND175*>(a)); }
int K176(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind176(w, reinterpret_cast<ALARM_KIND176*>(a)); }
int K177(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind177(w, reinterpret_cast<ALARM_KIND177*>(a)); }
// Serves type 60, the one row that names a parts function but leaves copyParts false; the other
// rows with parts set it to true.
int K201(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind201(w, reinterpret_cast<ALARM_KIND201*>(a)); }
// In this wrapper, as in V1103, V1111, V1113, V1114 and V1115, the digits are those of the
// hexadecimal message command, not of the type: type 50 is reported as 0x1110.
int V1110(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm1110(w, reinterpret_cast<ALARM_VCA_1110*>(a)); }
int K123(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind123(w, reinterpret_cast<ALARM_KIND123*>(a)); }
int SnapAlarm(WireSpan w, uint8_t* a, int) { return ConvertSnapAlarm(w, reinterpret_cast<ALARM_SNAP*>(a)); }
int Lamp(WireSpan w, uint8_t* a, int) { return ConvertSignalLampAbnormalAlarm(w, reinterpret_cast<ALARM_SIGNAL_LAMP*>(a)); }
int V1103(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm1103(w, reinterpret_cast<ALARM_VCA_1103*>(a)); }
int Face(WireSpan w, uint8_t* a, int) { return ConvertFaceSnapAlarm(w, reinterpret_cast<ALARM_FACE_SNAP*>(a)); }
int V1115(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm1115(w, reinterpret_cast<ALARM_VCA_1115*>(a)); }
int V1113(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm1113(w, reinterpret_cast<ALARM_VCA_1113*>(a)); }
// The structure's number follows neither the wrapper nor the type: type 40 is converted into
// ALARM_KIND173 and reported as 0x3057.
int V380(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm380(w, reinterpret_cast<ALARM_KIND173*>(a)); }
int Its3712(WireSpan w, uint8_t* a, int) { return ConvertITSAlarm3712(w, reinterpret_cast<ALARM_KIND174*>(a)); }
int L468(WireSpan w, uint8_t* a, int) { return ConvertListenAlarm468(w, reinterpret_cast<ALARM_LISTEN_468*>(a)); }
int V1111(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm1111(w, reinterpret_cast<ALARM_VCA_1111*>(a)); }
int V1114(WireSpan w, uint8_t* a, int) { return ConvertVcaAlarm1114(w, reinterpret_cast<ALARM_VCA_1114*>(a)); }
// Types 48 and 49 run against the order of the names: K124 serves 48 with command 0x1107, and K123
// serves 49 with 0x1106.
int K124(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind124(w, reinterpret_cast<ALARM_KIND124*>(a)); }
int Cos(WireSpan w, uint8_t* a, int) { return ConvertCosTitem(w, reinterpret_cast<ALARM_COS_ITEM*>(a)); }
int Hand(WireSpan w, uint8_t* a, int) { return ConvertHandOver(w, reinterpret_cast<ALARM_HAND_OVER*>(a)); }
int IpAlarm(WireSpan w, uint8_t* a, int) { return ConvertIPAlarmInfo(w, reinterpret_cast<ALARM_IP_ALARM_INFO*>(a)); }
int Gate(WireSpan w, uint8_t* a, int) { return ConvertITSGateFaceAlarm(w, reinterpret_cast<ALARM_GATE_FACE*>(a)); }
// The wrapper passes on the converter's result unchanged, so success and failure mean whatever the
// converter defines. The sublists or pictures behind the record are left to the row's parts
// function, here PartsVcaRule.
int VcaRule(WireSpan w, uint8_t* a, int) { return ConvertVcaRuleAlarm(w, reinterpret_cast<ALARM_VCA_RULE*>(a)); }
int IpAlarm31(WireSpan w, uint8_t* a, int) { return ConvertIPAlarmInfoV31(w, reinterpret_cast<ALARM_IP_ALARM_INFO_V31*>(a)); }
int L2810(WireSpan w, uint8_t* a, int) { return ConvertAlarmListen2810(w, reinterpret_cast<ALARM_LISTEN_2810*>(a)); }
int Aux(WireSpan w, uint8_t* a, int) { return ConvertAuxAlarmResult(w, reinterpret_cast<ALARM_AUX_RESULT*>(a)); }
// Type 179 repeats its record, so the span given here is one 212-byte device record and the
// wrapper runs once for each of them.
int GateUp(WireSpan w, uint8_t* a, int) { return ConvertGateAlarmUpload(w, reinterpret_cast<ALARM_GATE_UPLOAD*>(a)); }
int K180(WireSpan w, uint8_t* a, int) { return ConvertAlarmKind180(w, reinterpret_cast<ALARM_KIND180*>(a)); }
int Match(WireSpan w, uint8_t* a, int) { return ConvertFaceSnapMatchAlarm(w, reinterpret_cast<ALARM_FACE_MATCH*>(a)); }
int Heat(WireSpan w, uint8_t* a, int) { return ConvertHeatMapAlarm(w, reinterpret_cast<ALARM_HEAT_MAP*>(a)); }

using L = ListenLayout;

// Look at layout before using the other columns: convert is null for Unchanged, Ignored, NotBuilt,
// DefendV40 and InfoV40. deviceSize is non-zero in every Each row and zero elsewhere, and it must
// stay so, because it divides the record area: type 18 with 250 bytes holds two whole records of
// 100 and leaves 50 unused. Commands are not unique; types 2 and 3 share 0x1100, and types 4, 5
// and 20 share 0x1500, so a command cannot be traced back to one row. recordSize uses sizeof, so
// it follows a changed structure, while deviceSize is fixed by the device's format.
const LISTEN_TYPE_ROW kRows[] = {
    {2, 0, L::Each, &AlarmInfoHost, 0x1100, sizeof(ALARM_INFO), 24, false, "ConvertAlarmInfo", nullptr, false},
    {3, 1, L::Each, &AlarmInfoHost, 0x1100, sizeof(ALARM_INFO), 24, false, "ConvertAlarmInfo", nullptr, false},
    {4, 1, L::Unchanged, nullptr, 0x1500, 0, 0, false, nullptr, nullptr, false},
    {5, 0, L::Unchanged, nullptr, 0x1500, 0, 0, false, nullptr, nullptr, false},
    {18, 1, L::Each, &V30, 0x4000, sizeof(ALARM_INFO_V30), 100, false, "ConvertAlarmInfoV30", nullptr, false},
    {20, 1, L::Unchanged, nullptr, 0x1500, 0, 0, false, nullptr, nullptr, false},
    {24, 1, L::One, &VcaRule, 0x1102, sizeof(ALARM_VCA_RULE), 0, false, "ConvertVcaRuleAlarm", &PartsVcaRule, true},
    {25, 1, L::One, &V1103, 0x1103, sizeof(ALARM_VCA_1103), 0, false, "ConvertVcaAlarm1103", nullptr, false},
    {26, 1, L::One, &IpAlarm, 0x4001, sizeof(ALARM_IP_ALARM_INFO), 0, false, "ConvertIPAlarmInfo", nullptr, false},
    {27, 1, L::One, &IpAlarm31, 0x4002, sizeof(ALARM_IP_ALARM_INFO_V31), 0, false, "ConvertIPAlarmInfoV31", nullptr, false},
    {28, 0, L::Ignored, nullptr, 0, 0, 0, false, nullptr, nullptr, false},
    {30, 0, L::Each, &L2810, 0x2810, sizeof(ALARM_LISTEN_2810), 88, false, "ConvertAlarmListen2810", nullptr, false},
    {31, 0, L::Each, &Aux, 0x2820, sizeof(ALARM_AUX_RESULT), 340, false, "ConvertAuxAlarmResult", nullptr, false},
    {32, 1, L::Each, &Sensor, 0x1120, sizeof(ALARM_SENSOR), 80, false, "ConvertSensorAlarm", nullptr, false},
    {33, 1, L::Each, &Sensor, 0x1121, sizeof(ALARM_SENSOR), 80, false, "ConvertSensorAlarm", nullptr, false},
    {34, 1, L::Each, &K133, 0x1122, sizeof(ALARM_KIND133), 80, false, "ConvertAlarmKind133", nullptr, false},
    {35, 1, L::Each, &K134, 0x1123, sizeof(ALARM_KIND134), 104, false, "ConvertAlarmKind134", nullptr, false},
    {36, 1, L::One, &K135, 0x1125, sizeof(ALARM_KIND135), 0, false, "ConvertAlarmKind135", nullptr, false},
    {37, 1, L::One, &K136, 0x1126, sizeof(ALARM_KIND136), 0, false, "ConvertAlarmKind136", nullptr, false},
    {38, 1, L::One, &SnapAlarm, 0x3050, sizeof(ALARM_SNAP), 0, false, "ConvertSnapAlarm", &PartsSnapAlarm, true},
    {39, 1, L::One, &K171, 0x3051, sizeof(ALARM_KIND171), 0, false, "ConvertAlarmKind171", nullptr, false},
    {40, 1, L::One, &V380, 0x3057, sizeof(ALARM_KIND173), 0, false, "ConvertVcaAlarm380", nullptr, false},
    {41, 1, L::One, &Its3712, 0x4500, sizeof(ALARM_KIND174), 0, false, "ConvertITSAlarm3712", nullptr, false},
    {48, 1, L::One, &K124, 0x1107, sizeof(ALARM_KIND124), 0, false, "ConvertAlarmKind124", nullptr, false},
    {49, 1, L::One, &K123, 0x1106, sizeof(ALARM_KIND123), 0, false, "ConvertAlarmKind123", &PartsKind123, true},
    {50, 1, L::One, &V1110, 0x1110, sizeof(ALARM_VCA_1110), 0, false, "ConvertVcaAlarm1110", &PartsVca1110, true},
    {51, 1, L::One, &V1111, 0x1111, sizeof(ALARM_VCA_1111), 0, false, "ConvertVcaAlarm1111", nullptr, false},
    {52, 1, L::One, &Face, 0x1112, sizeof(ALARM_FACE_SNAP), 0, false, "ConvertFaceSnapAlarm", &PartsFaceSnap, true},
    {53, 1, L::One, &Match, 0x2902, sizeof(ALARM_FACE_MATCH), 0, false, "ConvertFaceSnapMatchAlarm", &PartsFaceMatch, true},
    {54, 1, L::NotBuilt, nullptr, 0x3052, 968, 0, false, "ConvertListenAlarm3052", nullptr, false},
    {55, 1, L::One, &Gate, 0x3053, sizeof(ALARM_GATE_FACE), 0, false, "ConvertITSGateFaceAlarm", &PartsGateFace, true},
    {56, 1, L::NotBuilt, nullptr, 0x3056, 712, 0, false, "ConvertListenAlarm672", nullptr, false},
    {57, 1, L::One, &V1113, 0x1113, sizeof(ALARM_VCA_1113), 0, false, "ConvertVcaAlarm1113", &PartsVca1113, true},
    {58, 1, L::One, &V1114, 0x1114, sizeof(ALARM_VCA_1114), 0, false, "ConvertVcaAlarm1114", nullptr, false},
    {59, 1, L::One, &V1115, 0x1115, sizeof(ALARM_VCA_1115), 0, false, "ConvertVcaAlarm1115", &PartsVca1115, true},
    {60, 1, L::One, &K201, 0x1116, sizeof(ALARM_KIND201), 0, false, "ConvertAlarmKind201", &PartsKind201, false},
    {61, 1, L::One, &Hand, 0x3055, sizeof(ALARM_HAND_OVER), 0, false, "ConvertHandOver", nullptr, false},
    {62, 1, L::One, &Cos, 0x3054, sizeof(ALARM_COS_ITEM), 0, false, "ConvertCosTitem", nullptr, false},
    {63, 1, L::One, &Heat, 0x4008, sizeof(ALARM_HEAT_MAP), 0, false, "ConvertHeatMapAlarm", &PartsHeatMap, true},
    {64, 1, L::One, &L468, 0x5100, sizeof(ALARM_LISTEN_468), 0, false, "ConvertListenAlarm468", nullptr, false},
    {65, 1, L::Each, &K65, 0x1150, sizeof(ALARM_KIND65), 100, false, "ConvertAlarmKind65", nullptr, false},
    {66, 1, L::Each, &K66, 0x1151, sizeof(ALARM_KIND66), 96, false, "ConvertAlarmKind66", nullptr, false},
    {67, 0, L::One, &Button, 0x1152, sizeof(ALARM_KIND66), 0, false, "ConvertButtonDownAlarm", nullptr, false},
    {80, 1, L::One, &K180, 0x4520, sizeof(ALARM_KIND180), 0, false, "ConvertAlarmKind180", nullptr, false},
    {128, 1, L::One, &K110, 0x1104, sizeof(ALARM_KIND110), 0, false, "ConvertAlarmKind110", nullptr, false},
    {129, 1, L::Each, &K130, 0x1105, sizeof(ALARM_KIND130), 132, false, "ConvertAlarmKind130", nullptr, false},
    {130, 1, L::Each, &K139, 0x1129, sizeof(ALARM_KIND139), 80, false, "ConvertAlarmKind139", nullptr, false},
    {137, 1, L::One, &K137, 0x1127, sizeof(ALARM_KIND137), 0, true, "ConvertAlarmKind137", nullptr, false},
    {138, 1, L::One, &K138, 0x1128, sizeof(ALARM_KIND138), 0, false, "ConvertAlarmKind138", nullptr, false},
    {140, 0, L::One, &Gps, 0x1202, sizeof(ALARM_GPS_INFO), 0, false, "ConvertGpsInfo", nullptr, false},
    {141, 0, L::One, &L2900, 0x2900, sizeof(ALARM_LISTEN_2900), 0, false, "ConvertAlarmListen2900", &PartsListen2900, true},
    {142, 0, L::OwnLength, &K142Host, 0x1200, sizeof(ALARM_INFO_TEXT), 0, false, "ConvertAlarmKind142", nullptr, false},
    {143, 0, L::OwnLength, &L1201, 0x1201, sizeof(ALARM_INFO_V30_TEXT), 0, false, "ConvertAlarmListen1201", nullptr, false},
    {144, 1, L::DefendV40, nullptr, 0x4009, sizeof(DEFEND_DEV_ALARM_V40), 0, false, "ConvertDefendDevAlarmV40", nullptr, false},
    {145, 1, L::One, &K145, 0x4005, sizeof(ALARM_KIND145), 0, false, "ConvertAlarmKind145", nullptr, false},
    {146, 1, L::Each, &K146, 0x4006, sizeof(ALARM_KIND146), 288, false, "ConvertAlarmInfoV30Listen", nullptr, false},
    {147, 1, L::InfoV40, nullptr, 0x4007, sizeof(ALARM_INFO_V40), 0, false, "ConvertAlarmInfoV40", nullptr, false},
    {154, 1, L::One, &K154, 0x1130, sizeof(ALARM_KIND154), 0, false, "ConvertAlarmKind154", nullptr, false},
    {155, 1, L::One, &Cross, 0x1131, sizeof(ALARM_CROSS_LINE), 0, false, "ConverCrossLineAlarmData", nullptr, false},
    {172, 1, L::Each, &Vqd, 0x6000, sizeof(ALARM_VQD_DIAGNOSE), 64, false, "VQDDiagnoseAlarmConvert", nullptr, false},
    {175, 1, L::One, &K175, 0x3058, sizeof(ALARM_KIND175), 0, false, "ConvertAlarmKind175", nullptr, false},
    {176, 1, L::One, &K176, 0x3059, sizeof(ALARM_KIND176), 0, false, "ConvertAlarmKind176", nullptr, false},
    {177, 1, L::One, &K177, 0x3060, sizeof(ALARM_KIND177), 0, false, "ConvertAlarmKind177", nullptr, false},
    {178, 1, L::One, &Lamp, 0x3080, sizeof(ALARM_SIGNAL_LAMP), 0, false, "ConvertSignalLampAbnormalAlarm", &PartsSignalLamp, true},
    {179, 1, L::Each, &GateUp, 0x3061, sizeof(ALARM_GATE_UPLOAD), 212, false, "ConvertGateAlarmUpload", nullptr, false},
};

}  // namespace

// Returns null for a type without a row, such as 29. That differs from type 28, which has a row
// marked Ignored, so callers can tell an unknown type from one dropped on purpose. The row has
// static storage and must not be freed.
const LISTEN_TYPE_ROW* FindListenType(uint8_t type)
{
    // A plain scan that does not rely on the rows being sorted. With two rows for one type the
    // first would win and the second never be reached, so types have to stay unique.
    for (const LISTEN_TYPE_ROW& r : kRows) {
        if (r.type == type) {
            return &r;
        }
    }
    return nullptr;
}

// count must not be null, as it is written without a check. It is worked out from the array itself
// and so follows added or removed rows.
const LISTEN_TYPE_ROW* ListenTypeRows(uint32_t* count)
{
    *count = static_cast<uint32_t>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}
