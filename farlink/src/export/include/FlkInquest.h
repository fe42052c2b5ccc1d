/* Recorders built for interrogation rooms: disc burning, file deletion,
 * picture-in-picture, system information, messages, stream encryption, the
 * file upload and the event resume. Records are those of the device's
 * protocol in host byte order: burn scheme 368 bytes, file list 812 (its first
 * word a non-zero count), burn state 124, picture-in-picture status 28 (long
 * form 744, its 16-bit size word 744), key record 80, system information 320,
 * message 44. A room is the first byte of the buffer given. */
#ifndef FLK_INQUEST_H
#define FLK_INQUEST_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One-shot commands on the user's link unless they say otherwise. Each returns
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null record or room, or the device's
 * refusal. The _V30 and _V40 forms name the room; older devices get the older
 * command without it. */

/** Reads the disc burning scheme into lpScheme. */
FLK_API int32_t FLK_InquestGetCDRWScheme(int32_t lUserID, void* lpScheme);
/** Writes the disc burning scheme from lpScheme. */
FLK_API int32_t FLK_InquestSetCDRWScheme(int32_t lUserID, void* lpScheme);
/** Deletes the files of the file list lpFileList (its first word not 0). */
FLK_API int32_t FLK_InquestDeleteFile(int32_t lUserID, void* lpFileList);
/** Burns the files of the file list lpFileList (its first word not 0) to disc. */
FLK_API int32_t FLK_InquestCDWByFile(int32_t lUserID, void* lpFileList);
/** Starts burning with value dwValue (sent in the caller's byte order). */
FLK_API int32_t FLK_InquestStartCDW(int32_t lUserID, uint32_t dwValue);
/** Stops burning with value dwValue. */
FLK_API int32_t FLK_InquestStopCDW(int32_t lUserID, uint32_t dwValue);
/** Reads the burning state into lpState (the reply may take 60 s). */
FLK_API int32_t FLK_InquestGetCDWState(int32_t lUserID, void* lpState);
/** Reads the picture-in-picture status into lpStatus. */
FLK_API int32_t FLK_InquestGetPIPStatus(int32_t lUserID, void* lpStatus);
/** Writes the picture-in-picture status from lpStatus. */
FLK_API int32_t FLK_InquestSetPIPStatus(int32_t lUserID, void* lpStatus);
/** Writes whether a stream secret key is set to *pSecretSet. */
FLK_API int32_t FLK_InquestCheckSecretKey(int32_t lUserID, uint32_t* pSecretSet);
/** Sets the stream secret key from the key record lpSecretKey. */
FLK_API int32_t FLK_InquestSetSecretKey(int32_t lUserID, void* lpSecretKey);
/** Turns the stream encryption of channel dwChannel on or off (dwSetFlag). */
FLK_API int32_t FLK_InquestStreamEncrypt(int32_t lUserID, uint32_t dwChannel, uint32_t dwSetFlag);
/** Writes the encryption state of channel dwChannel to *pEncryptState. */
FLK_API int32_t FLK_InquestGetEncryptState(int32_t lUserID, uint32_t dwChannel, uint32_t* pEncryptState);
/** Deletes the files of lpFileList in room lpInquestRoom (its first byte the
 * room number). */
FLK_API int32_t FLK_InquestDeleteFile_V30(int32_t lUserID, void* lpInquestRoom, void* lpFileList);
/** Reads the picture-in-picture status of room lpInquestRoom into lpStatus. */
FLK_API int32_t FLK_InquestGetPIPStatus_V30(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
/** Writes the picture-in-picture status of room lpInquestRoom from lpStatus. */
FLK_API int32_t FLK_InquestSetPIPStatus_V30(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
/** Reads the long picture-in-picture status of room lpInquestRoom into lpStatus,
 * from older devices widened. */
FLK_API int32_t FLK_InquestGetPIPStatus_V40(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
/** Writes the long picture-in-picture status of room lpInquestRoom, to older
 * devices in their short form. */
FLK_API int32_t FLK_InquestSetPIPStatus_V40(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
/** Reads the interrogation system information into lpSystemInfo. */
FLK_API int32_t FLK_InquestGetSystemInfo(int32_t lUserID, void* lpSystemInfo);
/** Writes the interrogation system information from lpSystemInfo. */
FLK_API int32_t FLK_InquestSetSystemInfo(int32_t lUserID, void* lpSystemInfo);
/** Sends the 44-byte message lpMessage to room lpInquestRoom. */
FLK_API int32_t FLK_InquestSendMessage(int32_t lUserID, void* lpInquestRoom, void* lpMessage);
/** Starts burning in room lpInquestRoom with value dwValue. */
FLK_API int32_t FLK_InquestStartCDW_V30(int32_t lUserID, void* lpInquestRoom, uint32_t dwValue);
/** Stops burning in room lpInquestRoom with value dwValue. */
FLK_API int32_t FLK_InquestStopCDW_V30(int32_t lUserID, void* lpInquestRoom, uint32_t dwValue);
/** Reads the burning state of room lpInquestRoom into lpState (the reply may
 * take 60 s). */
FLK_API int32_t FLK_InquestGetCDWState_V30(int32_t lUserID, void* lpInquestRoom, void* lpState);
/** Writes the recorder's interrogation software version to pVersion4 (major and
 * minor in the first two bytes; 0.0 from a device that knows neither query). */
FLK_API int32_t FLK_InquestGetDeviceVersion(int32_t lUserID, uint8_t* pVersion4);
/** Gives the user's live views and playbacks the 16-byte stream key sSecretKey
 * to decrypt with; nothing is sent. TRUE with the last error left as it was, or
 * FALSE: FLK_ERR_PARAMETER for a null key. */
FLK_API int32_t FLK_SetSDKSecretKey(int32_t lUserID, const char* sSecretKey);

/* The upload and the event resume run as sessions of their own; a handle ends
 * with its close or stop call, FLK_Logout_V30 of its user or the last
 * FLK_Cleanup. */

/** Starts uploading the interrogation file sFileName to room 1 as a session of
 * its own. The upload handle, or -1: FLK_ERR_OPEN_FILE, FLK_ERR_OVER_SDK_LIMIT,
 * FLK_ERR_ALLOC_RESOURCE, or the device's refusal. */
FLK_API int32_t FLK_InquestUploadFile(int32_t lUserID, const char* sFileName);
/** Starts uploading sFileName to room lpInquestRoom (its first byte the room
 * number). The upload handle, or -1 as FLK_InquestUploadFile. */
FLK_API int32_t FLK_InquestUploadFile_V30(int32_t lUserID, void* lpInquestRoom, const char* sFileName);
/** Ends an upload session and frees its handle. TRUE, or FALSE:
 * FLK_ERR_PARAMETER or FLK_ERR_ORDER for a bad handle. */
FLK_API int32_t FLK_InquestUploadClose(int32_t lUploadHandle);
/** The upload's state, its progress in percent to *pProgress; or -1 as
 * FLK_InquestUploadClose. */
FLK_API int32_t FLK_InquestGetUploadState(int32_t lUploadHandle, uint32_t* pProgress);

/** Starts resuming an event as the 364-byte record lpResumeEvent (first word the
 * resume kind, 1 or 2) says, as a backup session. The handle, or -1:
 * FLK_ERR_PARAMETER for a null record or another kind, FLK_ERR_OVER_SDK_LIMIT,
 * FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_InquestResumeEvent(int32_t lUserID, void* lpResumeEvent);
/** Writes the resume's state to *pState. TRUE, or FALSE as
 * FLK_InquestUploadClose. */
FLK_API int32_t FLK_InquestGetResumeProgress(int32_t lHandle, uint32_t* pState);
/** Ends a resume session and frees its handle. TRUE, or FALSE as
 * FLK_InquestUploadClose. */
FLK_API int32_t FLK_InquestStopResume(int32_t lHandle);

#ifdef __cplusplus
}
#endif

#endif
