/* Requests that ask a device to push a stream towards an address of the
 * client's choice, their close, and the SDK's push-mode setting. Address texts
 * are a 16-byte IPv4 text followed by a 128-byte IPv6 text. */
#ifndef FLK_PUSH_REQUEST_H
#define FLK_PUSH_REQUEST_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FLK_PUSH_ADDRESS {
    char sIpV4[16];
    char sIpV6[128];
} FLK_PUSH_ADDRESS;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_ADDRESS) == 144, "address text size");

/* Live view: link kind 0 or 1; a non-zero query mode asks where the device pushes. */
typedef struct FLK_PUSH_PREVIEW_REQUEST {
    uint8_t byLinkKind;
    uint8_t byStreamKind;
    FLK_PUSH_ADDRESS struAddress;
    uint16_t wPort;
    uint16_t wSecondPort;
    uint8_t byValue150;
    uint8_t byQueryMode;
    uint8_t byValue152;
    uint8_t byRes[3];
} FLK_PUSH_PREVIEW_REQUEST;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_PREVIEW_REQUEST) == 156, "live-view request size");

typedef struct FLK_PUSH_PREVIEW_RESULT {
    FLK_PUSH_ADDRESS struAddress;
    uint16_t wPort;
    uint16_t wSecondPort;
    uint32_t dwRequestID;
} FLK_PUSH_PREVIEW_RESULT;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_PREVIEW_RESULT) == 152, "live-view result size");

typedef struct FLK_PUSH_TIME {
    uint32_t dwYear;
    uint32_t dwMonth;
    uint32_t dwDay;
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
} FLK_PUSH_TIME;

/* Playback: kind 1 by file name, 2 by time. */
typedef struct FLK_PUSH_PLAYBACK_REQUEST {
    uint8_t byKind;
    uint8_t byRes1[3];
    union {
        char sFileName[100];
        struct {
            uint16_t wChannel;
            uint8_t byRes[2];
            FLK_PUSH_TIME struStart;
            FLK_PUSH_TIME struStop;
        } struByTime;
    } u;
    FLK_PUSH_ADDRESS struAddress;
    uint16_t wPort;
    uint8_t byRes2[2];
    uint32_t dwRequestID; /* written */
} FLK_PUSH_PLAYBACK_REQUEST;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_PLAYBACK_REQUEST) == 256, "playback request size");

typedef struct FLK_PUSH_VOICE_REQUEST {
    uint8_t byValue;
    uint8_t byRes1[3];
    FLK_PUSH_ADDRESS struAddress;
    uint16_t wPort;
    uint8_t byRes2[2];
} FLK_PUSH_VOICE_REQUEST;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_VOICE_REQUEST) == 152, "voice request size");

typedef struct FLK_PUSH_ALARM_REQUEST {
    FLK_PUSH_ADDRESS struAddress;
    uint16_t wPort;
    uint8_t byRes[2];
} FLK_PUSH_ALARM_REQUEST;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_ALARM_REQUEST) == 148, "alarm set-up request size");

/* Only the first two bytes are kept. */
typedef struct FLK_PUSH_MODE_PARAM {
    uint8_t byRecordMode;
    uint8_t byAlarmMode;
    uint8_t byRes[18];
} FLK_PUSH_MODE_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_PUSH_MODE_PARAM) == 20, "push-mode parameter size");

FLK_API int32_t FLK_PreviewRequest(int32_t lUserID, int32_t lChannel, FLK_PUSH_PREVIEW_REQUEST* lpRequest,
                                   FLK_PUSH_PREVIEW_RESULT* lpResult);
FLK_API int32_t FLK_PlaybackRequest(int32_t lUserID, FLK_PUSH_PLAYBACK_REQUEST* lpRequest);
FLK_API int32_t FLK_VoiceRequest(int32_t lUserID, FLK_PUSH_VOICE_REQUEST* lpRequest);
FLK_API int32_t FLK_AlarmSetupRequest(int32_t lUserID, FLK_PUSH_ALARM_REQUEST* lpRequest);
FLK_API int32_t FLK_ClosePreview(int32_t lUserID, uint32_t dwRequestID);
FLK_API int32_t FLK_ClosePlayBack(int32_t lUserID, uint32_t dwRequestID);
FLK_API int32_t FLK_SetPushModeParam(FLK_PUSH_MODE_PARAM* pPushParam);

#ifdef __cplusplus
}
#endif

#endif /* FLK_PUSH_REQUEST_H */
