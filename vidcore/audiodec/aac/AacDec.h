// AAC Low Complexity in ADTS frames or behind an ADIF header, decoded in
// 32-bit fixed point to 16-bit PCM: one raw data block (1024 samples a
// channel) per Decode call, one or two channels interleaved.
#pragma once
#include "audiodec/AudioDecoder.h"

// The decoder's own failure codes.
enum : uint32_t {
    AACDEC_E_BITSTREAM = 0x81000000,  // too little input, no sync, data runs past the input
    AACDEC_E_STATE = 0x81000001,
    AACDEC_E_ADTS = 0x81000002,       // ADTS header refused
    AACDEC_E_ADIF = 0x81000003,       // ADIF header refused
    AACDEC_E_RATE = 0x81000004,
    AACDEC_E_NO_CHANNEL = 0x81000006, // configuration 0 and no channel in the block
    AACDEC_E_GROUPS = 0x81000009,
    AACDEC_E_CHANNELS = 0x8100000e,   // not one or two channels
    AACDEC_E_PROFILE = 0x81000016,
    AACDEC_E_SYNTAX = 0x81000017,     // inconsistent channel stream
};

uint32_t AACDEC_GetMemSize(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab);
uint32_t AACDEC_Create(const AUDIODEC_PARAM* param, AUDIODEC_MEMTAB* memtab, void** handle);
uint32_t AACDEC_Decode(void* handle, AUDIODEC_IO* io);
