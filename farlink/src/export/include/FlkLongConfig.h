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

/* A handle is 0..511, or -1; it lives until FLK_StopRemoteConfig or
 * FLK_CloseLongCfgHandle, or until FLK_Logout_V30 of its user. Callbacks run
 * on the session's own thread, one result at a time; their buffers are the
 * library's and valid only during the call. Besides the common errors, a
 * start gives FLK_ERR_ALLOC_RESOURCE and passes on the errors of the record
 * conversion and of the device's reply. */

/* type 0 status, 1 progress, 2 data; called on the session's thread. */
typedef void (*FLK_REMOTE_CONFIG_CALLBACK)(uint32_t dwType, void* lpBuffer, uint32_t dwBufLen, void* pUserData);

/** Opens a long configuration of API command dwCommand for the user, with the
 * condition record lpInBuffer of dwInBufferLen bytes (commands that take none
 * ignore it); results go to cbStateCallback with pUserData, or are fetched
 * with FLK_GetNextRemoteConfig. The handle, or -1: FLK_ERR_PARAMETER for an
 * unknown command or a condition of the wrong size. */
FLK_API int32_t FLK_StartRemoteConfig(int32_t lUserID, uint32_t dwCommand, void* lpInBuffer, uint32_t dwInBufferLen,
                                      FLK_REMOTE_CONFIG_CALLBACK cbStateCallback, void* pUserData);
/** Fetches the next result into lpOutBuff (dwOutBuffSize bytes). The status:
 * 1000 a record was written, 1001 none yet, 1002 finished, 1003 failed; or -1
 * with FLK_ERR_PARAMETER for a null buffer, or the session's error. */
FLK_API int32_t FLK_GetNextRemoteConfig(int32_t lHandle, void* lpOutBuff, uint32_t dwOutBuffSize);
/** Sends one record of type dwDataType (pSendBuf, dwBufSize bytes) on an open
 * long configuration. TRUE, or FALSE: FLK_ERR_PARAMETER for a negative handle
 * or a null buffer, or the session's error. */
FLK_API int32_t FLK_SendRemoteConfig(int32_t lHandle, uint32_t dwDataType, char* pSendBuf, uint32_t dwBufSize);
/** Writes the session's last state to *pState (for the task starts below: 1
 * finished, 2 failed, 3 in progress, 4 and 5 as there). TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a negative handle or a null pState, which is then
 * left alone. */
FLK_API int32_t FLK_GetRemoteConfigState(int32_t lHandle, uint32_t* pState);
/** Closes a long configuration, ends its session and frees its handle. TRUE,
 * or FALSE with the session's error for a handle that is not open. */
FLK_API int32_t FLK_StopRemoteConfig(int32_t lHandle);

/* The device tasks report states: 1 finished, 2 failed, 3 in progress; pulling
 * a disk also 4 (no array) and 5 (not supported), scanning also 4 (not
 * supported). The callback gets the handle, the state and the user value. */
typedef void (*FLK_REMOTE_TASK_CALLBACK)(int32_t lHandle, uint32_t dwState, void* pUserData);
/** Starts pulling disk lDiskNum out of its array; each report goes to
 * cbStateCallback with pUserData and to FLK_GetRemoteConfigState. The handle,
 * or -1. */
FLK_API int32_t FLK_RaidPullDiskStart(int32_t lUserID, int32_t lDiskNum, FLK_REMOTE_TASK_CALLBACK cbStateCallback,
                                      void* pUserData);
/** Starts a scan of the device's disk arrays; reports as FLK_RaidPullDiskStart.
 * The handle, or -1. */
FLK_API int32_t FLK_ScanRaidStart(int32_t lUserID, FLK_REMOTE_TASK_CALLBACK cbStateCallback, void* pUserData);
/** Sends the 68-byte access camera record of channel lChannel; reports as
 * FLK_RaidPullDiskStart (1 finished, 2 failed, 3 in progress). The record is
 * not changed. The handle, or -1: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetAccessCameraInfo(int32_t lUserID, int32_t lChannel, void* lpCameraInfo,
                                        FLK_REMOTE_TASK_CALLBACK cbStateCallback, void* pUserData);
/** The same as FLK_StopRemoteConfig. */
FLK_API int32_t FLK_CloseLongCfgHandle(int32_t lHandle);
/* The vehicle GPS search: the condition's first word is the mode (0 the
 * times at offsets 4 and 28, 1 the time at offset 4). The callback gets the
 * handle, the type (0 end, 1 record, 2 state, 3 failure), the buffer, its
 * length and the user value. */
typedef void (*FLK_GPS_INFO_CALLBACK)(int32_t lHandle, uint32_t dwType, void* lpBuffer, uint32_t dwBufLen,
                                      void* pUserData);
/** Searches the vehicle GPS records the condition lpGpsCond names; they come
 * to cbGpsCallback with pUserData. The handle, or -1: FLK_ERR_PARAMETER for a
 * null condition or callback, another mode, or times out of range. */
FLK_API int32_t FLK_GetVehicleGpsInfo(int32_t lUserID, void* lpGpsCond, FLK_GPS_INFO_CALLBACK cbGpsCallback,
                                      void* pUserData);

#ifdef __cplusplus
}
#endif

#endif
