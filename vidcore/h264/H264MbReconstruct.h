// Macroblock reconstruction of the H.264 decoder: prediction straight into
// the current picture, the residual on top, the unfiltered edges kept for the
// intra prediction of later macroblocks, then the macroblock's deblocking.
#pragma once
#include <cstdint>

struct H264DEC_CONTEXT;

void H264DEC_ReconstructMacroblock(H264DEC_CONTEXT* ctx, int16_t* coeffs);
void H264DEC_ReconstructIntra(H264DEC_CONTEXT* ctx, int16_t* coeffs, uint8_t* luma, uint8_t* chroma);
void H264DEC_CopyPcm(H264DEC_CONTEXT* ctx, int16_t* coeffs, uint8_t* luma, uint8_t* chroma);
// Residual of an inter macroblock, 4x4 or 8x8 transform, by coded block pattern.
void H264DEC_InterResidual4x4(H264DEC_CONTEXT* ctx, uint8_t* luma, int16_t* coeffs, int cbp);
void H264DEC_InterResidual8x8(H264DEC_CONTEXT* ctx, uint8_t* luma, int16_t* coeffs, int cbp);
// Chroma residual of any macroblock (coded block pattern 16 or more).
void H264DEC_ChromaResidual(H264DEC_CONTEXT* ctx, uint8_t* chroma, int16_t* coeffs, int intra);

// Availability nibbles of the 4x4 blocks (raster order) and 8x8 blocks of a
// macroblock with availability byte `avail`.
int H264DEC_Block4x4Avail(int avail, int block);
int H264DEC_Block8x8Avail(int avail, int block);

// Plain form of the SaveMacroblockEdges slot.
void H264DSP_SaveMacroblockEdges_C(H264DEC_CONTEXT* ctx, const uint8_t* luma, const uint8_t* chroma);
// SSE2 form: the same bytes.
void H264DSP_SaveMacroblockEdges_SSE2(H264DEC_CONTEXT* ctx, const uint8_t* luma, const uint8_t* chroma);
