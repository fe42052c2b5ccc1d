// ITU-T G.723.1 speech (6.3 and 5.3 kbit/s) with the comfort noise of its
// Annex A to 16-bit PCM at 8 kHz, 240 samples a frame. Frames follow each
// other with no header; the low two bits of a frame's first byte give its
// kind and size (24, 20, 4 or 1 bytes).
#pragma once
#include "audiodec/AudioDecoder.h"

uint32_t G7231DEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t G7231DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t G7231DEC_Decode(void* handle, AUDIODEC_IO* io);
uint32_t G7231DEC_GetVersion();
