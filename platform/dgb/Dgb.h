#pragma once
// DGB: desktop capture and encoding. Captures the whole X screen of $DISPLAY at
// the set frame rate, scales it into the set picture size (aspect kept, black
// bars), encodes it as H.264 and hands each access unit, packed as MPEG-2
// program-stream bytes, to one callback on DGB's own thread.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DGB_API __attribute__((visibility("default")))

// Results (0 is success).
#define DGB_ERR_PARAM    0x80000001 // bad handle or argument
#define DGB_ERR_STATE    0x80000002 // not allowed while capturing, or from DGB's own thread
#define DGB_ERR_DISPLAY  0x80000003 // no display, or the X server cannot be reached
#define DGB_ERR_CAPTURE  0x80000004 // the screen cannot be read in a format we know
#define DGB_ERR_ENCODER  0x80000005 // the H.264 encoder cannot start
#define DGB_ERR_MEMORY   0x80000006
#define DGB_ERR_THREAD   0x80000007

// Twelve 32-bit fields; the ones not named are reserved (0).
typedef struct _ENCODED_STREAM_PARA_ {
    uint32_t nReserved1;
    uint32_t nFrameRate;      // frames per second, 1..60
    uint32_t nReserved3[4];
    uint32_t nWidth;          // picture width, even, 16..4096
    uint32_t nHeight;         // picture height, even, 16..4096
    uint32_t nBitRate;        // bits per second
    uint32_t nPeakBitRate;    // bits per second, 0: no peak
    uint32_t nBufferSize;     // rate-control buffer in bits, 0: none
    uint32_t nReserved12;
} ENCODED_STREAM_PARA;

// Frame kinds of _ENCODED_STREAM_.
#define DGB_FRAME_KEY   3 // an IDR picture with SPS and PPS before it
#define DGB_FRAME_OTHER 1

typedef struct _ENCODED_STREAM_ {
    uint8_t* pData;           // program-stream bytes of one access unit
    uint32_t nLength;
    uint32_t nFrameKind;      // DGB_FRAME_KEY or DGB_FRAME_OTHER
    int64_t nTimeStamp;       // capture time: the frame's slot on CLOCK_MONOTONIC, microseconds
} ENCODED_STREAM;

typedef void (*DGB_StreamCallBack)(ENCODED_STREAM* pStream, void* pUser);

// A handle with the default parameters (25 fps, 1280 x 720, 4 Mbit/s); null on failure.
DGB_API void* DGB_CreateHandle(void);
// Callback and parameters are set while not capturing.
DGB_API int DGB_RegisterStreamCallBack(void* hHandle, DGB_StreamCallBack pfn, void* pUser);
DGB_API int DGB_SetStreamPara(void* hHandle, const ENCODED_STREAM_PARA* pPara);
// Opens the display, capture and encoder and starts DGB's thread; fails with
// nothing left running when any of them cannot start.
DGB_API int DGB_Start(void* hHandle);
// Returns once DGB's thread has ended; no callback runs after it.
DGB_API int DGB_Stop(void* hHandle);
// Stops when capturing, then frees the handle.
DGB_API void DGB_DestroyHandle(void* hHandle);

#ifdef __cplusplus
}
#endif
