// Watermark bytes hidden in the coding choices of I slices: one byte per
// intra NxN macroblock from its prediction modes, four per macroblock from the
// parities of its chroma levels.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

// Syndrome of bits x0..x15 (bit n of `bits`): the XOR of every n with x_n = 1.
int H264DEC_WatermarkSyndrome(uint32_t bits);
// `modes`: the macroblock's own entries of the mode cache (rows of 8).
void H264DEC_ModeWatermarkByte(H264DEC_CONTEXT* ctx, const int8_t* modes);
// `chroma`: the eight chroma blocks (Cb 0-3, Cr 0-3) as parsed, before scaling.
void H264DEC_CoefWatermarkBytes(H264DEC_CONTEXT* ctx, const int16_t* chroma);
