/* Face analysis devices: the black list of faces with their pictures, the
 * face and snapshot databases and the list of databases. Picture buffers
 * carry no size: a picture copied into the caller's buffer is as long as the
 * device says, and never longer than the 2 MB reply it came in; a reply whose
 * pictures do not lie inside the bytes received is refused (error 6) and
 * nothing is copied. */
#ifndef FLK_FACE_DATABASE_H
#define FLK_FACE_DATABASE_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One picture entry: two lengths and where the two pictures are. */
typedef struct {
    uint32_t dwFirstLength;
    uint32_t dwSecondLength;
    uint8_t byRes[20];
    uint8_t* pFirst;
    uint8_t* pSecond;
} FLK_FACE_PIC_ENTRY;

/* The black-list record of FLK_AddBlackList and FLK_UpdateBlackList; dwSize
 * is sizeof. The pictures of the ten entries follow the record on the wire,
 * each entry's first picture, then its second. */
typedef struct {
    uint32_t dwSize;
    uint8_t struInfo[156];
    uint8_t byRes1[20];
    uint32_t dwValue180;
    FLK_FACE_PIC_ENTRY struPic[10];
    uint8_t byRes2[40];
} FLK_BLACKLIST_PARA;

/* What FLK_GetBlackListPicture fills: the lengths, and the pictures into the
 * buffers the entries point to (where pointer and length are both set). */
typedef struct {
    uint32_t dwSize;
    uint32_t dwValue4;
    uint8_t byRes[20];
    FLK_FACE_PIC_ENTRY struPic[10];
} FLK_BLACKLIST_PICTURE;

/* FLK_GetFaceMatchPic's result: the two lengths and the two pictures. */
typedef struct {
    uint32_t dwSize;
    uint32_t dwFirstLength;
    uint32_t dwSecondLength;
    uint8_t byRes[20];
    uint8_t* pFirst;
    uint8_t* pSecond;
} FLK_FACE_MATCH_PIC;

/* FLK_FindMatchPicture's result: three words, the picture length and the picture. */
typedef struct {
    uint32_t dwSize;
    uint32_t dwValue[3];
    uint32_t dwPicLength;
    uint8_t byRes[64];
    uint8_t* pPicture;
} FLK_FIND_MATCH_RESULT;

/* One-shot commands on the user's link except the searches below; records and
 * the buffers they point to stay the caller's. Replies of up to 2 MB are read
 * into a buffer of the library's first. */

/** Adds black list lListID from lpBlackList, its pictures included. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_AddBlackList(int32_t lUserID, int32_t lListID, FLK_BLACKLIST_PARA* lpBlackList);
/** Replaces black list lListID from lpBlackList. TRUE, or FALSE as
 * FLK_AddBlackList. */
FLK_API int32_t FLK_UpdateBlackList(int32_t lUserID, int32_t lListID, FLK_BLACKLIST_PARA* lpBlackList);
/** Reads the pictures of black list lListID into lpPicture and the buffers it
 * points to. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record,
 * FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_GetBlackListPicture(int32_t lUserID, int32_t lListID, FLK_BLACKLIST_PICTURE* lpPicture);
/** Deletes entry lSecondID of black list lListID. TRUE, or FALSE with the
 * device's refusal. */
FLK_API int32_t FLK_DelBlackList(int32_t lUserID, int32_t lListID, int32_t lSecondID);
/** Reads the two pictures of a face match that the 36-byte condition lpMatchCond
 * (first word its size) names into lpMatchPic (dwSize set to 40, lengths set).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null condition or result,
 * FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_GetFaceMatchPic(int32_t lUserID, void* lpMatchCond, FLK_FACE_MATCH_PIC* lpMatchPic);
/** Finds the picture that the 80-byte condition lpMatchCond names; lpResult
 * receives three words, the picture length and the picture. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null condition, FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_FindMatchPicture(int32_t lUserID, void* lpMatchCond, FLK_FIND_MATCH_RESULT* lpResult);
/** Reads the background picture of channel lChannel into lpBuffer, which must
 * hold what the device sends (at most 2 MB); *lpReturnedLength receives its
 * length. TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer,
 * FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_FindBackgroundPic(int32_t lUserID, int32_t lChannel, char* lpBuffer, uint32_t* lpReturnedLength);

/* The face database records (288 bytes, first word the size), the database
 * records (128, first word the size) and keys (76). A delete record is a kind
 * word (0: a number follows, 1: a key follows) and the number or the key: 98
 * bytes for a face record, 152 for a snapshot. */
/** Adds the face record lpRecord (288 bytes) to database lDataBaseID. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record, or the device's refusal
 * (FLK_ERR_VCA_* numbers). */
FLK_API int32_t FLK_AddFaceDBRecord(int32_t lUserID, int32_t lDataBaseID, void* lpRecord);
/** Replaces a face record of database lDataBaseID with lpRecord. TRUE, or FALSE
 * as FLK_AddFaceDBRecord. */
FLK_API int32_t FLK_UpdateFaceDBRecord(int32_t lUserID, int32_t lDataBaseID, void* lpRecord);
/** Deletes from database lDataBaseID the face record the delete record lpRecord
 * names (by number or by key). TRUE, or FALSE as FLK_AddFaceDBRecord. */
FLK_API int32_t FLK_DeleteFaceDBRecord(int32_t lUserID, int32_t lDataBaseID, void* lpRecord);
/** Creates the face database lpDataBase (128 bytes) describes. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record, or the device's refusal. */
FLK_API int32_t FLK_AddDataBase(int32_t lUserID, void* lpDataBase);
/** Changes the face database lpDataBase describes. TRUE, or FALSE as
 * FLK_AddDataBase. */
FLK_API int32_t FLK_UpdateDataBase(int32_t lUserID, void* lpDataBase);
/** Deletes the face database the 76-byte key lpDataBaseKey names. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null key, or the device's refusal. */
FLK_API int32_t FLK_DeleteDataBase(int32_t lUserID, void* lpDataBaseKey);
/** Deletes the snapshot record the delete record lpRecord names from snapshot
 * database lID. TRUE, or FALSE: FLK_ERR_PARAMETER for a null record, or the
 * device's refusal. */
FLK_API int32_t FLK_DeleteSnapDBRecord(int32_t lUserID, int32_t lID, void* lpRecord);

/* The database searches run in the background: each hit reaches the callback
 * on the search's thread as (handle, 0, the device's last status-160 value,
 * record, length, user value), the record followed by its data and pointing
 * at it; both live only during the call. The progress is the device's value,
 * 100 when complete, 400 when failed. Conditions: 204 bytes (inquire faces),
 * 328 (search faces), 152 (inquire snapshots, after lValue), 348 (search
 * snapshots). */
typedef void (*FLK_FACE_SEARCH_CALLBACK)(int32_t lHandle, uint32_t dwType, uint32_t dwValue, void* lpRecord,
                                         uint32_t dwLength, void* pUserData);
/** Starts a background inquiry of face records with the 204-byte condition
 * lpCond; hits go to cbSearch with pUserData. The search handle, or -1:
 * FLK_ERR_PARAMETER for a null condition, FLK_ERR_OVER_SDK_LIMIT,
 * FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_InquireFaceDBRecord(int32_t lUserID, void* lpCond, FLK_FACE_SEARCH_CALLBACK cbSearch,
                                        void* pUserData);
/** Starts a background search of the face databases with the 328-byte condition
 * lpCond. The search handle, or -1 as FLK_InquireFaceDBRecord. */
FLK_API int32_t FLK_SearchFaceDB(int32_t lUserID, void* lpCond, FLK_FACE_SEARCH_CALLBACK cbSearch, void* pUserData);
/** Starts a background inquiry of snapshot records with lValue and the 152-byte
 * condition lpCond. The search handle, or -1 as FLK_InquireFaceDBRecord. */
FLK_API int32_t FLK_InquireSnapDBRecord(int32_t lUserID, int32_t lValue, void* lpCond,
                                        FLK_FACE_SEARCH_CALLBACK cbSearch, void* pUserData);
/** Starts a background search of the snapshot database with the 348-byte
 * condition lpCond. The search handle, or -1 as FLK_InquireFaceDBRecord. */
FLK_API int32_t FLK_SearchSnapDB(int32_t lUserID, void* lpCond, FLK_FACE_SEARCH_CALLBACK cbSearch, void* pUserData);
/** Writes the search's progress to *pProgress (100 complete, 400 failed). TRUE,
 * or FALSE: FLK_ERR_PARAMETER for a null pointer or a handle out of range,
 * FLK_ERR_ORDER for one not open. */
FLK_API int32_t FLK_GetInquireFaceDBProgress(int32_t lHandle, uint32_t* pProgress);
/** As FLK_GetInquireFaceDBProgress. */
FLK_API int32_t FLK_GetSearchFaceDBProgress(int32_t lHandle, uint32_t* pProgress);
/** As FLK_GetInquireFaceDBProgress. */
FLK_API int32_t FLK_GetInquireSnapDBProgress(int32_t lHandle, uint32_t* pProgress);
/** As FLK_GetInquireFaceDBProgress. */
FLK_API int32_t FLK_GetSearchSnapDBProgress(int32_t lHandle, uint32_t* pProgress);
/** Ends a database search and frees its handle. TRUE, or FALSE as
 * FLK_GetInquireFaceDBProgress. */
FLK_API int32_t FLK_StopSearchDB(int32_t lHandle);

/* The list of databases: a log-style search with a 16-byte condition and
 * 128-byte records; closed with FLK_FindDataBaseClose (or FLK_FindLogClose_V30). */
/** Starts listing the face databases with the 16-byte condition lpFindCond. The
 * find handle, or -1: FLK_ERR_PARAMETER for a null condition,
 * FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_FindDataBase(int32_t lUserID, void* lpFindCond);
/** Fetches the next database record (128 bytes) into lpDataBase. The search
 * state (as FLK_FindNextLog_V30), or -1: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_FindNextDataBase(int32_t lFindHandle, void* lpDataBase);
/** Ends a database listing; the same as FLK_FindLogClose_V30. TRUE, or FALSE
 * with the search's error. */
FLK_API int32_t FLK_FindDataBaseClose(int32_t lFindHandle);

#ifdef __cplusplus
}
#endif

#endif
