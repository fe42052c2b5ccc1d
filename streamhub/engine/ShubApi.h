#ifndef SHUB_API_H
#define SHUB_API_H
/* The stream publishing server: one server per process on one TCP port,
 * 500 publish slots. Results: 0 (or a slot index) for success, codes with the
 * top bit set for failure. */
#include <stdint.h>

#ifdef __cplusplus
#define SHUB_API extern "C" __attribute__((visibility("default")))
#else
#define SHUB_API extern __attribute__((visibility("default")))
#endif

enum {
    SHUB_SERVER_HLS = 0,
    SHUB_SERVER_RTSP = 2,
    SHUB_SERVER_DASH = 3
};
typedef int32_t SHUB_SERVER_TYPE;

#define SHUB_OK 0
#define SHUB_E_NO_PUBLISH ((int32_t)0x80000000)
#define SHUB_E_TYPE ((int32_t)0x80000001)
#define SHUB_E_MEMORY ((int32_t)0x80000002)
#define SHUB_E_NULL ((int32_t)0x80000003)
#define SHUB_E_STATE ((int32_t)0x80000004)
#define SHUB_E_FULL ((int32_t)0x80000005)
#define SHUB_E_URL_IN_USE ((int32_t)0x80000006)
#define SHUB_E_RESOURCE ((int32_t)0x80000100)

/* An in-memory record: natural layout. The record belongs to the caller and
 * need not outlive the call. */
typedef struct SHUB_PUBLISH_INFO {
    int32_t reserved;     /* 0 */
    int32_t headerLength; /* 40 */
    void* header;         /* the stream's 40-byte media header */
    int32_t urlLength;
    const char* url;      /* NUL-terminated publish URL */
} SHUB_PUBLISH_INFO;

/* SRTP parameters of one track (no pointers: fixed 292-byte layout). */
typedef struct SHUB_SRTP_PARAM {
    uint32_t direction;    /* 1: a sending stream */
    uint32_t ssrc;
    uint32_t services;     /* bit 0 confidentiality, bit 1 authentication */
    uint32_t cipherType;   /* 0 none, 1 AES counter mode */
    uint32_t cipherKeyLen; /* master key + salt: 30 */
    uint32_t authType;     /* 0 none, 3 HMAC-SHA1 */
    uint32_t authKeyLen;   /* 20 */
    uint32_t authTagLen;   /* 10 */
    uint32_t reserved;
    uint8_t masterKey[256]; /* key then salt, NUL-terminated */
} SHUB_SRTP_PARAM;

/* The stream description an RTSP publish is given (parameter type 2). An
 * in-memory record with natural layout; the pointed-to bytes stay the
 * caller's and must live as long as the publish. */
typedef struct SHUB_PUBLISH_PARAM {
    const char* sessionName; /* null: "TestSession" */
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
    int32_t videoCodec;
    int32_t videoPayloadType;
    const uint8_t* sps;      /* optionally behind a 3- or 4-byte start code */
    int32_t spsLen;
    const uint8_t* pps;
    int32_t ppsLen;
    int32_t audioCodec;      /* 0: no audio track */
    int32_t audioPayloadType;
    uint8_t reserved4[24];
    SHUB_SRTP_PARAM videoSrtp;
    SHUB_SRTP_PARAM audioSrtp;
    uint8_t reserved5[276];  /* keeps the record at 952 bytes */
} SHUB_PUBLISH_PARAM;

#ifdef __cplusplus
static_assert(sizeof(SHUB_SRTP_PARAM) == 292, "SHUB_SRTP_PARAM is 292 bytes");
static_assert(sizeof(SHUB_PUBLISH_PARAM) == 952, "SHUB_PUBLISH_PARAM is 952 bytes");
#endif

/* Called from the server's worker threads; text is valid during the call. */
typedef int32_t (*SHUB_MsgCallBack)(int32_t index, const char* text, void* user);

SHUB_API int32_t SHUB_Create(int32_t serverType, int32_t port);
SHUB_API int32_t SHUB_Start(int32_t workerThreads);
SHUB_API int32_t SHUB_Stop(void);
SHUB_API int32_t SHUB_Destory(void);
SHUB_API int32_t SHUB_CreatePublish(SHUB_PUBLISH_INFO* info);
SHUB_API int32_t SHUB_SetMsgCallBack(int32_t index, SHUB_MsgCallBack cb, void* user);
SHUB_API int32_t SHUB_SetPublishParam(int32_t index, int32_t paramType, void* block, int32_t len);
SHUB_API int32_t SHUB_StartPublish(int32_t index);
SHUB_API int32_t SHUB_StopPublish(int32_t index);
SHUB_API int32_t SHUB_InputData(int32_t index, int32_t dataType, void* data, int32_t len);
SHUB_API int32_t SHUB_DestoryPublish(int32_t index);

#endif
