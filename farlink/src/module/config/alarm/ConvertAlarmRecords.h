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

// mode 1: device words big-endian; mode 0: already in host order.
int ConvertAlarmInfo(int mode, WireSpan wire, ALARM_INFO* api);
int ConvertAlarmKind150(WireSpan wire, ALARM_KIND150* api);
int ConvertAlarmKind151(WireSpan wire, ALARM_KIND151* api);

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
