/* Long configurations: an exchange that stays open on its own link, the
 * device sending results one after another or the caller sending records.
 * FLK_StartRemoteConfig names an API command; the handle serves the reads,
 * sends, state reads and the close. */
#ifndef FLK_LONG_CONFIG_H
#define FLK_LONG_CONFIG_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* type 0 status, 1 progress, 2 data; called on the session's thread. */
typedef void (*FLK_REMOTE_CONFIG_CALLBACK)(uint32_t dwType, void* lpBuffer, uint32_t dwBufLen, void* pUserData);

FLK_API int32_t FLK_StartRemoteConfig(int32_t lUserID, uint32_t dwCommand, void* lpInBuffer, uint32_t dwInBufferLen,
                                      FLK_REMOTE_CONFIG_CALLBACK cbStateCallback, void* pUserData);
/* 1000 a record was written, 1001 none yet, 1002 finished, 1003 failed. */
FLK_API int32_t FLK_GetNextRemoteConfig(int32_t lHandle, void* lpOutBuff, uint32_t dwOutBuffSize);
FLK_API int32_t FLK_SendRemoteConfig(int32_t lHandle, uint32_t dwDataType, char* pSendBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_GetRemoteConfigState(int32_t lHandle, uint32_t* pState);
FLK_API int32_t FLK_StopRemoteConfig(int32_t lHandle);

/* The device tasks report states: 1 finished, 2 failed, 3 in progress; pulling
 * a disk also 4 (no array) and 5 (not supported), scanning also 4 (not
 * supported). The callback gets the handle, the state and the user value. */
typedef void (*FLK_REMOTE_TASK_CALLBACK)(int32_t lHandle, uint32_t dwState, void* pUserData);
FLK_API int32_t FLK_RaidPullDiskStart(int32_t lUserID, int32_t lDiskNum, FLK_REMOTE_TASK_CALLBACK cbStateCallback,
                                      void* pUserData);
FLK_API int32_t FLK_ScanRaidStart(int32_t lUserID, FLK_REMOTE_TASK_CALLBACK cbStateCallback, void* pUserData);
/* The camera record is 68 bytes; it is not changed. */
FLK_API int32_t FLK_SetAccessCameraInfo(int32_t lUserID, int32_t lChannel, void* lpCameraInfo,
                                        FLK_REMOTE_TASK_CALLBACK cbStateCallback, void* pUserData);
FLK_API int32_t FLK_CloseLongCfgHandle(int32_t lHandle);
/* The vehicle GPS search: the condition's first word is the mode (0 the
 * times at offsets 4 and 28, 1 the time at offset 4). The callback gets the
 * handle, the type (0 end, 1 record, 2 state, 3 failure), the buffer, its
 * length and the user value. */
typedef void (*FLK_GPS_INFO_CALLBACK)(int32_t lHandle, uint32_t dwType, void* lpBuffer, uint32_t dwBufLen,
                                      void* pUserData);
FLK_API int32_t FLK_GetVehicleGpsInfo(int32_t lUserID, void* lpGpsCond, FLK_GPS_INFO_CALLBACK cbGpsCallback,
                                      void* pUserData);

#ifdef __cplusplus
}
#endif

#endif
