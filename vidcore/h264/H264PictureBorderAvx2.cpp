// AVX2 form of the SplitChromaPlanes slot: 32 pairs a step where the SSE2
// form takes 16. The pack works within 128-bit lanes, so its quarters are
// put back in order by one permute. Compiled for AVX2 function by function.
#include <immintrin.h>

#include "h264/H264PictureBorderAvx2.h"

#define H264_AVX2 __attribute__((target("avx2")))

H264_AVX2 void H264DSP_SplitChromaPlanes_AVX2(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows,
                                              int srcPitch)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m128i low128 = _mm_set1_epi16(0x00FF);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * srcPitch;
        int x = 0;
        for (; x + 32 <= pairs; x += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * x + 32));
            const __m256i u = _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
            const __m256i v = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + x), _mm256_permute4x64_epi64(u, 0xD8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + x), _mm256_permute4x64_epi64(v, 0xD8));
        }
        if (x + 16 <= pairs) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x),
                             _mm_packus_epi16(_mm_and_si128(a, low128), _mm_and_si128(b, low128)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x),
                             _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
            x += 16;
        }
        for (; x < pairs; ++x) {
            cb[x] = s[2 * x];
            cr[x] = s[2 * x + 1];
        }
        cb += pairs;
        cr += pairs;
    }
}
