// SSE2 form of the InterStrengths slot for one-list slices whose reference
// indices stand for distinct pictures: the eight edges of a macroblock from
// a few vector compares of whole rows (horizontal edges) and of the
// transposed rows (vertical edges), instead of a call and a table lookup per
// segment. Everything else goes to the plain form.
#include <emmintrin.h>

#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"

namespace {

constexpr uint32_t kAllFour = 0x04040404u;
constexpr uint32_t kAllThree = 0x03030303u;

inline uint16_t Word16(const uint8_t* rec, int offset)
{
    uint16_t v;
    std::memcpy(&v, rec + offset, 2);
    return v;
}
inline bool IsIntra(uint16_t type) { return (type & 0xB0) != 0; }
inline int MbQp(const uint8_t* rec) { return (Word16(rec, kH264MbType) & 0xFF) == 0x80 ? 0 : rec[kH264MbQp]; }

inline __m128i Load4(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Rows 0..3 of four bytes each, eight bytes apart, as one vector.
inline __m128i Rows4x4(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4(b), Load4(b + 8)),
                              _mm_unpacklo_epi32(Load4(b + 16), Load4(b + 24)));
}

// Byte (r, c) at 4r + c to 4c + r.
inline __m128i Transpose4x4(__m128i v)
{
    const __m128i a = _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));
    return _mm_unpacklo_epi8(a, _mm_srli_si128(a, 8));
}

// All ones in the 32-bit lanes (one vector each) where neither component
// differs by more than the limit; saturating differences keep every
// overflow above it.
inline __m128i Still(__m128i p, __m128i q, __m128i limit)
{
    const __m128i d = _mm_max_epi16(_mm_subs_epi16(p, q), _mm_subs_epi16(q, p));
    return _mm_cmpeq_epi32(_mm_cmpgt_epi16(d, limit), _mm_setzero_si128());
}

// Strengths of four parallel edges, byte 4e + s for segment s of edge e:
// p and q sides of each segment's references and coefficient counts, the
// vectors of the neighbour line n and of lines v[0..3], and the motion mask.
inline __m128i FourEdges(__m128i refP, __m128i refQ, __m128i codedAny, __m128i n, const __m128i* v, __m128i limit,
                         __m128i motionMask)
{
    const __m128i still = _mm_packs_epi16(_mm_packs_epi32(Still(n, v[0], limit), Still(v[0], v[1], limit)),
                                          _mm_packs_epi32(Still(v[1], v[2], limit), Still(v[2], v[3], limit)));
    // Motion 0: same picture (or both without one) and, with a picture,
    // vectors within the limit.
    const __m128i same = _mm_cmpeq_epi8(refP, refQ);
    const __m128i hasRef = _mm_cmpgt_epi8(refP, _mm_set1_epi8(-1));
    const __m128i zeroMotion = _mm_andnot_si128(_mm_andnot_si128(still, hasRef), same);
    const __m128i motion = _mm_and_si128(_mm_andnot_si128(zeroMotion, _mm_set1_epi8(1)), motionMask);
    const __m128i coded = _mm_andnot_si128(_mm_cmpeq_epi8(codedAny, _mm_setzero_si128()), _mm_set1_epi8(2));
    return _mm_max_epu8(motion, coded);
}

// Edges whose motion the plain form derives, by partition shape (0 16x16,
// 1 16x8, 2 8x16, 3 8x8, 4 below 8x8): [shape][0] vertical, [1] horizontal
// edges, 0xFF per byte. The macroblock edge always; inside, the edges
// between partitions.
alignas(16) const uint32_t kMotionMask[5][2][4] = {
    {{~0u, 0, 0, 0}, {~0u, 0, 0, 0}},
    {{~0u, 0, 0, 0}, {~0u, 0, ~0u, 0}},
    {{~0u, 0, ~0u, 0}, {~0u, 0, 0, 0}},
    {{~0u, 0, ~0u, 0}, {~0u, 0, ~0u, 0}},
    {{~0u, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, ~0u}},
};

// Coded flags of the 4x4 blocks of an 8x8-transform macroblock from its
// pattern, byte 4r + c.
inline __m128i CodedFromPattern(unsigned cbp)
{
    const uint64_t left = 0x0000010100000101ull, right = 0x0101000001010000ull;
    const uint64_t lo = (cbp & 1) * left | ((cbp >> 1) & 1) * right;
    const uint64_t hi = ((cbp >> 2) & 1) * left | ((cbp >> 3) & 1) * right;
    return _mm_set_epi64x(int64_t(hi), int64_t(lo));
}

enum EdgeState { kEdgeSkip, kEdgeIntra, kEdgeInter, kEdgeOther };

// As the plain form's edge states; kEdgeOther for a neighbour of another
// slice, which the plain form handles.
inline EdgeState NeighbourState(const H264DEC_CONTEXT* ctx, const uint8_t* nbr, bool inside)
{
    if (!inside || !nbr)
        return kEdgeSkip;
    const int slice = Word16(nbr, kH264MbSlice);
    if (slice != ctx->sliceCounter)
        return ctx->deblockIdc == 2 && ctx->notAtMb0 ? kEdgeSkip : kEdgeOther;
    return IsIntra(Word16(nbr, kH264MbType)) ? kEdgeIntra : kEdgeInter;
}

}  // namespace

void H264DEC_InterStrengths_SSE2(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                                 int mbX, int mbY)
{
    const int refCount = ctx->strengthRefCount;
    const EdgeState left = NeighbourState(ctx, src->left, mbX > 0);
    const EdgeState top = NeighbourState(ctx, src->upper, mbY > 0);
    if (ctx->numLists != 1 || refCount == 0 || ctx->strengthRefSlice != ctx->sliceCounter || !src->refCache ||
        !src->nzCache || left == kEdgeOther || top == kEdgeOther) {
        H264DEC_InterStrengths_C(ctx, src, strengths, mbX, mbY);
        return;
    }
    const uint16_t type = Word16(src->cur, kH264MbType);
    const unsigned cbp = Word16(src->cur, kH264MbCbp);
    const bool t8x8 = (type & 0x40) != 0;
    const H264DEC_EDGE_SIDE& side = ctx->deblockLeftEdge;

    // References: rows, the columns (rows of the transposed block) and the
    // neighbours' line in front of each.
    const __m128i refRows = Rows4x4(src->refCache);
    const __m128i refCols = Transpose4x4(refRows);
    // A neighbour that is not inter gets index 0: its edge is set below.
    const __m128i zero = _mm_setzero_si128();
    const __m128i leftRef = left == kEdgeInter ? Load4(side.ref[0]) : zero;
    const uint8_t* up = top == kEdgeInter ? src->upper : nullptr;
    const __m128i topRef = up ? Load4(up + kH264MbRefs0) : zero;
    // Indices outside the distinct entries (or below -1) name pictures the
    // compares cannot tell apart, and the fast motion forms see no index at
    // all: the plain form decides those.
    const __m128i allRefs = _mm_unpacklo_epi64(refRows, _mm_unpacklo_epi32(leftRef, topRef));
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi8(allRefs, _mm_set1_epi8(char(refCount - 1))),
                     _mm_cmpgt_epi8(_mm_set1_epi8(char(ctx->fastStrengths ? 0 : -1)), allRefs));
    if (_mm_movemask_epi8(outside)) {
        H264DEC_InterStrengths_C(ctx, src, strengths, mbX, mbY);
        return;
    }

    // Vectors: rows of four (x, y) pairs and their transpose.
    __m128i rows[4], cols[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = Load16(src->mvCache + 16 * r);
    {
        const __m128i t0 = _mm_unpacklo_epi32(rows[0], rows[1]), t1 = _mm_unpacklo_epi32(rows[2], rows[3]);
        const __m128i t2 = _mm_unpackhi_epi32(rows[0], rows[1]), t3 = _mm_unpackhi_epi32(rows[2], rows[3]);
        cols[0] = _mm_unpacklo_epi64(t0, t1);
        cols[1] = _mm_unpackhi_epi64(t0, t1);
        cols[2] = _mm_unpacklo_epi64(t2, t3);
        cols[3] = _mm_unpackhi_epi64(t2, t3);
    }
    const __m128i leftMv = left == kEdgeInter ? Load16(side.mv[0]) : zero;
    const __m128i topMv = up ? Load16(up + kH264MbVectors0) : zero;

    // Coded flags: counts, or the pattern with the 8x8 transform; the
    // neighbours' by their own transform.
    const __m128i counts = Rows4x4(src->nzCache);
    const __m128i countCols = Transpose4x4(counts);
    const __m128i coded = t8x8 ? CodedFromPattern(cbp) : counts;
    const __m128i codedCols = t8x8 ? Transpose4x4(coded) : countCols;
    __m128i leftCoded = zero, topCoded = zero;
    if (left == kEdgeInter) {
        const uint16_t lt = Word16(src->left, kH264MbType);
        const unsigned lc = Word16(src->left, kH264MbCbp);
        leftCoded = (lt & 0x40) ? _mm_cvtsi32_si128(int(((lc >> 1) & 1) * 0x0101u | ((lc >> 3) & 1) * 0x01010000u))
                                : Load4(side.nz);
    }
    if (up) {
        const uint16_t ut = Word16(up, kH264MbType);
        const unsigned uc = Word16(up, kH264MbCbp);
        topCoded = (ut & 0x40) ? _mm_cvtsi32_si128(int(((uc >> 2) & 1) * 0x0101u | ((uc >> 3) & 1) * 0x01010000u))
                               : Load4(up + kH264MbBottomNz);
    }
    // The plain form raises the inner edges by coefficients only with luma
    // pattern bits.
    const __m128i innerCoded = (cbp & 15) ? _mm_set1_epi8(-1) : _mm_cvtsi32_si128(-1);

    const int shape = t8x8 ? (type & 3) : (type & 4) ? 4 : (type & 3);
    const __m128i* mask = reinterpret_cast<const __m128i*>(kMotionMask[shape]);
    const __m128i limit = _mm_setr_epi16(3, ctx->fieldPic ? 1 : 3, 3, ctx->fieldPic ? 1 : 3, 3, ctx->fieldPic ? 1 : 3,
                                         3, ctx->fieldPic ? 1 : 3);
    const __m128i vertical = FourEdges(
        _mm_or_si128(_mm_slli_si128(refCols, 4), leftRef), refCols,
        _mm_and_si128(_mm_or_si128(_mm_or_si128(_mm_slli_si128(codedCols, 4), leftCoded), codedCols), innerCoded),
        leftMv, cols, limit, _mm_load_si128(mask));
    const __m128i horizontal = FourEdges(
        _mm_or_si128(_mm_slli_si128(refRows, 4), topRef), refRows,
        _mm_and_si128(_mm_or_si128(_mm_or_si128(_mm_slli_si128(coded, 4), topCoded), coded), innerCoded), topMv,
        rows, limit, _mm_load_si128(mask + 1));
    // With the 8x8 transform the edges at 4 and 12 stay unfiltered.
    const __m128i keep = t8x8 ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_set1_epi32(-1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths), _mm_and_si128(vertical, keep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths + 4), _mm_and_si128(horizontal, keep));
    if (left == kEdgeSkip)
        strengths[0] = 0;
    else if (left == kEdgeIntra)
        strengths[0] = kAllFour;
    if (top == kEdgeSkip)
        strengths[4] = 0;
    else if (top == kEdgeIntra)
        strengths[4] = ctx->fieldPic ? kAllThree : kAllFour;

    // The right column for the next macroblock, and the QPs.
    H264DEC_EDGE_SIDE& keepSide = ctx->deblockLeftEdge;
    const int32_t lastRefs = _mm_cvtsi128_si32(_mm_srli_si128(refCols, 12));
    const int32_t lastCounts = _mm_cvtsi128_si32(_mm_srli_si128(countCols, 12));
    std::memcpy(keepSide.ref[0], &lastRefs, 4);
    std::memset(keepSide.ref[1], 0xFF, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keepSide.mv[0]), cols[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keepSide.mv[1]), zero);
    std::memcpy(keepSide.nz, &lastCounts, 4);
    const int qp = MbQp(src->cur);
    ctx->edgeQp[0] = qp;
    ctx->edgeQp[1] = mbX > 0 && src->left ? MbQp(src->left) : qp;
    ctx->edgeQp[2] = mbY > 0 && src->upper ? MbQp(src->upper) : qp;
}
