// AMR narrowband (3GPP) storage frames to 16-bit PCM at 8000 samples/s, one
// frame of 160 samples per call.
#pragma once
#include "audiodec/AudioDecoder.h"

// A frame whose decoding broke an arithmetic precondition fails with this
// code and leaves the instance as it was.
constexpr uint32_t AMRDEC_E_UNDECODED = 0x80000006;

uint32_t AMRDEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t AMRDEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t AMRDEC_Decode(void* handle, AUDIODEC_IO* io);
