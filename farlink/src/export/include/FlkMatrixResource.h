/* The tables a video matrix keeps: cameras, monitors, matrices, trunks, users,
 * user groups, resources and serial (UART) parameters; whole-table reads into
 * the caller's row buffer, single rows and trunk controls.
 *
 * Row sizes on the caller's side: camera 128, monitor 124, matrix 396, trunk 72,
 * user 72, user group 1108, resource 2108, UART parameters 68, camera list row
 * 532, monitor list row 244, trunk list row 300. */
#ifndef FLK_MATRIX_RESOURCE_H
#define FLK_MATRIX_RESOURCE_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The header of every whole-table read: the function writes dwSize (the size
 * of this record) and dwCount; pBuffer and dwBufferSize are the caller's row
 * buffer. */
typedef struct FLK_MATRIX_LIST {
    uint32_t dwSize;
    uint8_t byRes[12];
    uint32_t dwCount;
    uint8_t* pBuffer;
    uint32_t dwBufferSize;
} FLK_MATRIX_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_MATRIX_LIST) == 40, "matrix list header size");

/* One-shot commands on the user's link; rows and lists stay the caller's.
 * Each returns TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or list,
 * FLK_ERR_ALLOC_RESOURCE, the conversion's error, or the device's refusal. A
 * whole-table read writes dwSize and dwCount of the list, and fails with
 * FLK_ERR_BUFFER_TOO_SMALL when the rows do not fit the caller's buffer. */

/** Reads the camera table into lpList's buffer, 128-byte rows (the reply may
 * take 300 s). */
FLK_API int32_t FLK_MatrixGetAllCameraInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
/** Reads the monitor table, 124-byte rows (the reply may take 300 s). */
FLK_API int32_t FLK_MatrixGetAllMonitorInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
/** Reads the matrix table, 396-byte rows (the reply may take 60 s). */
FLK_API int32_t FLK_MatrixGetAllMatrixInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
/** Reads the trunk table, 72-byte rows (the reply may take 60 s); the buffer
 * size must not be 0. */
FLK_API int32_t FLK_MatrixGetAllTrunkInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
/** Reads the camera list that dwValue1 and dwValue2 select, 532-byte rows (the
 * reply may take 60 s). */
FLK_API int32_t FLK_GetCameraListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList);
/** Reads the monitor list that dwValue1 and dwValue2 select, 244-byte rows (the
 * reply may take 60 s). */
FLK_API int32_t FLK_GetMonitorListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList);
/** Reads the trunk list that dwValue1 and dwValue2 select, 300-byte rows, and
 * the reply's length to *lpReturnedLength; with no row buffer and buffer size 0
 * only the length is asked (the reply may take 30 s). */
FLK_API int32_t FLK_GetTrunkListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList,
                                     uint32_t* lpReturnedLength);

/** Reads camera dwID into the 128-byte row lpCamera. */
FLK_API int32_t FLK_MatrixGetSingleCameraInfo(int32_t lUserID, uint32_t dwID, void* lpCamera);
/** Adds dwCount cameras from lpCameras; dwLength must be dwCount x 128 (the
 * reply may take 120 s). FLK_ERR_PARAMETER for a zero count or length, a null
 * array or another length. */
FLK_API int32_t FLK_MatrixAddCamera(int32_t lUserID, uint32_t dwCount, void* lpCameras, uint32_t dwLength);
/** Changes a camera from the 128-byte row lpCamera. */
FLK_API int32_t FLK_MatrixModCameraInfo(int32_t lUserID, void* lpCamera);
/** Deletes camera dwID. */
FLK_API int32_t FLK_MatrixDelCamera(int32_t lUserID, uint32_t dwID);
/** Reads monitor dwID into the 124-byte row lpMonitor. */
FLK_API int32_t FLK_MatrixGetSingleMonitorInfo(int32_t lUserID, uint32_t dwID, void* lpMonitor);
/** Adds dwCount monitors from lpMonitors (dwLength at least dwCount x 124 bytes;
 * the reply may take 60 s). FLK_ERR_PARAMETER for a zero count or length or a
 * null array. */
FLK_API int32_t FLK_MatrixAddMonitor(int32_t lUserID, uint32_t dwCount, void* lpMonitors, uint32_t dwLength);
/** Changes a monitor from the 124-byte row lpMonitor. */
FLK_API int32_t FLK_MatrixModMonitorInfo(int32_t lUserID, void* lpMonitor);
/** Deletes monitor dwID. */
FLK_API int32_t FLK_MatrixDelMonitor(int32_t lUserID, uint32_t dwID);
/** Reads matrix dwID into the 396-byte row lpMatrix. */
FLK_API int32_t FLK_GetSingleMatrixInfo(int32_t lUserID, uint32_t dwID, void* lpMatrix);
/** Adds the matrix of the 396-byte row lpMatrix. */
FLK_API int32_t FLK_AddMatrix(int32_t lUserID, void* lpMatrix);
/** Changes a matrix from the 396-byte row lpMatrix. */
FLK_API int32_t FLK_ModMatrixInfo(int32_t lUserID, void* lpMatrix);
/** Deletes matrix dwID. */
FLK_API int32_t FLK_DelMatrix(int32_t lUserID, uint32_t dwID);
/** Reads the serial parameters of port dwIndex into the 68-byte record lpParam. */
FLK_API int32_t FLK_MatrixGetUartParam(int32_t lUserID, uint32_t dwIndex, void* lpParam);
/** Writes the serial parameters of port dwIndex from the 68-byte record lpParam. */
FLK_API int32_t FLK_MatrixSetUartParam(int32_t lUserID, uint32_t dwIndex, void* lpParam);
/** Reads matrix user dwID into the 72-byte record lpUser. */
FLK_API int32_t FLK_MatrixGetUserInfo(int32_t lUserID, uint32_t dwID, void* lpUser);
/** Adds matrix user dwID from the 72-byte record lpUser. */
FLK_API int32_t FLK_MatrixAddUser(int32_t lUserID, uint32_t dwID, void* lpUser);
/** Changes matrix user dwID from the 72-byte record lpUser. */
FLK_API int32_t FLK_MatrixModUserInfo(int32_t lUserID, uint32_t dwID, void* lpUser);
/** Deletes matrix user dwID. */
FLK_API int32_t FLK_MatrixDelUser(int32_t lUserID, uint32_t dwID);
/** Reads resource dwID into the 2108-byte record lpResource. */
FLK_API int32_t FLK_MatrixGetResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource);
/** Adds resource dwID from the 2108-byte record lpResource. */
FLK_API int32_t FLK_MatrixAddResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource);
/** Changes resource dwID from the 2108-byte record lpResource. */
FLK_API int32_t FLK_MatrixModResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource);
/** Deletes resource dwID. */
FLK_API int32_t FLK_MatrixDelResourceInfo(int32_t lUserID, uint32_t dwID);
/** Reads user group dwID into the 1108-byte record lpGroup. */
FLK_API int32_t FLK_MatrixGetUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup);
/** Adds user group dwID from the 1108-byte record lpGroup. */
FLK_API int32_t FLK_MatrixAddUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup);
/** Changes user group dwID from the 1108-byte record lpGroup. */
FLK_API int32_t FLK_MatrixModUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup);
/** Deletes user group dwID. */
FLK_API int32_t FLK_MatrixDelUserGroup(int32_t lUserID, uint32_t dwID);
/** Reads trunk dwID into the 72-byte row lpTrunk. */
FLK_API int32_t FLK_MatrixGetTrunkInfo(int32_t lUserID, uint32_t dwID, void* lpTrunk);
/** Adds the trunk of the 72-byte row lpTrunk. */
FLK_API int32_t FLK_MatrixAddTrunk(int32_t lUserID, void* lpTrunk);
/** Changes a trunk from the 72-byte row lpTrunk. */
FLK_API int32_t FLK_MatrixModTrunkInfo(int32_t lUserID, void* lpTrunk);
/** Runs trunk control dwKind (1, 2 or 3) on trunk dwID; FLK_ERR_PARAMETER for
 * another kind. */
FLK_API int32_t FLK_MatrixTrunkCtrl(int32_t lUserID, uint32_t dwID, uint32_t dwKind);
/** Writes the status byte of trunk dwID to *lpStatus. */
FLK_API int32_t FLK_MatrixTrunkStatusQuery(int32_t lUserID, uint32_t dwID, uint8_t* lpStatus);

#ifdef __cplusplus
}
#endif

#endif /* FLK_MATRIX_RESOURCE_H */
