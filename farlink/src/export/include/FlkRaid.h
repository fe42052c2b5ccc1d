/* A recorder's disk arrays: arrays, virtual disks, physical disks, spare
 * disks, array expansion and the one-step fast configuration. The records
 * are those of the disk-array converters; the one-shot members return TRUE
 * without clearing the last error. */
#ifndef FLK_RAID_H
#define FLK_RAID_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Record sizes: array parameter 53 bytes, virtual disk parameter 28, its
 * extended form 292 (size word first), spare disk parameter 5. */
#define FLK_MAX_PD_NUM 16
#define FLK_MAX_ARRAY_NUM 8
#define FLK_MAX_VD_NUM 128

/* A list: its size, the entry count, then the entries. */
typedef struct FLK_PD_LIST {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t struPDInfo[FLK_MAX_PD_NUM][172];
} FLK_PD_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_PD_LIST) == 2760, "physical disk list size");

typedef struct FLK_ARRAY_LIST {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t struArrayInfo[FLK_MAX_ARRAY_NUM][192];
} FLK_ARRAY_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_ARRAY_LIST) == 1544, "array list size");

typedef struct FLK_VD_LIST {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t struVDInfo[FLK_MAX_VD_NUM][264];
} FLK_VD_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_VD_LIST) == 33800, "virtual disk list size");

/* An array's free spaces: the count in the first byte, 16-byte entries from byte 4. */
typedef struct FLK_ARRAY_SPACE_ALLOC_INFO {
    uint8_t byArraySpaceNum;
    uint8_t byRes[3];
    uint8_t struArraySpaceInfo[128][16];
} FLK_ARRAY_SPACE_ALLOC_INFO;
FLK_STATIC_ASSERT(sizeof(FLK_ARRAY_SPACE_ALLOC_INFO) == 2052, "array space size");

FLK_API int32_t FLK_CreateArray(int32_t lUserID, void* lpArrayParam);
FLK_API int32_t FLK_MigrateArray(int32_t lUserID, void* lpArrayParam);
FLK_API int32_t FLK_RebuildArray(int32_t lUserID, void* lpArrayParam);
FLK_API int32_t FLK_DelArray(int32_t lUserID, uint32_t dwArrayID);
/* The array's size in two words. */
FLK_API int32_t FLK_CalcArraySize(int32_t lUserID, void* lpArrayParam, uint32_t* lpArraySize);
FLK_API int32_t FLK_GetArraySpaceAlloc(int32_t lUserID, uint32_t dwArrayID, FLK_ARRAY_SPACE_ALLOC_INFO* lpSpace);
FLK_API int32_t FLK_CreateVD(int32_t lUserID, void* lpVDParam);
FLK_API int32_t FLK_CreateVDEx(int32_t lUserID, void* lpVDParamEx);
FLK_API int32_t FLK_DelVD(int32_t lUserID, uint32_t dwVDID);
FLK_API int32_t FLK_RepairVD(int32_t lUserID, uint32_t dwVDID);
FLK_API int32_t FLK_SetSpareDisk(int32_t lUserID, void* lpSpareDisk);
FLK_API int32_t FLK_GetPDList(int32_t lUserID, FLK_PD_LIST* lpPDList);
FLK_API int32_t FLK_GetArrayList(int32_t lUserID, FLK_ARRAY_LIST* lpArrayList);
FLK_API int32_t FLK_GetVDList(int32_t lUserID, FLK_VD_LIST* lpVDList);

FLK_API int32_t FLK_ExpandDisk(int32_t lUserID, uint32_t dwVDID);
FLK_API int32_t FLK_GetExpandProgress(int32_t lExpandHandle, uint32_t* pProgress);
FLK_API int32_t FLK_CloseExpandHandle(int32_t lExpandHandle);
FLK_API int32_t FLK_RaidFastConfig(int32_t lUserID, const char* sName);
FLK_API int32_t FLK_FastConfigProcess(int32_t lHandle, uint32_t* pProgress);
FLK_API int32_t FLK_CloseFastConfig(int32_t lHandle);

#ifdef __cplusplus
}
#endif

#endif
