// SSE2 forms of the motion-flow routines: psadbw sums in 64-bit lanes, so the
// totals are exact; pavgb rounds up as the plain average does.
#include "render/picture/MotionFlowDsp.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>

namespace mflow_dsp {

// Each line is taken as two 16-byte halves, and psadbw leaves one partial sum in each 64-bit lane
// of acc. The loads are unaligned because the search moves both windows by single pixels.
uint32_t SadWindowSse2(const uint8_t* a, const uint8_t* b, int32_t stride, int32_t lines)
{
    __m128i acc = _mm_setzero_si128();
    for (int32_t y = 0; y < lines; y += 2) {
        const uint8_t* pa = a + static_cast<intptr_t>(y) * stride;
        const uint8_t* pb = b + static_cast<intptr_t>(y) * stride;
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 16));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(a0, b0));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(a1, b1));
    }
    // Folds the upper lane onto the lower one. The low 32 bits hold the whole total: 24 lines give
    // at most 12 x 32 x 255 = 97920.
    acc = _mm_add_epi64(acc, _mm_srli_si128(acc, 8));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

void AverageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width)
{
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(va, vb));
    }
    // Takes the 8 samples left when the width is a multiple of 8 but not of 16: 360 is 22 steps of
    // 16 and one of 8. Loading 16 here would read and write past the row.
    for (; x + 8 <= width; x += 8) {
        const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(va, vb));
    }
    for (; x < width; ++x)
        out[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

}  // namespace mflow_dsp
#endif
