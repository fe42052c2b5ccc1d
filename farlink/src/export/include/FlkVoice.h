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

/* A talk handle is 0..511, a broadcast handle 0..99; both belong to their user
 * and end with their stop call, FLK_Logout_V30 of that user or FLK_Cleanup.
 * Audio callbacks run on the session's receive thread (talk) or the capture
 * thread (broadcast), never on the caller's; their buffers are the library's
 * and valid only during the call. */

/** Starts a voice talk with the device's first voice channel; the SDK opens the
 * local sound card, sends the microphone and plays the device's audio, which
 * also goes to fVoiceDataCallBack with pUser (may be null). The talk handle,
 * or -1: the user check's error, FLK_ERR_OVER_SDK_LIMIT when all 512 talks
 * run, FLK_ERR_OPEN_LOCAL_AUDIO, or the device's refusal. */
FLK_API int32_t FLK_StartVoiceCom(int32_t lUserID, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
/** Starts a voice talk as FLK_StartVoiceCom on voice channel dwVoiceChan
 * (1-based, at most 0xFFFF); bNeedCBNoEncData TRUE gives the callback decoded
 * audio instead of the audio as sent. The handle, or -1: FLK_ERR_PARAMETER for
 * a bad user ID or channel, else as FLK_StartVoiceCom. */
FLK_API int32_t FLK_StartVoiceCom_V30(int32_t lUserID, uint32_t dwVoiceChan, int32_t bNeedCBNoEncData,
                                      FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
/** Starts a voice talk without local audio: the device's audio goes only to
 * fVoiceDataCallBack, and the caller sends its own with FLK_VoiceComSendData.
 * The handle, or -1 as FLK_StartVoiceCom. */
FLK_API int32_t FLK_StartVoiceCom_MR(int32_t lUserID, FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
/** Starts a voice talk without local audio on voice channel dwVoiceChan
 * (1-based). The handle, or -1 as FLK_StartVoiceCom. */
FLK_API int32_t FLK_StartVoiceCom_MR_V30(int32_t lUserID, uint32_t dwVoiceChan,
                                         FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
/** Ends a voice talk and frees its handle. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a handle outside 0..511, FLK_ERR_ORDER for one that is not open. */
FLK_API int32_t FLK_StopVoiceCom(int32_t lVoiceComHandle);
/** Sets the local playback volume of a talk: 0..0xFFFF, linear from silent to
 * full. TRUE, or FALSE as FLK_StopVoiceCom. */
FLK_API int32_t FLK_SetVoiceComClientVolume(int32_t lVoiceComHandle, uint16_t wVolume);
/** Sends dwBufSize bytes of the caller's encoded audio on a talk without local
 * audio. TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer, else as
 * FLK_StopVoiceCom or the link's error. */
FLK_API int32_t FLK_VoiceComSendData(int32_t lVoiceComHandle, char* pSendBuf, uint32_t dwBufSize);
/** Replaces the audio callback of an open talk (fVoiceDataCallBack with pUser,
 * bNeedCBNoEncData as in FLK_StartVoiceCom_V30). TRUE, or FALSE as
 * FLK_StopVoiceCom. */
FLK_API int32_t FLK_SetVoiceDataCallBack(int32_t lVoiceComHandle, int32_t bNeedCBNoEncData,
                                         FLK_VOICE_DATA_CALLBACK fVoiceDataCallBack, void* pUser);
/** Writes the device's audio encoding type to byte 0 of lpCompressAudio: 0 the
 * 16 kHz wideband codec, 1 and 2 the G.711 laws, 5, or 6 G.726; an unknown
 * type or a failed device command gives 0. TRUE, or FALSE with
 * FLK_ERR_PARAMETER for a null lpCompressAudio. */
FLK_API int32_t FLK_GetCurrentAudioCompress(int32_t lUserID, void* lpCompressAudio);

/* Broadcast: one local microphone to up to 100 devices. The capture starts once;
 * FLK_AddDVR and FLK_AddDVR_V30 add devices to it. */

/** Starts capturing the local microphone for broadcast. TRUE, or FALSE with the
 * engine's error (FLK_ERR_OPEN_LOCAL_AUDIO when the sound card cannot be
 * opened). */
FLK_API int32_t FLK_ClientAudioStart(void);
/** Starts the broadcast capture as FLK_ClientAudioStart; every captured block
 * of raw audio (16 kHz, 16-bit mono, 1280 bytes) also goes to
 * fVoiceDataCallBack with pUser on the capture thread, before it is encoded. */
FLK_API int32_t FLK_ClientAudioStart_V30(FLK_VOICE_CAST_CALLBACK fVoiceDataCallBack, void* pUser);
/** Stops the broadcast capture and closes every broadcast session. TRUE, or
 * FALSE with FLK_ERR_ORDER when the broadcast was never started. */
FLK_API int32_t FLK_ClientAudioStop(void);
/** Adds the user's device, first voice channel, to the broadcast. TRUE, or
 * FALSE: the user check's error, FLK_ERR_OVER_SDK_LIMIT when 100 sessions run,
 * or the device's refusal. */
FLK_API int32_t FLK_AddDVR(int32_t lUserID);
/** Adds voice channel dwVoiceChan (1-based) of the user's device to the
 * broadcast. The broadcast handle (0..99), or -1 as FLK_AddDVR. */
FLK_API int32_t FLK_AddDVR_V30(int32_t lUserID, uint32_t dwVoiceChan);
/** Removes every broadcast session of the user; TRUE also when there is none.
 * FALSE with the user check's error. */
FLK_API int32_t FLK_DelDVR(int32_t lUserID);
/** Closes one broadcast session by its handle. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a handle outside 0..99, FLK_ERR_ORDER for one that is
 * not open. */
FLK_API int32_t FLK_DelDVR_V30(int32_t lVoiceHandle);

#ifdef __cplusplus
}
#endif

#endif /* FLK_VOICE_H */
