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

FLK_API int32_t FLK_AlarmHostSetupAlarmChan(int32_t lUserID, void* lpChanList);
FLK_API int32_t FLK_AlarmHostCloseAlarmChan(int32_t lUserID, void* lpChanList);
FLK_API int32_t FLK_BypassAlarmChan(int32_t lUserID, void* lpChanList);
FLK_API int32_t FLK_UnBypassAlarmChan(int32_t lUserID, void* lpChanList);
FLK_API int32_t FLK_AlarmHostAssistantControl(int32_t lUserID, uint32_t dwType, uint32_t dwNumber, uint32_t dwCommand);
FLK_API int32_t FLK_SetAirCondition(int32_t lUserID, uint32_t dwNumber, void* lpAirCondition);
FLK_API int32_t FLK_GetDeviceTypeList(int32_t lUserID, FLK_ALARMHOST_LIST* lpList);
FLK_API int32_t FLK_GetDeviceProtoList(int32_t lUserID, uint32_t dwDeviceType, FLK_ALARMHOST_LIST* lpList);
FLK_API int32_t FLK_GetBatteryVoltage(int32_t lUserID, float* pVoltage);
FLK_API int32_t FLK_SetAlarmDeviceUser(int32_t lUserID, int32_t lUserIndex, void* lpDeviceUser);
FLK_API int32_t FLK_GetAlarmDeviceUser(int32_t lUserID, int32_t lUserIndex, void* lpDeviceUser);
FLK_API int32_t FLK_SetKeyboardUser(int32_t lUserID, int32_t lUserIndex, void* lpKeyboardUser);
FLK_API int32_t FLK_GetKeyboardUser(int32_t lUserID, int32_t lUserIndex, void* lpKeyboardUser);
FLK_API int32_t FLK_SetOperateUser(int32_t lUserID, int32_t lUserIndex, void* lpOperateUser);
FLK_API int32_t FLK_GetOperateUser(int32_t lUserID, int32_t lUserIndex, void* lpOperateUser);
FLK_API int32_t FLK_SetAlarmHostOut(int32_t lUserID, int32_t lOutNumber, int32_t lState);
FLK_API int32_t FLK_MatrixAlarmOffMonitor(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2);
FLK_API int32_t FLK_ControlGateway(int32_t lUserID, int32_t lGatewayNumber, uint32_t dwCommand);
FLK_API int32_t FLK_AlarmHostSubSystemSetupAlarmChan(int32_t lUserID, int32_t lSubSystem);
FLK_API int32_t FLK_AlarmHostSubSystemCloseAlarmChan(int32_t lUserID, int32_t lSubSystem);
FLK_API int32_t FLK_AlarmHostArrayBypass(int32_t lUserID);
FLK_API int32_t FLK_AlarmHostArrayBypassResume(int32_t lUserID);
/* 44-byte report-mode records. */
FLK_API int32_t FLK_AlarmHostGetReportMode(int32_t lUserID, void* lpBuffer, uint32_t dwBufferSize);
FLK_API int32_t FLK_AlarmHostSetReportMode(int32_t lUserID, uint32_t dwCount, void* lpRecords, uint32_t dwSize);
FLK_API int32_t FLK_AlarmHostClearAlarm(int32_t lUserID, int32_t lSubSystem);

#ifdef __cplusplus
}
#endif

#endif /* FLK_ALARM_HOST_H */
