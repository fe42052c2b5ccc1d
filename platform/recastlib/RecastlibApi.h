#pragma once
// Recastlib: probing recordings and converting them into other containers and
// codecs. One handle converts one source into one output on its own thread.
// Every result but the handle's is 0 for success, anything else for failure.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RCL_API __attribute__((visibility("default")))

// Failure results.
#define RCL_ERR_PARAM       0x80000001 // bad handle or argument
#define RCL_ERR_FORMAT      0x80000002 // source cannot be read or is of no known kind
#define RCL_ERR_UNSUPPORTED 0x80000003 // target code outside the offered combinations, or refused
#define RCL_ERR_STATE       0x80000004 // not allowed in the handle's state
#define RCL_ERR_OUTPUT      0x80000005 // output cannot be created or written
#define RCL_ERR_CODEC       0x80000006 // a decoder or encoder cannot start
#define RCL_ERR_FAILED      0x80000007 // the conversion failed part way
#define RCL_ERR_MEMORY      0x80000008
#define RCL_ERR_NOT_BUILT   0x80000009 // pushed live data: not available in this build
#define RCL_ERR_DISK_FULL   0x8000000A // no room left for the output

typedef void* RCL_HANDLE;

// A media description: 416 bytes, little-endian. The bytes not named are
// zero in every record the library returns and are not read.
typedef struct _RCL_MEDIA_INFO_ {
    int32_t nSystemFormat;   // container code
    int32_t bHasVideo;
    int32_t bHasAudio;
    uint8_t byReserved12[4];
    int32_t nVideoFormat;    // video codec code
    uint8_t byReserved20[4];
    int32_t nVideoBitrate;   // kbit/s
    float fFrameRate;
    uint16_t wWidth;
    uint16_t wHeight;
    uint8_t byReserved36[140];
    int32_t nAudioFormat;    // audio codec code
    uint8_t byReserved180[4];
    uint16_t wChannels;
    uint16_t wBitsPerSample;
    int32_t nSampleRate;     // Hz
    int32_t nAudioBitrate;   // bit/s
    uint8_t byReserved196[220];
} RCL_MEDIA_INFO;

#ifdef __cplusplus
static_assert(sizeof(RCL_MEDIA_INFO) == 416, "RCL_MEDIA_INFO is 416 bytes");
static_assert(offsetof(RCL_MEDIA_INFO, nSystemFormat) == 0 && offsetof(RCL_MEDIA_INFO, bHasVideo) == 4 &&
                  offsetof(RCL_MEDIA_INFO, bHasAudio) == 8 && offsetof(RCL_MEDIA_INFO, nVideoFormat) == 16 &&
                  offsetof(RCL_MEDIA_INFO, nVideoBitrate) == 24 && offsetof(RCL_MEDIA_INFO, fFrameRate) == 28 &&
                  offsetof(RCL_MEDIA_INFO, wWidth) == 32 && offsetof(RCL_MEDIA_INFO, wHeight) == 34,
              "RCL_MEDIA_INFO video offsets");
static_assert(offsetof(RCL_MEDIA_INFO, nAudioFormat) == 176 && offsetof(RCL_MEDIA_INFO, wChannels) == 184 &&
                  offsetof(RCL_MEDIA_INFO, wBitsPerSample) == 186 && offsetof(RCL_MEDIA_INFO, nSampleRate) == 188 &&
                  offsetof(RCL_MEDIA_INFO, nAudioBitrate) == 192,
              "RCL_MEDIA_INFO audio offsets");
#endif

// The header a live stream sends first; lives only in memory.
typedef struct _RCL_SESSION_INFO_ {
    int32_t nType;           // 1
    uint8_t* pHeader;
    int32_t nHeaderLength;
} RCL_SESSION_INFO;

RCL_API RCL_HANDLE RCL_CreateHandle(void);
// Stops a running conversion (as RCL_Stop does), then frees the handle.
RCL_API int32_t RCL_DestroyHandle(RCL_HANDLE hHandle);
// Synchronous probe; the record is untouched on failure.
RCL_API int32_t RCL_GetFileInfo(RCL_HANDLE hHandle, const char* pSrcPath, RCL_MEDIA_INFO* pInfo);
RCL_API int32_t RCL_SetSourceSessionInfo(RCL_HANDLE hHandle, int32_t nType, RCL_SESSION_INFO* pSession);
RCL_API int32_t RCL_GetSourceMediaInfo(RCL_HANDLE hHandle, RCL_MEDIA_INFO* pInfo);
RCL_API int32_t RCL_SetTargetMediaInfo(RCL_HANDLE hHandle, const RCL_MEDIA_INFO* pInfo);
RCL_API int32_t RCL_SetFileSwitch(RCL_HANDLE hHandle, int32_t nMode, int32_t nPackageSizeMB);
// Returns at once; the output appears under its path only when complete.
RCL_API int32_t RCL_Start(RCL_HANDLE hHandle, const char* pSrcPath, const char* pDstPath);
RCL_API int32_t RCL_InputSourceData(RCL_HANDLE hHandle, int32_t nKind, const uint8_t* pData, int32_t nLength);
// Fraction of the source done; exactly 1.0 once the output is complete.
// After a failed conversion the failure: RCL_ERR_FORMAT (the source could not
// be read), RCL_ERR_CODEC, RCL_ERR_OUTPUT (the output could not be written),
// RCL_ERR_DISK_FULL, or RCL_ERR_FAILED.
RCL_API int32_t RCL_GetProgress(RCL_HANDLE hHandle, float* pProgress);
RCL_API int32_t RCL_Pause(RCL_HANDLE hHandle, int32_t bPause);
// Before completion a cancel (nothing of the output remains); after it a close.
RCL_API int32_t RCL_Stop(RCL_HANDLE hHandle);

#ifdef __cplusplus
}
#endif
