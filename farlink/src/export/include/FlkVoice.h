/* Two-way voice talk with one device and one-way broadcast of the local
 * microphone to many. */
#ifndef FLK_VOICE_H
#define FLK_VOICE_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The talk's audio: (handle, data, length, 1 for the device's audio, user value). */
typedef void (*FLK_VOICE_DATA_CALLBACK)(int32_t lVoiceComHandle, char* pRecvDataBuffer, uint32_t dwBufSize,
                                        uint8_t byAudioFlag, void* pUser);
/* Each captured block of local audio before it is encoded: (data, length, user value). */
typedef void (*FLK_VOICE_CAST_CALLBACK)(char* pDataBuffer, uint32_t dwBufSize, void* pUser);

FLK_API int32_t FLK_StartVoiceCom(int32_t lUserID, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
FLK_API int32_t FLK_StartVoiceCom_V30(int32_t lUserID, uint32_t dwVoiceChan, int32_t bNeedCBNoEncData,
                                      FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
FLK_API int32_t FLK_StartVoiceCom_MR(int32_t lUserID, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
FLK_API int32_t FLK_StartVoiceCom_MR_V30(int32_t lUserID, uint32_t dwVoiceChan,
                                         FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
FLK_API int32_t FLK_StopVoiceCom(int32_t lVoiceComHandle);
FLK_API int32_t FLK_SetVoiceComClientVolume(int32_t lVoiceComHandle, uint16_t wVolume);
FLK_API int32_t FLK_VoiceComSendData(int32_t lVoiceComHandle, char* pSendBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_SetVoiceDataCallBack(int32_t lVoiceComHandle, int32_t bNeedCBNoEncData,
                                         FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
/* Byte 0 of the output: the device's audio encoding type (0, 1, 2, 5 or 6). */
FLK_API int32_t FLK_GetCurrentAudioCompress(int32_t lUserID, void* lpCompressAudio);

FLK_API int32_t FLK_ClientAudioStart(void);
FLK_API int32_t FLK_ClientAudioStart_V30(FLK_VOICE_CAST_CALLBACK fVoiceDataCallBack, void* pUser);
FLK_API int32_t FLK_ClientAudioStop(void);
FLK_API int32_t FLK_AddDVR(int32_t lUserID);
FLK_API int32_t FLK_AddDVR_V30(int32_t lUserID, uint32_t dwVoiceChan);
FLK_API int32_t FLK_DelDVR(int32_t lUserID);
FLK_API int32_t FLK_DelDVR_V30(int32_t lVoiceHandle);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VOICE_H */
