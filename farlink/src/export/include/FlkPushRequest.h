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

/* The snapshot push parameter (16 bytes), passed to the device as it is. */
typedef struct FLK_SPRING_JPEG {
    uint16_t wValue0;
    uint16_t wValue2;
    uint8_t byValue4;
    uint8_t byValue5[10];
    uint8_t byValue15;
} FLK_SPRING_JPEG;
FLK_STATIC_ASSERT(sizeof(FLK_SPRING_JPEG) == 16, "snapshot push size");

/* The dial-up parameters of a mobile-network device (532 bytes, dwSize 532). */
typedef struct FLK_DIAL_PARAM {
    uint32_t dwSize;
    uint8_t byValue4[4];
    uint8_t byValue8[10];
    uint16_t wValue18;
    uint8_t byText20[32];
    uint8_t byText52[32];
    uint8_t byText84[32];
    uint8_t byText116[32];
    FLK_PUSH_ADDRESS struAddress148;
    FLK_PUSH_ADDRESS struAddress292;
    uint16_t wValue436;
    uint8_t byValue438;
    uint8_t byValue439[25];
    uint16_t wValue464;
    uint16_t wValue466;
    uint8_t byValue468;
    uint8_t byValue469[7];
    uint8_t byText476[32];
    uint8_t byRes508[24];
} FLK_DIAL_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_DIAL_PARAM) == 532, "dial parameter size");

/* A short-message time (8 bytes, host order). */
typedef struct FLK_SMS_TIME {
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
    uint8_t byHour;
    uint8_t byMinute;
    uint8_t bySecond;
    uint8_t byRes;
} FLK_SMS_TIME;
FLK_STATIC_ASSERT(sizeof(FLK_SMS_TIME) == 8, "message time size");

/* The message list: the caller's buffer takes 20-byte entries. The record
 * holds a pointer, so its size word is sizeof of the record. */
typedef struct FLK_SMS_LIST {
    uint32_t dwSize;
    uint32_t dwCount;
    uint8_t byRes[8];
    uint8_t* pEntries;
    uint32_t dwEntriesSize;
} FLK_SMS_LIST;

typedef struct FLK_SMS_CONTENT {
    char sHeader[32];
    char sText[140];
} FLK_SMS_CONTENT;
FLK_STATIC_ASSERT(sizeof(FLK_SMS_CONTENT) == 172, "message content size");

/* Push-mode devices cannot be reached for a stream: these ask them, over their
 * command link, to open one towards an address of the caller's choice, and to
 * close it again. One-shot commands; records stay the caller's. */

/** Asks a push-mode device to push channel lChannel's live stream where
 * lpRequest says (link kind 0 or 1), or with the query mode where it pushes;
 * lpResult receives the request identifier (and the query's answer). TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null request or result or another link kind,
 * or the device's refusal. */
FLK_API int32_t FLK_PreviewRequest(int32_t lUserID, int32_t lChannel, FLK_PUSH_PREVIEW_REQUEST* lpRequest,
                                   FLK_PUSH_PREVIEW_RESULT* lpResult);
/** Asks a push-mode device to push a playback, by file name (kind 1) or by time
 * (kind 2); the request identifier is written into lpRequest. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null request or another kind. */
FLK_API int32_t FLK_PlaybackRequest(int32_t lUserID, FLK_PUSH_PLAYBACK_REQUEST* lpRequest);
/** Asks a push-mode device to open a voice talk towards the address in
 * lpRequest. TRUE, or FALSE: FLK_ERR_PARAMETER for a null request, or the
 * device's refusal. */
FLK_API int32_t FLK_VoiceRequest(int32_t lUserID, FLK_PUSH_VOICE_REQUEST* lpRequest);
/** Asks a push-mode device to open an alarm channel towards the address in
 * lpRequest. TRUE, or FALSE as FLK_VoiceRequest. */
FLK_API int32_t FLK_AlarmSetupRequest(int32_t lUserID, FLK_PUSH_ALARM_REQUEST* lpRequest);
/** Asks the device to close the pushed live stream dwRequestID (as
 * FLK_PreviewRequest wrote it). TRUE, or FALSE with the device's refusal. */
FLK_API int32_t FLK_ClosePreview(int32_t lUserID, uint32_t dwRequestID);
/** Asks the device to close the pushed playback dwRequestID. TRUE, or FALSE with
 * the device's refusal. */
FLK_API int32_t FLK_ClosePlayBack(int32_t lUserID, uint32_t dwRequestID);
/** Asks the device to push a snapshot of channel lChannel as lpSpringJpeg (16
 * bytes, passed as it is) says. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record. */
FLK_API int32_t FLK_SpringJPEGPicture(int32_t lUserID, int32_t lChannel, FLK_SPRING_JPEG* lpSpringJpeg);
/** Reads the dial-up parameters of the link that sSelector's first byte names
 * into lpDialParam (532 bytes). TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * selector or record, FLK_ERR_VERSION_MISMATCH for a reply of the wrong length. */
FLK_API int32_t FLK_GetDialParam(int32_t lUserID, char* sSelector, FLK_DIAL_PARAM* lpDialParam);
/** Writes the dial-up parameters (lpDialParam, dwSize 532) of the link that
 * sSelector's first two bytes name. TRUE, or FALSE: FLK_ERR_PARAMETER for a
 * null selector or record or another size. */
FLK_API int32_t FLK_SetDialParam(int32_t lUserID, char* sSelector, FLK_DIAL_PARAM* lpDialParam);
/** Lists the short messages between lpStartTime and lpStopTime: lpSmsList gets
 * dwSize 24 and the count, and its buffer the 20-byte entries when they fit.
 * TRUE; FALSE with FLK_ERR_NONE when they do not fit (nothing copied); FALSE
 * with FLK_ERR_PARAMETER for a null argument or buffer, FLK_ERR_ALLOC_RESOURCE. */
FLK_API int32_t FLK_GetSmsListInfo(int32_t lUserID, FLK_SMS_TIME* lpStartTime, FLK_SMS_TIME* lpStopTime,
                                   FLK_SMS_LIST* lpSmsList);
/** Reads short message dwIndex into lpContent (172 bytes). TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_GetSmsContent(int32_t lUserID, uint32_t dwIndex, FLK_SMS_CONTENT* lpContent);
/** Sends the short message lpMessage (its 172 bytes as they are). TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SendSms(int32_t lUserID, FLK_SMS_CONTENT* lpMessage);
/** Stores the SDK's push-mode setting (no user): byte 0 for push-mode live
 * views, byte 1 for voice requests (0 the SDK plays and captures the audio,
 * else the caller does); the other 18 bytes are not kept. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null record. */
FLK_API int32_t FLK_SetPushModeParam(FLK_PUSH_MODE_PARAM* pPushParam);

#ifdef __cplusplus
}
#endif

#endif /* FLK_PUSH_REQUEST_H */
