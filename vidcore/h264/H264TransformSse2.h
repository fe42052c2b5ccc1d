// SSE2 forms of the residual slots. Transforms run in 16-bit lanes; the
// final sum with the prediction is taken in wider lanes, so a form equals the
// plain form whenever the scaled levels and transform values fit in 16 bits.
#pragma once
#include <cstdint>

// The 4x4 forms take a block whose only coefficient is the DC in 32 bits,
// so they equal the plain forms for every DC value.
void H264DSP_Residual4x4Add_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
void H264DSP_Residual4x4AddScaled_SSE2(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp);
void H264DSP_Residual8x8QuadAdd_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
void H264DSP_Residual8x8Add_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int pitch);
void H264DSP_Residual8x8AddScaled_SSE2(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* levelScale, int qp);
void H264DSP_ChromaResidualAdd_SSE2(uint8_t* dst, int16_t* coeffs, const int16_t* cbDequant, const int16_t* crDequant,
                                    int pitch);
void H264DSP_ChromaResidualAddScaled_SSE2(uint8_t* dst, int16_t* coeffs, int pitch, const int32_t* const* levelScales,
                                          const int* qpc);
