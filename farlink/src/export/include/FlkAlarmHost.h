/* Alarm hosts (alarm panels): arming, bypass, outputs, gateways, auxiliary
 * devices, panel users, report modes and read-outs. */
#ifndef FLK_ALARM_HOST_H
#define FLK_ALARM_HOST_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The device type and protocol lists (5140 bytes, dwSize 5140). */
typedef struct FLK_ALARMHOST_LIST {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t byEntries[256][20];
    uint8_t byRes[12];
} FLK_ALARMHOST_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_ALARMHOST_LIST) == 5140, "alarm host list size");

/* One-shot commands on the user's link; records stay the caller's. Except
 * FLK_AlarmHostAssistantControl, a success leaves the last error as it was. */

/** Arms the alarm inputs the channel list lpChanList names. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null list, or the host's refusal. */
FLK_API int32_t FLK_AlarmHostSetupAlarmChan(int32_t lUserID, void* lpChanList);
/** Disarms the alarm inputs the channel list names. TRUE, or FALSE as
 * FLK_AlarmHostSetupAlarmChan. */
FLK_API int32_t FLK_AlarmHostCloseAlarmChan(int32_t lUserID, void* lpChanList);
/** Bypasses the alarm inputs the channel list names. TRUE, or FALSE as
 * FLK_AlarmHostSetupAlarmChan. */
FLK_API int32_t FLK_BypassAlarmChan(int32_t lUserID, void* lpChanList);
/** Ends the bypass of the alarm inputs the channel list names. TRUE, or FALSE as
 * FLK_AlarmHostSetupAlarmChan. */
FLK_API int32_t FLK_UnBypassAlarmChan(int32_t lUserID, void* lpChanList);
/** Sends command dwCommand to auxiliary device dwNumber of type dwType (1..4);
 * the one member that sets FLK_ERR_NONE on success. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for another type. */
FLK_API int32_t FLK_AlarmHostAssistantControl(int32_t lUserID, uint32_t dwType, uint32_t dwNumber, uint32_t dwCommand);
/** Sets air conditioner dwNumber from the record lpAirCondition. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetAirCondition(int32_t lUserID, uint32_t dwNumber, void* lpAirCondition);
/** Reads the device types the host knows into lpList (5140 bytes). TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null list. */
FLK_API int32_t FLK_GetDeviceTypeList(int32_t lUserID, FLK_ALARMHOST_LIST* lpList);
/** Reads the protocols of device type dwDeviceType into lpList (5140 bytes).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null list. */
FLK_API int32_t FLK_GetDeviceProtoList(int32_t lUserID, uint32_t dwDeviceType, FLK_ALARMHOST_LIST* lpList);
/** Writes the host's battery voltage in volts to *pVoltage. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_GetBatteryVoltage(int32_t lUserID, float* pVoltage);
/** Writes device user lUserIndex from the record lpDeviceUser. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, or the conversion's error. */
FLK_API int32_t FLK_SetAlarmDeviceUser(int32_t lUserID, int32_t lUserIndex, void* lpDeviceUser);
/** Reads device user lUserIndex into lpDeviceUser. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetAlarmDeviceUser(int32_t lUserID, int32_t lUserIndex, void* lpDeviceUser);
/** Writes keyboard user lUserIndex from the record. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetKeyboardUser(int32_t lUserID, int32_t lUserIndex, void* lpKeyboardUser);
/** Reads keyboard user lUserIndex into the record. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetKeyboardUser(int32_t lUserID, int32_t lUserIndex, void* lpKeyboardUser);
/** Writes operator lUserIndex from the record. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null record. */
FLK_API int32_t FLK_SetOperateUser(int32_t lUserID, int32_t lUserIndex, void* lpOperateUser);
/** Reads operator lUserIndex into the record. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null record. */
FLK_API int32_t FLK_GetOperateUser(int32_t lUserID, int32_t lUserIndex, void* lpOperateUser);
/** Sets alarm output lOutNumber to state lState. TRUE, or FALSE with the host's
 * refusal. */
FLK_API int32_t FLK_SetAlarmHostOut(int32_t lUserID, int32_t lOutNumber, int32_t lState);
/** Sends the two values of the matrix alarm-off monitor command. TRUE, or FALSE
 * with the host's refusal. */
FLK_API int32_t FLK_MatrixAlarmOffMonitor(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2);
/** Sends command dwCommand to gateway lGatewayNumber. TRUE, or FALSE with the
 * host's refusal. */
FLK_API int32_t FLK_ControlGateway(int32_t lUserID, int32_t lGatewayNumber, uint32_t dwCommand);
/** Arms subsystem lSubSystem. TRUE, or FALSE with the host's refusal
 * (FLK_ERR_ALARMHOST_* numbers). */
FLK_API int32_t FLK_AlarmHostSubSystemSetupAlarmChan(int32_t lUserID, int32_t lSubSystem);
/** Disarms subsystem lSubSystem. TRUE, or FALSE with the host's refusal. */
FLK_API int32_t FLK_AlarmHostSubSystemCloseAlarmChan(int32_t lUserID, int32_t lSubSystem);
/** Bypasses all inputs. TRUE, or FALSE with the host's refusal. */
FLK_API int32_t FLK_AlarmHostArrayBypass(int32_t lUserID);
/** Ends the bypass of all inputs. TRUE, or FALSE with the host's refusal. */
FLK_API int32_t FLK_AlarmHostArrayBypassResume(int32_t lUserID);
/** Reads the report-mode records into lpBuffer (dwBufferSize bytes, 44 bytes
 * each). TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer,
 * FLK_ERR_BUFFER_TOO_SMALL when the records do not fit. */
FLK_API int32_t FLK_AlarmHostGetReportMode(int32_t lUserID, void* lpBuffer, uint32_t dwBufferSize);
/** Writes dwCount report-mode records from lpRecords (dwSize exactly dwCount
 * times 44 bytes). TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer or a
 * size other than that. */
FLK_API int32_t FLK_AlarmHostSetReportMode(int32_t lUserID, uint32_t dwCount, void* lpRecords, uint32_t dwSize);
/** Clears the alarms of subsystem lSubSystem. TRUE, or FALSE with the host's
 * refusal. */
FLK_API int32_t FLK_AlarmHostClearAlarm(int32_t lUserID, int32_t lSubSystem);

#ifdef __cplusplus
}
#endif

#endif /* FLK_ALARM_HOST_H */
