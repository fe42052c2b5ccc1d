// Inverse transforms of the H.264 decoder: levels are scaled while they are
// transformed and the residual is added to the prediction already in the
// picture. Coefficient blocks are stored column by column (row i, column j
// at 4 * j + i, or 8 * j + i) and every routine leaves what it read at zero.
#pragma once
#include <cstdint>

// Unit vector for levels that were scaled while parsing (Intra_16x16).
extern const int16_t kH264DequantUnit[8];

// Plain forms of the residual slots.
void H264DSP_Residual4x4Add_C(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
void H264DSP_Residual4x4AddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp);
void H264DSP_Residual8x8QuadAdd_C(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
void H264DSP_Residual8x8QuadAddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp);
void H264DSP_Residual8x8Add_C(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
void H264DSP_Residual8x8AddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp);
// Both chroma components of a macroblock: dst is the interleaved chroma
// (Cb at even, Cr at odd bytes), coeffs the 128 values from index 256.
void H264DSP_ChromaResidualAdd_C(uint8_t* dst, int16_t* coeffs, const int16_t* cbDequant, const int16_t* crDequant,
                                 int pitch);
void H264DSP_ChromaResidualAddScaled_C(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* const* levelScales,
                                       const int* qpc);

// Intra_16x16 DC: the Hadamard transform of the 16 DC levels (column by
// column) and their scaling, written to value 0 of each luma 4x4 block of
// `luma` (block in row y, column x at 16 * (4 * y + x)). `levelScale0` is the
// level scale of position 0 on the scaling-matrix path, `dcVector` the first
// value of the flat luma vector otherwise.
void H264DEC_ScaleIntra16x16Dc(int16_t* luma, const int16_t* dc, int qp, int scaled, int32_t levelScale0,
                               int32_t dcVector);
// Intra_16x16 AC: positions 1 to 15 of the 16 blocks, in place.
void H264DEC_ScaleIntra16x16Ac(int16_t* luma, const int16_t* vector, int scaled, const int32_t* levelScale, int qp);
