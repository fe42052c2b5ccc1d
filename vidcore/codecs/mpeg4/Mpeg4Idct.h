// Inverse DCT and block reconstruction of the MPEG-4 decoder. Blocks are 64
// signed 16-bit coefficients in row-major order; every member clears the
// blocks it consumes.
#pragma once
#include <cstdint>

namespace mpeg4 {

// Plain integer row-column transform (Chen-Wang), in place; outputs lie in
// [-256, 255].
void Idct8x8(int16_t* block);

// Table-driven transform of the packed members (16-bit values between the
// passes, saturating arithmetic in the column pass), in place; portable form.
void IdctSimd8x8(int16_t* block);
// The same on SSE2 registers, with the same results.
void IdctSimd8x8_Sse2(int16_t* block);

// Members of the reconstruction slots. `dst[i]` and `strides[i]` belong to
// block i; put stores the samples clipped to 0..255, add adds them to the
// prediction at the destination.
void IdctPutBlocks_C(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);
void IdctAddBlocks_C(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);
// Portable form of the MMX members' packed arithmetic (x86-64 builds carry no MMX code).
void IdctPutBlocks_Mmx(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);
void IdctAddBlocks_Mmx(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);
void IdctPutBlocks_Sse2(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);
void IdctAddBlocks_Sse2(int16_t* blocks, uint8_t* const* dst, const int32_t* strides, int32_t count);

}  // namespace mpeg4
