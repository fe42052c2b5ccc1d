// G.729 Annex A speech with Annex B comfort noise to 16-bit PCM at 8 kHz.
// Each coded frame sits behind a three-byte header: 0x21 0x6B and the
// payload length (10 speech, 2 SID, anything else an untransmitted frame).
#pragma once
#include "audiodec/AudioDecoder.h"

enum : uint32_t {
    G729ABDEC_E_NO_FRAME = 0x88000000,
};

uint32_t G729ABDEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t G729ABDEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t G729ABDEC_Decode(void* handle, AUDIODEC_IO* io);
uint32_t G729ABDEC_GetVersion();
