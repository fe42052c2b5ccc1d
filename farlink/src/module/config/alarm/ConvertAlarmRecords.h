// Converters of the alarm records a device sends on its alarm channel, and of
// the arming body the SDK sends it. Each takes the device record as the bytes
// that are really there; a record too short for its fields fails with 6, a
// missing one with 17. Direction 1 is device to application.
#pragma once

#include <cstdint>

#include "export/include/FlkAlarmRecords.h"
#include "module/config/engine/ConvSpan.h"

const uint32_t kAlarmArmBodySize = 20;

// Host to network only (direction 0); a size word other than 20 gives 17 and
// leaves the body untouched.
int ConvertAlarmArmParam(const ALARM_ARM_PARAM* param, uint8_t* body20, int direction);
// The same record as (wire, API, direction): the 20-byte body from the 20-byte record.
int ConvertAlarmSetupParam(WireSpan wire, ApiSpan api, int direction);

// mode 1: device words big-endian; mode 0: already in host order.
int ConvertAlarmInfo(int mode, WireSpan wire, ALARM_INFO* api);
int ConvertAlarmKind150(WireSpan wire, ALARM_KIND150* api);
int ConvertAlarmKind151(WireSpan wire, ALARM_KIND151* api);
// Device words in host order; the type and the union pass, and for types 1 to
// 3 the union's first byte becomes eight flags over its first eight bytes.
int ConvertAlarmListen2810(WireSpan wire, ALARM_LISTEN_2810* api);

// The count of 16-bit values goes to the record; the values themselves come
// through ConvertDefendDevAlarmItem into a list the caller allocates.
int ConvertDefendDevAlarm(WireSpan wire, DEFEND_DEV_ALARM* api);
int ConvertDefendDevAlarmV40(WireSpan wire, DEFEND_DEV_ALARM_V40* api);
int ConvertDefendDevAlarmItem(WireSpan wire, uint16_t* items, uint32_t count);

// The header of the V40 alarm; *extraLength gets the bytes of the lists that
// follow the 400-byte device record (64-bit: counts come from the device).
int ConvertAlarmInfoV40(WireSpan wire, ALARM_INFO_V40* api, uint64_t* extraLength);
const uint32_t kAlarmInfoV40WireSize = 400;

// Snapshot result. recordLength is the record with its pictures; with check set
// it must hold exactly the announced pictures (error 11), unless the combined
// length is the incomplete marker 0xFFFFFFFF. A picture pointer is set only when
// the picture lies inside the bytes given.
int ConvertSnapPlateResult(WireSpan wire, SNAP_PLATE_RESULT* api, uint64_t recordLength, int check);
const uint32_t kSnapPlateWireSize = 220;
// The fixed fields of one result into another; the destination's picture
// pointers are left as they were (the caller copies the pictures behind them).
int ConvertSnapPlateResultCopy(SNAP_PLATE_RESULT* dst, const SNAP_PLATE_RESULT* src);
const uint32_t kSnapIncomplete = 0xFFFFFFFFu;

// Fixed records with a length head, as field lists of the record engine.
int ConvertSensorAlarm(WireSpan wire, ALARM_SENSOR* api);
int ConvertAlarmKind133(WireSpan wire, ALARM_KIND133* api);
int ConvertAlarmKind134(WireSpan wire, ALARM_KIND134* api);
int ConvertAlarmKind135(WireSpan wire, ALARM_KIND135* api);
int ConvertAlarmKind136(WireSpan wire, ALARM_KIND136* api);
int ConvertAlarmKind137(WireSpan wire, ALARM_KIND137* api);
int ConvertAlarmKind171(WireSpan wire, ALARM_KIND171* api);
int VQDDiagnoseAlarmConvert(WireSpan wire, ALARM_VQD_DIAGNOSE* api);
int ConvertAlarmDevAddr(WireSpan wire, ALARM_DEV_ADDR* api);
int ConvertAlarmKind65(WireSpan wire, ALARM_KIND65* api);
int ConvertAlarmKind66(WireSpan wire, ALARM_KIND66* api);
int ConvertButtonDownAlarm(WireSpan wire, ALARM_KIND66* api);

// Fixed records of the event family. The mode-taking ones read the device
// words in network order (mode 1) or host order (mode 0); the others always in
// network order.
int ConvertAlarmInfoV30(WireSpan wire, ALARM_INFO_V30* api);
int ConvertAlarmInfoV30Headed(WireSpan wire, ALARM_INFO_V30_TEXT* api);
int ConvertAlarmInfoHeaded(int mode, WireSpan wire, ALARM_INFO_TEXT* api);
int ConvertAlarmKind130(WireSpan wire, ALARM_KIND130* api);
int ConvertAlarmKind110(WireSpan wire, ALARM_KIND110* api);
int ConvertAlarmKind138(WireSpan wire, ALARM_KIND138* api);
// -1 without an error for a block kind other than 1.
int ConvertAlarmKind139(WireSpan wire, ALARM_KIND139* api);
int ConvertGpsInfo(WireSpan wire, ALARM_GPS_INFO* api);
int ConvertAlarmKind145(WireSpan wire, ALARM_KIND145* api);
int ConvertAlarmKind146(WireSpan wire, ALARM_KIND146* api);
int ConvertAlarmKind146Listen(WireSpan wire, ALARM_KIND146* api);
int ConvertAlarmKind154(WireSpan wire, ALARM_KIND154* api);
int ConverCrossLineAlarmData(WireSpan wire, ALARM_CROSS_LINE* api);
int ConvertAlarmKind173(WireSpan wire, ALARM_KIND173* api);
int ConvertAlarmKind174(WireSpan wire, ALARM_KIND174* api);
int ConvertAlarmKind175(WireSpan wire, ALARM_KIND175* api);
int ConvertAlarmKind176(WireSpan wire, ALARM_KIND176* api);
int ConvertAlarmKind177(WireSpan wire, ALARM_KIND177* api);

// Records with parts behind them: the pointers name places in the wire buffer
// computed from the record's lengths, which may lie past the bytes given.
int ConvertAlarmKind201(WireSpan wire, ALARM_KIND201* api);
int ConvertVcaAlarm1110(WireSpan wire, ALARM_VCA_1110* api);
int ConvertAlarmKind123(WireSpan wire, ALARM_KIND123* api);
int ConvertSnapAlarm(WireSpan wire, ALARM_SNAP* api);
int ConvertSignalLampAbnormalAlarm(WireSpan wire, ALARM_SIGNAL_LAMP* api);
int ConvertHeatMapAlarm(WireSpan wire, ALARM_HEAT_MAP* api);
int ConvertAlarmListen2900(WireSpan wire, ALARM_LISTEN_2900* api);
int ConvertVcaAlarm1103(WireSpan wire, ALARM_VCA_1103* api);
int ConvertFaceSnapAlarm(WireSpan wire, ALARM_FACE_SNAP* api);
int ConvertVcaAlarm1115(WireSpan wire, ALARM_VCA_1115* api);
int ConvertVcaAlarm1113(WireSpan wire, ALARM_VCA_1113* api);
int ConvertListenAlarm468(WireSpan wire, ALARM_LISTEN_468* api);
// The listener's names of the records of kinds 173 and 174, which share their layouts.
int ConvertVcaAlarm380(WireSpan wire, ALARM_KIND173* api);
int ConvertITSAlarm3712(WireSpan wire, ALARM_KIND174* api);
int ConvertVcaAlarm1111(WireSpan wire, ALARM_VCA_1111* api);
int ConvertVcaAlarm1114(WireSpan wire, ALARM_VCA_1114* api);
int ConvertAlarmKind124(WireSpan wire, ALARM_KIND124* api);
// Read as the listener reads them, knowing only version 0: a newer record is
// accepted when its total is above the head's, and its version-0 fields are read.
int ConvertCosTitem(WireSpan wire, ALARM_COS_ITEM* api);
int ConvertHandOver(WireSpan wire, ALARM_HAND_OVER* api);
int ConvertIPAlarmInfo(WireSpan wire, ALARM_IP_ALARM_INFO* api);
int ConvertITSGateFaceAlarm(WireSpan wire, ALARM_GATE_FACE* api);
int ConvertVcaRuleAlarm(WireSpan wire, ALARM_VCA_RULE* api);
int ConvertIPAlarmInfoV31(WireSpan wire, ALARM_IP_ALARM_INFO_V31* api);
// A result type outside 1 to 3 fails with 6.
int ConvertAuxAlarmResult(WireSpan wire, ALARM_AUX_RESULT* api);
// Both ways (direction 1: wire to API); the 32 bytes at 276 come only from the device.
int ConvertAuxAlarmResult(WireSpan wire, ApiSpan api, int direction);
int ConvertGateAlarmUpload(WireSpan wire, ALARM_GATE_UPLOAD* api);
int ConvertAlarmKind180(WireSpan wire, ALARM_KIND180* api);
int ConvertFaceSnapMatchAlarm(WireSpan wire, ALARM_FACE_MATCH* api);
