// G.726 ADPCM at 16, 24, 32 and 40 kbit/s to 16-bit PCM, code words packed
// most significant bit first; and the 16 kbit/s encoder of the same library.
#pragma once
#include "audiodec/AudioDecoder.h"

uint32_t G726DEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t G726DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t G726DEC_Decode(void* handle, AUDIODEC_IO* io);

struct G726ENC_PARAM {
    int32_t nSampleRate;
    int32_t nChannels;
    int32_t nBitRate;
};

struct G726ENC_IO {
    const int16_t* pInput;
    uint8_t* pOutput;
    uint32_t nOutputLen;  // out
    int32_t nReset;       // bit 0 resets the state
    uint32_t reserved[3];
    int32_t nFrameSamples;  // <= 0 selects 320
};

uint32_t G726ENC_GetMemSize(const void* param, AUDIODEC_MEMTAB* memtab);
uint32_t G726ENC_Create(const G726ENC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t G726ENC_Encode(void* handle, G726ENC_IO* io);
