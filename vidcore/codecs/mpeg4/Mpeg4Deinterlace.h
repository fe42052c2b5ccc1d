// Weaves a frame from two fields and rebuilds the lines of one of them by
// interpolation (field choice 0: field A is kept, 1: field B is kept).
// `lines` counts frame lines; every frame row is written at a multiple of
// `dstStride`.
#pragma once
#include <cstdint>

namespace mpeg4 {

void DeinterlaceLines_C(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width, int32_t lines,
                        int32_t srcStride, int32_t dstStride, int32_t fieldChoice);
// Portable form of the MMX member's packed arithmetic (x86-64 builds carry no MMX code).
void DeinterlaceLines_Mmx(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                          int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice);
void DeinterlaceLines_Sse2(const uint8_t* fieldA, const uint8_t* fieldB, uint8_t* dst, int32_t width,
                           int32_t lines, int32_t srcStride, int32_t dstStride, int32_t fieldChoice);

}  // namespace mpeg4
