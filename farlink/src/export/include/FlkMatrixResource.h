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

FLK_API int32_t FLK_MatrixGetAllCameraInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
FLK_API int32_t FLK_MatrixGetAllMonitorInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
FLK_API int32_t FLK_MatrixGetAllMatrixInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
FLK_API int32_t FLK_MatrixGetAllTrunkInfo(int32_t lUserID, FLK_MATRIX_LIST* lpList);
FLK_API int32_t FLK_GetCameraListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList);
FLK_API int32_t FLK_GetMonitorListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList);
/* With no row buffer and dwBufferSize 0 only the reply's length is reported. */
FLK_API int32_t FLK_GetTrunkListInfo(int32_t lUserID, uint32_t dwValue1, uint32_t dwValue2, FLK_MATRIX_LIST* lpList,
                                     uint32_t* lpReturnedLength);

FLK_API int32_t FLK_MatrixGetSingleCameraInfo(int32_t lUserID, uint32_t dwID, void* lpCamera);
/* dwLength must be dwCount x 128. */
FLK_API int32_t FLK_MatrixAddCamera(int32_t lUserID, uint32_t dwCount, void* lpCameras, uint32_t dwLength);
FLK_API int32_t FLK_MatrixModCameraInfo(int32_t lUserID, void* lpCamera);
FLK_API int32_t FLK_MatrixDelCamera(int32_t lUserID, uint32_t dwID);
FLK_API int32_t FLK_MatrixGetSingleMonitorInfo(int32_t lUserID, uint32_t dwID, void* lpMonitor);
/* dwLength must hold dwCount x 124 bytes. */
FLK_API int32_t FLK_MatrixAddMonitor(int32_t lUserID, uint32_t dwCount, void* lpMonitors, uint32_t dwLength);
FLK_API int32_t FLK_MatrixModMonitorInfo(int32_t lUserID, void* lpMonitor);
FLK_API int32_t FLK_MatrixDelMonitor(int32_t lUserID, uint32_t dwID);
FLK_API int32_t FLK_GetSingleMatrixInfo(int32_t lUserID, uint32_t dwID, void* lpMatrix);
FLK_API int32_t FLK_AddMatrix(int32_t lUserID, void* lpMatrix);
FLK_API int32_t FLK_ModMatrixInfo(int32_t lUserID, void* lpMatrix);
FLK_API int32_t FLK_DelMatrix(int32_t lUserID, uint32_t dwID);
FLK_API int32_t FLK_MatrixGetUartParam(int32_t lUserID, uint32_t dwIndex, void* lpParam);
FLK_API int32_t FLK_MatrixSetUartParam(int32_t lUserID, uint32_t dwIndex, void* lpParam);
FLK_API int32_t FLK_MatrixGetUserInfo(int32_t lUserID, uint32_t dwID, void* lpUser);
FLK_API int32_t FLK_MatrixAddUser(int32_t lUserID, uint32_t dwID, void* lpUser);
FLK_API int32_t FLK_MatrixModUserInfo(int32_t lUserID, uint32_t dwID, void* lpUser);
FLK_API int32_t FLK_MatrixDelUser(int32_t lUserID, uint32_t dwID);
FLK_API int32_t FLK_MatrixGetResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource);
FLK_API int32_t FLK_MatrixAddResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource);
FLK_API int32_t FLK_MatrixModResourceInfo(int32_t lUserID, uint32_t dwID, void* lpResource);
FLK_API int32_t FLK_MatrixDelResourceInfo(int32_t lUserID, uint32_t dwID);
FLK_API int32_t FLK_MatrixGetUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup);
FLK_API int32_t FLK_MatrixAddUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup);
FLK_API int32_t FLK_MatrixModUserGroupInfo(int32_t lUserID, uint32_t dwID, void* lpGroup);
FLK_API int32_t FLK_MatrixDelUserGroup(int32_t lUserID, uint32_t dwID);
FLK_API int32_t FLK_MatrixGetTrunkInfo(int32_t lUserID, uint32_t dwID, void* lpTrunk);
FLK_API int32_t FLK_MatrixAddTrunk(int32_t lUserID, void* lpTrunk);
FLK_API int32_t FLK_MatrixModTrunkInfo(int32_t lUserID, void* lpTrunk);
/* dwKind 1, 2 or 3. */
FLK_API int32_t FLK_MatrixTrunkCtrl(int32_t lUserID, uint32_t dwID, uint32_t dwKind);
FLK_API int32_t FLK_MatrixTrunkStatusQuery(int32_t lUserID, uint32_t dwID, uint8_t* lpStatus);

#ifdef __cplusplus
}
#endif

#endif /* FLK_MATRIX_RESOURCE_H */
