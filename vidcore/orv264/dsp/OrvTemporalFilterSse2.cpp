/*
 * Does the macroblock temporal filter and the row averaging with SSE2, giving the same pixels as
 * the plain C forms. The filter handles a row of four 4x4 blocks at a time: one sweep collects
 * their squared differences, scalar code picks a level per block and spreads its constants over
 * four lanes, and a second sweep blends all sixteen columns together. Map entries are gathered in
 * a local array and stored after the last block row.
 */
#include <emmintrin.h>

#include <cstring>

#include "orv264/dsp/OrvDspForms.h"

namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline int Level(uint32_t e, const uint16_t* t)
{
    // Tested from the strongest level down, so entries 0, 4 and 8 are expected in rising order; a
    // total equal to a threshold still takes that level.
    return e <= t[0] ? 3 : e <= t[4] ? 2 : e <= t[8] ? 1 : 0;
}

}  // namespace

void OrvDsp_TemporalFilter_SSE2(uint8_t* cur, const uint8_t* prev, int32_t pitch, uint16_t* mapEntry,
                                int32_t mapPitch, const uint16_t* thresholds)
{
    static const int16_t kWeight[4] = {0, 1, 3, 7};
    static const int16_t kRound[4] = {0, 1, 2, 4};
    const __m128i zero = _mm_setzero_si128();
    uint16_t m[16];
    for (int by = 0; by < 4; ++by) {
        uint8_t* c = cur + 4 * by * pitch;
        const uint8_t* p = prev + 4 * by * pitch;
        // Sums of squared differences of the four blocks in this block row.
        __m128i accLo = zero, accHi = zero;
        for (int r = 0; r < 4; ++r) {
            const __m128i cv = Load16(c + r * pitch), pv = Load16(p + r * pitch);
            // Widening to 16 bits first keeps the sign of the difference, -255 to 255.
            const __m128i dLo = _mm_sub_epi16(_mm_unpacklo_epi8(cv, zero), _mm_unpacklo_epi8(pv, zero));
            const __m128i dHi = _mm_sub_epi16(_mm_unpackhi_epi8(cv, zero), _mm_unpackhi_epi8(pv, zero));
            // Each 32-bit lane adds the squares of two adjacent pixels, so a block is spread over
            // two lanes until the sums below join them.
            accLo = _mm_add_epi32(accLo, _mm_madd_epi16(dLo, dLo));
            accHi = _mm_add_epi32(accHi, _mm_madd_epi16(dHi, dHi));
        }
        alignas(16) uint32_t lo[4], hi[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lo), accLo);
        _mm_store_si128(reinterpret_cast<__m128i*>(hi), accHi);
        const uint32_t sums[4] = {lo[0] + lo[1], lo[2] + lo[3], hi[0] + hi[1], hi[2] + hi[3]};
        // Each level i blends as ((c + w p + R) << (3 - i)) >> 3, one shift for all lanes.
        alignas(16) int16_t w[16], rnd[16], mul[16];
        for (int bx = 0; bx < 4; ++bx) {
            const uint32_t mm = sums[bx] >> 4;
            m[4 * by + bx] = uint16_t(mm);
            const uint16_t* e0 = mapEntry + by * mapPitch + bx;
            const uint32_t e = uint32_t(e0[-mapPitch]) + e0[mapPitch] + e0[-1] + e0[1] + 4 * mm;
            const int i = Level(e, thresholds);
            for (int k = 0; k < 4; ++k) {
                w[4 * bx + k] = kWeight[i];
                rnd[4 * bx + k] = kRound[i];
                // Multiplying by 2^(3 - i) stands in for a per-lane shift, which SSE2 lacks. Level
                // 0 has weight 0 and multiplier 8, so its pixels come back unchanged.
                mul[4 * bx + k] = int16_t(1 << (3 - i));
            }
        }
        const __m128i wLo = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
        const __m128i wHi = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8));
        const __m128i rLo = _mm_load_si128(reinterpret_cast<const __m128i*>(rnd));
        const __m128i rHi = _mm_load_si128(reinterpret_cast<const __m128i*>(rnd + 8));
        const __m128i mLo = _mm_load_si128(reinterpret_cast<const __m128i*>(mul));
        const __m128i mHi = _mm_load_si128(reinterpret_cast<const __m128i*>(mul + 8));
        for (int r = 0; r < 4; ++r) {
            const __m128i cv = Load16(c + r * pitch), pv = Load16(p + r * pitch);
            __m128i lo16 = _mm_add_epi16(_mm_unpacklo_epi8(cv, zero),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(pv, zero), wLo));
            __m128i hi16 = _mm_add_epi16(_mm_unpackhi_epi8(cv, zero),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(pv, zero), wHi));
            // The value before the shift is at most 2044, so 16 bits suffice. At level 1, 10 and
            // 13 give (10 + 13 + 1) * 4 >> 3 = 12.
            lo16 = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(lo16, rLo), mLo), 3);
            hi16 = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(hi16, rHi), mHi), 3);
            Store16(c + r * pitch, _mm_packus_epi16(lo16, hi16));
        }
    }
    // Deferred to here because the blocks above must read their neighbours' entries from the
    // previous pass.
    for (int by = 0; by < 4; ++by)
        std::memcpy(mapEntry + by * mapPitch, m + 4 * by, 4 * sizeof(uint16_t));
}

void OrvDsp_FieldInterpolate_SSE2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height)
{
    // An empty picture has to stop here: the copy at the end would otherwise turn a negative width
    // into a huge size or step before the buffers.
    if (height < 1 || width < 1)
        return;
    for (int r = 0; r + 1 < height; ++r) {
        const uint8_t* a = src + r * width;
        const uint8_t* b = a + width;
        uint8_t* d = dst + r * width;
        int x = 0;
        // _mm_avg_epu8 rounds up just as the scalar tail does; a width of 20 takes one vector step
        // and four scalar ones.
        for (; x + 16 <= width; x += 16)
            Store16(d + x, _mm_avg_epu8(Load16(a + x), Load16(b + x)));
        for (; x < width; ++x)
            d[x] = uint8_t((a[x] + b[x] + 1) >> 1);
    }
    std::memcpy(dst + (height - 1) * width, src + (height - 1) * width, size_t(width));
}
