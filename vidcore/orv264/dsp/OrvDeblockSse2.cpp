/*
 * Filters one 16-sample luma edge with the normal deblocking filter, in two halves of eight lines.
 * Each half widens the samples p3 to q3 to 16-bit lanes, so that one vector holds one sample
 * position for eight lines; a vertical edge needs a transpose to get there and another to get
 * back. One kernel serves both entry points, which differ in how p1 and q1 are updated.
 */
#include <emmintrin.h>

#include "orv264/dsp/OrvDeblockFilter.h"

namespace {

// Correct for the -255..255 differences used here; -32768 would stay negative.
inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
inline __m128i Clip3(__m128i lo, __m128i hi, __m128i v) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }
inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The normal luma filter on eight lines at once, 16-bit lanes. v holds p3..q3
// (v[3] = p0, v[4] = q0); tc0 and on (all ones where the segment's bS is not
// 0) per lane. fromFiltered: the whole-picture filter's p1/q1 update.
void FilterLanes(__m128i* v, __m128i tc0, __m128i on, int alpha, int beta, bool fromFiltered)
{
    const __m128i p2 = v[1], p1 = v[2], p0 = v[3], q0 = v[4], q1 = v[5], q2 = v[6];
    const __m128i a = _mm_set1_epi16(int16_t(alpha)), b = _mm_set1_epi16(int16_t(beta));
    // The compares are strict, so alpha 0 or beta 0 leaves the lanes unfiltered.
    __m128i mask = _mm_and_si128(on, _mm_cmplt_epi16(Abs16(_mm_sub_epi16(p0, q0)), a));
    mask = _mm_and_si128(mask, _mm_cmplt_epi16(Abs16(_mm_sub_epi16(p1, p0)), b));
    mask = _mm_and_si128(mask, _mm_cmplt_epi16(Abs16(_mm_sub_epi16(q1, q0)), b));
    const __m128i ap = _mm_cmplt_epi16(Abs16(_mm_sub_epi16(p2, p0)), b);
    const __m128i aq = _mm_cmplt_epi16(Abs16(_mm_sub_epi16(q2, q0)), b);
    // ap and aq are -1 where true.
    const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);
    // Subtracting -1 raises the limit by one for each smooth side: tc0 2 gives tc 4 with ap and aq
    // both true, 3 with one of them.
    const __m128i ntc = _mm_sub_epi16(_mm_setzero_si128(), tc);
    // Example: p1 60, p0 62, q0 70, q1 72 give 4 * 8 - 12 = 20, then (20 + 4) >> 3 = 3; with tc 4
    // that stands, so p0 becomes 65 and q0 67.
    __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    d = Clip3(ntc, tc, _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3));
    const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(255);
    const __m128i np0 = Clip3(zero, max, _mm_add_epi16(p0, d));
    const __m128i nq0 = Clip3(zero, max, _mm_sub_epi16(q0, d));
    const __m128i ntc0 = _mm_sub_epi16(zero, tc0);
    __m128i baseP, baseQ;
    // The p1 update leans on the new p0 in the whole-picture filter, on the mean of the old p0 and
    // q0 otherwise. Continuing the example with p2 58 and tc0 2: the mean 66 gives (58 + 66 - 120)
    // >> 1 = 2, the new p0 65 gives 1.
    if (fromFiltered) {
        baseP = np0;
        baseQ = nq0;
    } else {
        baseP = baseQ = _mm_avg_epu16(p0, q0);  // (p0 + q0 + 1) >> 1
    }
    const __m128i dp = Clip3(ntc0, tc0, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, baseP), _mm_slli_epi16(p1, 1)), 1));
    const __m128i dq = Clip3(ntc0, tc0, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, baseQ), _mm_slli_epi16(q1, 1)), 1));
    // No clip to 0..255 is needed: p1 moves at most as far as the mean of p2 and its base, which
    // are both in range.
    v[2] = Select(_mm_and_si128(mask, ap), _mm_add_epi16(p1, dp), p1);
    v[5] = Select(_mm_and_si128(mask, aq), _mm_add_epi16(q1, dq), q1);
    v[3] = Select(mask, np0, p0);
    v[4] = Select(mask, nq0, q0);
}

// tc0 and the on-mask of lanes for segments s0 and s0 + 1 (four lanes each).
void SegmentLanes(const uint8_t* bS, int s0, const uint8_t* tc0row, __m128i* tc0, __m128i* on)
{
    // The mask comes from bS and not from tc0: if a row holds tc0 0 for a bS above 0, the segment
    // still changes p0 and q0 where ap or aq raises tc.
    const int16_t t0 = tc0row[bS[s0]], t1 = tc0row[bS[s0 + 1]];
    const int16_t o0 = bS[s0] ? -1 : 0, o1 = bS[s0 + 1] ? -1 : 0;
    *tc0 = _mm_setr_epi16(t0, t0, t0, t0, t1, t1, t1, t1);
    *on = _mm_setr_epi16(o0, o0, o0, o0, o1, o1, o1, o1);
}

void Transpose8x8(__m128i* v)
{
    // Interleaving by 16, 32 and then 64 bits moves row n, lane k to row k, lane n; applying it
    // twice restores the input.
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

void LumaNormal(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                bool fromFiltered)
{
    const __m128i zero = _mm_setzero_si128();
    for (int half = 0; half < 2; ++half) {
        if (!bS[2 * half] && !bS[2 * half + 1])
            continue;
        __m128i tc, on;
        SegmentLanes(bS, 2 * half, tc0, &tc, &on);
        __m128i v[8];
        if (across != 1) {
            // Horizontal edge: row k of p3..q3 is one vector of eight lines.
            uint8_t* base = q0 + 8 * half * along - 4 * across;
            for (int k = 0; k < 8; ++k)
                v[k] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + k * across)), zero);
            FilterLanes(v, tc, on, alpha, beta, fromFiltered);
            // The filter changes v[2] to v[5], so just the rows p1 to q1 are written back.
            for (int k = 2; k < 6; ++k)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(base + k * across), _mm_packus_epi16(v[k], zero));
        } else {
            // Vertical edge: eight lines of p3..q3, transposed into lanes.
            uint8_t* base = q0 + 8 * half * along - 4;
            for (int n = 0; n < 8; ++n)
                v[n] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + n * along)), zero);
            Transpose8x8(v);
            FilterLanes(v, tc, on, alpha, beta, fromFiltered);
            Transpose8x8(v);
            // Eight bytes per line go back, so p3, p2, q2 and q3 are rewritten with their old
            // values.
            for (int n = 0; n < 8; ++n)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(base + n * along), _mm_packus_epi16(v[n], zero));
        }
    }
}

}  // namespace

void OrvDeblock_LumaNormalSse2(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                               const uint8_t* tc0)
{
    LumaNormal(q0, across, along, bS, alpha, beta, tc0, false);
}

void OrvDeblock_PictureLumaNormalSse2(uint8_t* q0, int across, int along, const uint8_t* bS, int alpha, int beta,
                                      const uint8_t* tc0)
{
    LumaNormal(q0, across, along, bS, alpha, beta, tc0, true);
}
