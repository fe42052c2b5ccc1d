// Intra inverse quantisation of the six blocks of a macroblock (blocks 0-3
// luma, 4 and 5 chroma). `dcScalers` holds the luma then the chroma scaler.
#pragma once
#include <cstdint>

namespace mpeg4 {

// H.263 method; `matrices` is not used. Results are limited to [-2048, 2047].
void DequantIntraH263_C(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t* matrices);
// Portable form of the MMX member's packed arithmetic (x86-64 builds carry no MMX code).
void DequantIntraH263_Mmx(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t* matrices);
void DequantIntraH263_Sse2(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t* matrices);

// MPEG method with the intra matrix (`matrices` holds intra then non-intra).
void DequantIntraMpeg_C(int16_t* blocks, uint32_t qp, const int32_t* dcScalers, const int16_t* matrices);

}  // namespace mpeg4
