// SSE2 and SSSE3 forms of the encoder's block routines. Each gives exactly the plain
// form's result: the DCT does the same integer sums (pmaddwd keeps the 32-bit products).
#include "render/picture/JpegDsp.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>

namespace jpeg_dsp {

namespace {

// Pairs (K[u][2i], K[u][2i + 1]) of the cosine table for pmaddwd, by u and i.
struct CosPairs {
    alignas(16) int32_t pair[8][4];
    CosPairs()
    {
        static const int16_t k[8][8] = {
            {2896, 2896, 2896, 2896, 2896, 2896, 2896, 2896},
            {4017, 3406, 2276, 799, -799, -2276, -3406, -4017},
            {3784, 1567, -1567, -3784, -3784, -1567, 1567, 3784},
            {3406, -799, -4017, -2276, 2276, 4017, 799, -3406},
            {2896, -2896, -2896, 2896, 2896, -2896, -2896, 2896},
            {2276, -4017, 799, 3406, -3406, -799, 4017, -2276},
            {1567, -3784, 3784, -1567, -1567, 3784, -3784, 1567},
            {799, -2276, 3406, -4017, 4017, -3406, 2276, -799},
        };
        for (int u = 0; u < 8; ++u)
            for (int i = 0; i < 4; ++i)
                pair[u][i] = int32_t(uint16_t(k[u][2 * i])) | int32_t(uint32_t(uint16_t(k[u][2 * i + 1])) << 16);
    }
};
const CosPairs kPairs;

inline void Transpose(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// out[u] = (sum over i of K[u][i] * in[i] + round) >> shift, lane by lane.
template <int kShift>
inline void Pass(const __m128i in[8], __m128i out[8])
{
    __m128i lo[4], hi[4];
    for (int i = 0; i < 4; ++i) {
        lo[i] = _mm_unpacklo_epi16(in[2 * i], in[2 * i + 1]);
        hi[i] = _mm_unpackhi_epi16(in[2 * i], in[2 * i + 1]);
    }
    const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
    for (int u = 0; u < 8; ++u) {
        __m128i sl = round, sh = round;
        for (int i = 0; i < 4; ++i) {
            const __m128i k = _mm_set1_epi32(kPairs.pair[u][i]);
            sl = _mm_add_epi32(sl, _mm_madd_epi16(lo[i], k));
            sh = _mm_add_epi32(sh, _mm_madd_epi16(hi[i], k));
        }
        out[u] = _mm_packs_epi32(_mm_srai_epi32(sl, kShift), _mm_srai_epi32(sh, kShift));
    }
}

}  // namespace

void ForwardDctSse2(const int16_t* s, int16_t* out)
{
    __m128i r[8], t[8];
    __m128i sum = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    for (int y = 0; y < 8; ++y) {
        r[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * y));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(r[y], ones));
    }
    Transpose(r);   // r[x]: column x over the rows
    Pass<11>(r, t); // t[u]: row coefficient u over the rows
    Transpose(t);   // t[y]: row y over u
    Pass<15>(t, r); // r[v]: output row v over u
    for (int v = 0; v < 8; ++v)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * v), r[v]);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    out[0] = int16_t((_mm_cvtsi128_si32(sum) + 4) >> 3);
}

void QuantiseSse2(const int16_t* c, const uint16_t* reciprocal, const uint16_t* bias, int16_t* out)
{
    for (int i = 0; i < 64; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        const __m128i sign = _mm_srai_epi16(x, 15);
        const __m128i a = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reciprocal + i));
        const __m128i q = _mm_mulhi_epu16(_mm_add_epi16(a, b), r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(_mm_xor_si128(q, sign), sign));
    }
}

__attribute__((target("ssse3"))) void QuantiseSsse3(const int16_t* c, const uint16_t* reciprocal,
                                                    const uint16_t* bias, int16_t* out)
{
    for (int i = 0; i < 64; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reciprocal + i));
        const __m128i q = _mm_mulhi_epu16(_mm_adds_epu16(_mm_abs_epi16(x), b), r);
        // A zero coefficient quantises to zero, so psignw's zeroing changes nothing.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sign_epi16(q, x));
    }
}

uint64_t NonZeroMaskSse2(const int16_t* c)
{
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 8)), zero);
        const uint32_t zeros = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
        mask |= uint64_t(~zeros & 0xFFFF) << i;
    }
    return mask;
}

}  // namespace jpeg_dsp

#endif
