// AVX2 form of the DeblockMacroblock slot, installed only where the
// processor and the operating system support AVX2 (see H264DSP_HasAvx2); it
// gives the plain form's samples.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

void H264DEC_DeblockMacroblock_AVX2(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths);
// Its luma edges of strengths 0 to 3, as the SSE2 ones; exposed for the
// comparison tests.
void H264DEC_FilterLumaVertical_AVX2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                     int pitch);
void H264DEC_FilterLumaHorizontal_AVX2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                       int pitch);
