// G.711 A-law and mu-law: no state, no work block, no handle.
#pragma once
#include "audiodec/AudioDecoder.h"

uint32_t G711DEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t G711DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
// Decodes up to 320 bytes per call.
uint32_t G711DEC_Decode(void* handle, AUDIODEC_IO* io);

int16_t G711_AlawToLinear(uint8_t b);
int16_t G711_UlawToLinear(uint8_t b);
uint8_t G711_LinearToAlaw(int16_t x);
uint8_t G711_LinearToUlaw(int16_t x);

// The encoder of the same module; its record is of its own.
struct G711ENC_IO {
    const int16_t* pInput;
    uint8_t* pOutput;
    uint32_t nOutputLen;  // out
    uint32_t reserved1;
    int32_t nLaw;         // non-zero A-law
    uint32_t reserved2;
    int32_t nSamples;     // <= 0 means 320
};
struct G711ENC_PARAM {
    int32_t nSampleRate;
    int32_t nChannels;
};
uint32_t G711ENC_Encode(void* handle, G711ENC_IO* io);
uint32_t G711ENC_GetMemSize(const void* param, AUDIODEC_MEMTAB* memtab);
uint32_t G711ENC_CheckParam(const G711ENC_PARAM* param);
uint32_t G711ENC_GetFrameSize(uint32_t* out);
uint32_t G711_GetVersion();
