// Intervox: the audio intercom library's C functions as Farlink calls them.
// Every function answers non-zero on success and 0 on failure; the port's
// error number is then INTERVOX_GetLastError(port). Ports are small
// non-negative numbers, -1 for none.
#pragma once

#include <cstdint>

#define INTERVOX_API extern "C" __attribute__((visibility("default")))

// What a data callback receives: the data pointer, then its length in bytes.
struct INTERVOX_DATA {
    void* pData;
    uint32_t nLength;
    uint32_t nReserved;
};
static_assert(sizeof(INTERVOX_DATA) == 16, "pointer, length, spare word");

typedef void (*INTERVOX_DATA_CALLBACK)(INTERVOX_DATA* data, void* user);

// The sound-card record the caller zeroes and hands back unread.
#define INTERVOX_CARD_INFO_SIZE 220

// Encoding types of the capture and play ports.
enum {
    INTERVOX_TYPE_ALAW = 1,     // G.711 A-law, 8 kHz, 160-byte blocks
    INTERVOX_TYPE_ULAW = 2,     // G.711 mu-law, 8 kHz, 160-byte blocks
    INTERVOX_TYPE_G7221 = 3,    // G.722.1 16 kHz at 16 kbit/s, 80-byte blocks
    INTERVOX_TYPE_G726 = 4,     // G.726 16 kbit/s at 8 kHz, 80-byte blocks
    INTERVOX_TYPE_MP2 = 5,      // MPEG-2 Layer II, 16 kHz mono at 64 kbit/s, 576-byte frames
    INTERVOX_TYPE_AAC32K = 6,   // AAC-LC 32 kHz mono in ADTS
    INTERVOX_TYPE_AAC16K = 9,   // AAC-LC 16 kHz mono in ADTS
};

// Error numbers of INTERVOX_GetLastError.
enum {
    INTERVOX_OK = 0,
    INTERVOX_E_NOT_SUPPORT = 1,
    INTERVOX_E_ALLOC = 2,
    INTERVOX_E_PARAM = 3,
    INTERVOX_E_ORDER = 4,
    INTERVOX_E_NO_DEVICE = 5,
    INTERVOX_E_OPEN_DEVICE = 6,
    INTERVOX_E_NO_CONTEXT = 7,
    INTERVOX_E_NO_WAV_FILE = 8,
    INTERVOX_E_TYPE = 9,
    INTERVOX_E_ENCODE = 10,
    INTERVOX_E_DECODE = 11,
    INTERVOX_E_PLAYBACK = 12,
    INTERVOX_E_DENOISE = 13,
};

INTERVOX_API int32_t INTERVOX_GetSoundCardNum(uint32_t* count);
// Card numbers count from 1; above 0 when the card's record was written.
INTERVOX_API int32_t INTERVOX_GetOneSoundCardInfo(uint32_t card, void* info);
INTERVOX_API int32_t INTERVOX_RegisterOutputDataCallBack(int32_t capturePort, int32_t type,
                                                         INTERVOX_DATA_CALLBACK callback, void* user);
INTERVOX_API int32_t INTERVOX_RegisterCaptureDataCallBack(int32_t capturePort, INTERVOX_DATA_CALLBACK callback,
                                                          void* user);
INTERVOX_API int32_t INTERVOX_CreateCaptureHandle(int32_t* capturePort, void* info);
INTERVOX_API int32_t INTERVOX_CreatePlayHandle(int32_t* playPort, void* info);
INTERVOX_API int32_t INTERVOX_OpenStream(int32_t playPort, int32_t type);
INTERVOX_API int32_t INTERVOX_InputStreamData(int32_t playPort, const void* data, uint32_t length);
INTERVOX_API int32_t INTERVOX_StartCapture(int32_t capturePort);
INTERVOX_API int32_t INTERVOX_StopCapture(int32_t capturePort);
INTERVOX_API int32_t INTERVOX_ReleaseCaptureHandle(int32_t capturePort);
INTERVOX_API int32_t INTERVOX_StartPlay(int32_t playPort);
INTERVOX_API int32_t INTERVOX_StopPlay(int32_t playPort);
// 0.0 silent .. 1.0 as decoded.
INTERVOX_API int32_t INTERVOX_SetVolume(int32_t playPort, float volume);
INTERVOX_API int32_t INTERVOX_GetVolume(int32_t playPort, float* volume);
INTERVOX_API int32_t INTERVOX_ReleasePlayHandle(int32_t playPort);
INTERVOX_API int32_t INTERVOX_RegisterDecodeDataCallBack(int32_t playPort, INTERVOX_DATA_CALLBACK callback,
                                                         void* user);
INTERVOX_API int32_t INTERVOX_GetLastError(int32_t port);
