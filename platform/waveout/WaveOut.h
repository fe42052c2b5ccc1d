// Wave-out devices: a caller opens a device in one PCM format, prepares
// buffers, writes them, and is told through its callback when each one has
// been played. Every call returns WAVEOUT_OK (0) or an error.
#pragma once
#include <cstdint>

enum : uint32_t {
    WAVEOUT_OK = 0,
    WAVEOUT_ERR_PARAM = 1,
    WAVEOUT_ERR_DEVICE = 2,
    WAVEOUT_ERR_NOT_PREPARED = 3,
    WAVEOUT_ERR_STILL_PLAYING = 4,
    WAVEOUT_ERR_MEMORY = 5,
};

// Buffer flags.
enum : uint32_t {
    WAVEBUF_DONE = 0x01,
    WAVEBUF_PREPARED = 0x02,
    WAVEBUF_INQUEUE = 0x10,
};

// Callback messages.
enum : uint32_t { WAVEOUT_MSG_OPEN = 0x3BB, WAVEOUT_MSG_CLOSE = 0x3BC, WAVEOUT_MSG_DONE = 0x3BD };

// The device chooses itself: the one device there is.
enum : int32_t { WAVEOUT_MAPPER = -1 };

struct WAVEOUT_FORMAT {
    uint16_t wFormatTag;  // 1 PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct WAVEOUT_BUFFER {
    uint8_t* pData;
    uint32_t nLength;
    uint32_t nBytesRecorded;
    uintptr_t nUser;
    uint32_t nFlags;
    uint32_t nLoops;
};

// Capabilities record, 52 bytes.
struct WAVEOUT_CAPS {
    uint16_t wMid;
    uint16_t wPid;
    uint32_t nDriverVersion;
    char szName[32];
    uint32_t dwFormats;
    uint16_t wChannels;
    uint16_t wReserved;
    uint32_t dwSupport;
};
static_assert(sizeof(WAVEOUT_CAPS) == 52, "52-byte capabilities record");

struct WAVEOUT_DEVICE;
// (device, message, instance, buffer for WAVEOUT_MSG_DONE, 0). Called on the
// device's thread; it must not call back into the device.
typedef void (*WAVEOUT_CALLBACK)(WAVEOUT_DEVICE* device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                 uintptr_t param2);

uint32_t WaveOut_GetDeviceCount();
uint32_t WaveOut_GetCaps(uint32_t device, WAVEOUT_CAPS* caps);
uint32_t WaveOut_Open(WAVEOUT_DEVICE** device, int32_t id, const WAVEOUT_FORMAT* format, WAVEOUT_CALLBACK callback,
                      uintptr_t instance);
uint32_t WaveOut_Close(WAVEOUT_DEVICE* device);
uint32_t WaveOut_Prepare(WAVEOUT_DEVICE* device, WAVEOUT_BUFFER* buffer);
uint32_t WaveOut_Unprepare(WAVEOUT_DEVICE* device, WAVEOUT_BUFFER* buffer);
uint32_t WaveOut_Write(WAVEOUT_DEVICE* device, WAVEOUT_BUFFER* buffer);
uint32_t WaveOut_Pause(WAVEOUT_DEVICE* device);
uint32_t WaveOut_Restart(WAVEOUT_DEVICE* device);
// Stops playing at once; every queued buffer is reported done.
uint32_t WaveOut_Reset(WAVEOUT_DEVICE* device);
// Left channel in the low 16 bits, right in the high; 0xFFFF is full scale.
uint32_t WaveOut_SetVolume(WAVEOUT_DEVICE* device, uint32_t volume);
uint32_t WaveOut_GetVolume(WAVEOUT_DEVICE* device, uint32_t* volume);
