/* Recordings on a device: playback by file name, by channel and time or by
 * stream identifier, downloads into local files, the steering of a running
 * playback, and the locks that keep recordings from being overwritten. A
 * playback handle is 0..511, -1 on failure. */
#ifndef FLK_PLAYBACK_H
#define FLK_PLAYBACK_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The data callback of a playback: (handle, data type, bytes, length, user
 * value). Data type 1 is the 40-byte stream header, which comes first. */
typedef void (*FLK_PLAY_DATA_CALLBACK)(int32_t lPlayHandle, uint32_t dwDataType, uint8_t* pBuffer,
                                       uint32_t dwBufSize, uintptr_t dwUser);
typedef void (*FLK_PLAY_DATA_CALLBACK_V40)(int32_t lPlayHandle, uint32_t dwDataType, uint8_t* pBuffer,
                                           uint32_t dwBufSize, void* pUser);

/* A channel and time span of FLK_PlayBackReverseByTime_V40 and FLK_GetFileByTime_V40. */
typedef struct FLK_PLAYCOND {
    int32_t lChannel;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uint8_t byCond1;
    uint8_t byRes[3];
} FLK_PLAYCOND;
FLK_STATIC_ASSERT(sizeof(FLK_PLAYCOND) == 56, "FLK_PLAYCOND size");
FLK_STATIC_ASSERT(offsetof(FLK_PLAYCOND, struStopTime) == 28 && offsetof(FLK_PLAYCOND, byCond1) == 52,
                  "FLK_PLAYCOND offsets");

/* The request of FLK_PlayBackByTime_V40: a stream identifier (channel -1) or a
 * channel. The window moves the fields behind it. */
typedef struct FLK_PLAYCOND_V40 {
    uint32_t dwSize; /* not read */
    FLK_STREAM_INFO struIDInfo;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uintptr_t hPlayWnd; /* X11 window id, 0: no display */
    uint8_t byCond1;
    uint8_t byCond2;
    uint8_t byCond3;
    uint8_t byRes;
    uint32_t dwCondWord;
} FLK_PLAYCOND_V40;
FLK_STATIC_ASSERT(sizeof(FLK_PLAYCOND_V40) == 144, "FLK_PLAYCOND_V40 size");
FLK_STATIC_ASSERT(offsetof(FLK_PLAYCOND_V40, struIDInfo) == 4 && offsetof(FLK_PLAYCOND_V40, struStartTime) == 76 &&
                      offsetof(FLK_PLAYCOND_V40, struStopTime) == 100 && offsetof(FLK_PLAYCOND_V40, hPlayWnd) == 128 &&
                      offsetof(FLK_PLAYCOND_V40, byCond1) == 136 && offsetof(FLK_PLAYCOND_V40, dwCondWord) == 140,
                  "FLK_PLAYCOND_V40 offsets");

/* The request of FLK_PlayBackByTime_PCNVR; dwSize is sizeof of this record. */
typedef struct FLK_PLAYCOND_PCNVR {
    uint32_t dwSize;
    char sIPv4[16];
    char sIPv6[128];
    uint16_t wPort;
    uint8_t byRes1[2];
    char sTextA[64];
    char sTextB[48];
    int32_t lChannel;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uintptr_t hPlayWnd;
} FLK_PLAYCOND_PCNVR;
FLK_STATIC_ASSERT(sizeof(FLK_PLAYCOND_PCNVR) == 328, "FLK_PLAYCOND_PCNVR size");
FLK_STATIC_ASSERT(offsetof(FLK_PLAYCOND_PCNVR, wPort) == 148 && offsetof(FLK_PLAYCOND_PCNVR, sTextA) == 152 &&
                      offsetof(FLK_PLAYCOND_PCNVR, sTextB) == 216 && offsetof(FLK_PLAYCOND_PCNVR, lChannel) == 264 &&
                      offsetof(FLK_PLAYCOND_PCNVR, struStartTime) == 268 &&
                      offsetof(FLK_PLAYCOND_PCNVR, struStopTime) == 292 && offsetof(FLK_PLAYCOND_PCNVR, hPlayWnd) == 320,
                  "FLK_PLAYCOND_PCNVR offsets");

/* A record label of FLK_InsertRecordLabel (112 bytes); its identifier comes back in 64 bytes. */
typedef struct FLK_RECORD_LABEL {
    uint32_t dwSize; /* not read */
    FLK_DATETIME struTime;
    uint8_t byFlag;
    uint8_t byRes1[3];
    char sLabelName[40];
    uint8_t byRes2[40];
} FLK_RECORD_LABEL;
FLK_STATIC_ASSERT(sizeof(FLK_RECORD_LABEL) == 112, "FLK_RECORD_LABEL size");

/* The record of FLK_LockFileByNameV40: a name of 32 bytes and a word. */
typedef struct FLK_LOCK_BY_NAME {
    uint8_t sFileName[32];
    uint32_t dwValue;
} FLK_LOCK_BY_NAME;
FLK_STATIC_ASSERT(sizeof(FLK_LOCK_BY_NAME) == 36, "FLK_LOCK_BY_NAME size");

/* The condition of FLK_LockFileByTime and FLK_UnlockFileByTime; dwSize 76. */
typedef struct FLK_LOCK_BY_TIME_COND {
    uint32_t dwSize;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uint32_t dwWords[3];
    uint16_t wWord;
    uint8_t byBytes[5];
    uint8_t byRes[5];
} FLK_LOCK_BY_TIME_COND;
FLK_STATIC_ASSERT(sizeof(FLK_LOCK_BY_TIME_COND) == 76, "FLK_LOCK_BY_TIME_COND size");

/* The condition of FLK_LockStreamFileByTime and FLK_UnlockStreamFileByTime; dwSize 144. */
typedef struct FLK_LOCK_STREAM_BY_TIME_COND {
    uint32_t dwSize;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uint32_t dwWord52;
    uint8_t byStreamID[32];
    uint32_t dwWord88;
    uint8_t byRes1[32];
    uint32_t dwWords[2];
    uint16_t wWord;
    uint8_t byBytes[5];
    uint8_t byRes2[5];
} FLK_LOCK_STREAM_BY_TIME_COND;
FLK_STATIC_ASSERT(sizeof(FLK_LOCK_STREAM_BY_TIME_COND) == 144, "FLK_LOCK_STREAM_BY_TIME_COND size");

/* The locked time range the by-time locks give back; dwSize 72. */
typedef struct FLK_LOCK_TIME_RANGE {
    uint32_t dwSize;
    FLK_DATETIME struStartTime;
    FLK_DATETIME struStopTime;
    uint8_t byRes[20];
} FLK_LOCK_TIME_RANGE;
FLK_STATIC_ASSERT(sizeof(FLK_LOCK_TIME_RANGE) == 72, "FLK_LOCK_TIME_RANGE size");

/* ---- Starting and stopping ---- */
/* A playback or download handle is 0..511 and belongs to its user. A start
 * fails with -1 and the user check's error, FLK_ERR_PARAMETER, FLK_ERR_OVER_SDK_LIMIT
 * when 512 sessions run, FLK_ERR_ALLOC_RESOURCE, or the device's refusal. A
 * function on a handle fails with FLK_ERR_PARAMETER outside 0..511 and
 * FLK_ERR_ORDER for one that is not open. Stream and draw callbacks run on the
 * playback's own threads; their buffers are valid during the call only. */

/** Starts playing recording sPlayBackFileName (under 100 characters) of the
 * device, shown in window hWnd when given. The playback handle, or -1. */
FLK_API int32_t FLK_PlayBackByName(int32_t lUserID, const char* sPlayBackFileName, uintptr_t hWnd);
/** Starts playing recording sPlayBackFileName backwards. The playback handle, or
 * -1 as FLK_PlayBackByName. */
FLK_API int32_t FLK_PlayBackReverseByName(int32_t lUserID, const char* sPlayBackFileName, uintptr_t hWnd);
/** Starts playing channel lChannel from lpStartTime to lpStopTime (start not
 * after stop), shown in hWnd. The playback handle, or -1: FLK_ERR_PARAMETER for
 * a bad time range. */
FLK_API int32_t FLK_PlayBackByTime(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime,
                                   FLK_DATETIME* lpStopTime, uintptr_t hWnd);
/** As FLK_PlayBackByTime with the two further request words dwWordA and dwWordB.
 * The playback handle, or -1. */
FLK_API int32_t FLK_PlayBackByTime_NEW(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime,
                                       FLK_DATETIME* lpStopTime, uint32_t dwWordA, uint32_t dwWordB, uintptr_t hWnd);
/** Starts playing backwards the channel and time range pPlayCond gives, shown in
 * hWnd. The playback handle, or -1: FLK_ERR_PARAMETER for a null record or a
 * bad time range. */
FLK_API int32_t FLK_PlayBackReverseByTime_V40(int32_t lUserID, uintptr_t hWnd, FLK_PLAYCOND* pPlayCond);
/** Starts a playback by channel and time range, or by stream ID when the channel
 * is -1, as pPlayCond gives. The playback handle, or -1: FLK_ERR_PARAMETER for
 * a null record, a bad time range, or channel -1 without stream ID. */
FLK_API int32_t FLK_PlayBackByTime_V40(int32_t lUserID, FLK_PLAYCOND_V40* pPlayCond);
/** Starts a playback of a network recorder as pPlayCond (dwSize 320) gives. The
 * playback handle, or -1: FLK_ERR_PARAMETER for a null record, another size or
 * a bad time range. */
FLK_API int32_t FLK_PlayBackByTime_PCNVR(int32_t lUserID, FLK_PLAYCOND_PCNVR* pPlayCond);
/** Downloads recording sDVRFileName of the device into local file sSavedFileName
 * (at most 256 characters). The download handle, or -1: FLK_ERR_PARAMETER for a
 * null or too long name, FLK_ERR_CREATE_FILE. */
FLK_API int32_t FLK_GetFileByName(int32_t lUserID, const char* sDVRFileName, const char* sSavedFileName);
/** Downloads channel lChannel from lpStartTime to lpStopTime into local file
 * sSavedFileName. The download handle, or -1 as FLK_GetFileByName, or
 * FLK_ERR_PARAMETER for a bad time range. */
FLK_API int32_t FLK_GetFileByTime(int32_t lUserID, int32_t lChannel, FLK_DATETIME* lpStartTime,
                                  FLK_DATETIME* lpStopTime, const char* sSavedFileName);
/** Downloads the channel and time range pDownloadCond gives into local file
 * sSavedFileName. The download handle, or -1 as FLK_GetFileByTime. */
FLK_API int32_t FLK_GetFileByTime_V40(int32_t lUserID, const char* sSavedFileName, FLK_PLAYCOND* pDownloadCond);
/** Ends a playback and frees its handle. TRUE, or FALSE for a bad handle. */
FLK_API int32_t FLK_StopPlayBack(int32_t lPlayHandle);
/** Ends a download (the file keeps what was written) and frees its handle. TRUE,
 * or FALSE as FLK_StopPlayBack. */
FLK_API int32_t FLK_StopGetFile(int32_t lFileHandle);

/* ---- Steering ---- */
/** Sets the callback (with dwUser) that gets the playback's stream as it
 * arrives. TRUE, or FALSE as FLK_StopPlayBack. */
FLK_API int32_t FLK_SetPlayDataCallBack(int32_t lPlayHandle, FLK_PLAY_DATA_CALLBACK fPlayDataCallBack,
                                        uintptr_t dwUser);
/** Sets the V40 stream callback (with pUser). TRUE, or FALSE as
 * FLK_StopPlayBack. */
FLK_API int32_t FLK_SetPlayDataCallBack_V40(int32_t lPlayHandle, FLK_PLAY_DATA_CALLBACK_V40 fPlayDataCallBack,
                                            void* pUser);
/** Registers a draw callback (with pUser) on the playback's player. TRUE, or
 * FALSE as FLK_StopPlayBack. */
FLK_API int32_t FLK_RigisterPlayBackDrawFun(int32_t lPlayHandle, FLK_DRAW_CALLBACK fDrawFun, void* pUser);
/** Saves the played stream to local file sFileName from now on. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a bad name, FLK_ERR_CREATE_FILE. */
FLK_API int32_t FLK_PlayBackSaveData(int32_t lPlayHandle, const char* sFileName);
/** Stops saving the played stream. TRUE, or FALSE as FLK_StopPlayBack. */
FLK_API int32_t FLK_StopPlayBackSave(int32_t lPlayHandle);
/** Writes the time of the picture on show to lpOsdTime. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_GetPlayBackOsdTime(int32_t lPlayHandle, FLK_DATETIME* lpOsdTime);
/** Saves the picture on show to file sFileName. TRUE, or FALSE as
 * FLK_StopPlayBack. */
FLK_API int32_t FLK_PlayBackCaptureFile(int32_t lPlayHandle, const char* sFileName);
/** Saves the current picture to sPicFileName, waiting for it; dwTimeOut in ms.
 * TRUE, or FALSE as FLK_StopPlayBack. */
FLK_API int32_t FLK_CapturePlaybackPictureBlock(int32_t lPlayHandle, const char* sPicFileName, uint32_t dwTimeOut);
/** Redraws the playback's window. TRUE, or FALSE as FLK_StopPlayBack. */
FLK_API int32_t FLK_RefreshPlay(int32_t lPlayHandle);
/** The player port of the playback, or -1 with the error. */
FLK_API int32_t FLK_GetPlayBackPlayerIndex(int32_t lPlayHandle);
/** The download's progress in percent, or -1 with the error. */
FLK_API int32_t FLK_GetDownloadPos(int32_t lFileHandle);
/** The playback's progress in percent, or -1 with the error. */
FLK_API int32_t FLK_GetPlayBackPos(int32_t lPlayHandle);
/** Inserts the record label lpRecordLabel at the playback's position;
 * lpLabelID64 receives its 64-byte identifier. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_InsertRecordLabel(int32_t lPlayHandle, FLK_RECORD_LABEL* lpRecordLabel, uint8_t* lpLabelID64);
/** Runs control code dwControlCode with input dwInValue; lpOutValue receives a
 * 32-bit result. Codes that read or write more than one word fail with
 * FLK_ERR_PARAMETER (use FLK_PlayBackControl_V40). TRUE, or FALSE as
 * FLK_PlayBackControl_V40. */
FLK_API int32_t FLK_PlayBackControl(int32_t lPlayHandle, uint32_t dwControlCode, uint32_t dwInValue,
                                    uint32_t* lpOutValue);
/** Runs control code dwControlCode with the input lpInBuffer (dwInLen bytes) and
 * the output lpOutBuffer (dwOutLen bytes). TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a missing input or a value out of range, FLK_ERR_NOT_SUPPORT for an
 * unknown code or one the device's version does not allow. */
FLK_API int32_t FLK_PlayBackControl_V40(int32_t lPlayHandle, uint32_t dwControlCode, void* lpInBuffer,
                                        uint32_t dwInLen, void* lpOutBuffer, uint32_t dwOutLen);

/* ---- Locks ---- */
/** Locks recording sLockFileName (at most 100 characters) against overwriting.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null or too long name, or the
 * device's refusal. */
FLK_API int32_t FLK_LockFileByName(int32_t lUserID, const char* sLockFileName);
/** Unlocks recording sUnlockFileName. TRUE, or FALSE as FLK_LockFileByName. */
FLK_API int32_t FLK_UnlockFileByName(int32_t lUserID, const char* sUnlockFileName);
/** Locks (bLock TRUE) or unlocks the recording lpLockPara names. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_LockFileByNameV40(int32_t lUserID, int32_t bLock, FLK_LOCK_BY_NAME* lpLockPara);
/* The by-time locks leave the last error as it was on success. */

/** Locks the recordings in the time range of lpLockPara (dwSize 76); lpLockRange
 * (dwSize 72) receives the range locked. TRUE, or FALSE: FLK_ERR_PARAMETER for
 * a null record or a wrong size. */
FLK_API int32_t FLK_LockFileByTime(int32_t lUserID, FLK_LOCK_BY_TIME_COND* lpLockPara, FLK_LOCK_TIME_RANGE* lpLockRange);
/** Unlocks the recordings in the time range of lpUnlockPara; the range unlocked
 * as FLK_LockFileByTime. TRUE, or FALSE as FLK_LockFileByTime. */
FLK_API int32_t FLK_UnlockFileByTime(int32_t lUserID, FLK_LOCK_BY_TIME_COND* lpUnlockPara,
                                     FLK_LOCK_TIME_RANGE* lpUnlockRange);
/** Locks the recordings of a stream in a time range as lpLockPara (dwSize 144)
 * gives; the range as FLK_LockFileByTime. TRUE, or FALSE as FLK_LockFileByTime. */
FLK_API int32_t FLK_LockStreamFileByTime(int32_t lUserID, FLK_LOCK_STREAM_BY_TIME_COND* lpLockPara,
                                         FLK_LOCK_TIME_RANGE* lpLockRange);
/** Unlocks the recordings of a stream in a time range; as
 * FLK_LockStreamFileByTime. */
FLK_API int32_t FLK_UnlockStreamFileByTime(int32_t lUserID, FLK_LOCK_STREAM_BY_TIME_COND* lpUnlockPara,
                                           FLK_LOCK_TIME_RANGE* lpUnlockRange);

#ifdef __cplusplus
}
#endif

#endif /* FLK_PLAYBACK_H */
