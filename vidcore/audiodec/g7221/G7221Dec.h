// ITU-T G.722.1 (7 kHz, 16/24/32 kbit/s) to 16-bit PCM at 16 kHz, 320
// samples a frame. A frame is rate / 800 16-bit words, each stored least
// significant byte first; one call decodes one frame, or two in frame mode 0.
#pragma once
#include "audiodec/AudioDecoder.h"

uint32_t G7221DEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t G7221DEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t G7221DEC_Decode(void* handle, AUDIODEC_IO* io);
uint32_t G7221DEC_GetVersion();
