// The 16 kHz wideband speech codec of voice talk (device audio type 0):
// G.722.1 at 16000, 24000 or 32000 bit/s in the caller's memory. Frames are
// rate / 800 16-bit words, each stored least significant byte first; PCM is
// 16-bit little-endian, 320 samples (640 bytes) a frame.
#pragma once
#include <cstdint>

extern "C" {

struct G7221_PARAM {
    int32_t nBitRate;     // 16000, 24000 or 32000
    uint32_t nCpuFlags;   // written by the size queries
    int32_t nMemSize;     // written by the size queries; the block's size at Create
    void* pMem;           // the caller's block, which becomes the handle
};

// Write the CPU flags and the block size (decoder 1264, encoder 928) into
// the record; return the CPU flags.
uint32_t G7221_GetDecMemSize(G7221_PARAM* param);
uint32_t G7221_GetEncMemSize(G7221_PARAM* param);

// The handle (the caller's block), or null with a message on standard output.
void* G7221_DecCreate(G7221_PARAM* param);
void* G7221_EncCreate(G7221_PARAM* param);

// Decodes every whole frame of the input into 640 bytes of PCM each; bytes
// past the last whole frame are ignored. Returns 1 (0 for a null pointer).
int32_t G7221_Decode(void* handle, const void* input, int32_t inputLen, void* output, void* unused);

// Encodes a multiple of 640 bytes of PCM; writes the coded length (0 on
// failure) and returns 1, or 0 on failure.
int32_t G7221_Encode(void* handle, const void* input, int32_t inputLen, void* output, int32_t* outputLen);

} // extern "C"
