#ifndef SEGCAST_API_H
#define SEGCAST_API_H
/* Segcast: an HLS server. One server per process on one TCP port; each
 * publish takes RTP packets and serves them as a live playlist of
 * transport-stream segments. Results: 0 (or a publish id) for success,
 * codes with the top bit set for failure. */
#include <stdint.h>

#ifdef __cplusplus
#define SEGCAST_API extern "C" __attribute__((visibility("default")))
#else
#define SEGCAST_API extern __attribute__((visibility("default")))
#endif

#define SEGCAST_SERVER_HLS 0

#define SEGCAST_OK 0
#define SEGCAST_E_ARGUMENT ((int32_t)0x80000001)
#define SEGCAST_E_MEMORY ((int32_t)0x80000002)
#define SEGCAST_E_NULL ((int32_t)0x80000003)
#define SEGCAST_E_STATE ((int32_t)0x80000004)
#define SEGCAST_E_FULL ((int32_t)0x80000005)
#define SEGCAST_E_NAME_IN_USE ((int32_t)0x80000006)
#define SEGCAST_E_RESOURCE ((int32_t)0x80000100)

/* In memory, natural layout. Segcast copies the header and the name: the
 * record need not outlive SEGCAST_CreatePublish. */
typedef struct SEGCAST_PUBLISH_INFO {
    int32_t reserved;     /* 0 */
    int32_t headerLength; /* 40 */
    const void* header;   /* the stream's 40-byte media header */
    int32_t nameLength;   /* bytes, without the terminating zero */
    const char* name;     /* the playlist's name, e.g. "abc.m3u8" */
} SEGCAST_PUBLISH_INFO;

/* Parameter type 0: two 32-bit words, kept as given. */
typedef struct SEGCAST_PUBLISH_PARAM {
    int32_t first;
    int32_t second;
} SEGCAST_PUBLISH_PARAM;

typedef int32_t (*SEGCAST_MsgCallBack)(int32_t publishId, const char* text, void* user);

/* Type 0 only. */
SEGCAST_API int32_t SEGCAST_Create(int32_t serverType, int32_t port);
/* The number of worker threads of the connection engine. */
SEGCAST_API int32_t SEGCAST_Start(int32_t workerThreads);
SEGCAST_API int32_t SEGCAST_CreatePublish(SEGCAST_PUBLISH_INFO* info);
SEGCAST_API int32_t SEGCAST_SetMsgCallBack(int32_t publishId, SEGCAST_MsgCallBack callback, void* user);
SEGCAST_API int32_t SEGCAST_SetPublishParam(int32_t publishId, int32_t paramType, void* block, int32_t length);
SEGCAST_API int32_t SEGCAST_StartPublish(int32_t publishId);
/* Data type 0: one RTP packet. */
SEGCAST_API int32_t SEGCAST_InputData(int32_t publishId, int32_t dataType, void* data, int32_t length);
SEGCAST_API int32_t SEGCAST_StopPublish(int32_t publishId);
SEGCAST_API int32_t SEGCAST_DestoryPublish(int32_t publishId);
SEGCAST_API int32_t SEGCAST_Stop(void);
SEGCAST_API int32_t SEGCAST_Destory(void);

#endif
