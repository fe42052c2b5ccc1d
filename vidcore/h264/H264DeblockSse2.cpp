#include "h264/H264DeblockSse2.h"

#include <emmintrin.h>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"

namespace {


inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
// a < b for unsigned bytes, as a byte mask.
inline __m128i LessU8(__m128i a, __m128i b)
{
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_max_epu8(a, b), a), _mm_set1_epi8(-1));
}
inline __m128i Clip3(__m128i lo, __m128i hi, __m128i v) { return _mm_max_epi16(lo, _mm_min_epi16(hi, v)); }
inline __m128i Select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Eight lanes of the normal filter in 16 bits; masks are 16-bit lane masks.
struct Half {
    __m128i p1, p0, q0, q1;
};

Half NormalHalf(__m128i p2, __m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i q2, __m128i tc0, __m128i on,
                __m128i ap, __m128i aq)
{
    const __m128i one = _mm_set1_epi16(1);
    const __m128i tc = _mm_add_epi16(tc0, _mm_add_epi16(_mm_and_si128(ap, one), _mm_and_si128(aq, one)));
    const __m128i raw = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1)),
                      _mm_set1_epi16(4)),
        3);
    const __m128i delta = Clip3(_mm_sub_epi16(_mm_setzero_si128(), tc), tc, raw);
    const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), one), 1);
    const __m128i ntc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
    const __m128i dp1 = Clip3(ntc0, tc0, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, avg), _mm_slli_epi16(p1, 1)), 1));
    const __m128i dq1 = Clip3(ntc0, tc0, _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, avg), _mm_slli_epi16(q1, 1)), 1));
    Half h;
    // Clipping to 0..255 happens when the halves are packed.
    h.p0 = Select(on, _mm_add_epi16(p0, delta), p0);
    h.q0 = Select(on, _mm_sub_epi16(q0, delta), q0);
    h.p1 = Select(_mm_and_si128(on, ap), _mm_add_epi16(p1, dp1), p1);
    h.q1 = Select(_mm_and_si128(on, aq), _mm_add_epi16(q1, dq1), q1);
    return h;
}

// Sixteen lines across one edge, rows of 16 bytes: p2 to q2 in, p1 to q1 out.
void NormalEdge16(const __m128i* in, __m128i* out, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0)
{
    const __m128i p2 = in[0], p1 = in[1], p0 = in[2], q0 = in[3], q1 = in[4], q2 = in[5];
    alignas(16) uint8_t bsLanes[16], tcLanes[16];
    for (int i = 0; i < 16; ++i) {
        const int s = bS[i >> 2];
        bsLanes[i] = uint8_t(s ? 0xFF : 0);
        tcLanes[i] = s ? tc0[s] : 0;
    }
    const __m128i a = _mm_set1_epi8(char(alpha)), b = _mm_set1_epi8(char(beta));
    // alpha and beta reach 255 and 18: "less than" on unsigned bytes.
    const __m128i on = _mm_and_si128(
        _mm_and_si128(LessU8(AbsDiff(p0, q0), a), LessU8(AbsDiff(p1, p0), b)),
        _mm_and_si128(LessU8(AbsDiff(q1, q0), b), _mm_load_si128(reinterpret_cast<const __m128i*>(bsLanes))));
    const __m128i ap = LessU8(AbsDiff(p2, p0), b), aq = LessU8(AbsDiff(q2, q0), b);
    const __m128i tcv = _mm_load_si128(reinterpret_cast<const __m128i*>(tcLanes));
    const __m128i z = _mm_setzero_si128();
    auto lo = [z](__m128i v) { return _mm_unpacklo_epi8(v, z); };
    auto hi = [z](__m128i v) { return _mm_unpackhi_epi8(v, z); };
    // Byte masks widened to 16-bit lane masks.
    auto mlo = [](__m128i m) { return _mm_unpacklo_epi8(m, m); };
    auto mhi = [](__m128i m) { return _mm_unpackhi_epi8(m, m); };
    const Half l = NormalHalf(lo(p2), lo(p1), lo(p0), lo(q0), lo(q1), lo(q2), lo(tcv), mlo(on), mlo(ap), mlo(aq));
    const Half h = NormalHalf(hi(p2), hi(p1), hi(p0), hi(q0), hi(q1), hi(q2), hi(tcv), mhi(on), mhi(ap), mhi(aq));
    out[0] = _mm_packus_epi16(l.p1, h.p1);
    out[1] = _mm_packus_epi16(l.p0, h.p0);
    out[2] = _mm_packus_epi16(l.q0, h.q0);
    out[3] = _mm_packus_epi16(l.q1, h.q1);
}

// A horizontal chroma edge of strengths 0 to 3: eight Cb/Cr pairs, Cb in
// the even lanes, Cr in the odd ones; only p0 and q0 change.
void ChromaNormalHorizontal(uint8_t* q0, const uint8_t* bS, const int* alpha, const int* beta,
                            const uint8_t* const* tc0, int pitch)
{
    alignas(16) uint8_t onLanes[16], tcLanes[16], aLanes[16], bLanes[16];
    for (int i = 0; i < 16; ++i) {
        const int s = bS[i >> 2], c = i & 1;
        onLanes[i] = uint8_t(s ? 0xFF : 0);
        tcLanes[i] = uint8_t(s ? tc0[c][s] + 1 : 0);
        aLanes[i] = uint8_t(alpha[c]);
        bLanes[i] = uint8_t(beta[c]);
    }
    auto at = [](const uint8_t* a) { return _mm_load_si128(reinterpret_cast<const __m128i*>(a)); };
    auto row = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i p1 = row(q0 - 2 * pitch), p0 = row(q0 - pitch), q0v = row(q0), q1 = row(q0 + pitch);
    const __m128i b = at(bLanes);
    const __m128i on = _mm_and_si128(_mm_and_si128(LessU8(AbsDiff(p0, q0v), at(aLanes)), LessU8(AbsDiff(p1, p0), b)),
                                     _mm_and_si128(LessU8(AbsDiff(q1, q0v), b), at(onLanes)));
    const __m128i tcv = at(tcLanes), z = _mm_setzero_si128();
    // With no p2 / q2 condition the tc of the lanes is tc0 + 1 as given.
    const Half l = NormalHalf(_mm_unpacklo_epi8(p1, z), _mm_unpacklo_epi8(p1, z), _mm_unpacklo_epi8(p0, z),
                              _mm_unpacklo_epi8(q0v, z), _mm_unpacklo_epi8(q1, z), _mm_unpacklo_epi8(q1, z),
                              _mm_unpacklo_epi8(tcv, z), _mm_unpacklo_epi8(on, on), z, z);
    const Half h = NormalHalf(_mm_unpackhi_epi8(p1, z), _mm_unpackhi_epi8(p1, z), _mm_unpackhi_epi8(p0, z),
                              _mm_unpackhi_epi8(q0v, z), _mm_unpackhi_epi8(q1, z), _mm_unpackhi_epi8(q1, z),
                              _mm_unpackhi_epi8(tcv, z), _mm_unpackhi_epi8(on, on), z, z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q0 - pitch), _mm_packus_epi16(l.p0, h.p0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q0), _mm_packus_epi16(l.q0, h.q0));
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void H264DEC_FilterLumaHorizontal_SSE2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                       int pitch)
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

void H264DEC_FilterLumaVertical_SSE2(uint8_t* q0, const uint8_t* bS, int alpha, int beta, const uint8_t* tc0,
                                     int pitch)
{
    // Sixteen rows of the eight samples p3..q3, turned into eight rows of
    // sixteen lines.
    const uint8_t* s = q0 - 4;
    __m128i a[8];
    for (int r = 0; r < 8; ++r)
        a[r] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * r * pitch)),
                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + (2 * r + 1) * pitch)));
    __m128i b[8];
    for (int r = 0; r < 4; ++r) {
        b[2 * r] = _mm_unpacklo_epi16(a[2 * r], a[2 * r + 1]);
        b[2 * r + 1] = _mm_unpackhi_epi16(a[2 * r], a[2 * r + 1]);
    }
    // b[0], b[2]: rows 0-3 / 4-7 of columns 0-3; b[1], b[3]: columns 4-7.
    __m128i c[8];
    for (int half = 0; half < 2; ++half) {
        const __m128i* bb = b + 4 * half;
        c[4 * half + 0] = _mm_unpacklo_epi32(bb[0], bb[2]);  // columns 0, 1 of 8 rows
        c[4 * half + 1] = _mm_unpackhi_epi32(bb[0], bb[2]);  // columns 2, 3
        c[4 * half + 2] = _mm_unpacklo_epi32(bb[1], bb[3]);  // columns 4, 5
        c[4 * half + 3] = _mm_unpackhi_epi32(bb[1], bb[3]);  // columns 6, 7
    }
    __m128i col[8];
    for (int k = 0; k < 4; ++k) {
        col[2 * k] = _mm_unpacklo_epi64(c[k], c[4 + k]);
        col[2 * k + 1] = _mm_unpackhi_epi64(c[k], c[4 + k]);
    }
    __m128i out[4];
    NormalEdge16(col + 1, out, bS, alpha, beta, tc0);
    // Back to rows: p1 p0 q0 q1 of each line as four bytes.
    const __m128i pp0 = _mm_unpacklo_epi8(out[0], out[1]), pp1 = _mm_unpackhi_epi8(out[0], out[1]);
    const __m128i qq0 = _mm_unpacklo_epi8(out[2], out[3]), qq1 = _mm_unpackhi_epi8(out[2], out[3]);
    const __m128i rows[4] = {_mm_unpacklo_epi16(pp0, qq0), _mm_unpackhi_epi16(pp0, qq0), _mm_unpacklo_epi16(pp1, qq1),
                             _mm_unpackhi_epi16(pp1, qq1)};
    uint8_t* d = q0 - 2;
    for (int g = 0; g < 4; ++g) {
        __m128i v = rows[g];
        for (int r = 0; r < 4; ++r) {
            const int32_t word = _mm_cvtsi128_si32(v);
            __builtin_memcpy(d + (4 * g + r) * pitch, &word, 4);
            v = _mm_srli_si128(v, 4);
        }
    }
}

void H264DEC_FilterChromaHorizontal_SSE2(uint8_t* q0, const uint8_t* bS, int alphaCb, int betaCb,
                                         const uint8_t* tc0Cb, int alphaCr, int betaCr, const uint8_t* tc0Cr,
                                         int pitch)
{
    const int alpha[2] = {alphaCb, alphaCr}, beta[2] = {betaCb, betaCr};
    const uint8_t* tc0[2] = {tc0Cb, tc0Cr};
    ChromaNormalHorizontal(q0, bS, alpha, beta, tc0, pitch);
}

void H264DEC_DeblockMacroblock_SSE2(H264DEC_CONTEXT* ctx, uint8_t* luma, uint8_t* chroma, const uint32_t* strengths)
{
    static const H264DEC_EDGE_KERNELS kSse2 = {H264DEC_FilterLumaVertical_SSE2, H264DEC_FilterLumaHorizontal_SSE2,
                                               H264DEC_FilterChromaHorizontal_SSE2};
    H264DEC_EDGE_THRESHOLDS t;
    H264DEC_MacroblockThresholds(ctx, &t);
    H264DEC_FilterMacroblockEdges(luma, chroma, strengths, ctx->curStride, t, kSse2);
}
