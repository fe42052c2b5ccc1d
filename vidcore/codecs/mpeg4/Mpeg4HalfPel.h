// Half-sample motion compensation of the MPEG-4 decoder: the members of the
// prediction slots and the two field routines.
#pragma once
#include <cstdint>

namespace mpeg4 {

// Plain members.
void Copy8x8_C(uint8_t* dst, const uint8_t* src, int32_t stride);
void Average8x8_C(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding);
void McPut8x8_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                int32_t stride, uint32_t rounding);
void McPut16x16_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                  int32_t stride, uint32_t rounding);
void McAvg8x8_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                int32_t stride, uint32_t rounding);
void McAvg16x16_C(uint8_t* dstPlane, const uint8_t* refPlane, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                  int32_t stride, uint32_t rounding);

// Packed members. The MMX ones are portable C++ forms of the packed
// arithmetic (x86-64 builds carry no MMX code); the SSE members of the
// averaging slots finish with the packed rounding average; the SSE2 ones use
// SSE2 registers. All give the plain members' results.
void Copy8x8_Mmx(uint8_t* dst, const uint8_t* src, int32_t stride);
void Average8x8_Mmx(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding);
void Average8x8_Sse2(uint8_t* dst, const uint8_t* src, int32_t stride, uint32_t rounding);
void McPut8x8_Mmx(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McPut8x8_Sse2(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McPut16x16_Mmx(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McPut16x16_Sse2(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McAvg8x8_Mmx(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McAvg8x8_Sse(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McAvg8x8_Sse2(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McAvg16x16_Mmx(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McAvg16x16_Sse(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
void McAvg16x16_Sse2(uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);

// Field prediction of interlaced macroblocks, called directly. Note the
// order: source first. `src` is at the integer sample position in the chosen
// reference field, `dst` at the first line of the field block, `stride` twice
// the frame stride. Only bit 0 of each vector component is used; the block
// position is accepted for the callers' uniform argument list and ignored.
void FieldMcPut8x8(const uint8_t* src, uint8_t* dst, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                   int32_t stride, uint32_t rounding);
void FieldMcPut8x4(const uint8_t* src, uint8_t* dst, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                   int32_t stride, uint32_t rounding);

}  // namespace mpeg4
