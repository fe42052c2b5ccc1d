#include "h264/H264PictureBorderSse2.h"

#include <emmintrin.h>

void H264DSP_SplitChromaPlanes_SSE2(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows, int srcPitch)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * srcPitch;
        int x = 0;
        for (; x + 16 <= pairs; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x),
                             _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x),
                             _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        }
        for (; x < pairs; ++x) {
            cb[x] = s[2 * x];
            cr[x] = s[2 * x + 1];
        }
        cb += pairs;
        cr += pairs;
    }
}
