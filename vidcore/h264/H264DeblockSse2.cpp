/*
 * Smooths the block edges of one macroblock in place, working on sixteen luma lines or eight Cb/Cr
 * pairs per call. The macroblock entry point obtains thresholds and hands a set of kernels to a
 * shared edge walk. Each kernel gathers samples so that one vector holds one distance from the
 * edge, which for vertical edges means transposing first and back afterwards. Comparisons run on
 * bytes and most sums on 16-bit lanes, and every decision becomes a mask that selects filtered or
 * original samples. The kernels share no state, but neighbouring edges overlap in the samples they
 * touch, so filtering order shows in the result.
 */
#include "h264/H264DeblockSse2.h"

#include <emmintrin.h>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264DeblockWalk.h"

namespace {


// Saturating subtraction gives zero in whichever direction would go negative, so the OR keeps the
// one non-zero difference: 5 and 9 give 0 | 4 = 4.
inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
// a < b for unsigned bytes, as a byte mask.
inline __m128i LessU8(__m128i a, __m128i b)
{
    // SSE2 compares bytes only as signed values, which would misorder samples from 128 up. The
    // maximum equals a exactly when a >= b, so the inverted result means a < b; equal values give
    // 0.
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(a, b), a), _mm_set1_epi8(-1));
}
// The lanes are signed 16-bit, and lo must not exceed hi, since the lower bound is applied last
// and would win.
inline __m128i Clip3(__m128i lo, __m128i hi, __m128i v) { return _mm_max_epi16(lo, _mm_min_epi16(hi, v)); }
inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    // Works bit by bit, so each mask lane has to be all ones or all zeros; any other value would
    // mix the bits of a and b.
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Eight lanes of the normal filter in 16 bits; masks are 16-bit lane masks.
struct Half {
    __m128i p1, p0, q0, q1;
};

// Computes every lane as if it were filtered and lets the masks choose at the end. The inputs are
// samples widened to 16 bits, so intermediate values can be negative or exceed 255 without
// wrapping.
Half NormalHalf(__m128i p2, __m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i q2, __m128i tc0, __m128i on,
                __m128i ap, __m128i aq)
{
    const __m128i one = _mm_set1_epi16(1);
    // A set mask lane is 0xFFFF, and the AND with one turns it into 1, so tc is tc0 plus one for
    // each side whose second sample is close to the edge sample.
    const __m128i tc = _mm_add_epi16(tc0, _mm_add_epi16(_mm_and_si128(ap, one), _mm_and_si128(aq, one)));
    // The shift must be arithmetic because the step is negative when q0 lies below p0.
    const __m128i raw = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1)),
                      _mm_set1_epi16(4)),
        3);
    // With p side 60, q side 68, tc0 = 1 and both ap and aq set, tc is 3 and raw is (32 - 8 + 4)
    // >> 3 = 3, so p0 becomes 63 and q0 becomes 65.
    const __m128i delta = Clip3(_mm_sub_epi16(_mm_setzero_si128(), tc), tc, raw);
    const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), one), 1);
    const __m128i ntc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
    // The second samples are limited by tc0 itself, not by the widened tc. For p2 = p1 = 60 and
    // avg = 64 the change is (60 + 64 - 120) >> 1 = 2, cut to 1 when tc0 is 1.
    const __m128i dp1 = Clip3(ntc0, tc0, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, avg), _mm_slli_epi16(p1, 1)), 1));
    const __m128i dq1 = Clip3(ntc0, tc0, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, avg), _mm_slli_epi16(q1, 1)), 1));
    Half h;
    // Clipping to 0..255 happens when the halves are packed.
    h.p0 = Select(on, _mm_add_epi16(p0, delta), p0);
    h.q0 = Select(on, _mm_sub_epi16(q0, delta), q0);
    // p1 moves only when its own side passed the ap test; q1 depends on aq in the same way, so one
    // side can change two samples and the other just one.
    h.p1 = Select(_mm_and_si128(on, ap), _mm_add_epi16(p1, dp1), p1);
    h.q1 = Select(_mm_and_si128(on, aq), _mm_add_epi16(q1, dq1), q1);
    return h;
}

// Sixteen lines across one edge, rows of 16 bytes: p2 to q2 in, p1 to q1 out.
void NormalEdge16(const __m128i* in, __m128i* out, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0)
{
    const __m128i p2 = in[0], p1 = in[1], p0 = in[2], q0 = in[3], q1 = in[4], q2 = in[5];
    // Each segment's strength spread over its four lanes, and its tc0 picked
    // per lane by compares (strengths are 0..3 here; 0 leaves 0).
    uint32_t bsWord, tcWord;
    // Four bytes are read from both bS and tc0 whatever the strengths are, so both arrays must
    // have that length.
    __builtin_memcpy(&bsWord, bS, 4);
    __builtin_memcpy(&tcWord, tc0, 4);
    const __m128i bs8 = _mm_cvtsi32_si128(int(bsWord));
    // Two doublings turn one byte per segment into four: strengths 1, 0, 2, 3 become lanes 1111
    // 0000 2222 3333, matching four lines per segment.
    const __m128i bs16 = _mm_unpacklo_epi8(bs8, bs8);
    const __m128i bsv = _mm_unpacklo_epi16(bs16, bs16);
    // Strength 0 needs its own mask. A tc0 of 0 would not stop the filter, because ap and aq can
    // still raise tc to 2.
    const __m128i bsOn = _mm_xor_si128(_mm_cmpeq_epi8(bsv, _mm_setzero_si128()), _mm_set1_epi8(-1));
    const __m128i row8 = _mm_cvtsi32_si128(int(tcWord));
    // After the doubling, 16-bit word k holds tc0[k] twice. The shuffles below spread words 1, 2
    // and 3 over all sixteen lanes, and the strength compares keep the matching one; tc0[0] is
    // loaded but never selected.
    const __m128i row = _mm_unpacklo_epi8(row8, row8);
    const __m128i tcv = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(bsv, _mm_set1_epi8(1)),
                                   _mm_shuffle_epi32(_mm_shufflelo_epi16(row, 0x55), 0)),
                     _mm_and_si128(_mm_cmpeq_epi8(bsv, _mm_set1_epi8(2)),
                                   _mm_shuffle_epi32(_mm_shufflelo_epi16(row, 0xAA), 0))),
        _mm_and_si128(_mm_cmpeq_epi8(bsv, _mm_set1_epi8(3)), _mm_shuffle_epi32(_mm_shufflelo_epi16(row, 0xFF), 0)));
    // The cast to char keeps the bit pattern, so 255 stays 0xFF for the unsigned compare. A
    // threshold of 0 turns every lane off, as nothing is less than 0.
    const __m128i a = _mm_set1_epi8(char(alpha)), b = _mm_set1_epi8(char(beta));
    // alpha and beta reach 255 and 18: "less than" on unsigned bytes.
    const __m128i on = _mm_and_si128(_mm_and_si128(LessU8(AbsDiff(p0, q0), a), LessU8(AbsDiff(p1, p0), b)),
                                     _mm_and_si128(LessU8(AbsDiff(q1, q0), b), bsOn));
    const __m128i ap = LessU8(AbsDiff(p2, p0), b), aq = LessU8(AbsDiff(q2, q0), b);
    const __m128i z = _mm_setzero_si128();
    // Interleaving with zero widens unsigned bytes to 16 bits, low eight lines in one half and
    // high eight in the other; the pack below restores the same line order.
    auto lo = [z](__m128i v) { return _mm_unpacklo_epi8(v, z); };
    auto hi = [z](__m128i v) { return _mm_unpackhi_epi8(v, z); };
    // Byte masks widened to 16-bit lane masks.
    auto mlo = [](__m128i m) { return _mm_unpacklo_epi8(m, m); };
    // A mask byte is paired with itself rather than with zero, since 0xFF beside 0x00 would make a
    // lane of 0x00FF and select only the low bits.
    auto mhi = [](__m128i m) { return _mm_unpackhi_epi8(m, m); };
    const Half l = NormalHalf(lo(p2), lo(p1), lo(p0), lo(q0), lo(q1), lo(q2), lo(tcv), mlo(on), mlo(ap), mlo(aq));
    const Half h = NormalHalf(hi(p2), hi(p1), hi(p0), hi(q0), hi(q1), hi(q2), hi(tcv), mhi(on), mhi(ap), mhi(aq));
    // The pack saturates to 0..255, which is the final sample clip: a p0 of 258 is stored as 255
    // and one of -3 as 0.
    out[0] = _mm_packus_epi16(l.p1, h.p1);
    out[1] = _mm_packus_epi16(l.p0, h.p0);
    out[2] = _mm_packus_epi16(l.q0, h.q0);
    out[3] = _mm_packus_epi16(l.q1, h.q1);
}

// Sixteen lines across a strength-4 luma edge, rows of 16 bytes: p3 to q3
// in, p2 to q2 out.
void StrongEdge16(const __m128i* in, __m128i* out, int alpha, int beta)
{
    const __m128i p3 = in[0], p2 = in[1], p1 = in[2], p0 = in[3], q0 = in[4], q1 = in[5], q2 = in[6], q3 = in[7];
    const __m128i a = _mm_set1_epi8(char(alpha)), b = _mm_set1_epi8(char(beta));
    const __m128i d = AbsDiff(p0, q0);
    const __m128i on = _mm_and_si128(_mm_and_si128(LessU8(d, a), LessU8(AbsDiff(p1, p0), b)),
                                     LessU8(AbsDiff(q1, q0), b));
    // The long filter also needs a small step over the edge. With alpha = 40 the bound is (40 >>
    // 2) + 2 = 12, so a step of 8 qualifies while a step of 20 gets at most the short filter.
    const __m128i small = _mm_and_si128(on, LessU8(d, _mm_set1_epi8(char((alpha >> 2) + 2))));
    // sp and sq are decided separately, so one side of a line may take the long filter while the
    // other takes the short one. Both already include the on mask through small.
    const __m128i sp = _mm_and_si128(small, LessU8(AbsDiff(p2, p0), b));
    const __m128i sq = _mm_and_si128(small, LessU8(AbsDiff(q2, q0), b));
    const __m128i z = _mm_setzero_si128();
    // One side in 16 bits: x0 next to the edge, y0 and y1 across it.
    struct Side {
        __m128i x0, x1, x2;
    };
    auto side = [](__m128i x3, __m128i x2, __m128i x1, __m128i x0, __m128i y0, __m128i y1) {
        const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(x1, x0), y0);  // x1 + x0 + y0
        Side r;
        // The largest sum is 8 * 255 + 4 = 2044, so 16 bits suffice and a logical shift is enough.
        // For 60 on the p side and 68 on the q side, x0, x1 and x2 come out as 508 >> 3 = 63, 250
        // >> 2 = 62 and 492 >> 3 = 61, an even ramp towards the edge.
        r.x0 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(x2, _mm_slli_epi16(sum, 1)), y1), four), 3);
        r.x1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x2, sum), two), 2);
        r.x2 = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(x3, x2), 1), _mm_add_epi16(x2, sum)), four), 3);
        return r;
    };
    // The short filter changes only the sample beside the edge and takes y1, the second sample of
    // the other side: (2 * 60 + 60 + 68 + 2) >> 2 = 62.
    auto weak = [](__m128i x1, __m128i x0, __m128i y1) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x1, 1), _mm_add_epi16(x0, y1)),
                                            _mm_set1_epi16(2)),
                              2);
    };
    __m128i res[6][2];
    for (int h = 0; h < 2; ++h) {
        auto w = [z, h](__m128i v) { return h ? _mm_unpackhi_epi8(v, z) : _mm_unpacklo_epi8(v, z); };
        const Side P = side(w(p3), w(p2), w(p1), w(p0), w(q0), w(q1));
        // The q side is the same computation with the roles swapped. It reads the original p
        // samples, not the results in P, so neither side sees the other's filtering.
        const Side Q = side(w(q3), w(q2), w(q1), w(q0), w(p0), w(p1));
        res[0][h] = P.x2;
        res[1][h] = P.x1;
        res[4][h] = Q.x1;
        res[5][h] = Q.x2;
        // p0 and q0: the strong value in the low, the weak one in the high half.
        res[2][h] = _mm_packus_epi16(P.x0, weak(w(p1), w(p0), w(q1)));
        res[3][h] = _mm_packus_epi16(Q.x0, weak(w(q1), w(q0), w(p1)));
    }
    auto pack = [&res](int k) { return _mm_packus_epi16(res[k][0], res[k][1]); };
    // Each res entry here holds eight strong bytes below eight weak ones, so joining the low
    // quadwords yields sixteen strong values and joining the high quadwords sixteen weak ones.
    const __m128i p0s = _mm_unpacklo_epi64(res[2][0], res[2][1]), p0w = _mm_unpackhi_epi64(res[2][0], res[2][1]);
    const __m128i q0s = _mm_unpacklo_epi64(res[3][0], res[3][1]), q0w = _mm_unpackhi_epi64(res[3][0], res[3][1]);
    out[0] = Select(sp, pack(0), p2);
    out[1] = Select(sp, pack(1), p1);
    // Two selections are nested: sp picks long or short, and on decides whether the line changes
    // at all. The outer samples need only sp or sq, because the short filter leaves them alone.
    out[2] = Select(on, Select(sp, p0s, p0w), p0);
    out[3] = Select(on, Select(sq, q0s, q0w), q0);
    out[4] = Select(sq, pack(4), q1);
    out[5] = Select(sq, pack(5), q2);
}

// The inverse: eight vectors of sixteen lines back into sixteen rows of eight bytes.
void Transpose8x16(const __m128i* col, uint8_t* d, int pitch)
{
    #pragma GCC unroll 8
    for (int half = 0; half < 2; ++half) {
        auto u8 = [half](__m128i x, __m128i y) { return half ? _mm_unpackhi_epi8(x, y) : _mm_unpacklo_epi8(x, y); };
        // Interleaving by 8, 16 and then 32 bits brings the eight columns of one line together, so
        // each vector in rows ends up holding two complete lines.
        const __m128i c01 = u8(col[0], col[1]), c23 = u8(col[2], col[3]);
        const __m128i c45 = u8(col[4], col[5]), c67 = u8(col[6], col[7]);
        const __m128i lo0 = _mm_unpacklo_epi16(c01, c23), hi0 = _mm_unpackhi_epi16(c01, c23);
        const __m128i lo1 = _mm_unpacklo_epi16(c45, c67), hi1 = _mm_unpackhi_epi16(c45, c67);
        const __m128i rows[4] = {_mm_unpacklo_epi32(lo0, lo1), _mm_unpackhi_epi32(lo0, lo1),
                                 _mm_unpacklo_epi32(hi0, hi1), _mm_unpackhi_epi32(hi0, hi1)};
        uint8_t* base = d + 8 * half * pitch;
        #pragma GCC unroll 8
        for (int g = 0; g < 4; ++g) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(base + 2 * g * pitch), rows[g]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(base + (2 * g + 1) * pitch), _mm_unpackhi_epi64(rows[g], rows[g]));
        }
    }
}

// Chroma p0 and q0 of eight Cb/Cr pairs, Cb in the even lanes, Cr in the
// odd ones; lane i belongs to segment i >> 2. Strengths 0 to 4 per segment.
void ChromaCore(__m128i p1, __m128i p0, __m128i q0, __m128i q1, const uint8_t* bS, const int* alpha,
                const int* beta, const uint8_t* const* tc0, __m128i* outP0, __m128i* outQ0)
{
    // Cb goes in the low byte and Cr in the high byte, so repeating the 16-bit value puts each
    // component's threshold on its own lanes.
    auto pair = [](int cb, int cr) { return short(uint16_t(cb | (cr << 8))); };
    // Lanes as Cb/Cr pairs: a segment's strength repeated over its four lanes.
    uint32_t bsWord;
    __builtin_memcpy(&bsWord, bS, 4);
    const __m128i bs8 = _mm_cvtsi32_si128(int(bsWord));
    const __m128i bs16 = _mm_unpacklo_epi8(bs8, bs8);
    // Four byte lanes per segment are two Cb/Cr pairs here, so eight pairs use up the four
    // segments.
    const __m128i bsv = _mm_unpacklo_epi16(bs16, bs16);
    // tc0 + 1 of both components by strength, word k for strength k, picked
    // per lane by compares (strengths 0 and 4 leave 0), with no branch per
    // segment.
    uint32_t rowCb, rowCr;
    __builtin_memcpy(&rowCb, tc0[0], 4);
    __builtin_memcpy(&rowCr, tc0[1], 4);
    // Word k now holds the Cb and Cr limits for strength k side by side. With tc0 of 3 for Cb and
    // 4 for Cr at strength 2, word 2 is the byte pair 4, 5.
    const __m128i rows = _mm_add_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(rowCb)), _mm_cvtsi32_si128(int(rowCr))),
                                      _mm_set1_epi8(1));
    const __m128i tc1 = _mm_shuffle_epi32(_mm_shufflelo_epi16(rows, 0x55), 0);
    const __m128i tc2 = _mm_shuffle_epi32(_mm_shufflelo_epi16(rows, 0xAA), 0);
    const __m128i tc3 = _mm_shuffle_epi32(_mm_shufflelo_epi16(rows, 0xFF), 0);
    const __m128i tcv = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(bsv, _mm_set1_epi8(1)), tc1),
                     _mm_and_si128(_mm_cmpeq_epi8(bsv, _mm_set1_epi8(2)), tc2)),
        _mm_and_si128(_mm_cmpeq_epi8(bsv, _mm_set1_epi8(3)), tc3));
    const __m128i z = _mm_setzero_si128();
    const __m128i bsOn = _mm_xor_si128(_mm_cmpeq_epi8(bsv, z), _mm_set1_epi8(-1));
    // A signed compare is enough because strengths go no higher than 4. Such lanes are filtered by
    // both forms, and the strong result replaces the normal one at the end.
    const __m128i strong = _mm_cmpgt_epi8(bsv, _mm_set1_epi8(3));
    const __m128i a = _mm_set1_epi16(pair(alpha[0], alpha[1])), b = _mm_set1_epi16(pair(beta[0], beta[1]));
    const __m128i on = _mm_and_si128(_mm_and_si128(LessU8(AbsDiff(p0, q0), a), LessU8(AbsDiff(p1, p0), b)),
                                     _mm_and_si128(LessU8(AbsDiff(q1, q0), b), bsOn));
    auto lo = [z](__m128i v) { return _mm_unpacklo_epi8(v, z); };
    auto hi = [z](__m128i v) { return _mm_unpackhi_epi8(v, z); };
    // With no p2 / q2 condition the tc of the lanes is tc0 + 1 as given.
    const Half l = NormalHalf(lo(p1), lo(p1), lo(p0), lo(q0), lo(q1), lo(q1), lo(tcv), _mm_unpacklo_epi8(on, on), z, z);
    // p1 and q1 stand in for p2 and q2. With ap and aq zero, the second-sample results are masked
    // off and tc stays as passed, so only p0 and q0 of each half are used.
    const Half h = NormalHalf(hi(p1), hi(p1), hi(p0), hi(q0), hi(q1), hi(q1), hi(tcv), _mm_unpackhi_epi8(on, on), z, z);
    const __m128i normalP0 = _mm_packus_epi16(l.p0, h.p0), normalQ0 = _mm_packus_epi16(l.q0, h.q0);
    // Strong: (2 * p1 + p0 + q1 + 2) >> 2 as avg(p1, avg(p0, q1) rounded down), exact in bytes.
    auto avgDown = [](__m128i a, __m128i c) {
        // The byte average rounds up, so one is taken off where the sum is odd, which is where the
        // lowest bits of a and c differ.
        return _mm_sub_epi8(_mm_avg_epu8(a, c), _mm_and_si128(_mm_xor_si128(a, c), _mm_set1_epi8(1)));
    };
    // Rounding down inside matters. For p1 = 10, p0 = 10 and q1 = 11 the inner average is 10 and
    // the result 10, equal to 43 >> 2; rounding up twice would give 11.
    const __m128i strongP0 = _mm_avg_epu8(p1, avgDown(p0, q1)), strongQ0 = _mm_avg_epu8(q1, avgDown(q0, p1));
    const __m128i strongOn = _mm_and_si128(on, strong);
    *outP0 = Select(strongOn, strongP0, normalP0);
    *outQ0 = Select(strongOn, strongQ0, normalQ0);
}

void ChromaHorizontal(uint8_t* q0, const uint8_t* bS, const int* alpha, const int* beta, const uint8_t* const* tc0,
                      int pitch)
{
    auto row = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i p0, q0v;
    // Reads two rows on each side of the edge but stores just the nearest one, as chroma filtering
    // never changes p1 or q1.
    ChromaCore(row(q0 - 2 * pitch), row(q0 - pitch), row(q0), row(q0 + pitch), bS, alpha, beta, tc0, &p0, &q0v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q0 - pitch), p0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q0), q0v);
}

// A vertical chroma edge: eight rows of p1 p0 q0 q1 as Cb/Cr pairs, turned
// into lanes of (row, component) and back.
void ChromaVertical(uint8_t* q0, const uint8_t* bS, const int* alpha, const int* beta, const uint8_t* const* tc0,
                    int pitch)
{
    // Eight bytes per row starting four before the edge are the pairs p1, p0, q0, q1, two bytes
    // each.
    const uint8_t* s = q0 - 4;
    auto row = [s, pitch](int r) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + r * pitch)); };
    // Every unpack moves at least 16 bits, so a Cb/Cr pair is never split. The steps of 16, 32 and
    // 64 bits gather one pair position from all eight rows into one vector, row 0 lowest.
    const __m128i a = _mm_unpacklo_epi16(row(0), row(1)), b = _mm_unpacklo_epi16(row(2), row(3));
    const __m128i c = _mm_unpacklo_epi16(row(4), row(5)), d = _mm_unpacklo_epi16(row(6), row(7));
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    __m128i p0, q0v;
    ChromaCore(_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0), _mm_unpacklo_epi64(ab1, cd1),
               _mm_unpackhi_epi64(ab1, cd1), bS, alpha, beta, tc0, &p0, &q0v);
    // Interleaving pairs puts p0 and q0 of each row side by side, four bytes per row and four rows
    // per vector.
    __m128i out[2] = {_mm_unpacklo_epi16(p0, q0v), _mm_unpackhi_epi16(p0, q0v)};
    uint8_t* d2 = q0 - 2;
    #pragma GCC unroll 8
    for (int g = 0; g < 2; ++g) {
        __m128i v = out[g];
        #pragma GCC unroll 8
        for (int r = 0; r < 4; ++r) {
            // The lowest four bytes are the current row, and the shift by four bytes brings down
            // the next. Only p0 and q0 are written, so p1 and q1 in memory are untouched.
            const int32_t word = _mm_cvtsi128_si32(v);
            __builtin_memcpy(d2 + (4 * g + r) * pitch, &word, 4);
            v = _mm_srli_si128(v, 4);
        }
    }
}

// Giving strength 4 to every segment lets the strong entry points share the general chroma path.
constexpr uint8_t kStrong[4] = {4, 4, 4, 4};
// The tc0 row of strength-4 edges, read and not used.
constexpr uint8_t kNoTc0[4] = {0, 0, 0, 0};

// Unaligned access is needed because the rows start wherever q0 and the pitch put them.
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void H264DEC_LumaColumns_SSE2(const uint8_t* s, int pitch, __m128i* col)
{
    __m128i a[8];
    #pragma GCC unroll 8
    for (int r = 0; r < 8; ++r)
        a[r] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * r * pitch)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (2 * r + 1) * pitch)));
    __m128i b[8];
    #pragma GCC unroll 8
    for (int r = 0; r < 4; ++r) {
        // Joins four lines: the even entry holds columns 0 to 3 and the odd one columns 4 to 7.
        b[2 * r] = _mm_unpacklo_epi16(a[2 * r], a[2 * r + 1]);
        b[2 * r + 1] = _mm_unpackhi_epi16(a[2 * r], a[2 * r + 1]);
    }
    __m128i c[8];
    #pragma GCC unroll 8
    for (int half = 0; half < 2; ++half) {
        const __m128i* bb = b + 4 * half;
        // Entries half a group apart hold the same columns for the next four lines. Afterwards c[4
        // * half + k] contains columns 2k and 2k + 1 for eight lines.
        c[4 * half + 0] = _mm_unpacklo_epi32(bb[0], bb[2]);
        c[4 * half + 1] = _mm_unpackhi_epi32(bb[0], bb[2]);
        c[4 * half + 2] = _mm_unpacklo_epi32(bb[1], bb[3]);
        c[4 * half + 3] = _mm_unpackhi_epi32(bb[1], bb[3]);
    }
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        col[2 * k] = _mm_unpacklo_epi64(c[k], c[4 + k]);
        col[2 * k + 1] = _mm_unpackhi_epi64(c[k], c[4 + k]);
    }
}

void H264DEC_StoreLumaCentre_SSE2(const __m128i* out, uint8_t* q0, int pitch)
{
    // p1 p0 q0 q1 of each line as four bytes.
    const __m128i pp0 = _mm_unpacklo_epi8(out[0], out[1]), pp1 = _mm_unpackhi_epi8(out[0], out[1]);
    const __m128i qq0 = _mm_unpacklo_epi8(out[2], out[3]), qq1 = _mm_unpackhi_epi8(out[2], out[3]);
    const __m128i rows[4] = {_mm_unpacklo_epi16(pp0, qq0), _mm_unpackhi_epi16(pp0, qq0), _mm_unpacklo_epi16(pp1, qq1),
                             _mm_unpackhi_epi16(pp1, qq1)};
    // Four bytes per line are written, from q0 - 2 to q0 + 1, which is all that the normal filter
    // can change.
    uint8_t* d = q0 - 2;
    #pragma GCC unroll 8
    for (int g = 0; g < 4; ++g) {
        __m128i v = rows[g];
        #pragma GCC unroll 8
        for (int r = 0; r < 4; ++r) {
            const int32_t word = _mm_cvtsi128_si32(v);
            __builtin_memcpy(d + (4 * g + r) * pitch, &word, 4);
            v = _mm_srli_si128(v, 4);
        }
    }
}

void H264DEC_FilterLumaHorizontal_SSE2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                       int pitch)
{
    // Three rows on each side are read, but only the two nearest are stored, since p2 and q2 serve
    // as conditions and as input for p1 and q1.
    const __m128i in[6] = {Load(q0 - 3 * pitch), Load(q0 - 2 * pitch), Load(q0 - pitch),
                           Load(q0),             Load(q0 + pitch),     Load(q0 + 2 * pitch)};
    __m128i out[4];
    NormalEdge16(in, out, bS, alpha, beta, tc0);
    Store(q0 - 2 * pitch, out[0]);
    Store(q0 - pitch, out[1]);
    Store(q0, out[2]);
    Store(q0 + pitch, out[3]);
}

void H264DEC_FilterLumaVertical_SSE2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                     int pitch)
{
    __m128i col[8];
    H264DEC_LumaColumns_SSE2(q0 - 4, pitch, col);
    __m128i out[4];
    // The loaded columns start at p3, while the normal filter expects p2 first, hence the offset
    // of one.
    NormalEdge16(col + 1, out, bS, alpha, beta, tc0);
    H264DEC_StoreLumaCentre_SSE2(out, q0, pitch);
}

void H264DEC_FilterLumaStrong_SSE2(uint8_t* q0, int alpha, int beta, int horizontal, int pitch)
{
    __m128i in[8], out[6];
    // A non-zero horizontal means the rows already are the vectors the filter needs, so no
    // transpose takes place.
    if (horizontal) {
        for (int r = 0; r < 8; ++r)
            in[r] = Load(q0 + (r - 4) * pitch);
        StrongEdge16(in, out, alpha, beta);
        for (int r = 0; r < 6; ++r)
            Store(q0 + (r - 3) * pitch, out[r]);
        return;
    }
    // Loads p3 to q3 as columns. Entries 0 and 7 are not changed afterwards, so the write-back of
    // eight bytes per line stores p3 and q3 as they were.
    H264DEC_LumaColumns_SSE2(q0 - 4, pitch, in);
    StrongEdge16(in, out, alpha, beta);
    for (int r = 0; r < 6; ++r)
        in[r + 1] = out[r];
    Transpose8x16(in, q0 - 4, pitch);
}

void H264DEC_FilterChromaHorizontal_SSE2(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb,
                                         const uint8_t* tc0Cb, int alphaCr, int betaCr, const uint8_t* tc0Cr,
                                         int pitch)
{
    // Index 0 is Cb and index 1 is Cr, the order in which ChromaCore interleaves them; swapping
    // the two would apply each component's limits to the other.
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {tc0Cb, tc0Cr};
    ChromaHorizontal(q0, bS, alpha, beta, tc0, pitch);
}

void H264DEC_FilterChromaVertical_SSE2(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb, const uint8_t* tc0Cb,
                                       int alphaCr, int betaCr, const uint8_t* tc0Cr, int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {tc0Cb, tc0Cr};
    ChromaVertical(q0, bS, alpha, beta, tc0, pitch);
}

void H264DEC_FilterChromaStrongVertical_SSE2(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr, int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    // ChromaCore loads both rows before it looks at the strengths, so the pointers must lead to
    // four readable bytes even though strength 4 selects no limit.
    const uint8_t* tc0[2] = {kNoTc0, kNoTc0};
    ChromaVertical(q0, kStrong, alpha, beta, tc0, pitch);
}

void H264DEC_FilterChromaStrongHorizontal_SSE2(uint8_t* q0, int alphaCb, int betaCb, int alphaCr, int betaCr,
                                               int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {kNoTc0, kNoTc0};
    ChromaHorizontal(q0, kStrong, alpha, beta, tc0, pitch);
}

namespace {

// The kernels of this form for the edge walk.
struct Sse2 {
    // Each kernel is a compile-time constant of the type, so the walk is instantiated for this set
    // by its template argument and needs no table at run time.
    static constexpr auto LumaVertical = H264DEC_FilterLumaVertical_SSE2;
    static constexpr auto LumaHorizontal = H264DEC_FilterLumaHorizontal_SSE2;
    static constexpr auto LumaStrong = H264DEC_FilterLumaStrong_SSE2;
    static constexpr auto ChromaVertical = H264DEC_FilterChromaVertical_SSE2;
    static constexpr auto ChromaHorizontal = H264DEC_FilterChromaHorizontal_SSE2;
    static constexpr auto ChromaStrongVertical = H264DEC_FilterChromaStrongVertical_SSE2;
    static constexpr auto ChromaStrongHorizontal = H264DEC_FilterChromaStrongHorizontal_SSE2;
};

}  // namespace

void H264DEC_DeblockMacroblock_SSE2(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths)
{
    H264DEC_EDGE_THRESHOLDS t;
    // A false result leaves the macroblock as it is; t is used only once the call has succeeded.
    if (!H264DEC_MacroblockThresholds(ctx, strengths, &t))
        return;
    // One stride is passed along with both the luma and the chroma pointer.
    H264DEC_WalkMacroblockEdges<Sse2>(luma, chroma, strengths, ctx->curStride, t);
}
