// Soundout: sound output for decoded PCM. A handle owns one device in one
// format; blocks handed in are queued and played in order by the handle's
// own thread. Every call returns 0 for success.
#pragma once
#include <cstdint>

#define SOUT_API extern "C" __attribute__((visibility("default")))

enum : int32_t {
    SOUT_OK = 0,
    SOUT_ERR_PARAM = 1,     // null handle or argument, bad format
    SOUT_ERR_DEVICE = 2,    // no device in that format
    SOUT_ERR_STATE = 3,     // no format set yet
    SOUT_ERR_BUSY = 4,      // queue full: not accepted, hand it in again later
    SOUT_ERR_MEMORY = 5,
};

// The format record: the layout of a wave format, 20 bytes; the PCM length of
// a block stands where the extra-size field is and is not used.
struct SOUT_FORMAT {
    uint16_t wFormatTag;  // 1 PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
    uint16_t wReserved;
};
static_assert(sizeof(SOUT_FORMAT) == 20, "20-byte format record");

typedef void* SOUT_HANDLE;

// window: only kept (a window-bound engine of the original); 0 is fine.
SOUT_API int32_t SOUT_CreateHandle(SOUT_HANDLE* handle, uintptr_t window, int32_t reserved);
// devices: 1; isNull: 1 when the output is the null device (known once a
// format is set, else 0).
SOUT_API int32_t SOUT_QueryDevice(SOUT_HANDLE* handle, uint32_t* devices, uint32_t* isNull);
SOUT_API int32_t SOUT_SetParam(SOUT_HANDLE handle, const SOUT_FORMAT* format, int32_t reserved);
// Play starts or resumes; Stop pauses, keeping what is queued.
SOUT_API int32_t SOUT_Play(SOUT_HANDLE handle);
SOUT_API int32_t SOUT_Stop(SOUT_HANDLE handle);
// 0 silent .. 0xFFFF full scale.
SOUT_API int32_t SOUT_SetVolume(SOUT_HANDLE handle, uint16_t volume);
SOUT_API int32_t SOUT_GetVolume(SOUT_HANDLE handle, uint16_t* volume);
// Amplification in percent: -100 (silent) .. 0 (none) .. 100 (double);
// values outside are taken as the nearest end. Samples saturate.
SOUT_API int32_t SOUT_AdjustWaveAudio(SOUT_HANDLE handle, int32_t value);
SOUT_API int32_t SOUT_InputData(SOUT_HANDLE handle, const uint8_t* data, uint32_t length);
// Drops every queued block.
SOUT_API int32_t SOUT_EmptyBuffer(SOUT_HANDLE handle);
SOUT_API int32_t SOUT_DestroyHandle(SOUT_HANDLE* handle);
