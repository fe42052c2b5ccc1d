// MPEG-1/2/2.5 audio, Layers I to III, over libmad, to dithered 16-bit PCM.
#pragma once
#include "audiodec/AudioDecoder.h"

uint32_t MPADEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t MPADEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
// One frame per call: 1 decoded, 2 no whole frame left, 0 unrecoverable.
uint32_t MPADEC_Decode(void* handle, AUDIODEC_IO* io);

// The conversion of one libmad sample (1.0 = 2^28) with the call's dither state.
int16_t MPADEC_ConvertSample(int32_t sample, uint32_t* dither);
constexpr uint32_t kMpaDitherSeed = 0xA8B9FF7E;
