// The SSE2-algorithm block output routines on SSE2 registers; they give the
// same samples as the lane-by-lane form in MjpegIdct.cpp.
#include "codecs/mjpeg/MjpegIdct.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

namespace mjpeg {

namespace {

// Pair coefficients for the multiply-add, per row scale: (x0,x2) and (x4,x6)
// give the even sums 0..3, (x1,x3) and (x5,x7) the odd sums 0..3.
struct alignas(16) RowPairs {
    // Eight lanes form four pairs, one for each of the sums 0..3: in w02, lanes 0 and 1 weigh x0
    // and x2 for sum 0, lanes 2 and 3 for sum 1. The 16-byte alignment is required by the aligned
    // loads in Row.
    int16_t w02[8], w46[8], w13[8], w57[8];
};

constexpr RowPairs MakePairs(int16_t c4, int16_t c1, int16_t c2, int16_t c3, int16_t c5, int16_t c6, int16_t c7)
{
    // Negating an int16_t yields an int, and brace initialisation rejects the narrowing, hence the
    // casts. The largest coefficient is 31521, so each negated value still fits.
    return RowPairs{
        {c4, c2, c4, c6, c4, static_cast<int16_t>(-c6), c4, static_cast<int16_t>(-c2)},
        {c4, c6, static_cast<int16_t>(-c4), static_cast<int16_t>(-c2), static_cast<int16_t>(-c4), c2, c4,
         static_cast<int16_t>(-c6)},
        {c1, c3, c3, static_cast<int16_t>(-c7), c5, static_cast<int16_t>(-c1), c7, static_cast<int16_t>(-c5)},
        {c5, c7, static_cast<int16_t>(-c1), static_cast<int16_t>(-c5), c7, c3, c3, static_cast<int16_t>(-c1)},
    };
}

// round(2^14 * Ck * Cj), Ck, Cj = sqrt(2) cos(k pi/16), C4 = 1; scales C4, C1, C2, C3.
alignas(16) constexpr RowPairs kPairs[4] = {
    MakePairs(16384, 22725, 21407, 19266, 12873, 8867, 4520),
    MakePairs(22725, 31521, 29692, 26722, 17855, 12299, 6270),
    MakePairs(21407, 29692, 27969, 25172, 16819, 11585, 5906),
    MakePairs(19266, 26722, 25172, 22654, 15137, 10426, 5315),
};
// This table and kBias hold the same values as kRowTableOf and kRowBias in MjpegIdct.cpp. Change
// both copies together, or the two forms stop giving the same samples.
constexpr int kPairsOf[8] = {0, 1, 2, 3, 0, 3, 2, 1};
constexpr int32_t kBias[8] = {65536, 3597, 2260, 0, 1203, 120, 512, 512};

inline __m128i Row(__m128i x, int r)
{
    const RowPairs& w = kPairs[kPairsOf[r]];
    // The two shuffles reorder the lanes to x0 x2 x1 x3 x4 x6 x5 x7. Each pair then sits in one
    // 32-bit element, which the next shuffles copy to all four positions for the multiply-add.
    __m128i t = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    t = _mm_shufflehi_epi16(t, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i x02 = _mm_shuffle_epi32(t, 0x00);
    const __m128i x13 = _mm_shuffle_epi32(t, 0x55);
    const __m128i x46 = _mm_shuffle_epi32(t, 0xAA);
    const __m128i x57 = _mm_shuffle_epi32(t, 0xFF);
    // The bias goes into e alone and so reaches both e + o and e - o.
    const __m128i e = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(x02, _mm_load_si128(reinterpret_cast<const __m128i*>(w.w02))),
                      _mm_madd_epi16(x46, _mm_load_si128(reinterpret_cast<const __m128i*>(w.w46)))),
        _mm_set1_epi32(kBias[r]));
    const __m128i o = _mm_add_epi32(_mm_madd_epi16(x13, _mm_load_si128(reinterpret_cast<const __m128i*>(w.w13))),
                                    _mm_madd_epi16(x57, _mm_load_si128(reinterpret_cast<const __m128i*>(w.w57))));
    const __m128i sum = _mm_srai_epi32(_mm_add_epi32(e, o), 11);
    const __m128i diff = _mm_srai_epi32(_mm_sub_epi32(e, o), 11);
    // diff holds outputs 7, 6, 5, 4 in that order, so it is reversed before packing. The pack
    // saturates to 16 bits, matching Sat16.
    return _mm_packs_epi32(sum, _mm_shuffle_epi32(diff, _MM_SHUFFLE(0, 1, 2, 3)));
}

// The whole transform; r[0..7] are the result rows before limiting.
inline void Transform(int16_t* block, __m128i r[8])
{
    __m128i x[8];
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 8; ++i) {
        // Unaligned access, so block needs no particular alignment. Each row is zeroed as soon as
        // it is loaded, which is why the output routines here have no memset.
        x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), zero);
    }
    for (int i = 0; i < 8; ++i) {
        // A zero row among 4..7 can stay as it is, since Row would shift its small bias away to
        // zero. Rows 0 to 2 have to pass through Row even when empty, because their biases leave
        // nonzero lanes.
        if (i >= 4 && _mm_movemask_epi8(_mm_cmpeq_epi16(x[i], zero)) == 0xFFFF)
            continue;
        x[i] = Row(x[i], i);
    }
    const __m128i tan1 = _mm_set1_epi16(13036), tan2 = _mm_set1_epi16(27146);
    const __m128i tan3m1 = _mm_set1_epi16(-21746), cos4 = _mm_set1_epi16(23170);
    // Each register now holds one row, so a vertical operation does the same step for all eight
    // columns and no transpose is needed.
    const __m128i tp0 = _mm_adds_epi16(x[0], x[4]);
    const __m128i tm0 = _mm_subs_epi16(x[0], x[4]);
    const __m128i t2 = _mm_adds_epi16(x[2], _mm_mulhi_epi16(x[6], tan2));
    const __m128i t6 = _mm_subs_epi16(_mm_mulhi_epi16(x[2], tan2), x[6]);
    const __m128i a0 = _mm_adds_epi16(tp0, t2), a3 = _mm_subs_epi16(tp0, t2);
    const __m128i a1 = _mm_adds_epi16(tm0, t6), a2 = _mm_subs_epi16(tm0, t6);
    const __m128i u1 = _mm_adds_epi16(x[1], _mm_mulhi_epi16(x[7], tan1));
    const __m128i v7 = _mm_subs_epi16(_mm_mulhi_epi16(x[1], tan1), x[7]);
    const __m128i u3 = _mm_adds_epi16(x[3], _mm_adds_epi16(_mm_mulhi_epi16(x[5], tan3m1), x[5]));
    const __m128i v5 = _mm_subs_epi16(_mm_adds_epi16(_mm_mulhi_epi16(x[3], tan3m1), x[3]), x[5]);
    const __m128i b0 = _mm_adds_epi16(u1, u3), b3 = _mm_subs_epi16(v7, v5);
    const __m128i d = _mm_subs_epi16(u1, u3), e = _mm_adds_epi16(v7, v5);
    // As in SimdColumn, the high half of the product is half the wanted value, and b1 and b2
    // double it.
    const __m128i p = _mm_mulhi_epi16(_mm_adds_epi16(d, e), cos4);
    const __m128i m = _mm_mulhi_epi16(_mm_subs_epi16(d, e), cos4);
    const __m128i b1 = _mm_adds_epi16(p, p), b2 = _mm_adds_epi16(m, m);
    r[0] = _mm_srai_epi16(_mm_adds_epi16(a0, b0), 6);
    r[1] = _mm_srai_epi16(_mm_adds_epi16(a1, b1), 6);
    r[2] = _mm_srai_epi16(_mm_adds_epi16(a2, b2), 6);
    r[3] = _mm_srai_epi16(_mm_adds_epi16(a3, b3), 6);
    r[4] = _mm_srai_epi16(_mm_subs_epi16(a3, b3), 6);
    r[5] = _mm_srai_epi16(_mm_subs_epi16(a2, b2), 6);
    r[6] = _mm_srai_epi16(_mm_subs_epi16(a1, b1), 6);
    r[7] = _mm_srai_epi16(_mm_subs_epi16(a0, b0), 6);
}

// Limiting has to come before the unsigned average in HalfV: -2 and 0 would be averaged as 65534
// and 0, giving 32767, which packs to 255. Limited first, they give 0.
inline __m128i Limit(__m128i v)
{
    return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

inline void Store4(uint8_t* dst, __m128i words)
{
    // Only the low four words count. Writing exactly four bytes leaves the other half of the
    // destination block untouched, and memcpy works at any address.
    const int32_t v = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(dst, &v, 4);
}

void Full(uint8_t* dst, int stride, int16_t* block, int, int)
{
    __m128i r[8];
    Transform(block, r);
    for (int y = 0; y < 8; y += 2) {
        // The pack saturates to 0..255, so Limit is not needed here. The low half holds row y and
        // the high half row y + 1.
        const __m128i b = _mm_packus_epi16(r[y], r[y + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * stride), b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (y + 1) * stride), _mm_srli_si128(b, 8));
    }
}

// Sums of horizontally adjacent samples, rounded and divided.
inline __m128i PairMean(__m128i v, int round, int shift)
{
    // Multiplying by 1 and adding in pairs turns eight words into four 32-bit sums: 10 and 13 give
    // 23, and with round and shift both 1 the mean is 12.
    const __m128i sums = _mm_madd_epi16(v, _mm_set1_epi16(1));
    const __m128i mean = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(round)), shift);
    return _mm_packs_epi32(mean, mean);
}

void HalfH(uint8_t* dst, int stride, int16_t* block, int colParity, int)
{
    __m128i r[8];
    Transform(block, r);
    dst += 4 * colParity;
    for (int y = 0; y < 8; ++y)
        Store4(dst + y * stride, PairMean(Limit(r[y]), 1, 1));
}

void HalfV(uint8_t* dst, int stride, int16_t* block, int, int rowParity)
{
    __m128i r[8];
    Transform(block, r);
    dst += 4 * rowParity * stride;
    for (int y = 0; y < 4; ++y) {
        // _mm_avg_epu16 computes (a + b + 1) >> 1, the same rounding as SimdHalfV.
        const __m128i avg = _mm_avg_epu16(Limit(r[2 * y]), Limit(r[2 * y + 1]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * stride), _mm_packus_epi16(avg, avg));
    }
}

void HalfHV(uint8_t* dst, int stride, int16_t* block, int colParity, int rowParity)
{
    __m128i r[8];
    Transform(block, r);
    dst += 4 * colParity + 4 * rowParity * stride;
    // Two limited rows add up to at most 510 per word; PairMean then adds across and rounds once,
    // so four samples of 255 give (1020 + 2) >> 2 = 255.
    for (int y = 0; y < 4; ++y)
        Store4(dst + y * stride, PairMean(_mm_add_epi16(Limit(r[2 * y]), Limit(r[2 * y + 1])), 2, 2));
}

}  // namespace

// SelectBlockRoutines copies by index, so the order must match the other two families.
const BlockOutFn kSse2Routines[4] = {Full, HalfH, HalfV, HalfHV};

}  // namespace mjpeg

#else

namespace mjpeg {
// A build without SSE2 uses the lane-by-lane functions under this name. kSimdRoutines is
// constant-initialised from function addresses, so it is filled before this copy runs.
const BlockOutFn kSse2Routines[4] = {kSimdRoutines[0], kSimdRoutines[1], kSimdRoutines[2], kSimdRoutines[3]};
}

#endif
