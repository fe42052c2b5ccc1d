// SSE2 form of the DeblockMacroblock slot: luma edges sixteen lines and
// chroma edges eight Cb/Cr pairs at a time; it gives the plain form's samples.
#pragma once
#include <emmintrin.h>

#include <cstdint>

struct H264DEC_CONTEXT;

void H264DEC_DeblockMacroblock_SSE2(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths);
// One luma edge of strengths 0 to 3 (bS per 4-line segment): q0 the first
// sample right of (below) the edge. Exposed for the comparison tests.
void H264DEC_FilterLumaVertical_SSE2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                     int pitch);
void H264DEC_FilterLumaHorizontal_SSE2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                       int pitch);
// Sixteen rows of eight bytes from s as eight vectors of sixteen lines (the
// columns of a vertical luma edge, p3 to q3), and the columns p1 to q1 of
// such an edge (out[0..3]) stored back to the rows at q0.
void H264DEC_LumaColumns_SSE2(const uint8_t* s, int pitch, __m128i* col);
void H264DEC_StoreLumaCentre_SSE2(const __m128i* out, uint8_t* q0, int pitch);
// A whole luma edge of strength 4.
void H264DEC_FilterLumaStrong_SSE2(uint8_t* q0, int alpha, int beta, int horizontal, int pitch);
// Chroma edges over eight Cb/Cr pairs: strengths 0 to 4 per segment, or all 4.
void H264DEC_FilterChromaVertical_SSE2(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb, const uint8_t* tc0Cb,
                                       int alphaCr, int betaCr, const uint8_t* tc0Cr, int pitch);
void H264DEC_FilterChromaStrongVertical_SSE2(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr, int pitch);
void H264DEC_FilterChromaStrongHorizontal_SSE2(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr,
                                               int pitch);
void H264DEC_FilterChromaHorizontal_SSE2(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb,
                                         const uint8_t* tc0Cb, int alphaCr, int betaCr, const uint8_t* tc0Cr,
                                         int pitch);
