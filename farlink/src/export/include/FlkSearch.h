/* Searches on a device: recordings, logs, events and directories, one result
 * at a time. A start gives a handle, a next call a status (1000 a record was
 * written, 1001 nothing found, 1002 still searching, 1003 no more, 1004 the
 * search failed) and a close ends the search. Result records are the engine's
 * fixed sizes, given with each next function. */
#ifndef FLK_SEARCH_H
#define FLK_SEARCH_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FLK_FIND_SUCCESS 1000
#define FLK_FIND_NOFILE 1001
#define FLK_FIND_SEARCHING 1002
#define FLK_FIND_NOMORE 1003
#define FLK_FIND_EXCEPTION 1004

/* The condition of FLK_FindFile_V30 (96 bytes). */
typedef struct FLK_FILECOND {
    int32_t lChannel;
    uint32_t dwFileType;
    uint32_t dwSelector1;
    uint32_t dwSelector2;
    char sCardNumber[32]; /* the first 20 bytes are sent */
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
} FLK_FILECOND;
FLK_STATIC_ASSERT(sizeof(FLK_FILECOND) == 96, "FLK_FILECOND size");

/* The condition of FLK_FindFile_V40 (128 bytes): the V30 fields and the
 * extended ones; the two words at 120 are sent only when byOption[3] is 1. */
typedef struct FLK_FILECOND_V40 {
    int32_t lChannel;
    uint32_t dwFileType;
    uint32_t dwSelector1;
    uint32_t dwSelector2;
    char sCardNumber[32];
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uint8_t byOption[4];
    uint32_t dwOption;
    uint32_t dwOptionWords[4];
    uint32_t dwCondWords[2];
} FLK_FILECOND_V40;
FLK_STATIC_ASSERT(sizeof(FLK_FILECOND_V40) == 128, "FLK_FILECOND_V40 size");
FLK_STATIC_ASSERT(offsetof(FLK_FILECOND_V40, byOption) == 96 && offsetof(FLK_FILECOND_V40, dwOption) == 100 &&
                      offsetof(FLK_FILECOND_V40, dwOptionWords) == 104 &&
                      offsetof(FLK_FILECOND_V40, dwCondWords) == 120,
                  "FLK_FILECOND_V40 offsets");

/* Recording searches. Next record sizes: FindNextFile 152, _V30 188, _V40 320,
 * _Card 184, _PCNVR 196, FindNextEvent 456, SearchNextInfo 64,
 * InquestFindNextFile 40, FindNextDirectory 148. */
FLK_API int32_t FLK_FindFile(int32_t lUserID, int32_t lChannel, uint32_t dwFileType, FLK_DATETIME* lpStartTime,
                             FLK_DATETIME* lpStopTime);
FLK_API int32_t FLK_FindNextFile(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_FindFile_V30(int32_t lUserID, FLK_FILECOND* pFindCond);
FLK_API int32_t FLK_FindNextFile_V30(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_FindFile_V40(int32_t lUserID, FLK_FILECOND_V40* pFindCond);
FLK_API int32_t FLK_FindNextFile_V40(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_FindFileByCard(int32_t lUserID, int32_t lChannel, uint32_t dwFileType, int32_t nFindType,
                                   const char* sCardNumber, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime);
FLK_API int32_t FLK_FindNextFile_Card(int32_t lFindHandle, void* lpFindData);
/* The condition's first word is its size, 368. */
FLK_API int32_t FLK_FindFile_PCNVR(int32_t lUserID, void* pFindCond);
FLK_API int32_t FLK_FindNextFile_PCNVR(int32_t lFindHandle, void* lpFindData);
/* 484-byte condition, times at offsets 4 and 28. */
FLK_API int32_t FLK_FindFileByEvent(int32_t lUserID, void* lpSearchEventParam);
FLK_API int32_t FLK_FindNextEvent(int32_t lSearchHandle, void* lpSearchEventRet);
/* 6208-byte condition, times at offsets 4 and 28. */
FLK_API int32_t FLK_SmartSearch(int32_t lUserID, void* lpSmartSearchParam);
FLK_API int32_t FLK_SearchNextInfo(int32_t lSearchHandle, void* lpSmartSearchRet);
FLK_API int32_t FLK_StopSearch(int32_t lSearchHandle);
FLK_API int32_t FLK_InquestFindFile(int32_t lUserID);
/* 24-byte condition: only its first byte is sent. */
FLK_API int32_t FLK_InquestFindFile_V30(int32_t lUserID, void* pInquestRoom);
FLK_API int32_t FLK_InquestFindNextFile(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_InquestFindClose(int32_t lFindHandle);
/* 156-byte condition. */
FLK_API int32_t FLK_FindIpSanDirectory(int32_t lUserID, void* lpIpSanParam);
FLK_API int32_t FLK_FindNextDirectory(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_FindDirectoryClose(int32_t lFindHandle);
/* 140-byte condition, times at offsets 52 and 76; 164-byte records. */
FLK_API int32_t FLK_FindPicture(int32_t lUserID, void* pFindParam);
FLK_API int32_t FLK_FindNextPicture(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_CloseFindPicture(int32_t lFindHandle);
/* 136-byte condition; 168-byte records. The next call leaves the last error as it is. */
FLK_API int32_t FLK_FindRecordLabel(int32_t lUserID, void* lpFindLabel);
FLK_API int32_t FLK_FindNextLabel(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_StopFindLabel(int32_t lFindHandle);
/* The face searches: black list (140-byte condition, 176-byte records),
 * snapshots (64-byte condition, or 124 for the advanced form; 6196-byte
 * records: nine words, then at most 6144 picture bytes). */
FLK_API int32_t FLK_FindBlackList(int32_t lUserID, void* lpFindCond);
FLK_API int32_t FLK_FindNextBlackList(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_FindBlackListClose(int32_t lFindHandle);
FLK_API int32_t FLK_FindSnapPicture(int32_t lUserID, void* lpFindCond);
FLK_API int32_t FLK_AdvanceFindSnapPicture(int32_t lUserID, void* lpFindCond);
FLK_API int32_t FLK_FindNextSnapPic(int32_t lFindHandle, void* lpFindData);
FLK_API int32_t FLK_FindSnapPicClose(int32_t lFindHandle);
FLK_API int32_t FLK_FindClose(int32_t lFindHandle);
FLK_API int32_t FLK_FindClose_V30(int32_t lFindHandle);
FLK_API int32_t FLK_FindClose_PCNVR(int32_t lFindHandle);

/* Log searches. Next record sizes: FindNextLog 100, _V30 and _MATRIX 12072,
 * FindNextPDCInfo 312, FindNextAlarmHostLog 12060. Select modes: 0 all times
 * and all types, 1 all times, 2 the given times and all types, 3 the given
 * times; a type given as 0 means all. */
FLK_API int32_t FLK_FindDVRLog(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType, uint32_t dwMinorType,
                               FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime);
FLK_API int32_t FLK_FindNextLog(int32_t lLogHandle, void* lpLogData);
FLK_API int32_t FLK_FindLogClose(int32_t lLogHandle);
FLK_API int32_t FLK_FindDVRLog_V30(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType, uint32_t dwMinorType,
                                   FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime, int32_t bOnlySmartSearch);
FLK_API int32_t FLK_FindNextLog_V30(int32_t lLogHandle, void* lpLogData);
FLK_API int32_t FLK_FindLogClose_V30(int32_t lLogHandle);
/* The 56 extra bytes follow the stop time in the request. */
FLK_API int32_t FLK_FindDVRLog_Matrix(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType,
                                      uint32_t dwMinorType, void* lpExtra, FLK_DATETIME* lpStartTime,
                                      FLK_DATETIME* lpStopTime);
FLK_API int32_t FLK_FindNextLog_MATRIX(int32_t lLogHandle, void* lpLogData);
FLK_API int32_t FLK_FindPDCInfo(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime,
                                FLK_DATETIME* lpStopTime);
FLK_API int32_t FLK_FindNextPDCInfo(int32_t lFindHandle, void* lpInfo);
FLK_API int32_t FLK_FindPDCClose(int32_t lFindHandle);
/* 60-byte condition: two 16-bit types, then start and stop at 4 and 28. The
 * mode rules write into the caller's record. */
FLK_API int32_t FLK_FindAlarmHostLog(int32_t lUserID, int32_t lSelectMode, void* lpSearchParam);
FLK_API int32_t FLK_FindNextAlarmHostLog(int32_t lFindHandle, void* lpLogData);
FLK_API int32_t FLK_FindAlarmHostLogClose(int32_t lFindHandle);
/* 64-byte condition, times at offsets 4 and 28; 448-byte records. The next
 * call leaves the last error as it is (6 for a record of a wrong size). */
FLK_API int32_t FLK_FindFaceMatchAlarm(int32_t lUserID, void* lpFaceMatchCond);
FLK_API int32_t FLK_FindNextFaceMatchAlarm(int32_t lFindHandle, void* lpFaceMatchAlarm);
FLK_API int32_t FLK_FindFaceMatchAlarmClose(int32_t lFindHandle);

/* A picture by its name: into a file, or into the caller's buffer (with no
 * buffer and a size of 0 only its length is given). */
FLK_API int32_t FLK_GetPicture(int32_t lUserID, const char* sPictureName, const char* sFileName);
FLK_API int32_t FLK_GetPicture_V30(int32_t lUserID, const char* sPictureName, char* sDVRPicBuf, uint32_t dwBufLen,
                                   uint32_t* lpSizeReturned);

#ifdef __cplusplus
}
#endif

#endif
