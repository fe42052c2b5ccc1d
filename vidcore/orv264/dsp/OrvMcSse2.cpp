/*
 * Computes the same predictions as the plain interpolation routines, 8 or 16 samples at a time
 * with SSE2. Vector splitting, rounding and the order of passes follow the plain code, since the
 * forms of a slot must give equal samples; a change to one needs the same change in the other. The
 * 4-tap code takes its taps from the shared tables but some multipliers from OrvDsp_FilterConsts,
 * so OrvDsp_Init must have run before it is called.
 */
#include <emmintrin.h>

#include "h264/H264McSse2.h"
#include "orv264/dsp/OrvDspForms.h"
#include "orv264/dsp/OrvMc.h"

namespace {

// A vector can move a reference to any byte address, so these loads and stores assume no
// alignment.
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void OrvDsp_LumaMcHalf_SSE2(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    const int mx = mv[0], my = mv[1];
    if ((mx | my) & 1)
        return;
    const uint8_t* s = ref + (my >> 2) * refPitch + (mx >> 2);
    const bool h = (mx & 2) != 0, v = (my & 2) != 0;
    for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
        __m128i a = Load16(s);
        // _mm_avg_epu8 computes (a + b + 1) >> 1 per byte, the rounding of the plain form.
        if (h)
            a = _mm_avg_epu8(a, Load16(s + 1));
        if (v) {
            __m128i c = Load16(s + refPitch);
            if (h)
                c = _mm_avg_epu8(c, Load16(s + refPitch + 1));
            a = _mm_avg_epu8(a, c);  // horizontal averages first
        }
        Store16(dst, a);
    }
}

void OrvDsp_LumaMc6Tap_SSE2(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    H264DSP_LumaPut16x16_SSE2(ref, dst, refPitch, dstPitch, mv);
}

void OrvDsp_ChromaMc_SSE2(int32_t x, int32_t y, int32_t width, int32_t dstPitch, uint8_t* dst, const int16_t* mv,
                          const uint8_t* planeBase)
{
    const int pitch = width + 32;
    const int mx = mv[0], my = mv[1];
    const uint8_t* s = planeBase + (y + 16 + (my >> 3)) * pitch + x + 16 + (mx >> 3);
    const int xf = mx & 7, yf = my & 7;
    const __m128i wa = _mm_set1_epi16(int16_t((8 - xf) * (8 - yf)));
    const __m128i wb = _mm_set1_epi16(int16_t(xf * (8 - yf)));
    const __m128i wc = _mm_set1_epi16(int16_t((8 - xf) * yf));
    const __m128i wd = _mm_set1_epi16(int16_t(xf * yf));
    const __m128i r32 = _mm_set1_epi16(32);
    const __m128i zero = _mm_setzero_si128();
    // Products and sums stay below 64 * 255 + 32.
    __m128i top = _mm_unpacklo_epi8(Load8(s), zero);
    __m128i topR = _mm_unpacklo_epi8(Load8(s + 1), zero);
    // The lower samples of one output row serve as the upper ones of the next, so a source row is
    // loaded once; nine rows are read in total.
    for (int r = 0; r < 8; ++r, dst += dstPitch) {
        s += pitch;
        const __m128i bot = _mm_unpacklo_epi8(Load8(s), zero);
        const __m128i botR = _mm_unpacklo_epi8(Load8(s + 1), zero);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, wa), _mm_mullo_epi16(topR, wb));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(bot, wc));
        sum = _mm_add_epi16(sum, _mm_mullo_epi16(botR, wd));
        // The largest value is (64 * 255 + 32) >> 6 = 255, so the pack below never saturates.
        sum = _mm_srli_epi16(_mm_add_epi16(sum, r32), 6);
        Store8(dst, _mm_packus_epi16(sum, sum));
        top = bot;
        topR = botR;
    }
}

void OrvDsp_Avg16x16_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
{
    for (int r = 0; r < 16; ++r, dst += dstPitch, src0 += 16, src1 += 16)
        Store16(dst, _mm_avg_epu8(Load16(src0), Load16(src1)));
}

void OrvDsp_Avg8x8_SSE2(uint8_t* dst, const uint8_t* src0, const uint8_t* src1, int32_t dstPitch)
{
    for (int r = 0; r < 8; ++r, dst += dstPitch, src0 += 8, src1 += 8)
        Store8(dst, _mm_avg_epu8(Load8(src0), Load8(src1)));
}

namespace {

// Multiplies 16-bit lanes by one 4-tap coefficient: magnitudes 3, 9, 18 and
// 53 come from the shared constant block, 1 and 4 are shifts.
inline __m128i MulTap(__m128i v, int tap)
{
    // Handles just the magnitudes 1, 3, 4, 9, 18 and 53. Any other, 0 included, would be
    // multiplied by 53, so callers deal with fraction 0 before coming here, and a new tap value
    // needs a case here and a group in the constant block.
    const int mag = tap < 0 ? -tap : tap;
    __m128i r;
    if (mag == 1) {
        r = v;
    } else if (mag == 4) {
        r = _mm_slli_epi16(v, 2);
    } else {
        const int lane = mag == 3 ? 0 : mag == 9 ? 4 : mag == 18 ? 8 : 12;
        const __m128i k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(OrvDsp_FilterConsts + lane));
        // The 8-byte load brings four equal lanes; doubling them fills the vector.
        r = _mm_mullo_epi16(v, _mm_unpacklo_epi64(k, k));
    }
    return tap < 0 ? _mm_sub_epi16(_mm_setzero_si128(), r) : r;
}

// Sum of four 16-bit vectors weighted by one row of taps.
inline __m128i Taps4(const int8_t* t, __m128i a, __m128i b, __m128i c, __m128i d)
{
    return _mm_add_epi16(_mm_add_epi16(MulTap(a, t[0]), MulTap(b, t[1])),
                         _mm_add_epi16(MulTap(c, t[2]), MulTap(d, t[3])));
}

// Two taps as the 16-bit halves of one 32-bit lane (first in the low half).
inline int32_t TapPair(int8_t a, int8_t b)
{
    // The casts through uint16_t keep the sign of the first tap from spilling into the second: -4
    // and 53 give 0x0035FFFC.
    return int32_t(uint32_t(uint16_t(int16_t(a))) | (uint32_t(uint16_t(int16_t(b))) << 16));
}

inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

}  // namespace

void OrvDsp_LumaMc4Tap_SSE2(uint8_t* dst, const uint8_t* ref, const int16_t* mv, int32_t refPitch, int32_t dstPitch)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* s = ref + (my >> 2) * refPitch + (mx >> 2);
    const int xf = mx & 3, yf = my & 3;
    // Whole-sample vectors are copied here because the filters can't take them: their taps hold
    // zeros, which MulTap does not handle, and a shift of 0 has no rounding term.
    if (!xf && !yf) {
        for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch)
            Store16(dst, Load16(s));
        return;
    }
    const int8_t* th = ORV264_4TAP_TAPS[xf];
    const int8_t* tv = ORV264_4TAP_TAPS[yf];
    const int sh = ORV264_4TAP_SHIFT[xf], sv = ORV264_4TAP_SHIFT[yf];
    // Single-direction sums lie in -1785..18105 and fit 16-bit lanes.
    if (!yf) {
        // 7 or 31, so halves round down as in the plain horizontal pass.
        const __m128i rnd = _mm_set1_epi16(int16_t((1 << (sh - 1)) - 1));
        for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
            const __m128i a = Load16(s - 1), b = Load16(s), c = Load16(s + 1), d = Load16(s + 2);
            const __m128i lo = _mm_srai_epi16(_mm_add_epi16(Taps4(th, Lo(a), Lo(b), Lo(c), Lo(d)), rnd), sh);
            const __m128i hi = _mm_srai_epi16(_mm_add_epi16(Taps4(th, Hi(a), Hi(b), Hi(c), Hi(d)), rnd), sh);
            // The saturating pack does the clip to 0..255 and puts the lower eight samples first.
            Store16(dst, _mm_packus_epi16(lo, hi));
        }
        return;
    }
    if (!xf) {
        // 8 or 32, so halves round up in this direction.
        const __m128i rnd = _mm_set1_epi16(int16_t(1 << (sv - 1)));
        for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
            const __m128i a = Load16(s - refPitch), b = Load16(s), c = Load16(s + refPitch),
                          d = Load16(s + 2 * refPitch);
            const __m128i lo = _mm_srai_epi16(_mm_add_epi16(Taps4(tv, Lo(a), Lo(b), Lo(c), Lo(d)), rnd), sv);
            const __m128i hi = _mm_srai_epi16(_mm_add_epi16(Taps4(tv, Hi(a), Hi(b), Hi(c), Hi(d)), rnd), sv);
            Store16(dst, _mm_packus_epi16(lo, hi));
        }
        return;
    }
    // Both: the vertical pass over columns -1..17 in 16-bit lanes, then the
    // horizontal pass with 32-bit multiply-adds.
    const int s1 = sv + sh - 7;
    const __m128i rnd1 = _mm_set1_epi16(int16_t(1 << (s1 - 1)));
    const __m128i t01 = _mm_set1_epi32(TapPair(th[0], th[1]));
    const __m128i t23 = _mm_set1_epi32(TapPair(th[2], th[3]));
    const __m128i rnd2 = _mm_set1_epi32(63);
    for (int y = 0; y < 16; ++y, s += refPitch, dst += dstPitch) {
        alignas(16) int16_t t[32];
        // Three steps of 8 fill t[0] to t[23], columns -1 to 22, of which the second pass uses
        // t[0] to t[18]. The last load reaches column 22, five past the 17 of the plain form, so
        // those bytes must be readable too.
        for (int k = 0; k < 24; k += 8) {
            const uint8_t* c0 = s - 1 + k;
            const __m128i a = Lo(Load8(c0 - refPitch)), b = Lo(Load8(c0)), c = Lo(Load8(c0 + refPitch)),
                          d = Lo(Load8(c0 + 2 * refPitch));
            _mm_store_si128(reinterpret_cast<__m128i*>(t + k),
                            _mm_srai_epi16(_mm_add_epi16(Taps4(tv, a, b, c, d), rnd1), s1));
        }
        __m128i out[2];
        for (int half = 0; half < 2; ++half) {
            const int16_t* p = t + 8 * half;
            const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
            const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
            // A and B are interleaved so that _mm_madd_epi16 yields A * th[0] + B * th[1] in 32
            // bits, likewise C and D. 16 bits would not do: at fractions 2, 2 an intermediate can
            // reach (18 * 255 + 1) >> 1 = 2295, and 18 * 2295 = 41310.
            __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(A, B), t01),
                                       _mm_madd_epi16(_mm_unpacklo_epi16(C, D), t23));
            __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(A, B), t01),
                                       _mm_madd_epi16(_mm_unpackhi_epi16(C, D), t23));
            lo = _mm_srai_epi32(_mm_add_epi32(lo, rnd2), 7);
            hi = _mm_srai_epi32(_mm_add_epi32(hi, rnd2), 7);
            // After the shift by 7 the sums fit 16 bits, so the signed pack keeps them and the
            // clip to 0..255 is left to the unsigned pack below.
            out[half] = _mm_packs_epi32(lo, hi);
        }
        Store16(dst, _mm_packus_epi16(out[0], out[1]));
    }
}
