/* libfarlink.so: the exported functions and the records they take. Functions have
 * C linkage and the one C calling convention of x86-64. LONG and BOOL are int32_t
 * (TRUE 1, FALSE 0), DWORD uint32_t, WORD uint16_t, BYTE uint8_t; user values,
 * callbacks and pointers inside records are pointer-sized. Records without a
 * pointer keep their stated sizes and offsets; records with one take the natural
 * x86-64 layout, and their size word is sizeof of the record declared here. */
#ifndef FARLINK_API_H
#define FARLINK_API_H

#include <stddef.h>
#include <stdint.h>

#include "FlkErrors.h"

#if defined(__GNUC__)
#define FLK_API __attribute__((visibility("default")))
#else
#define FLK_API
#endif

/* Layout checks: C++ and C11 test them; C99 has no static assertion, so there
 * the macro declares nothing (a struct tag, to take the semicolon). */
#if defined(__cplusplus)
#define FLK_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define FLK_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define FLK_STATIC_ASSERT(c, m) struct flk_static_assert_c99_
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* ---- Records of the login family ---- */

/* The device information a login returns (80 bytes). Bytes are the device's as
 * the login reply carries them. */
typedef struct FLK_DEVICE_INFO {
    uint8_t sSerialNumber[48];
    uint8_t byInfo48;
    uint8_t byInfo49;
    uint8_t byInfo50;
    uint8_t byDevType8;
    uint8_t byInfo52;
    uint8_t byInfo53;
    uint8_t byInfo54;
    uint8_t byInfo55;
    uint8_t byInfo56;
    uint8_t byMainTransport; /* 0 private, 1 second private form, 2 RTP/RTSP */
    uint8_t bySubTransport;
    uint8_t byCapabilityA; /* bit 7: RTP/RTSP offered */
    uint8_t byCapabilityB;
    uint8_t byCapabilityE;
    uint16_t wDevType;
    uint8_t byCapabilityC;
    uint8_t byCapabilityD;
    uint8_t byInfo66;
    uint8_t byInfo67;
    uint8_t byInfo68;
    uint8_t byCapabilityF; /* bit 0: private protocol and RTSP both offered */
    uint8_t byInfo70;
    uint8_t byRes71[2];
    uint8_t byInfo73;
    uint8_t byInfo74;
    uint8_t byRes75[5];
} FLK_DEVICE_INFO;
FLK_STATIC_ASSERT(sizeof(FLK_DEVICE_INFO) == 80, "FLK_DEVICE_INFO size");
FLK_STATIC_ASSERT(offsetof(FLK_DEVICE_INFO, byDevType8) == 51 && offsetof(FLK_DEVICE_INFO, byInfo54) == 54 &&
                      offsetof(FLK_DEVICE_INFO, byMainTransport) == 57 && offsetof(FLK_DEVICE_INFO, wDevType) == 62 &&
                      offsetof(FLK_DEVICE_INFO, byCapabilityD) == 65 &&
                      offsetof(FLK_DEVICE_INFO, byCapabilityF) == 69 && offsetof(FLK_DEVICE_INFO, byInfo73) == 73 &&
                      offsetof(FLK_DEVICE_INFO, byRes75) == 75,
                  "FLK_DEVICE_INFO offsets");

/* The first 54 bytes of FLK_DEVICE_INFO, the output of FLK_Login. */
typedef struct FLK_DEVICE_INFO_SHORT {
    uint8_t sSerialNumber[48];
    uint8_t byInfo48;
    uint8_t byInfo49;
    uint8_t byInfo50;
    uint8_t byDevType8;
    uint8_t byInfo52;
    uint8_t byInfo53;
} FLK_DEVICE_INFO_SHORT;
FLK_STATIC_ASSERT(sizeof(FLK_DEVICE_INFO_SHORT) == 54, "FLK_DEVICE_INFO_SHORT size");

/* (user ID, result 1 success / 0 failure, device information or null, user data) */
typedef void (*FLK_LOGIN_RESULT_CALLBACK)(int32_t lUserID, uint32_t dwResult, FLK_DEVICE_INFO* lpDeviceInfo,
                                          void* pUser);

/* The input of FLK_Login_V40: 400 bytes, the callback and user data 8 bytes each. */
typedef struct FLK_LOGIN_PARAM {
    char sDeviceAddress[129];
    uint8_t byRes1;
    uint16_t wPort;
    char sUserName[64];
    char sPassword[64];
    FLK_LOGIN_RESULT_CALLBACK cbLoginResult;
    void* pUser;
    uint32_t bUseAsynLogin;
    uint8_t byRes2[116];
} FLK_LOGIN_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_LOGIN_PARAM) == 400, "FLK_LOGIN_PARAM size");
FLK_STATIC_ASSERT(offsetof(FLK_LOGIN_PARAM, wPort) == 130 && offsetof(FLK_LOGIN_PARAM, sUserName) == 132 &&
                      offsetof(FLK_LOGIN_PARAM, sPassword) == 196 &&
                      offsetof(FLK_LOGIN_PARAM, cbLoginResult) == 264 && offsetof(FLK_LOGIN_PARAM, pUser) == 272 &&
                      offsetof(FLK_LOGIN_PARAM, bUseAsynLogin) == 280,
                  "FLK_LOGIN_PARAM offsets");

/* ---- Records of the global functions ---- */

/* The counts of FLK_GetSDKState (84 bytes). */
typedef struct SDK_STATE {
    uint32_t dwTotalLoginNum;
    uint32_t dwTotalRealPlayNum;
    uint32_t dwTotalPlayBackNum;
    uint32_t dwTotalAlarmChanNum;
    uint32_t dwTotalFormatNum;
    uint32_t dwTotalFileSearchNum;
    uint32_t dwTotalLogSearchNum;
    uint32_t dwTotalSerialNum;
    uint32_t dwTotalUpgradeNum;
    uint32_t dwTotalVoiceComNum;
    uint32_t dwTotalBroadCastNum;
    uint32_t dwTotalListenNum;
    uint32_t dwEmailTestNum;
    uint32_t dwBackupNum;
    uint32_t dwTotalInquestUploadNum;
    uint32_t dwRes[6];
} SDK_STATE;
FLK_STATIC_ASSERT(sizeof(SDK_STATE) == 84, "SDK_STATE size");

/* The maxima of FLK_GetSDKAbility (twelve words). */
typedef struct SDK_ABILITY {
    uint32_t dwMaxLoginNum;
    uint32_t dwMaxRealPlayNum;
    uint32_t dwMaxPlayBackNum;
    uint32_t dwMaxAlarmChanNum;
    uint32_t dwMaxFormatNum;
    uint32_t dwMaxFileSearchNum;
    uint32_t dwMaxLogSearchNum;
    uint32_t dwMaxSerialNum;
    uint32_t dwMaxUpgradeNum;
    uint32_t dwMaxVoiceComNum;
    uint32_t dwMaxBroadCastNum;
    uint32_t dwMaxListenNum;
} SDK_ABILITY;
FLK_STATIC_ASSERT(sizeof(SDK_ABILITY) == 48, "SDK_ABILITY size");

/* The 512-byte SDK local configuration, set and read whole. */
typedef struct SDK_LOCAL_CONFIG {
    uint8_t byEnableAbilityParse; /* local ability switch */
    uint8_t byVoiceComMode;       /* voice-talk audio-type switch */
    uint8_t byEnableAbilityVersion;
    uint8_t byRes[381];
    uint8_t byLoginKeyRecord[128];
} SDK_LOCAL_CONFIG;
FLK_STATIC_ASSERT(sizeof(SDK_LOCAL_CONFIG) == 512, "SDK local configuration size");
FLK_STATIC_ASSERT(offsetof(SDK_LOCAL_CONFIG, byLoginKeyRecord) == 384, "login key record offset");

/* Types of FLK_SetSDKLocalCfg / FLK_GetSDKLocalCfg. */
enum {
    LOCAL_CFG_TYPE_TCP_PORT_RANGE = 0,
    LOCAL_CFG_TYPE_UDP_PORT_RANGE = 1,
    LOCAL_CFG_TYPE_MEM_POOL = 2,
    LOCAL_CFG_TYPE_TIMEOUTS = 3,
    LOCAL_CFG_TYPE_ABILITY_PARSE = 4, /* one byte */
    LOCAL_CFG_TYPE_TALK_MODE = 5,     /* one byte */
    LOCAL_CFG_TYPE_LOGIN_KEY = 6,     /* 128 bytes */
    LOCAL_CFG_TYPE_ENTRY_COUNT = 7,   /* one byte, set only */
    LOCAL_CFG_TYPE_RTSP = 8,
    LOCAL_CFG_TYPE_ABILITY_VERSION = 9, /* one byte */
    LOCAL_CFG_TYPE_KEEP_ALIVE = 10
};

typedef struct LOCAL_CFG_PORT_RANGE {
    uint16_t wLowPort;
    uint16_t wHighPort;
} LOCAL_CFG_PORT_RANGE;
FLK_STATIC_ASSERT(sizeof(LOCAL_CFG_PORT_RANGE) == 4, "port range record size");

typedef struct LOCAL_CFG_MEM_POOL {
    uint32_t dwValue;
    uint32_t dwReleasePeriod; /* seconds, 0 = never */
} LOCAL_CFG_MEM_POOL;
FLK_STATIC_ASSERT(sizeof(LOCAL_CFG_MEM_POOL) == 8, "pool record size");

typedef struct LOCAL_CFG_TIMEOUTS {
    uint32_t dwPreview;
    uint32_t dwAlarm;
    uint32_t dwPlayback;
    uint32_t dwOther;
} LOCAL_CFG_TIMEOUTS;
FLK_STATIC_ASSERT(sizeof(LOCAL_CFG_TIMEOUTS) == 16, "time-out record size");

typedef struct LOCAL_CFG_RTSP {
    uint32_t dwValue;
    uint8_t byValue;
} LOCAL_CFG_RTSP;
FLK_STATIC_ASSERT(sizeof(LOCAL_CFG_RTSP) == 8, "RTSP record size");

typedef struct LOCAL_CFG_KEEP_ALIVE {
    uint32_t dwPeriod;
    uint32_t dwFailCount;
} LOCAL_CFG_KEEP_ALIVE;
FLK_STATIC_ASSERT(sizeof(LOCAL_CFG_KEEP_ALIVE) == 8, "keep-alive record size");

typedef struct FLK_IN_PARAM {
    void* pCondBuffer;
    uint32_t dwCondSize;
    void* lpInBuffer;
    uint32_t dwInBufferSize;
    uint32_t dwRecvTimeOut; /* ms, 0: the command's default */
} FLK_IN_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_IN_PARAM) == 32, "configuration input record size");

typedef struct FLK_OUT_PARAM {
    void* lpOutBuffer;
    uint32_t dwOutBufferSize;
    void* lpStatusList;
} FLK_OUT_PARAM;
FLK_STATIC_ASSERT(sizeof(FLK_OUT_PARAM) == 24, "configuration output record size");
/* ---- Records of the live-view family ---- */

/* The real-data callback: (live handle, data type, bytes, length, user value).
 * Data type 1 is the 40-byte stream header, which comes first. */
typedef void (*FLK_REAL_DATA_CALLBACK)(int32_t lRealHandle, uint32_t dwDataType, uint8_t* pBuffer, uint32_t dwBufSize,
                                       void* pUser);
/* The draw callback: (live handle, drawing surface, user value). */
typedef void (*FLK_DRAW_CALLBACK)(int32_t lRealHandle, void* hDc, void* pUser);

/* The request of FLK_RealPlay, FLK_RealPlay_V30 and FLK_ZeroStartPlay. The window
 * is an X11 window id (0: no display). */
typedef struct FLK_LIVE_CLIENT {
    int32_t lChannel;
    uint32_t lLinkMode; /* bits 0-30 the link mode, bit 31 the stream (0 main, 1 sub) */
    uintptr_t hPlayWnd;
    char* sMultiCastIP; /* read by no live-view function */
    uint8_t byProtoType; /* read only by FLK_ZeroStartPlay */
    uint8_t byRes[3];
} FLK_LIVE_CLIENT;
FLK_STATIC_ASSERT(sizeof(FLK_LIVE_CLIENT) == 32, "FLK_LIVE_CLIENT size");
FLK_STATIC_ASSERT(offsetof(FLK_LIVE_CLIENT, hPlayWnd) == 8 && offsetof(FLK_LIVE_CLIENT, sMultiCastIP) == 16 &&
                      offsetof(FLK_LIVE_CLIENT, byProtoType) == 24,
                  "FLK_LIVE_CLIENT offsets");

/* The request of FLK_RealPlay_V40. */
typedef struct FLK_LIVE_REQUEST {
    int32_t lChannel; /* -1 with a stream ID: the stream by its ID */
    uint32_t dwStreamType;
    uint32_t dwLinkMode; /* 0 TCP, 1 UDP, 2 multicast, 3 RTP, 4 to 8 further transports */
    uintptr_t hPlayWnd;
    uint32_t bBlocked;
    uint32_t bRecordStream; /* handed to the engine unchanged (its record-stream request) */
    uint8_t byPreviewMode;
    uint8_t byStreamID[32];
    uint8_t byProtoType;
    uint8_t byRes1[2];
    uint32_t dwDisplayBufNum; /* 0: one buffer */
} FLK_LIVE_REQUEST;
FLK_STATIC_ASSERT(sizeof(FLK_LIVE_REQUEST) == 72, "FLK_LIVE_REQUEST size");
FLK_STATIC_ASSERT(offsetof(FLK_LIVE_REQUEST, hPlayWnd) == 16 && offsetof(FLK_LIVE_REQUEST, bBlocked) == 24 &&
                      offsetof(FLK_LIVE_REQUEST, byPreviewMode) == 32 && offsetof(FLK_LIVE_REQUEST, byStreamID) == 33 &&
                      offsetof(FLK_LIVE_REQUEST, byProtoType) == 65 &&
                      offsetof(FLK_LIVE_REQUEST, dwDisplayBufNum) == 68,
                  "FLK_LIVE_REQUEST offsets");

/* The time of FLK_GetRealPlayOsdTime. */
typedef struct FLK_DATETIME {
    uint32_t dwYear;
    uint32_t dwMonth;
    uint32_t dwDay;
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
} FLK_DATETIME;
FLK_STATIC_ASSERT(sizeof(FLK_DATETIME) == 24, "FLK_DATETIME size");

/* A stream of a channel (72 bytes): its identifier text and channel. */
typedef struct FLK_STREAM_INFO {
    uint32_t dwSize;
    uint8_t byID[32];
    uint32_t dwChannel;
    uint8_t byRes[32];
} FLK_STREAM_INFO;
FLK_STATIC_ASSERT(sizeof(FLK_STREAM_INFO) == 72, "stream record size");

/* The decode-card live-view request: the address text pointer moves the seven
 * display words behind it. A text holding ":" is an IPv6 address. */
typedef struct FLK_CARD_CLIENT {
    int32_t lChannel;
    uint32_t lLinkMode; /* bits 0-30 the link mode, bit 31 the stream */
    char* sMultiCastIP; /* the device address text */
    uint32_t dwFlag[2];
    uint32_t dwDisplay[4];
    uint32_t dwRes;
} FLK_CARD_CLIENT;
FLK_STATIC_ASSERT(sizeof(FLK_CARD_CLIENT) == 48, "FLK_CARD_CLIENT size");
FLK_STATIC_ASSERT(offsetof(FLK_CARD_CLIENT, dwFlag) == 16 && offsetof(FLK_CARD_CLIENT, dwDisplay) == 24 &&
                      offsetof(FLK_CARD_CLIENT, dwRes) == 40,
                  "FLK_CARD_CLIENT offsets");

/* ---- Records of the PTZ family ---- */

/* The rectangle of FLK_PTZSelZoomIn: five words in this order. */
typedef struct FLK_POINT_FRAME {
    int32_t xTop;
    int32_t yTop;
    int32_t xBottom;
    int32_t yBottom;
    int32_t bCounter;
} FLK_POINT_FRAME;
FLK_STATIC_ASSERT(sizeof(FLK_POINT_FRAME) == 20, "FLK_POINT_FRAME size");

typedef struct FLK_PTZ_PROTOCOL_ENTRY {
    uint32_t dwType;
    uint8_t byDescribe[16];
} FLK_PTZ_PROTOCOL_ENTRY;
FLK_STATIC_ASSERT(sizeof(FLK_PTZ_PROTOCOL_ENTRY) == 20, "FLK_PTZ_PROTOCOL_ENTRY size");

/* The PTZ protocols a device knows (4016 bytes; the size word is 4016). */
typedef struct FLK_PTZ_PROTOCOL_LIST {
    uint32_t dwSize;
    FLK_PTZ_PROTOCOL_ENTRY struPtz[200];
    uint32_t dwPtzNum;
    uint8_t byRes[8];
} FLK_PTZ_PROTOCOL_LIST;
FLK_STATIC_ASSERT(sizeof(FLK_PTZ_PROTOCOL_LIST) == 4016, "FLK_PTZ_PROTOCOL_LIST size");
FLK_STATIC_ASSERT(offsetof(FLK_PTZ_PROTOCOL_LIST, dwPtzNum) == 4004, "FLK_PTZ_PROTOCOL_LIST count offset");

/* ---- Start and stop, errors ---- */
FLK_API int32_t FLK_Init(void);
FLK_API int32_t FLK_Cleanup(void);
FLK_API uint32_t FLK_GetLastError(void);
FLK_API char* FLK_GetErrorMsg(uint32_t* pErrorNo);

/* ---- Versions, SDK state and ability ---- */
FLK_API uint32_t FLK_GetSDKVersion(void);
FLK_API uint32_t FLK_GetSDKBuildVersion(void);
FLK_API int32_t FLK_GetSDKState(SDK_STATE* pSDKState);
FLK_API int32_t FLK_GetSDKAbility(SDK_ABILITY* pSDKAbility);
FLK_API int32_t FLK_IsSupport(void);

/* ---- Settings ---- */
FLK_API int32_t FLK_SetConnectTime(uint32_t dwWaitTime, uint32_t dwTryTimes);
FLK_API int32_t FLK_SetReconnect(uint32_t dwInterval, int32_t bEnableRecon);
FLK_API int32_t FLK_SetRecvTimeOut(uint32_t nRecvTimeOut);
FLK_API int32_t FLK_LoadAdditionalLib(uint32_t dwType, const char* sLibPath);
FLK_API int32_t FLK_SetSDKLocalConfig(SDK_LOCAL_CONFIG* pSDKLocalConfig);
FLK_API int32_t FLK_GetSDKLocalConfig(SDK_LOCAL_CONFIG* pSDKLocalConfig);
FLK_API int32_t FLK_SetSDKLocalCfg(uint32_t enumType, void* lpInBuff);
FLK_API int32_t FLK_GetSDKLocalCfg(uint32_t enumType, void* lpOutBuff);

/* ---- Local addresses ---- */
FLK_API int32_t FLK_GetLocalIP(char strIP[16][16], uint32_t* pValidNum, int32_t* pEnableBind);
FLK_API int32_t FLK_SetValidIP(uint32_t dwIPIndex, int32_t bEnableBind);
FLK_API int32_t FLK_GetLocalIPv6(uint8_t strIP[16][16], uint32_t* pValidNum, int32_t* pEnableBind);
FLK_API int32_t FLK_SetValidIPv6(uint32_t dwIPIndex, int32_t bEnableBind);

/* ---- Log switches ---- */
FLK_API int32_t FLK_SetLogPrint(int32_t bLogPrint);
FLK_API int32_t FLK_SetLogToFile(int32_t nLogLevel, const char* strLogDir, int32_t bAutoDel);
FLK_API int32_t FLK_SetLogPrintAction(uint32_t nLogLevel, uint32_t nToDevice, int32_t bEnable, int32_t nReserve1,
                                      int32_t nReserve2);

/* ---- Login and logout ---- */
FLK_API int32_t FLK_Login(const char* sDVRIP, uint16_t wDVRPort, const char* sUserName, const char* sPassword,
                          FLK_DEVICE_INFO_SHORT* lpDeviceInfo);
FLK_API int32_t FLK_Login_V30(const char* sDVRIP, uint16_t wDVRPort, const char* sUserName, const char* sPassword,
                              FLK_DEVICE_INFO* lpDeviceInfo);
FLK_API int32_t FLK_Login_V40(FLK_LOGIN_PARAM* pLoginInfo, FLK_DEVICE_INFO* lpDeviceInfo);
FLK_API int32_t FLK_Logout(int32_t lUserID);
FLK_API int32_t FLK_Logout_V30(int32_t lUserID);
FLK_API int32_t FLK_EnableRelogon(int32_t bEnableRecon, uint32_t dwReserved);

/* ---- Resolve-server lookups ---- */
FLK_API int32_t FLK_GetDVRIPByResolveSvr(const char* sServerIP, uint16_t wServerPort, const uint8_t* sDVRName,
                                         uint16_t wDVRNameLen, const uint8_t* sDVRSerialNumber,
                                         uint16_t wDVRSerialLen, char* sGetIP);
FLK_API int32_t FLK_GetDVRIPByResolveSvr_EX(const char* sServerIP, uint16_t wServerPort, const uint8_t* sDVRName,
                                            uint16_t wDVRNameLen, const uint8_t* sDVRSerialNumber,
                                            uint16_t wDVRSerialLen, char* sGetIP, uint32_t* dwPort);
FLK_API int32_t FLK_GetDVRNAMEByResolveSvr(const char* sServerIP, uint16_t wServerPort, const char* sIP,
                                           char* sDVRName);

/* ---- Configuration by command number ---- */
FLK_API int32_t FLK_GetDVRConfig(int32_t lUserID, uint32_t dwCommand, int32_t lChannel, void* lpOutBuffer,
                                 uint32_t dwOutBufferSize, uint32_t* lpBytesReturned);
FLK_API int32_t FLK_SetDVRConfig(int32_t lUserID, uint32_t dwCommand, int32_t lChannel, void* lpInBuffer,
                                 uint32_t dwInBufferSize);
FLK_API int32_t FLK_GetDeviceConfig(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                                    uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                                    uint32_t dwOutBufferSize);
FLK_API int32_t FLK_GetDeviceStatus(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                                    uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                                    uint32_t dwOutBufferSize);
FLK_API int32_t FLK_SetDeviceConfig(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                                    uint32_t dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                                    uint32_t dwInParamBufferSize);
FLK_API int32_t FLK_SetDeviceConfigEx(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, FLK_IN_PARAM* lpInParam,
                                      FLK_OUT_PARAM* lpOutParam);
FLK_API int32_t FLK_GetDeviceAbility(int32_t lUserID, uint32_t dwAbilityType, char* pInBuf, uint32_t dwInLength,
                                     char* pOutBuf, uint32_t dwOutLength);
/* ---- Live view ---- */
FLK_API int32_t FLK_RealPlay(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo);
FLK_API int32_t FLK_RealPlay_V30(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                                 void* pUser, int32_t bBlocked);
FLK_API int32_t FLK_RealPlay_V40(int32_t lUserID, FLK_LIVE_REQUEST* lpPreviewInfo,
                                 FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser);
FLK_API int32_t FLK_ZeroStartPlay(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo,
                                  FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser, int32_t bBlocked);
FLK_API int32_t FLK_StopRealPlay(int32_t lRealHandle);
FLK_API int32_t FLK_ZeroStopPlay(int32_t lRealHandle);
FLK_API int32_t FLK_StartRealStream(int32_t lUserID, void* lpParam, void* fCallBack, void* pUser);
FLK_API int32_t FLK_SetRealDataCallBack(int32_t lRealHandle, FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser);
FLK_API int32_t FLK_SetStandardDataCallBack(int32_t lRealHandle, FLK_REAL_DATA_CALLBACK fStdDataCallBack, void* pUser);
FLK_API int32_t FLK_SaveRealData(int32_t lRealHandle, const char* sFileName);
FLK_API int32_t FLK_SaveRealData_V30(int32_t lRealHandle, uint32_t dwTransType, const char* sFileName);
FLK_API int32_t FLK_StopSaveRealData(int32_t lRealHandle);
FLK_API int32_t FLK_GetRealPlayOsdTime(int32_t lRealHandle, FLK_DATETIME* lpOsdTime);
FLK_API int32_t FLK_RealPlayPause(int32_t lRealHandle);
FLK_API int32_t FLK_RealPlayRestart(int32_t lRealHandle, uintptr_t hPlayWnd);
FLK_API int32_t FLK_RigisterDrawFun(int32_t lRealHandle, FLK_DRAW_CALLBACK fDrawFun, void* pUser);
FLK_API int32_t FLK_SetPlayerBufNumber(int32_t lRealHandle, uint32_t dwBufNum);
FLK_API int32_t FLK_ThrowBFrame(int32_t lRealHandle, uint32_t dNum);
FLK_API int32_t FLK_OpenSound(int32_t lRealHandle);
FLK_API int32_t FLK_CloseSound(void);
FLK_API int32_t FLK_OpenSoundShare(int32_t lRealHandle);
FLK_API int32_t FLK_CloseSoundShare(int32_t lRealHandle);
FLK_API int32_t FLK_Volume(int32_t lRealHandle, uint16_t wVolume);
FLK_API int32_t FLK_CapturePicture(int32_t lRealHandle, const char* sPicFileName);
FLK_API int32_t FLK_CapturePictureBlock(int32_t lRealHandle, const char* sPicFileName, uint32_t dwTimeOut);
FLK_API int32_t FLK_GetRealPlayerIndex(int32_t lRealHandle);
FLK_API int32_t FLK_SetAudioMode(uint32_t dwMode);
FLK_API int32_t FLK_SetShowMode(uint32_t dwShowType, uint32_t colorKey);
FLK_API int32_t FLK_SetCapturePictureMode(uint32_t dwCaptureMode);
FLK_API int32_t FLK_MakeKeyFrame(int32_t lUserID, int32_t lChannel);
FLK_API int32_t FLK_MakeKeyFrameSub(int32_t lUserID, int32_t lChannel);
FLK_API int32_t FLK_ZeroMakeKeyFrame(int32_t lUserID, int32_t lZeroChan);
FLK_API int32_t FLK_ZeroTurnOver(int32_t lUserID, int32_t lChannel, int32_t bNextPreview);

/* ---- Decode cards and DirectDraw devices ---- */
FLK_API int32_t FLK_InitDevice_Card(uint32_t* pDeviceTotalChan);
FLK_API int32_t FLK_ReleaseDevice_Card(void);
FLK_API int32_t FLK_InitDDraw_Card(uintptr_t hParent, uint32_t colorKey);
FLK_API int32_t FLK_ReleaseDDraw_Card(void);
FLK_API int32_t FLK_RefreshSurface_Card(void);
FLK_API int32_t FLK_ClearSurface_Card(void);
FLK_API int32_t FLK_RestoreSurface_Card(void);
FLK_API int32_t FLK_ResetDSP_Card(int32_t iChannel);
FLK_API int32_t FLK_SetDspErrMsg_Card(uint32_t dwFirst, uint32_t dwSecond);
FLK_API int32_t FLK_GetSerialNum_Card(int32_t lChannelNum, uint32_t* pDeviceSerialNo);
FLK_API int32_t FLK_GetCardLastError_Card(void);
FLK_API int32_t FLK_RealPlay_Card(int32_t lUserID, FLK_CARD_CLIENT* lpCardInfo, int32_t lChannelNum);
FLK_API int32_t FLK_RealPlay_Card_V30(int32_t lUserID, FLK_CARD_CLIENT* lpCardInfo, int32_t lChannelNum,
                                      uint32_t dwMode, int32_t bBlock, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                                      void* pUser);
FLK_API int32_t FLK_ResetPara_Card(int32_t lRealHandle, void* lpDisplayPara);
FLK_API int32_t FLK_OpenSound_Card(int32_t lRealHandle);
FLK_API int32_t FLK_CloseSound_Card(int32_t lRealHandle);
FLK_API int32_t FLK_SetVolume_Card(int32_t lRealHandle, uint16_t wVolume);
FLK_API int32_t FLK_AudioPreview_Card(int32_t lRealHandle, int32_t bEnable);
FLK_API int32_t FLK_GetChanHandle_Card(int32_t lRealHandle);
FLK_API int32_t FLK_CapturePicture_Card(int32_t lRealHandle, const char* sPicFileName);
FLK_API int32_t FLK_InitDDrawDevice(void);
FLK_API int32_t FLK_ReleaseDDrawDevice(void);
FLK_API int32_t FLK_GetDDrawDeviceTotalNums(void);
FLK_API int32_t FLK_SetDDrawDevice(int32_t lPlayPort, uint32_t nDeviceNum);

/* ---- PTZ ---- */
FLK_API int32_t FLK_GetPTZCtrl(int32_t lRealHandle);
FLK_API int32_t FLK_GetPTZCtrl_Other(int32_t lUserID, int32_t lChannel);
FLK_API int32_t FLK_PTZControl(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop);
FLK_API int32_t FLK_PTZControl_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCommand, uint32_t dwStop);
FLK_API int32_t FLK_PTZControl_EX(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop);
FLK_API int32_t FLK_TransPTZ(int32_t lRealHandle, char* pPTZCodeBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_TransPTZ_Other(int32_t lUserID, int32_t lChannel, char* pPTZCodeBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_TransPTZ_EX(int32_t lRealHandle, char* pPTZCodeBuf, uint32_t dwBufSize);
FLK_API int32_t FLK_PTZPreset(int32_t lRealHandle, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex);
FLK_API int32_t FLK_PTZPreset_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZPresetCmd,
                                    uint32_t dwPresetIndex);
FLK_API int32_t FLK_PTZPreset_EX(int32_t lRealHandle, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex);
FLK_API int32_t FLK_PTZCruise(int32_t lRealHandle, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                              uint8_t byCruisePoint, uint16_t wInput);
FLK_API int32_t FLK_PTZCruise_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                                    uint8_t byCruisePoint, uint16_t wInput);
FLK_API int32_t FLK_PTZCruise_EX(int32_t lRealHandle, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                                 uint8_t byCruisePoint, uint16_t wInput);
FLK_API int32_t FLK_PTZTrack(int32_t lRealHandle, uint32_t dwPTZTrackCmd);
FLK_API int32_t FLK_PTZTrack_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZTrackCmd);
FLK_API int32_t FLK_PTZTrack_EX(int32_t lRealHandle, uint32_t dwPTZTrackCmd);
FLK_API int32_t FLK_PTZControlWithSpeed(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop, uint32_t dwSpeed);
FLK_API int32_t FLK_PTZControlWithSpeed_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCommand, uint32_t dwStop,
                                              uint32_t dwSpeed);
FLK_API int32_t FLK_PTZControlWithSpeed_EX(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop,
                                           uint32_t dwSpeed);
FLK_API int32_t FLK_PTZSelZoomIn(int32_t lRealHandle, FLK_POINT_FRAME* pStruPointFrame);
FLK_API int32_t FLK_PTZSelZoomIn_EX(int32_t lUserID, int32_t lChannel, FLK_POINT_FRAME* pStruPointFrame);
FLK_API int32_t FLK_GetPTZProtocol(int32_t lUserID, FLK_PTZ_PROTOCOL_LIST* pPtzcfg);
/* The route's 128-byte record as the device sends it. */
FLK_API int32_t FLK_GetPTZCruise(int32_t lUserID, int32_t lChannel, int32_t lCruiseRoute, void* lpCruiseRet);

#ifdef __cplusplus
}
#endif

#endif /* FARLINK_API_H */
