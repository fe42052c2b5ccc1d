#ifndef SHUB_API_H
#define SHUB_API_H
/* The stream publishing server: one server per process on one TCP port,
 * 500 publish slots (indexes 0..499).
 *
 * Rules common to all functions:
 * - Results are int32: 0 (SHUB_CreatePublish: the slot index) for success,
 *   one of the SHUB_E_ codes (top bit set) for failure. Results of the
 *   publish's session (RTSP, HLS or DASH) pass through unchanged.
 * - SHUB_Create, SHUB_Start, SHUB_Stop and SHUB_Destory are serialised with
 *   each other. The publish functions may run on any thread, for different
 *   slots at once, but not at the same time as SHUB_Create or SHUB_Destory.
 * - Records handed in stay the caller's; what a publish keeps of them is said
 *   at each function. */
#include <stdint.h>

#define SHUB_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Server types of SHUB_Create. */
enum {
    SHUB_SERVER_HLS = 0,
    SHUB_SERVER_RTSP = 2,
    SHUB_SERVER_DASH = 3
};
typedef int32_t SHUB_SERVER_TYPE;

#define SHUB_OK 0
#define SHUB_E_NO_PUBLISH ((int32_t)0x80000000) /* the slot holds no publish */
#define SHUB_E_TYPE ((int32_t)0x80000001)       /* server type not supported */
#define SHUB_E_MEMORY ((int32_t)0x80000002)     /* out of memory */
#define SHUB_E_NULL ((int32_t)0x80000003)       /* null pointer argument */
#define SHUB_E_STATE ((int32_t)0x80000004)      /* no server, one exists, already started or stopped, not running */
#define SHUB_E_FULL ((int32_t)0x80000005)       /* all 500 slots are in use */
#define SHUB_E_URL_IN_USE ((int32_t)0x80000006) /* the publish URL is already published */
#define SHUB_E_RESOURCE ((int32_t)0x80000100)   /* index above 499, or a system resource could not be made */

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

/* Called from the server's worker threads; text is valid during the call. */
typedef int32_t (*SHUB_MsgCallBack)(int32_t index, const char* text, void* user);

/* ---- The server ---- */

// Makes the server of a type (SHUB_SERVER_) on a TCP port; it listens from
// SHUB_Start. SHUB_E_STATE when one exists, SHUB_E_TYPE, SHUB_E_MEMORY,
// SHUB_E_RESOURCE; a failure leaves no server.
SHUB_API int32_t SHUB_Create(int32_t serverType, int32_t port);
// Starts listening with workerThreads worker threads (0 or less: 4).
// SHUB_E_STATE without a server, when started, or while an earlier stop is
// still winding down; SHUB_E_RESOURCE when the listener thread cannot be made.
// A port in use is only logged.
SHUB_API int32_t SHUB_Start(int32_t workerThreads);
// Stops every publish (they are kept) and the server, without waiting for its
// threads. SHUB_E_STATE without a server or when it is not running.
SHUB_API int32_t SHUB_Stop(void);
// Destroys every publish and the server, waiting for its threads.
// SHUB_E_STATE without a server.
SHUB_API int32_t SHUB_Destory(void);

/* ---- Publishes ----
 * Each function on a slot index gives SHUB_E_STATE without a server,
 * SHUB_E_RESOURCE for an index above 499 and SHUB_E_NO_PUBLISH for an empty
 * slot. */

// Makes a stopped publish of the server's type for a media header and URL
// (copied) in the first free slot; returns the slot index 0..499. SHUB_E_NULL,
// SHUB_E_FULL, SHUB_E_URL_IN_USE, or the session's refusal.
SHUB_API int32_t SHUB_CreatePublish(SHUB_PUBLISH_INFO* info);
// Sets the publish's message callback (null: none). For RTSP it is called
// (index, text, user) on the server's worker threads about the requests served.
SHUB_API int32_t SHUB_SetMsgCallBack(int32_t index, SHUB_MsgCallBack cb, void* user);
// Hands the publish its parameter block of len bytes (RTSP: paramType 2, a
// SHUB_PUBLISH_PARAM of 952 bytes); allowed started or stopped. SHUB_E_NULL.
SHUB_API int32_t SHUB_SetPublishParam(int32_t index, int32_t paramType, void* block, int32_t len);
// Starts a publish; SHUB_E_STATE when started already.
SHUB_API int32_t SHUB_StartPublish(int32_t index);
// Stops a publish; SHUB_E_STATE when stopped already.
SHUB_API int32_t SHUB_StopPublish(int32_t index);
// Feeds a started publish one unit of media of len bytes (RTSP: data type 0,
// one complete RTP packet), used during the call. SHUB_E_STATE unless
// started, SHUB_E_NULL.
SHUB_API int32_t SHUB_InputData(int32_t index, int32_t dataType, void* data, int32_t len);
// Destroys a publish and frees its slot.
SHUB_API int32_t SHUB_DestoryPublish(int32_t index);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L)
#ifndef __cplusplus
#include <assert.h>
#endif
static_assert(sizeof(SHUB_SRTP_PARAM) == 292, "SHUB_SRTP_PARAM is 292 bytes");
static_assert(sizeof(SHUB_PUBLISH_PARAM) == 952, "SHUB_PUBLISH_PARAM is 952 bytes");
#endif

#endif
