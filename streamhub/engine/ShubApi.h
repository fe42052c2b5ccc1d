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
