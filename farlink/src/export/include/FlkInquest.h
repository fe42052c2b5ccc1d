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

FLK_API int32_t FLK_InquestGetCDRWScheme(int32_t lUserID, void* lpScheme);
FLK_API int32_t FLK_InquestSetCDRWScheme(int32_t lUserID, void* lpScheme);
FLK_API int32_t FLK_InquestDeleteFile(int32_t lUserID, void* lpFileList);
FLK_API int32_t FLK_InquestCDWByFile(int32_t lUserID, void* lpFileList);
FLK_API int32_t FLK_InquestStartCDW(int32_t lUserID, uint32_t dwValue);
FLK_API int32_t FLK_InquestStopCDW(int32_t lUserID, uint32_t dwValue);
FLK_API int32_t FLK_InquestGetCDWState(int32_t lUserID, void* lpState);
FLK_API int32_t FLK_InquestGetPIPStatus(int32_t lUserID, void* lpStatus);
FLK_API int32_t FLK_InquestSetPIPStatus(int32_t lUserID, void* lpStatus);
FLK_API int32_t FLK_InquestCheckSecretKey(int32_t lUserID, uint32_t* pSecretSet);
FLK_API int32_t FLK_InquestSetSecretKey(int32_t lUserID, void* lpSecretKey);
FLK_API int32_t FLK_InquestStreamEncrypt(int32_t lUserID, uint32_t dwChannel, uint32_t dwSetFlag);
FLK_API int32_t FLK_InquestGetEncryptState(int32_t lUserID, uint32_t dwChannel, uint32_t* pEncryptState);
FLK_API int32_t FLK_InquestDeleteFile_V30(int32_t lUserID, void* lpInquestRoom, void* lpFileList);
FLK_API int32_t FLK_InquestGetPIPStatus_V30(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
FLK_API int32_t FLK_InquestSetPIPStatus_V30(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
FLK_API int32_t FLK_InquestGetPIPStatus_V40(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
FLK_API int32_t FLK_InquestSetPIPStatus_V40(int32_t lUserID, void* lpInquestRoom, void* lpStatus);
FLK_API int32_t FLK_InquestGetSystemInfo(int32_t lUserID, void* lpSystemInfo);
FLK_API int32_t FLK_InquestSetSystemInfo(int32_t lUserID, void* lpSystemInfo);
FLK_API int32_t FLK_InquestSendMessage(int32_t lUserID, void* lpInquestRoom, void* lpMessage);
FLK_API int32_t FLK_InquestStartCDW_V30(int32_t lUserID, void* lpInquestRoom, uint32_t dwValue);
FLK_API int32_t FLK_InquestStopCDW_V30(int32_t lUserID, void* lpInquestRoom, uint32_t dwValue);
FLK_API int32_t FLK_InquestGetCDWState_V30(int32_t lUserID, void* lpInquestRoom, void* lpState);
/* The recorder's interrogation software version: major and minor in the first two bytes. */
FLK_API int32_t FLK_InquestGetDeviceVersion(int32_t lUserID, uint8_t* pVersion4);
/* A 16-byte stream key for the user's live views and playbacks. */
FLK_API int32_t FLK_SetSDKSecretKey(int32_t lUserID, const char* sSecretKey);

FLK_API int32_t FLK_InquestUploadFile(int32_t lUserID, const char* sFileName);
FLK_API int32_t FLK_InquestUploadFile_V30(int32_t lUserID, void* lpInquestRoom, const char* sFileName);
FLK_API int32_t FLK_InquestUploadClose(int32_t lUploadHandle);
FLK_API int32_t FLK_InquestGetUploadState(int32_t lUploadHandle, uint32_t* pProgress);

/* The event resume (364 bytes, first word the resume kind 1 or 2), a backup session. */
FLK_API int32_t FLK_InquestResumeEvent(int32_t lUserID, void* lpResumeEvent);
FLK_API int32_t FLK_InquestGetResumeProgress(int32_t lHandle, uint32_t* pState);
FLK_API int32_t FLK_InquestStopResume(int32_t lHandle);

#ifdef __cplusplus
}
#endif

#endif
