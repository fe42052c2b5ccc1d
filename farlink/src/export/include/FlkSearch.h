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

/* A start returns the search handle, or -1: FLK_ERR_PARAMETER for a null or bad
 * condition or time range, FLK_ERR_OVER_SDK_LIMIT when 512 searches of its kind
 * run, FLK_ERR_ALLOC_RESOURCE, or the device's refusal. A next call writes one
 * record of its fixed size and returns the status above, or -1:
 * FLK_ERR_PARAMETER for a null record, else the search's error. A close ends
 * the search and frees its handle: TRUE, or FALSE for a bad handle. Close a
 * search with the close of its own start: record-style and log-style handles
 * are kept apart. Handles end too with FLK_Logout_V30 of their user. */

/* Recording searches. Next record sizes: FindNextFile 152, _V30 188, _V40 320,
 * _Card 184, _PCNVR 196, FindNextEvent 456, SearchNextInfo 64,
 * InquestFindNextFile 40, FindNextDirectory 148. */
/** Starts searching channel lChannel for recordings of type dwFileType between
 * lpStartTime and lpStopTime. */
FLK_API int32_t FLK_FindFile(int32_t lUserID, int32_t lChannel, uint32_t dwFileType, FLK_DATETIME* lpStartTime,
                             FLK_DATETIME* lpStopTime);
/** Fetches the next recording (152 bytes) of a FLK_FindFile search into
 * lpFindData. */
FLK_API int32_t FLK_FindNextFile(int32_t lFindHandle, void* lpFindData);
/** Starts a recording search with the condition pFindCond. */
FLK_API int32_t FLK_FindFile_V30(int32_t lUserID, FLK_FILECOND* pFindCond);
/** Fetches the next recording (188 bytes) of a FLK_FindFile_V30 search. */
FLK_API int32_t FLK_FindNextFile_V30(int32_t lFindHandle, void* lpFindData);
/** Starts a recording search with the V40 condition pFindCond. */
FLK_API int32_t FLK_FindFile_V40(int32_t lUserID, FLK_FILECOND_V40* pFindCond);
/** Fetches the next recording (320 bytes) of a FLK_FindFile_V40 search. */
FLK_API int32_t FLK_FindNextFile_V40(int32_t lFindHandle, void* lpFindData);
/** Starts a recording search as FLK_FindFile, by card number sCardNumber when
 * nFindType is set (then not null). */
FLK_API int32_t FLK_FindFileByCard(int32_t lUserID, int32_t lChannel, uint32_t dwFileType, int32_t nFindType,
                                   const char* sCardNumber, FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime);
/** Fetches the next recording (184 bytes) of a FLK_FindFileByCard search. */
FLK_API int32_t FLK_FindNextFile_Card(int32_t lFindHandle, void* lpFindData);
/** Starts a recording search of a network recorder with the 368-byte condition
 * pFindCond (its first word 368); close it with FLK_FindClose_PCNVR. */
FLK_API int32_t FLK_FindFile_PCNVR(int32_t lUserID, void* pFindCond);
/** Fetches the next recording (196 bytes) of a FLK_FindFile_PCNVR search. */
FLK_API int32_t FLK_FindNextFile_PCNVR(int32_t lFindHandle, void* lpFindData);
/** Starts a search for recordings by event with the 484-byte condition (times at
 * offsets 4 and 28). */
FLK_API int32_t FLK_FindFileByEvent(int32_t lUserID, void* lpSearchEventParam);
/** Fetches the next event (456 bytes) of a FLK_FindFileByEvent search. */
FLK_API int32_t FLK_FindNextEvent(int32_t lSearchHandle, void* lpSearchEventRet);
/** Starts a smart search with the 6208-byte condition (times at offsets 4 and
 * 28); end it with FLK_StopSearch. */
FLK_API int32_t FLK_SmartSearch(int32_t lUserID, void* lpSmartSearchParam);
/** Fetches the next result (64 bytes) of a FLK_SmartSearch. */
FLK_API int32_t FLK_SearchNextInfo(int32_t lSearchHandle, void* lpSmartSearchRet);
/** Ends a FLK_SmartSearch. */
FLK_API int32_t FLK_StopSearch(int32_t lSearchHandle);
/** Starts a search for the interrogation files of room 1. */
FLK_API int32_t FLK_InquestFindFile(int32_t lUserID);
/** Starts a search for the interrogation files of the room pInquestRoom names
 * (its first byte). */
FLK_API int32_t FLK_InquestFindFile_V30(int32_t lUserID, void* pInquestRoom);
/** Fetches the next interrogation file (40 bytes). */
FLK_API int32_t FLK_InquestFindNextFile(int32_t lFindHandle, void* lpFindData);
/** Ends an interrogation file search. */
FLK_API int32_t FLK_InquestFindClose(int32_t lFindHandle);
/** Starts a search of the IP SAN's directories with the 156-byte condition. */
FLK_API int32_t FLK_FindIpSanDirectory(int32_t lUserID, void* lpIpSanParam);
/** Fetches the next directory (148 bytes). */
FLK_API int32_t FLK_FindNextDirectory(int32_t lFindHandle, void* lpFindData);
/** Ends a directory search. */
FLK_API int32_t FLK_FindDirectoryClose(int32_t lFindHandle);
/** Starts a picture search with the 140-byte condition (times at offsets 52 and
 * 76). */
FLK_API int32_t FLK_FindPicture(int32_t lUserID, void* pFindParam);
/** Fetches the next picture record (164 bytes). */
FLK_API int32_t FLK_FindNextPicture(int32_t lFindHandle, void* lpFindData);
/** Ends a picture search. */
FLK_API int32_t FLK_CloseFindPicture(int32_t lFindHandle);
/** Starts a record-label search with the 136-byte condition. */
FLK_API int32_t FLK_FindRecordLabel(int32_t lUserID, void* lpFindLabel);
/** Fetches the next label (168 bytes); leaves the last error as it is. */
FLK_API int32_t FLK_FindNextLabel(int32_t lFindHandle, void* lpFindData);
/** Ends a record-label search. */
FLK_API int32_t FLK_StopFindLabel(int32_t lFindHandle);
/* The face searches: black list (140-byte condition, 176-byte records),
 * snapshots (64-byte condition, or 124 for the advanced form; 6196-byte
 * records: nine words, then at most 6144 picture bytes). */
/** Starts a black-list search with the 140-byte condition. */
FLK_API int32_t FLK_FindBlackList(int32_t lUserID, void* lpFindCond);
/** Fetches the next black-list record (176 bytes). */
FLK_API int32_t FLK_FindNextBlackList(int32_t lFindHandle, void* lpFindData);
/** Ends a black-list search. */
FLK_API int32_t FLK_FindBlackListClose(int32_t lFindHandle);
/** Starts a snapshot search with the 64-byte condition. */
FLK_API int32_t FLK_FindSnapPicture(int32_t lUserID, void* lpFindCond);
/** Starts a snapshot search with the 124-byte advanced condition. */
FLK_API int32_t FLK_AdvanceFindSnapPicture(int32_t lUserID, void* lpFindCond);
/** Fetches the next snapshot record (6196 bytes). */
FLK_API int32_t FLK_FindNextSnapPic(int32_t lFindHandle, void* lpFindData);
/** Ends a snapshot search. */
FLK_API int32_t FLK_FindSnapPicClose(int32_t lFindHandle);
/** Ends a recording search; the same as FLK_FindClose_V30. */
FLK_API int32_t FLK_FindClose(int32_t lFindHandle);
/** Ends a recording-style search (recordings, events) and frees its handle. */
FLK_API int32_t FLK_FindClose_V30(int32_t lFindHandle);
/** Ends a FLK_FindFile_PCNVR search. */
FLK_API int32_t FLK_FindClose_PCNVR(int32_t lFindHandle);

/* Log searches. Next record sizes: FindNextLog 100, _V30 and _MATRIX 12072,
 * FindNextPDCInfo 312, FindNextAlarmHostLog 12060. Select modes: 0 all times
 * and all types, 1 all times, 2 the given times and all types, 3 the given
 * times; a type given as 0 means all. */
/** Starts a log search in select mode lSelectMode for dwMajorType and
 * dwMinorType between lpStartTime and lpStopTime. */
FLK_API int32_t FLK_FindDVRLog(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType, uint32_t dwMinorType,
                               FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime);
/** Fetches the next log entry (100 bytes). */
FLK_API int32_t FLK_FindNextLog(int32_t lLogHandle, void* lpLogData);
/** Ends a log search; the same as FLK_FindLogClose_V30. */
FLK_API int32_t FLK_FindLogClose(int32_t lLogHandle);
/** Starts a log search as FLK_FindDVRLog; bOnlySmartSearch TRUE asks for the
 * smart-search entries only. */
FLK_API int32_t FLK_FindDVRLog_V30(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType, uint32_t dwMinorType,
                                   FLK_DATETIME* lpStartTime, FLK_DATETIME* lpStopTime, int32_t bOnlySmartSearch);
/** Fetches the next log entry (12072 bytes). */
FLK_API int32_t FLK_FindNextLog_V30(int32_t lLogHandle, void* lpLogData);
/** Ends a log-style search (logs, PDC, alarm-host logs, face databases) and
 * frees its handle. */
FLK_API int32_t FLK_FindLogClose_V30(int32_t lLogHandle);
/** Starts a matrix log search as FLK_FindDVRLog, with the 56 bytes of lpExtra
 * after the stop time. */
FLK_API int32_t FLK_FindDVRLog_Matrix(int32_t lUserID, int32_t lSelectMode, uint32_t dwMajorType,
                                      uint32_t dwMinorType, void* lpExtra, FLK_DATETIME* lpStartTime,
                                      FLK_DATETIME* lpStopTime);
/** Fetches the next matrix log entry (12072 bytes). */
FLK_API int32_t FLK_FindNextLog_MATRIX(int32_t lLogHandle, void* lpLogData);
/** Starts a search for the people-counting data of channel lChannel between
 * lpStartTime and lpStopTime. */
FLK_API int32_t FLK_FindPDCInfo(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime,
                                FLK_DATETIME* lpStopTime);
/** Fetches the next counting record (312 bytes). */
FLK_API int32_t FLK_FindNextPDCInfo(int32_t lFindHandle, void* lpInfo);
/** Ends a counting-data search. */
FLK_API int32_t FLK_FindPDCClose(int32_t lFindHandle);
/** Starts an alarm-host log search in mode lSelectMode with the 60-byte
 * condition, which the mode rules write into; a success leaves the last error
 * as it was. */
FLK_API int32_t FLK_FindAlarmHostLog(int32_t lUserID, int32_t lSelectMode, void* lpSearchParam);
/** Fetches the next alarm-host log entry (12060 bytes); a null record gives -1
 * without an error. */
FLK_API int32_t FLK_FindNextAlarmHostLog(int32_t lFindHandle, void* lpLogData);
/** Ends an alarm-host log search. */
FLK_API int32_t FLK_FindAlarmHostLogClose(int32_t lFindHandle);
/** Starts a search for face-match alarms with the 64-byte condition (times at
 * offsets 4 and 28). */
FLK_API int32_t FLK_FindFaceMatchAlarm(int32_t lUserID, void* lpFaceMatchCond);
/** Fetches the next face-match alarm (448 bytes); leaves the last error as it is
 * (FLK_ERR_VERSION_MISMATCH for a record of a wrong size). */
FLK_API int32_t FLK_FindNextFaceMatchAlarm(int32_t lFindHandle, void* lpFaceMatchAlarm);
/** Ends a face-match alarm search. */
FLK_API int32_t FLK_FindFaceMatchAlarmClose(int32_t lFindHandle);

/** Downloads the device's picture sPictureName into local file sFileName. TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null name, FLK_ERR_CREATE_FILE, or the
 * device's refusal. */
FLK_API int32_t FLK_GetPicture(int32_t lUserID, const char* sPictureName, const char* sFileName);
/** Reads the device's picture sPictureName into sDVRPicBuf (dwBufLen bytes), its
 * length to *lpSizeReturned; with no buffer and a size of 0 only the length is
 * given. TRUE, or FALSE: FLK_ERR_PARAMETER for a null name or length pointer,
 * FLK_ERR_BUFFER_TOO_SMALL when the picture does not fit. */
FLK_API int32_t FLK_GetPicture_V30(int32_t lUserID, const char* sPictureName, char* sDVRPicBuf, uint32_t dwBufLen,
                                   uint32_t* lpSizeReturned);

#ifdef __cplusplus
}
#endif

#endif
