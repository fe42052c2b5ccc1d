/* What devices report without being asked: the callbacks for alarms,
 * exceptions, push-mode registrations and push-mode requests, and the alarm
 * channels of logged-in devices. */
#ifndef FLK_ALARM_H
#define FLK_ALARM_H

#include "FarlinkApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The device that sent an alarm (376 bytes). */
typedef struct FLK_ALARMER {
    uint8_t byUserIDValid;
    uint8_t bySerialValid;
    uint8_t byVersionValid;
    uint8_t byDeviceNameValid;
    uint8_t byMacAddrValid;
    uint8_t byLinkPortValid;
    uint8_t byDeviceIPValid;
    uint8_t bySocketIPValid;
    int32_t lUserID;
    uint8_t sSerialNumber[48];
    uint32_t dwDeviceVersion;
    char sDeviceName[32];
    uint8_t byMacAddr[6];
    uint16_t wLinkPort;
    char sDeviceIP[128];
    char sSocketIP[128];
    uint8_t byIpProtocol;
    uint8_t byRes1;
    uint16_t wSocketPort;
    uint8_t byRes2[12];
} FLK_ALARMER;
FLK_STATIC_ASSERT(sizeof(FLK_ALARMER) == 376, "alarmer size");

/* The set-up record of FLK_SetupAlarmChan_V41 (20 bytes). */
typedef struct FLK_SETUPALARM_PARAM {
    uint32_t dwSize;
    uint8_t byOptionA;
    uint8_t byOptionB;
    uint8_t byOptionC;
    uint8_t byDefendV40;
    uint8_t byOptionD;
    uint8_t byRes[11];
} FLK_SETUPALARM_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_SETUPALARM_PARAM) == 20, "set-up record size");

/* The five alarm forms; the one registered last is used. */
typedef int32_t (*FLK_MESS_CALLBACK)(int32_t lCommand, char* sDVRIP, char* pBuf, uint32_t dwBufLen);
typedef int32_t (*FLK_MESS_CALLBACK_EX)(int32_t lCommand, int32_t lUserID, char* pBuf, uint32_t dwBufLen);
typedef int32_t (*FLK_MESS_CALLBACK_NEW)(int32_t lCommand, char* sDVRIP, char* pBuf, uint32_t dwBufLen,
                                         uint16_t dwLinkDVRPort);
typedef int32_t (*FLK_MESSAGE_CALLBACK)(int32_t lCommand, char* sDVRIP, char* pBuf, uint32_t dwBufLen, void* pUser);
typedef int32_t (*FLK_MESSAGE_CALLBACK_V30)(int32_t lCommand, FLK_ALARMER* pAlarmer, char* pAlarmInfo,
                                            uint32_t dwBufLen, void* pUser);
/* A push-mode device's log-on (with its record) and log-out (record null);
 * a non-zero result at log-on refuses the device. */
typedef int32_t (*FLK_REGISTER_CALLBACK)(int32_t lUserID, char* pDeviceID, void* pDeviceRecord, void* pUser);
/* Requests a push-mode device makes: zero accepts, anything else refuses. */
typedef int32_t (*FLK_PREVIEW_RESPONSE_CALLBACK)(int32_t lUserID, int32_t lHandle, void* pRequest, void* pUser);
typedef int32_t (*FLK_PLAYBACK_RESPONSE_CALLBACK)(int32_t lUserID, int32_t lHandle, void* pRequest, void* pUser);
typedef int32_t (*FLK_VOICE_RESPONSE_CALLBACK)(int32_t lUserID, int32_t lHandle, int32_t lValue1, int32_t lValue2,
                                               void* pUser);
typedef int32_t (*FLK_ALARMSETUP_RESPONSE_CALLBACK)(int32_t lUserID, int32_t lHandle, void* pUser);
typedef int32_t (*FLK_PICVIEW_RESPONSE_CALLBACK)(void* pRequest, void* pUser);
typedef int32_t (*FLK_EXCEPTION_CALLBACK)(uint32_t dwType, int32_t lUserID, int32_t lHandle, void* pUser);

/* The setters only store what they are given, replacing the earlier one of
 * the same kind; a null function or window switches that delivery off. After
 * FLK_Init they cannot fail. Alarm and request callbacks run on the threads of
 * the alarm channels and listen servers that deliver; the records they get are
 * the library's and valid during the call only. */

/** Sets the window (hWnd, null: none) and message number nMessage that
 * exceptions are posted to, with the type as first and the handle as second
 * message parameter; the exception callback stays registered but is not called
 * while a window is set. TRUE. */
FLK_API int32_t FLK_SetDVRMessage(uint32_t nMessage, uintptr_t hWnd);
/** Sets the exception window and message as FLK_SetDVRMessage, and the exception
 * callback fExceptionCallBack with pUser, called (type, user ID, handle, pUser)
 * on one of up to ten threads of the library's pool when no window is set; that
 * thread's last error is the exception's error. TRUE. */
FLK_API int32_t FLK_SetExceptionCallBack_V30(uint32_t nMessage, uintptr_t hWnd, FLK_EXCEPTION_CALLBACK fExceptionCallBack,
                                             void* pUser);
/** Registers alarm form 0: fMessCallBack gets (command, device address text,
 * alarm record, its length). Only the form registered last is called. TRUE. */
FLK_API int32_t FLK_SetDVRMessCallBack(FLK_MESS_CALLBACK fMessCallBack);
/** Registers alarm form 1: (command, user ID, alarm record, its length). TRUE. */
FLK_API int32_t FLK_SetDVRMessCallBack_EX(FLK_MESS_CALLBACK_EX fMessCallBack_EX);
/** Registers alarm form 2: (command, device address text, alarm record, its
 * length, device port). TRUE. */
FLK_API int32_t FLK_SetDVRMessCallBack_NEW(FLK_MESS_CALLBACK_NEW fMessCallBack_NEW);
/** Registers alarm form 3: (command, device address text, alarm record, its
 * length, pUser). TRUE. */
FLK_API int32_t FLK_SetDVRMessageCallBack(FLK_MESSAGE_CALLBACK fMessageCallBack, void* pUser);
/** Registers alarm form 4: (command, FLK_ALARMER sender record, alarm record,
 * its length, pUser). TRUE. */
FLK_API int32_t FLK_SetDVRMessageCallBack_V30(FLK_MESSAGE_CALLBACK_V30 fMessageCallBack, void* pUser);
/** Registers the function called when a push-mode device logs on (with its
 * device record; a non-zero result refuses it) and logs out (record null), with
 * pUser, on the thread of the listen or push-mode session that reports it.
 * TRUE. */
FLK_API int32_t FLK_SetRegisterCallBack(FLK_REGISTER_CALLBACK fRegisterCallBack, void* pUser);
/** Registers the function that answers a push-mode device's live-view request
 * (user ID, new live handle, request, pUser): 0 accepts, anything else refuses
 * and closes that session; with none registered every request is refused. TRUE. */
FLK_API int32_t FLK_SetPreviewResponseCallBack(FLK_PREVIEW_RESPONSE_CALLBACK fPreviewResponseCallBack, void* pUser);
/** As FLK_SetPreviewResponseCallBack for playback requests (user ID, new
 * playback handle, request, pUser). TRUE. */
FLK_API int32_t FLK_SetPlaybackResponseCallBack(FLK_PLAYBACK_RESPONSE_CALLBACK fPlaybackResponseCallBack,
                                                void* pUser);
/** As FLK_SetPreviewResponseCallBack for voice requests (user ID, new voice
 * handle, two request values, pUser). TRUE. */
FLK_API int32_t FLK_SetVoiceResponseCallBack(FLK_VOICE_RESPONSE_CALLBACK fVoiceResponseCallBack, void* pUser);
/** As FLK_SetPreviewResponseCallBack for alarm-setup requests (user ID, new
 * alarm handle, pUser). TRUE. */
FLK_API int32_t FLK_SetAlarmSetupResponseCallBack(FLK_ALARMSETUP_RESPONSE_CALLBACK fAlarmSetupResponseCallBack,
                                                  void* pUser);
/** As FLK_SetPreviewResponseCallBack for picture-view requests (request, pUser).
 * TRUE. */
FLK_API int32_t FLK_SetPicViewResponseCallBack(FLK_PICVIEW_RESPONSE_CALLBACK fPicViewResponseCallBack, void* pUser);

/* Alarm channels: a handle 0..1023, or -1. It ends with its close call, with
 * FLK_Logout_V30 of its user or with the last FLK_Cleanup. */

/** Opens an alarm channel with the old device command; the device's alarms go to
 * the alarm callback registered last. The channel handle (0..1023), or -1:
 * FLK_ERR_OVER_SDK_LIMIT when 1024 channels are open, FLK_ERR_ALLOC_RESOURCE,
 * or the link's or device's error. */
FLK_API int32_t FLK_SetupAlarmChan(int32_t lUserID);
/** Opens an alarm channel as FLK_SetupAlarmChan, with the device command its
 * version calls for. The handle, or -1 as FLK_SetupAlarmChan. */
FLK_API int32_t FLK_SetupAlarmChan_V30(int32_t lUserID);
/** Opens an alarm channel as FLK_SetupAlarmChan_V30 with the 20-byte setup
 * record lpSetupParam (may be null; copied). The handle, or -1 as
 * FLK_SetupAlarmChan. */
FLK_API int32_t FLK_SetupAlarmChan_V41(int32_t lUserID, FLK_SETUPALARM_PARAM* lpSetupParam);
/** The same as FLK_CloseAlarmChan_V30. */
FLK_API int32_t FLK_CloseAlarmChan(int32_t lAlarmHandle);
/** Closes an alarm channel; no user check, the handle alone names it. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a handle outside 0..1023, FLK_ERR_ORDER for one
 * that is not open. */
FLK_API int32_t FLK_CloseAlarmChan_V30(int32_t lAlarmHandle);

#ifdef __cplusplus
}
#endif

#endif /* FLK_ALARM_H */
