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

/* The rules every FLK_ function follows unless its comment says otherwise.
 * - Results: TRUE (1) or FALSE (0); or a handle or count from 0, -1 on failure.
 * - The reason of a failure is the calling thread's last error, an FlkError
 *   number read with FLK_GetLastError; a success sets FLK_ERR_NONE.
 * - Before FLK_Init, and after the last FLK_Cleanup, a function fails at once
 *   with FLK_ERR_NOT_INIT without looking at its arguments.
 * - A null pointer, an unknown type or a value out of range: FLK_ERR_PARAMETER.
 * - A user ID is the result of a login. Outside 0..2047: FLK_ERR_PARAMETER; not
 *   logged in: FLK_ERR_USER_NOT_LOGGED_IN; logged out and its place taken by
 *   another login: FLK_ERR_USER_NOT_EXIST.
 * - A device exchange that fails leaves the link's error (FLK_ERR_NETWORK_*) or
 *   the error the device's reply status stands for.
 * - Any thread may call any function at any time, also concurrently. Callbacks
 *   run on the library's own threads, never on the caller's.
 * - Records and buffers stay the caller's; the library reads or writes them
 *   during the call only. Texts and buffers handed to a callback are the
 *   library's and valid during the callback only.
 * - A handle belongs to the user ID it was opened for and ends with its stop
 *   function, with FLK_Logout_V30 of that user, or with the last FLK_Cleanup. */

/* ---- Start and stop, errors ---- */
/** Starts the library; may be called again, each call needing its FLK_Cleanup.
 * TRUE, or FALSE with FLK_ERR_ALLOC_RESOURCE when memory or a thread cannot be
 * had. */
FLK_API int32_t FLK_Init(void);
/** Undoes one FLK_Init; the last one ends every session and user, resets the
 * settings and stops the library. TRUE, or FALSE with FLK_ERR_NOT_INIT when the
 * library is not started. */
FLK_API int32_t FLK_Cleanup(void);
/** The calling thread's last error, an FlkError number (FLK_ERR_NONE after a
 * successful call). Works without FLK_Init and does not change the last error;
 * before FLK_Init and after the last FLK_Cleanup all threads share one number. */
FLK_API uint32_t FLK_GetLastError(void);
/** The English text of the calling thread's last error ("Unknown Error" for a
 * number without one); the number also goes to *pErrorNo when pErrorNo is not
 * null. The text is the library's, constant, and valid while the library is
 * loaded. Works without FLK_Init and does not change the last error. */
FLK_API char* FLK_GetErrorMsg(uint32_t* pErrorNo);

/* ---- Versions, SDK state and ability ---- */
/** The library's version as (major << 16) + minor. Not started: 0xFFFFFFFF with
 * FLK_ERR_NOT_INIT; a success does not clear the last error. */
FLK_API uint32_t FLK_GetSDKVersion(void);
/** The whole version word: major, minor, build and revision bytes from the top.
 * Not started: 0xFFFFFFFF with FLK_ERR_NOT_INIT; a success does not clear the
 * last error. */
FLK_API uint32_t FLK_GetSDKBuildVersion(void);
/** Fills pSDKState (84 bytes, zero-filled first) with the number of logged-in
 * users and of open sessions of each kind. TRUE, or FALSE with
 * FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_GetSDKState(SDK_STATE* pSDKState);
/** Writes the twelve maxima of SDK_ABILITY (2048 users, 512 live views and so
 * on) and nothing else. TRUE, or FALSE with FLK_ERR_PARAMETER for a null
 * pointer. */
FLK_API int32_t FLK_GetSDKAbility(SDK_ABILITY* pSDKAbility);
/** The display capability bits of the soft player (511 when it reports 0), or
 * -1: FLK_ERR_NOT_INIT, or FLK_ERR_ORDER when the player cannot be loaded. */
FLK_API int32_t FLK_IsSupport(void);

/* ---- Settings ---- */
/** Sets the connect time-out in ms (kept within 300..75000) and the number of
 * tries for later connections. TRUE. */
FLK_API int32_t FLK_SetConnectTime(uint32_t dwWaitTime, uint32_t dwTryTimes);
/** Turns the reconnection of broken live views and alarm channels on or off
 * (bEnableRecon) and sets its interval in ms. TRUE. */
FLK_API int32_t FLK_SetReconnect(uint32_t dwInterval, int32_t bEnableRecon);
/** Sets the time-out for device replies in ms (at least 1000). TRUE. */
FLK_API int32_t FLK_SetRecvTimeOut(uint32_t nRecvTimeOut);
/** Sets the path of a component loaded on first use: dwType 0 Vidcore, 1
 * Boxlink, 2 Remuxlib, 3 Relaytap, 4 Flowguard; nothing is loaded here. TRUE,
 * or FALSE with FLK_ERR_PARAMETER for another type or a path that is null or
 * longer than 256 characters. */
FLK_API int32_t FLK_LoadAdditionalLib(uint32_t dwType, const char* sLibPath);
/** Sets the 512-byte SDK local configuration from pSDKLocalConfig (copied).
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null pointer or a rejected field,
 * which keeps its earlier value. */
FLK_API int32_t FLK_SetSDKLocalConfig(SDK_LOCAL_CONFIG* pSDKLocalConfig);
/** Copies the SDK local configuration to pSDKLocalConfig. TRUE, or FALSE with
 * FLK_ERR_PARAMETER for a null pointer. */
FLK_API int32_t FLK_GetSDKLocalConfig(SDK_LOCAL_CONFIG* pSDKLocalConfig);
/** Sets one typed SDK local setting (enumType 0..10, see the types above) from
 * lpInBuff (copied). TRUE, or FALSE: FLK_ERR_PARAMETER for a null record,
 * another type or a rejected value. */
FLK_API int32_t FLK_SetSDKLocalCfg(uint32_t enumType, void* lpInBuff);
/** Copies one typed SDK local setting (enumType 0..10) to lpOutBuff. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null record or another type. */
FLK_API int32_t FLK_GetSDKLocalCfg(uint32_t enumType, void* lpOutBuff);

/* ---- Local addresses ---- */
/** Writes the local IPv4 addresses (up to 16 dotted texts) to strIP, their count
 * to *pValidNum and whether connections bind to the chosen one to *pEnableBind;
 * both may be null. TRUE, or FALSE with FLK_ERR_PARAMETER for a null strIP. */
FLK_API int32_t FLK_GetLocalIP(char strIP[16][16], uint32_t* pValidNum, int32_t* pEnableBind);
/** Chooses local IPv4 address dwIPIndex (0..15, as FLK_GetLocalIP lists them)
 * and whether connections bind to it. TRUE, or FALSE with FLK_ERR_PARAMETER for
 * an index above 15 or an empty entry. */
FLK_API int32_t FLK_SetValidIP(uint32_t dwIPIndex, int32_t bEnableBind);
/** As FLK_GetLocalIP for the local IPv6 addresses (16 bytes each). */
FLK_API int32_t FLK_GetLocalIPv6(uint8_t strIP[16][16], uint32_t* pValidNum, int32_t* pEnableBind);
/** As FLK_SetValidIP for the IPv6 addresses. */
FLK_API int32_t FLK_SetValidIPv6(uint32_t dwIPIndex, int32_t bEnableBind);

/* ---- Log switches ---- */
/** Turns the SDK log's debugger-output target on or off. TRUE. */
FLK_API int32_t FLK_SetLogPrint(int32_t bLogPrint);
/** Sets the SDK log: nLogLevel 1 error, 2 also debug, 3 everything, 0 off; a
 * non-zero level writes files of at most 2 MiB to strLogDir (null: the default
 * directory), deleting old ones when bAutoDel is TRUE, and turns the debugger
 * output on; 0 closes both. TRUE, or FALSE with FLK_ERR_LOG_SWITCH_FILE_IN_USE
 * while a log switch file governs the log. */
FLK_API int32_t FLK_SetLogToFile(int32_t nLogLevel, const char* strLogDir, int32_t bAutoDel);
/** Sets the log level (1..3; others leave it) and turns target nToDevice on or
 * off (1 console, 2 debugger output; other types change nothing); the last two
 * arguments are ignored. TRUE. */
FLK_API int32_t FLK_SetLogPrintAction(uint32_t nLogLevel, uint32_t nToDevice, int32_t bEnable, int32_t nReserve1,
                                      int32_t nReserve2);

/* ---- Login and logout ---- */
/** Logs in to the device at sDVRIP (IPv4 or IPv6 text, or a host name) and
 * command port wDVRPort as FLK_Login_V30 does; lpDeviceInfo (may be null)
 * receives the first 54 bytes of the device information. The user ID, or -1 as
 * FLK_Login_V30. */
FLK_API int32_t FLK_Login(const char* sDVRIP, uint16_t wDVRPort, const char* sUserName, const char* sPassword,
                          FLK_DEVICE_INFO_SHORT* lpDeviceInfo);
/** Logs in synchronously: sDVRIP at most 128 characters, sUserName at most 63,
 * sPassword at most 16; lpDeviceInfo (may be null) receives the 80-byte device
 * information. The user ID (0..2047), or -1: FLK_ERR_PARAMETER for a null or
 * too long text (checked before anything else) or an address starting with '0',
 * FLK_ERR_PASSWORD, FLK_ERR_OVER_SDK_LIMIT when 2048 users are logged in, or
 * the link's error. */
FLK_API int32_t FLK_Login_V30(const char* sDVRIP, uint16_t wDVRPort, const char* sUserName, const char* sPassword,
                              FLK_DEVICE_INFO* lpDeviceInfo);
/** Logs in with the record pLoginInfo, whose address and user name are
 * terminated in place. With bUseAsynLogin non-zero the login runs on the
 * library's login pool: the user ID comes back at once and the outcome reaches
 * cbLoginResult (with pUser) on a pool thread; without a callback that is
 * FLK_ERR_PARAMETER. Else as FLK_Login_V30. The user ID, or -1. */
FLK_API int32_t FLK_Login_V40(FLK_LOGIN_PARAM* pLoginInfo, FLK_DEVICE_INFO* lpDeviceInfo);
/** Logs the user out on the device and frees the user ID, waiting for an
 * asynchronous login of it to finish; the user's sessions stay open. TRUE, or
 * FALSE: FLK_ERR_PARAMETER or FLK_ERR_USER_NOT_EXIST for an ID that is not in
 * use. */
FLK_API int32_t FLK_Logout(int32_t lUserID);
/** Closes every session of the user in every module, then logs out as
 * FLK_Logout. TRUE, or FALSE as FLK_Logout. */
FLK_API int32_t FLK_Logout_V30(int32_t lUserID);
/** Turns the automatic re-login of users whose device dropped the session on
 * (the default) or off; dwReserved is ignored. TRUE. */
FLK_API int32_t FLK_EnableRelogon(int32_t bEnableRecon, uint32_t dwReserved);

/* ---- Resolve-server lookups ---- */
/** As FLK_GetDVRIPByResolveSvr_EX without the port. */
FLK_API int32_t FLK_GetDVRIPByResolveSvr(const char* sServerIP, uint16_t wServerPort, const uint8_t* sDVRName,
                                         uint16_t wDVRNameLen, const uint8_t* sDVRSerialNumber,
                                         uint16_t wDVRSerialLen, char* sGetIP);
/** Asks the resolve server sServerIP:wServerPort (port 80: the HTTP query, else
 * the private query with the HTTP query as fallback) where the device named
 * sDVRName (at most 64 bytes) or with serial sDVRSerialNumber (at most 48
 * bytes) is; the lengths in bytes, one of the two may be 0. sGetIP receives the
 * address text, *dwPort the port. TRUE, or FALSE: FLK_ERR_PARAMETER for bad
 * arguments, FLK_ERR_NETWORK_RECV for a reply of another kind,
 * FLK_ERR_DDNS_NOT_REGISTERED or FLK_ERR_DDNS_INTERNAL from the HTTP server, or
 * the link's error. */
FLK_API int32_t FLK_GetDVRIPByResolveSvr_EX(const char* sServerIP, uint16_t wServerPort, const uint8_t* sDVRName,
                                            uint16_t wDVRNameLen, const uint8_t* sDVRSerialNumber,
                                            uint16_t wDVRSerialLen, char* sGetIP, uint32_t* dwPort);
/** Asks the resolve server sServerIP:wServerPort for the name of the device at
 * address sIP (both texts at most 128 characters); sDVRName receives the name
 * text. TRUE, or FALSE: FLK_ERR_PARAMETER for bad arguments,
 * FLK_ERR_OPERATION_FAIL for a reply of another kind, or the link's error. */
FLK_API int32_t FLK_GetDVRNAMEByResolveSvr(const char* sServerIP, uint16_t wServerPort, const char* sIP,
                                           char* sDVRName);

/* ---- Configuration by command number ---- */
/** Reads configuration record dwCommand of channel lChannel into lpOutBuffer
 * (dwOutBufferSize bytes, at least the record's size); *lpBytesReturned
 * receives the record's size. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * buffer, an unknown command or a buffer too small, FLK_ERR_VERSION_MISMATCH
 * for a reply of the wrong length, FLK_ERR_ALLOC_RESOURCE, or the device's
 * refusal. */
FLK_API int32_t FLK_GetDVRConfig(int32_t lUserID, uint32_t dwCommand, int32_t lChannel, void* lpOutBuffer,
                                 uint32_t dwOutBufferSize, uint32_t* lpBytesReturned);
/** Writes configuration record dwCommand of channel lChannel from lpInBuffer
 * (dwInBufferSize bytes, at least the record's size). TRUE, or FALSE as
 * FLK_GetDVRConfig; an unexpected fault inside is FLK_ERR_PROGRAM_EXCEPTION. */
FLK_API int32_t FLK_SetDVRConfig(int32_t lUserID, uint32_t dwCommand, int32_t lChannel, void* lpInBuffer,
                                 uint32_t dwInBufferSize);
/** Reads dwCount records (1 for 0, 0xFFFFFFFF all; at most 256) of command
 * dwCommand that the condition records lpInBuffer (dwInBufferSize bytes) name,
 * into lpOutBuffer (dwOutBufferSize bytes); lpStatusList receives one 32-bit
 * FlkError number per record. TRUE, or FALSE: FLK_ERR_PARAMETER for a bad user
 * ID, buffer, size or count, or an unknown command, else as FLK_GetDVRConfig. */
FLK_API int32_t FLK_GetDeviceConfig(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                                    uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                                    uint32_t dwOutBufferSize);
/** The same as FLK_GetDeviceConfig, for status records. */
FLK_API int32_t FLK_GetDeviceStatus(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                                    uint32_t dwInBufferSize, void* lpStatusList, void* lpOutBuffer,
                                    uint32_t dwOutBufferSize);
/** Writes dwCount records of command dwCommand from lpInParamBuffer
 * (dwInParamBufferSize bytes) to the items the condition records lpInBuffer
 * name; lpStatusList receives one 32-bit FlkError number per record. TRUE, or
 * FALSE as FLK_GetDeviceConfig; an unexpected fault inside is
 * FLK_ERR_PROGRAM_EXCEPTION. */
FLK_API int32_t FLK_SetDeviceConfig(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, void* lpInBuffer,
                                    uint32_t dwInBufferSize, void* lpStatusList, void* lpInParamBuffer,
                                    uint32_t dwInParamBufferSize);
/** Writes dwCount records of command dwCommand as lpInParam gives them
 * (conditions, records and their sizes); lpOutParam receives the status list
 * and the device's out part when the command has one. TRUE, or FALSE as
 * FLK_SetDeviceConfig. */
FLK_API int32_t FLK_SetDeviceConfigEx(int32_t lUserID, uint32_t dwCommand, uint32_t dwCount, FLK_IN_PARAM* lpInParam,
                                      FLK_OUT_PARAM* lpOutParam);
/** Asks the device for ability dwAbilityType, with the query pInBuf of
 * dwInLength bytes where the type takes one; pOutBuf (dwOutLength bytes)
 * receives the converted ability record or the XML text. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null output, FLK_ERR_ALLOC_RESOURCE,
 * FLK_ERR_NOT_SUPPORT when the device has no such ability, or the conversion's
 * error (FLK_ERR_ABILITY_*). */
FLK_API int32_t FLK_GetDeviceAbility(int32_t lUserID, uint32_t dwAbilityType, char* pInBuf, uint32_t dwInLength,
                                     char* pOutBuf, uint32_t dwOutLength);
/* ---- Live view ---- */
/* A live handle is 0..511. Stream and draw callbacks run on the live view's
 * own threads; their buffers are the library's, valid during the call only.
 * The functions on a handle fail with FLK_ERR_PARAMETER outside 0..511 and
 * FLK_ERR_ORDER for a handle not open. */

/** Opens a live view as FLK_RealPlay_V30 with no data callback, in the
 * background. The live handle, or -1. */
FLK_API int32_t FLK_RealPlay(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo);
/** Opens a live view of lpClientInfo's channel (link word: bit 31 the sub
 * stream, bits 0..30 the link mode), shown in its window when one is given; the
 * stream also goes to fRealDataCallBack with pUser. A non-zero bBlocked waits
 * for the device's answer, else the start goes on in the background. The live
 * handle (0..511), or -1: FLK_ERR_PARAMETER for a null record,
 * FLK_ERR_OVER_SDK_LIMIT when 512 live views run, FLK_ERR_ALLOC_RESOURCE, or
 * the device exchange's error. */
FLK_API int32_t FLK_RealPlay_V30(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                                 void* pUser, int32_t bBlocked);
/** Opens a live view from the request lpPreviewInfo (channel, or -1 with a
 * stream ID; stream type, link mode, window, blocking, protocol, buffer count);
 * the stream also goes to fRealDataCallBack with pUser. The live handle, or -1:
 * FLK_ERR_PARAMETER for a null request (even before FLK_Init), a negative
 * channel without stream ID or a link mode the device does not offer, else as
 * FLK_RealPlay_V30. */
FLK_API int32_t FLK_RealPlay_V40(int32_t lUserID, FLK_LIVE_REQUEST* lpPreviewInfo,
                                 FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser);
/** Opens a live view of zero (composite) channel lpClientInfo->lChannel, else as
 * FLK_RealPlay_V30. The live handle, or -1 (FLK_ERR_PARAMETER for a null
 * record, checked before FLK_Init). */
FLK_API int32_t FLK_ZeroStartPlay(int32_t lUserID, FLK_LIVE_CLIENT* lpClientInfo,
                                  FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser, int32_t bBlocked);
/** Ends a live view: its links, player, local recording and callbacks; the
 * handle is then free. TRUE, or FALSE: FLK_ERR_PARAMETER for a handle outside
 * 0..511, FLK_ERR_ORDER for one not open. */
FLK_API int32_t FLK_StopRealPlay(int32_t lRealHandle);
/** The same as FLK_StopRealPlay. */
FLK_API int32_t FLK_ZeroStopPlay(int32_t lRealHandle);
/** Not offered: returns -1 whatever it is given and opens nothing. */
FLK_API int32_t FLK_StartRealStream(int32_t lUserID, void* lpParam, void* fCallBack, void* pUser);
/** Sets the callback (with pUser) that gets the live view's stream as it
 * arrives: type 1 the 40-byte stream header first, then stream data. TRUE, or
 * FALSE as FLK_StopRealPlay. */
FLK_API int32_t FLK_SetRealDataCallBack(int32_t lRealHandle, FLK_REAL_DATA_CALLBACK fRealDataCallBack, void* pUser);
/** Sets the callback (with pUser) that gets the live view's standard stream (RTP
 * payload 96 as type 4, payloads 0 and 98 as type 5). TRUE, or FALSE as
 * FLK_StopRealPlay. */
FLK_API int32_t FLK_SetStandardDataCallBack(int32_t lRealHandle, FLK_REAL_DATA_CALLBACK fStdDataCallBack, void* pUser);
/** Records the live stream to file sFileName (at most 256 characters) as
 * FLK_SaveRealData_V30 with type 1. TRUE, or FALSE as FLK_SaveRealData_V30. */
FLK_API int32_t FLK_SaveRealData(int32_t lRealHandle, const char* sFileName);
/** Records the live stream to file sFileName (at most 256 characters) from now
 * on; dwTransType picks the file format. TRUE, or FALSE: FLK_ERR_PARAMETER for
 * a bad name, FLK_ERR_CREATE_FILE, FLK_ERR_ORDER when the view cannot record
 * now. */
FLK_API int32_t FLK_SaveRealData_V30(int32_t lRealHandle, uint32_t dwTransType, const char* sFileName);
/** Stops and closes the live view's recording. TRUE, or FALSE: FLK_ERR_ORDER
 * when none runs. */
FLK_API int32_t FLK_StopSaveRealData(int32_t lRealHandle);
/** Writes the time of the picture on show to lpOsdTime. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a null pointer, FLK_ERR_ORDER when the view has no
 * player. */
FLK_API int32_t FLK_GetRealPlayOsdTime(int32_t lRealHandle, FLK_DATETIME* lpOsdTime);
/** Takes the live view's player down: nothing is shown, the stream goes on.
 * TRUE, or FALSE: FLK_ERR_ORDER when there is no player. */
FLK_API int32_t FLK_RealPlayPause(int32_t lRealHandle);
/** Makes the player again after FLK_RealPlayPause, showing in window hPlayWnd.
 * TRUE, or FALSE: FLK_ERR_ORDER while a player is there. */
FLK_API int32_t FLK_RealPlayRestart(int32_t lRealHandle, uintptr_t hPlayWnd);
/** Registers a draw callback (with pUser) on the live view's player, called for
 * each picture shown with the drawing surface. TRUE, or FALSE as
 * FLK_StopRealPlay. */
FLK_API int32_t FLK_RigisterDrawFun(int32_t lRealHandle, FLK_DRAW_CALLBACK fDrawFun, void* pUser);
/** Sets how many pictures the player buffers (kept for a player made later).
 * TRUE, or FALSE as FLK_StopRealPlay. */
FLK_API int32_t FLK_SetPlayerBufNumber(int32_t lRealHandle, uint32_t dwBufNum);
/** Sets how many B pictures the player drops (0..2). TRUE, or FALSE:
 * FLK_ERR_PARAMETER above 2. */
FLK_API int32_t FLK_ThrowBFrame(int32_t lRealHandle, uint32_t dNum);
/** Plays the live view's sound, exclusive audio mode only. TRUE, or FALSE:
 * FLK_ERR_AUDIO_MODE in shared mode, FLK_ERR_ORDER without a player. */
FLK_API int32_t FLK_OpenSound(int32_t lRealHandle);
/** Stops the exclusive sound. TRUE, or FALSE: FLK_ERR_AUDIO_MODE in shared mode,
 * FLK_ERR_PLAYER_CALL_FAIL, or FLK_ERR_ORDER when the player library is not
 * loaded. */
FLK_API int32_t FLK_CloseSound(void);
/** Plays the live view's sound beside others, shared audio mode only. TRUE, or
 * FALSE: FLK_ERR_AUDIO_MODE in exclusive mode, FLK_ERR_ORDER without a player. */
FLK_API int32_t FLK_OpenSoundShare(int32_t lRealHandle);
/** Stops the live view's shared sound. TRUE, or FALSE as FLK_OpenSoundShare. */
FLK_API int32_t FLK_CloseSoundShare(int32_t lRealHandle);
/** Sets the live view's playback volume (0..0xFFFF). TRUE, or FALSE:
 * FLK_ERR_ORDER without a player. */
FLK_API int32_t FLK_Volume(int32_t lRealHandle, uint16_t wVolume);
/** Saves the picture on show to file sPicFileName (at most 256 characters) in
 * the capture format of FLK_SetCapturePictureMode. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a bad name, FLK_ERR_ORDER without a player. */
FLK_API int32_t FLK_CapturePicture(int32_t lRealHandle, const char* sPicFileName);
/** Saves the current picture to sPicFileName, waiting for it; dwTimeOut in ms.
 * TRUE, or FALSE: FLK_ERR_CREATE_FILE, FLK_ERR_NOT_SUPPORT for an unknown
 * capture format, FLK_ERR_ORDER without a player. */
FLK_API int32_t FLK_CapturePictureBlock(int32_t lRealHandle, const char* sPicFileName, uint32_t dwTimeOut);
/** The player port of the live view, or -1 with the engine's error. */
FLK_API int32_t FLK_GetRealPlayerIndex(int32_t lRealHandle);
/** Sets the audio mode of all live views: 1 exclusive, 2 shared. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for another mode. */
FLK_API int32_t FLK_SetAudioMode(uint32_t dwMode);
/** Sets the display mode (0 or 1) and the colour key (below 0x1000000) of the
 * players. TRUE, or FALSE: FLK_ERR_PARAMETER out of range. */
FLK_API int32_t FLK_SetShowMode(uint32_t dwShowType, uint32_t colorKey);
/** Sets the snapshot format: 0 BMP, 1 JPEG. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for another mode. */
FLK_API int32_t FLK_SetCapturePictureMode(uint32_t dwCaptureMode);
/** Asks the device for a key picture on the main stream of channel lChannel.
 * TRUE, or FALSE with the device exchange's error. */
FLK_API int32_t FLK_MakeKeyFrame(int32_t lUserID, int32_t lChannel);
/** As FLK_MakeKeyFrame for the sub stream. */
FLK_API int32_t FLK_MakeKeyFrameSub(int32_t lUserID, int32_t lChannel);
/** As FLK_MakeKeyFrame for zero channel lZeroChan. */
FLK_API int32_t FLK_ZeroMakeKeyFrame(int32_t lUserID, int32_t lZeroChan);
/** Sends the zero channel lChannel the turn-over command with bNextPreview (the
 * device reads it as next or previous picture). TRUE, or FALSE with the device
 * exchange's error. */
FLK_API int32_t FLK_ZeroTurnOver(int32_t lUserID, int32_t lChannel, int32_t bNextPreview);

/* ---- Decode cards and DirectDraw devices ---- */
/* The cards are driven through the Boxlink library, loaded on first use: its
 * refusal is FLK_ERR_BOXLINK_CALL_FAIL, a missing function
 * FLK_ERR_BOXLINK_FUNCTION_MISSING (FLK_ERR_ORDER when not loaded). */

/** Initialises the decode cards once per process; *pDeviceTotalChan receives the
 * number of card display channels. TRUE, or FALSE with the card layer's error. */
FLK_API int32_t FLK_InitDevice_Card(uint32_t* pDeviceTotalChan);
/** Releases the decode cards. TRUE, or FALSE with the card layer's error. */
FLK_API int32_t FLK_ReleaseDevice_Card(void);
/** Sets up the cards' DirectDraw output in window hParent with colour key
 * colorKey; before FLK_InitDevice_Card both are kept for it. TRUE, or FALSE
 * with the card layer's error. */
FLK_API int32_t FLK_InitDDraw_Card(uintptr_t hParent, uint32_t colorKey);
/** Releases the cards' DirectDraw output. TRUE, or FALSE with the card layer's
 * error. */
FLK_API int32_t FLK_ReleaseDDraw_Card(void);
/** Redraws the cards' output surface. TRUE, or FALSE with the card layer's
 * error. */
FLK_API int32_t FLK_RefreshSurface_Card(void);
/** Clears the cards' output surface. TRUE, or FALSE with the card layer's error. */
FLK_API int32_t FLK_ClearSurface_Card(void);
/** Restores a lost output surface. TRUE, or FALSE with the card layer's error. */
FLK_API int32_t FLK_RestoreSurface_Card(void);
/** Resets the DSP of card channel iChannel. TRUE, or FALSE: FLK_ERR_PARAMETER
 * for a channel out of range, else the card layer's error. */
FLK_API int32_t FLK_ResetDSP_Card(int32_t iChannel);
/** Passes the two DSP error-report values to the card library. TRUE, or FALSE
 * with the card layer's error. */
FLK_API int32_t FLK_SetDspErrMsg_Card(uint32_t dwFirst, uint32_t dwSecond);
/** Writes the serial number of card channel lChannelNum to *pDeviceSerialNo.
 * TRUE, or FALSE: FLK_ERR_PARAMETER for a null output or a channel out of
 * range. */
FLK_API int32_t FLK_GetSerialNum_Card(int32_t lChannelNum, uint32_t* pDeviceSerialNo);
/** The result word the card library last returned (process-wide), or -1 before
 * FLK_Init. */
FLK_API int32_t FLK_GetCardLastError_Card(void);
/** As FLK_RealPlay_Card_V30, in the background and without a data callback. */
FLK_API int32_t FLK_RealPlay_Card(int32_t lUserID, FLK_CARD_CLIENT* lpCardInfo, int32_t lChannelNum);
/** Opens a live view of lpCardInfo's channel onto card display channel
 * lChannelNum (below the count of FLK_InitDevice_Card); lLinkMode is not read,
 * bBlocked and the callback as in FLK_RealPlay_V30. Stop it with
 * FLK_StopRealPlay. The live handle, or -1: FLK_ERR_PARAMETER for a null record
 * or a display channel out of range, else as FLK_RealPlay_V30. */
FLK_API int32_t FLK_RealPlay_Card_V30(int32_t lUserID, FLK_CARD_CLIENT* lpCardInfo, int32_t lChannelNum,
                                      uint32_t dwMode, int32_t bBlock, FLK_REAL_DATA_CALLBACK fRealDataCallBack,
                                      void* pUser);
/** Replaces the display values of a card live view with lpDisplayPara (24 bytes)
 * before its card player is made. TRUE, or FALSE: FLK_ERR_PARAMETER for a null
 * record, FLK_ERR_ORDER once the player exists. */
FLK_API int32_t FLK_ResetPara_Card(int32_t lRealHandle, void* lpDisplayPara);
/** Plays a card live view's sound. TRUE, or FALSE as FLK_OpenSound. */
FLK_API int32_t FLK_OpenSound_Card(int32_t lRealHandle);
/** Stops a card live view's sound. TRUE, or FALSE as FLK_OpenSound. */
FLK_API int32_t FLK_CloseSound_Card(int32_t lRealHandle);
/** Sets a card live view's volume (0..0xFFFF). TRUE, or FALSE as FLK_Volume. */
FLK_API int32_t FLK_SetVolume_Card(int32_t lRealHandle, uint16_t wVolume);
/** Turns a card live view's audio preview on or off (bEnable). TRUE, or FALSE
 * with the card layer's error. */
FLK_API int32_t FLK_AudioPreview_Card(int32_t lRealHandle, int32_t bEnable);
/** The card channel handle of a card live view, or 0 with the error
 * (FLK_ERR_ORDER for a closed handle). */
FLK_API int32_t FLK_GetChanHandle_Card(int32_t lRealHandle);
/** Saves the card live view's picture to file sPicFileName. TRUE, or FALSE with
 * the card layer's error. */
FLK_API int32_t FLK_CapturePicture_Card(int32_t lRealHandle, const char* sPicFileName);
/** Enumerates the DirectDraw devices the soft player can draw on. TRUE, or
 * FALSE: FLK_ERR_PLAYER_CALL_FAIL, FLK_ERR_PLAYER_FUNCTION_MISSING or
 * FLK_ERR_ORDER when the player is missing. */
FLK_API int32_t FLK_InitDDrawDevice(void);
/** Releases what FLK_InitDDrawDevice enumerated. TRUE, or FALSE as
 * FLK_InitDDrawDevice. */
FLK_API int32_t FLK_ReleaseDDrawDevice(void);
/** The number of DirectDraw devices, or -1 as FLK_InitDDrawDevice. */
FLK_API int32_t FLK_GetDDrawDeviceTotalNums(void);
/** Makes player port lPlayPort draw on DirectDraw device nDeviceNum. TRUE, or
 * FALSE as FLK_InitDDrawDevice. */
FLK_API int32_t FLK_SetDDrawDevice(int32_t lPlayPort, uint32_t nDeviceNum);

/* ---- PTZ ---- */
/* Each command comes by live handle (the handle's user and channel), as _Other
 * by user ID and channel on the user's link, and as _EX over the live view's
 * own link. A live handle that is not open fails as in FLK_StopRealPlay. */

/** Takes the PTZ control of the live view's channel, as FLK_GetPTZCtrl_Other
 * with its user and channel. TRUE, or FALSE. */
FLK_API int32_t FLK_GetPTZCtrl(int32_t lRealHandle);
/** Takes the PTZ control of channel lChannel. TRUE, or FALSE with the device
 * exchange's error. */
FLK_API int32_t FLK_GetPTZCtrl_Other(int32_t lUserID, int32_t lChannel);
/** Starts (dwStop 0) or stops (non-zero) direction or lens command dwPTZCommand
 * on the live view's channel, as FLK_PTZControl_Other. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZControl(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop);
/** Starts (dwStop 0) or stops (non-zero) direction or lens command dwPTZCommand
 * on channel lChannel. TRUE, or FALSE with the device exchange's error. */
FLK_API int32_t FLK_PTZControl_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCommand, uint32_t dwStop);
/** As FLK_PTZControl, sent over the live view's own link; dwStop must be 0 or 1,
 * else FLK_ERR_PARAMETER. */
FLK_API int32_t FLK_PTZControl_EX(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop);
/** Sends dwBufSize bytes of the camera's own PTZ protocol to the live view's
 * channel, as FLK_TransPTZ_Other. TRUE, or FALSE. */
FLK_API int32_t FLK_TransPTZ(int32_t lRealHandle, char* pPTZCodeBuf, uint32_t dwBufSize);
/** Sends dwBufSize bytes of the camera's own PTZ protocol (pPTZCodeBuf) to
 * channel lChannel. TRUE, or FALSE: FLK_ERR_PARAMETER for a null buffer or a
 * negative channel, FLK_ERR_ALLOC_RESOURCE, or the device exchange's error. */
FLK_API int32_t FLK_TransPTZ_Other(int32_t lUserID, int32_t lChannel, char* pPTZCodeBuf, uint32_t dwBufSize);
/** As FLK_TransPTZ, sent over the live view's own link; FLK_ERR_PARAMETER for a
 * null buffer. */
FLK_API int32_t FLK_TransPTZ_EX(int32_t lRealHandle, char* pPTZCodeBuf, uint32_t dwBufSize);
/** Runs preset command dwPTZPresetCmd for preset dwPresetIndex on the live
 * view's channel, as FLK_PTZPreset_Other. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZPreset(int32_t lRealHandle, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex);
/** Runs preset command dwPTZPresetCmd for preset dwPresetIndex on channel
 * lChannel. TRUE, or FALSE: FLK_ERR_PARAMETER for a command above 255 when the
 * device lacks the extended PTZ set, or the device exchange's error. */
FLK_API int32_t FLK_PTZPreset_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZPresetCmd,
                                    uint32_t dwPresetIndex);
/** As FLK_PTZPreset, sent over the live view's own link; preset 256 goes as 0 to
 * a device without the extended PTZ set. */
FLK_API int32_t FLK_PTZPreset_EX(int32_t lRealHandle, uint32_t dwPTZPresetCmd, uint32_t dwPresetIndex);
/** Runs cruise command dwPTZCruiseCmd on route byCruiseRoute, point
 * byCruisePoint, with value wInput on the live view's channel, as
 * FLK_PTZCruise_Other. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZCruise(int32_t lRealHandle, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                              uint8_t byCruisePoint, uint16_t wInput);
/** Runs cruise command dwPTZCruiseCmd on route byCruiseRoute, point
 * byCruisePoint, with value wInput on channel lChannel. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a negative channel or a value above 256 that the device
 * cannot take, or the device exchange's error. */
FLK_API int32_t FLK_PTZCruise_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                                    uint8_t byCruisePoint, uint16_t wInput);
/** As FLK_PTZCruise, sent over the live view's own link. */
FLK_API int32_t FLK_PTZCruise_EX(int32_t lRealHandle, uint32_t dwPTZCruiseCmd, uint8_t byCruiseRoute,
                                 uint8_t byCruisePoint, uint16_t wInput);
/** Runs pattern-track command dwPTZTrackCmd on the live view's channel, as
 * FLK_PTZTrack_Other. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZTrack(int32_t lRealHandle, uint32_t dwPTZTrackCmd);
/** Runs pattern-track command dwPTZTrackCmd on channel lChannel. TRUE, or FALSE
 * with the device exchange's error. */
FLK_API int32_t FLK_PTZTrack_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZTrackCmd);
/** As FLK_PTZTrack, sent over the live view's own link. */
FLK_API int32_t FLK_PTZTrack_EX(int32_t lRealHandle, uint32_t dwPTZTrackCmd);
/** As FLK_PTZControl with speed dwSpeed. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZControlWithSpeed(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop, uint32_t dwSpeed);
/** As FLK_PTZControl_Other with speed dwSpeed. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZControlWithSpeed_Other(int32_t lUserID, int32_t lChannel, uint32_t dwPTZCommand, uint32_t dwStop,
                                              uint32_t dwSpeed);
/** As FLK_PTZControlWithSpeed, sent over the live view's own link. */
FLK_API int32_t FLK_PTZControlWithSpeed_EX(int32_t lRealHandle, uint32_t dwPTZCommand, uint32_t dwStop,
                                           uint32_t dwSpeed);
/** Zooms the live view's camera into the rectangle pStruPointFrame, as
 * FLK_PTZSelZoomIn_EX. TRUE, or FALSE. */
FLK_API int32_t FLK_PTZSelZoomIn(int32_t lRealHandle, FLK_POINT_FRAME* pStruPointFrame);
/** Zooms channel lChannel's camera into the rectangle pStruPointFrame. TRUE, or
 * FALSE: FLK_ERR_PARAMETER for a null rectangle or a negative channel, or the
 * device exchange's error. */
FLK_API int32_t FLK_PTZSelZoomIn_EX(int32_t lUserID, int32_t lChannel, FLK_POINT_FRAME* pStruPointFrame);
/** Reads the PTZ protocols the device knows into pPtzcfg (4016 bytes, dwSize
 * 4016, at most 200 entries); a device that does not support the read-out gives
 * the built-in list of 103 and TRUE. TRUE, or FALSE: FLK_ERR_PARAMETER for a
 * null record, FLK_ERR_VERSION_MISMATCH for a reply of the wrong length, or the
 * device exchange's error. */
FLK_API int32_t FLK_GetPTZProtocol(int32_t lUserID, FLK_PTZ_PROTOCOL_LIST* pPtzcfg);
/** Reads cruise route lCruiseRoute of channel lChannel into lpCruiseRet: the
 * route's 128-byte record as the device sends it. TRUE, or FALSE:
 * FLK_ERR_PARAMETER for a negative channel or route or a null output, or the
 * device exchange's error. */
FLK_API int32_t FLK_GetPTZCruise(int32_t lUserID, int32_t lChannel, int32_t lCruiseRoute, void* lpCruiseRet);

#ifdef __cplusplus
}
#endif

#endif /* FARLINK_API_H */
