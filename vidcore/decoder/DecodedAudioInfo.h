// The description that travels with every decoded PCM block to the sound
// output. In memory only; the first seven fields keep the wave-format order,
// with the PCM length where the extra-size field would be.
#pragma once
#include <cstddef>
#include <cstdint>

struct DECODED_AUDIO_INFO {
    uint16_t wFormatTag;      // 1 PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t nPcmLength;      // bytes of PCM in the block
    uint32_t nTimeStamp;      // ms
};
static_assert(offsetof(DECODED_AUDIO_INFO, nPcmLength) == 16, "wave-format order");
