// AVX2 form of the DeblockMacroblock slot: the luma edges of strengths 1 to
// 3 with all sixteen lines in one register of 16-bit lanes, where the SSE2
// form takes two halves; everything else as the SSE2 form.
#include "h264/H264DeblockAvx2.h"

#include <immintrin.h>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264DeblockSse2.h"
#include "h264/H264DeblockWalk.h"

#define H264_AVX2 __attribute__((target("avx2")))

namespace {

H264_AVX2 inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
// a < b for unsigned bytes, as a byte mask.
H264_AVX2 inline __m128i LessU8(__m128i a, __m128i b)
{
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(a, b), a), _mm_set1_epi8(-1));
}
H264_AVX2 inline __m256i Clip3(__m256i lo, __m256i hi, __m256i v) { return _mm256_max_epi16(lo, _mm256_min_epi16(hi, v)); }
H264_AVX2 inline __m256i Widen(__m128i v) { return _mm256_cvtepu8_epi16(v); }
H264_AVX2 inline __m256i WidenMask(__m128i m) { return _mm256_cvtepi8_epi16(m); }
// Sixteen 16-bit lanes back to bytes, clipped to 0..255.
H264_AVX2 inline __m128i Narrow(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Sixteen lines across one edge, rows of 16 bytes: p2 to q2 in, p1 to q1 out.
H264_AVX2 void NormalEdge16(const __m128i* in, __m128i* out, const uint8_t* bS, int alpha, int beta,
                            const uint8_t* tc0)
{
    const __m128i p2 = in[0], p1 = in[1], p0 = in[2], q0 = in[3], q1 = in[4], q2 = in[5];
    // Each segment's strength over its four lanes, and its tc0 by a byte
    // shuffle of the row (strengths are 0..3 here: entry 0 is read and
    // masked off).
    int32_t bsWord, tcWord;
    __builtin_memcpy(&bsWord, bS, 4);
    __builtin_memcpy(&tcWord, tc0, 4);
    const __m128i bsv = _mm_shuffle_epi8(_mm_cvtsi32_si128(bsWord),
                                         _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
    const __m128i bsOn = _mm_xor_si128(_mm_cmpeq_epi8(bsv, _mm_setzero_si128()), _mm_set1_epi8(-1));
    const __m128i tcv = _mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(tcWord), bsv), bsOn);
    const __m128i a = _mm_set1_epi8(char(alpha)), b = _mm_set1_epi8(char(beta));
    const __m128i on8 = _mm_and_si128(_mm_and_si128(LessU8(AbsDiff(p0, q0), a), LessU8(AbsDiff(p1, p0), b)),
                                      _mm_and_si128(LessU8(AbsDiff(q1, q0), b), bsOn));
    const __m256i on = WidenMask(on8);
    const __m256i ap = WidenMask(LessU8(AbsDiff(p2, p0), b)), aq = WidenMask(LessU8(AbsDiff(q2, q0), b));
    const __m256i P2 = Widen(p2), P1 = Widen(p1), P0 = Widen(p0), Q0 = Widen(q0), Q1 = Widen(q1), Q2 = Widen(q2);
    const __m256i tcZero = Widen(tcv);
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i tc = _mm256_add_epi16(tcZero, _mm256_add_epi16(_mm256_and_si256(ap, one), _mm256_and_si256(aq, one)));
    const __m256i raw = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(_mm256_sub_epi16(Q0, P0), 2), _mm256_sub_epi16(P1, Q1)),
                         _mm256_set1_epi16(4)),
        3);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i delta = Clip3(_mm256_sub_epi16(zero, tc), tc, raw);
    const __m256i avg = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(P0, Q0), one), 1);
    const __m256i ntc0 = _mm256_sub_epi16(zero, tcZero);
    const __m256i dp1 =
        Clip3(ntc0, tcZero, _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(P2, avg), _mm256_slli_epi16(P1, 1)), 1));
    const __m256i dq1 =
        Clip3(ntc0, tcZero, _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(Q2, avg), _mm256_slli_epi16(Q1, 1)), 1));
    // Clipping to 0..255 happens when the lanes are packed.
    out[0] = Narrow(_mm256_blendv_epi8(P1, _mm256_add_epi16(P1, dp1), _mm256_and_si256(on, ap)));
    out[1] = Narrow(_mm256_blendv_epi8(P0, _mm256_add_epi16(P0, delta), on));
    out[2] = Narrow(_mm256_blendv_epi8(Q0, _mm256_sub_epi16(Q0, delta), on));
    out[3] = Narrow(_mm256_blendv_epi8(Q1, _mm256_add_epi16(Q1, dq1), _mm256_and_si256(on, aq)));
}

H264_AVX2 inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
H264_AVX2 inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The kernels of this form for the edge walk.
struct Avx2 {
    static constexpr auto LumaVertical = H264DEC_FilterLumaVertical_AVX2;
    static constexpr auto LumaHorizontal = H264DEC_FilterLumaHorizontal_AVX2;
    static constexpr auto LumaStrong = H264DEC_FilterLumaStrong_SSE2;
    static constexpr auto ChromaVertical = H264DEC_FilterChromaVertical_SSE2;
    static constexpr auto ChromaHorizontal = H264DEC_FilterChromaHorizontal_SSE2;
    static constexpr auto ChromaStrongVertical = H264DEC_FilterChromaStrongVertical_SSE2;
    static constexpr auto ChromaStrongHorizontal = H264DEC_FilterChromaStrongHorizontal_SSE2;
};

}  // namespace

H264_AVX2 void H264DEC_FilterLumaHorizontal_AVX2(uint8_t* q0, const uint8_t* bS, int alpha, int beta,
                                                 const uint8_t* tc0, int pitch)
{
    const __m128i in[6] = {Load(q0 - 3 * pitch), Load(q0 - 2 * pitch), Load(q0 - pitch),
                           Load(q0),             Load(q0 + pitch),     Load(q0 + 2 * pitch)};
    __m128i out[4];
    NormalEdge16(in, out, bS, alpha, beta, tc0);
    Store(q0 - 2 * pitch, out[0]);
    Store(q0 - pitch, out[1]);
    Store(q0, out[2]);
    Store(q0 + pitch, out[3]);
}

H264_AVX2 void H264DEC_FilterLumaVertical_AVX2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                               int pitch)
{
    __m128i col[8];
    H264DEC_LumaColumns_SSE2(q0 - 4, pitch, col);
    __m128i out[4];
    NormalEdge16(col + 1, out, bS, alpha, beta, tc0);
    H264DEC_StoreLumaCentre_SSE2(out, q0, pitch);
}

void H264DEC_DeblockMacroblock_AVX2(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths)
{
    H264DEC_EDGE_THRESHOLDS t;
    if (!H264DEC_MacroblockThresholds(ctx, strengths, &t))
        return;
    H264DEC_WalkMacroblockEdges<Avx2>(luma, chroma, strengths, ctx->curStride, t);
}
