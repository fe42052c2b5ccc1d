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

/* One-shot commands on the user's link; on success they leave the last error
 * as it was. Records are the caller's; their layouts are the device's. */

/** Creates a disk array from the array parameter lpArrayParam. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, or the device's refusal (a
 * FLK_ERR_RAID_* number). */
FLK_API int32_t FLK_CreateArray(int32_t lUserID, void* lpArrayParam);
/** Migrates an array to the type lpArrayParam gives. TRUE, or FALSE as
 * FLK_CreateArray. */
FLK_API int32_t FLK_MigrateArray(int32_t lUserID, void* lpArrayParam);
/** Rebuilds an array as lpArrayParam gives. TRUE, or FALSE as FLK_CreateArray. */
FLK_API int32_t FLK_RebuildArray(int32_t lUserID, void* lpArrayParam);
/** Deletes array dwArrayID. TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_DelArray(int32_t lUserID, uint32_t dwArrayID);
/* The array's size in two words. */
/** Asks the device the size an array of lpArrayParam would have; lpArraySize
 * receives two 32-bit words. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record or output. */
FLK_API int32_t FLK_CalcArraySize(int32_t lUserID, void* lpArrayParam, uint32_t* lpArraySize);
/** Reads how the space of array dwArrayID is allotted: the entry count in byte 0
 * of lpSpace, the 16-byte entries from byte 4. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null output, FLK_ERR_ALLOC_RESOURCE,
 * FLK_ERR_VERSION_MISMATCH for a reply whose length does not fit its count. */
FLK_API int32_t FLK_GetArraySpaceAlloc(int32_t lUserID, uint32_t dwArrayID, FLK_ARRAY_SPACE_ALLOC_INFO* lpSpace);
/** Creates a virtual disk from the parameter lpVDParam. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_CreateVD(int32_t lUserID, void* lpVDParam);
/** Creates a virtual disk from the extended parameter lpVDParamEx; older devices
 * get the short form made from it. TRUE, or FALSE as FLK_CreateVD. */
FLK_API int32_t FLK_CreateVDEx(int32_t lUserID, void* lpVDParamEx);
/** Deletes virtual disk dwVDID (the reply may take 15 s). TRUE, or FALSE with
 * the device's refusal. */
FLK_API int32_t FLK_DelVD(int32_t lUserID, uint32_t dwVDID);
/** Repairs virtual disk dwVDID (the reply may take 15 s). TRUE, or FALSE with
 * the device's refusal. */
FLK_API int32_t FLK_RepairVD(int32_t lUserID, uint32_t dwVDID);
/** Makes a disk a spare as lpSpareDisk gives. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a null record, or the device's refusal. */
FLK_API int32_t FLK_SetSpareDisk(int32_t lUserID, void* lpSpareDisk);
/** Reads the physical disks into lpPDList (2760 bytes: size, count, entries).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null output, FLK_ERR_VERSION_MISMATCH
 * for a reply whose length does not fit its count. */
FLK_API int32_t FLK_GetPDList(int32_t lUserID, FLK_PD_LIST* lpPDList);
/** Reads the arrays into lpArrayList (1544 bytes); TRUE, or FALSE as
 * FLK_GetPDList. */
FLK_API int32_t FLK_GetArrayList(int32_t lUserID, FLK_ARRAY_LIST* lpArrayList);
/** Reads the virtual disks into lpVDList (33800 bytes); TRUE, or FALSE as
 * FLK_GetPDList. */
FLK_API int32_t FLK_GetVDList(int32_t lUserID, FLK_VD_LIST* lpVDList);

/* Expansion and fast configuration run as sessions of their own; their handles
 * end with the close call, FLK_Logout_V30 of the user or the last FLK_Cleanup.
 * These leave FLK_ERR_NONE on success. */

/** Starts expanding virtual disk dwVDID as a background session. The expand
 * handle, or -1: FLK_ERR_OVER_SDK_LIMIT when all sessions run,
 * FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_ExpandDisk(int32_t lUserID, uint32_t dwVDID);
/** Writes the expansion's progress to *pProgress. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null pointer or a bad handle, FLK_ERR_ORDER for a
 * handle not open. */
FLK_API int32_t FLK_GetExpandProgress(int32_t lExpandHandle, uint32_t* pProgress);
/** Ends an expansion session and frees its handle. TRUE, or FALSE as
 * FLK_GetExpandProgress. */
FLK_API int32_t FLK_CloseExpandHandle(int32_t lExpandHandle);
/** Starts the one-step array configuration, the array named sName (at most 16
 * characters are used), as a background session. The handle, or -1:
 * FLK_ERR_PARAMETER for a null name, else as FLK_ExpandDisk. */
FLK_API int32_t FLK_RaidFastConfig(int32_t lUserID, const char* sName);
/** Writes the fast configuration's progress to *pProgress. TRUE, or FALSE as
 * FLK_GetExpandProgress. */
FLK_API int32_t FLK_FastConfigProcess(int32_t lHandle, uint32_t* pProgress);
/** Ends a fast-configuration session and frees its handle. TRUE, or FALSE as
 * FLK_GetExpandProgress. */
FLK_API int32_t FLK_CloseFastConfig(int32_t lHandle);

#ifdef __cplusplus
}
#endif

#endif
