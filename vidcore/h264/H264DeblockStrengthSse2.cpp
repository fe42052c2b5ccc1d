// SSE2 form of the InterStrengths slot: the eight edges of a macroblock from
// vector compares of whole rows (horizontal edges) and of the transposed rows
// (vertical edges), instead of a call and table lookups per segment.
// References are compared by the picture numbers the slice set-up gave the
// active entries of both lists; neighbours of another slice and indices
// beyond those entries go to the plain form.
#include <emmintrin.h>

#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"

namespace {

using h264deblock::IsIntra;
using h264deblock::kAllFour;
using h264deblock::kAllThree;
using h264deblock::MbQp;
using h264deblock::Word16;

inline __m128i Load4(const void* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline __m128i Low4(__m128i v) { return _mm_cvtsi32_si128(_mm_cvtsi128_si32(v)); }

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

// Four rows of four 32-bit (x, y) pairs to four columns.
inline void Transpose4x4Pairs(const __m128i* r, __m128i* c)
{
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
    c[0] = _mm_unpacklo_epi64(t0, t1);
    c[1] = _mm_unpackhi_epi64(t0, t1);
    c[2] = _mm_unpacklo_epi64(t2, t3);
    c[3] = _mm_unpackhi_epi64(t2, t3);
}

// Indices -1..n-1 to picture numbers (-1 stays: no reference).
inline __m128i PictureNumbers(__m128i v, const int8_t* numbers, int n)
{
    __m128i out = _mm_set1_epi8(-1);
    for (int i = 0; i < n; ++i) {
        const __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(i)));
        out = _mm_xor_si128(out, _mm_and_si128(hit, _mm_set1_epi8(char(numbers[i] ^ -1))));
    }
    return out;
}

// All ones in the 32-bit lanes where neither component differs by more than
// the limit; saturating differences keep every overflow above it.
inline __m128i Still(__m128i p, __m128i q, __m128i limit)
{
    const __m128i d = _mm_max_epi16(_mm_subs_epi16(p, q), _mm_subs_epi16(q, p));
    return _mm_cmpeq_epi32(_mm_cmpgt_epi16(d, limit), _mm_setzero_si128());
}

// Byte 4e + s: segment s of edge e does not move, the p side from the
// neighbour line n (edge 0) or lines p[0..2], the q side from lines q[0..3].
inline __m128i StillBytes(__m128i n, const __m128i* p, const __m128i* q, __m128i limit)
{
    return _mm_packs_epi16(_mm_packs_epi32(Still(n, q[0], limit), Still(p[0], q[1], limit)),
                           _mm_packs_epi32(Still(p[1], q[2], limit), Still(p[2], q[3], limit)));
}

// As StillBytes for the edges whose motion counts, the others left still:
// `inner` 0 for none of the inner edges, 1 for the middle one, 2 for all.
inline __m128i StillBytesOf(int inner, __m128i n, const __m128i* v, __m128i limit)
{
    if (inner == 2)
        return StillBytes(n, v, v, limit);
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i middle = inner ? Still(v[1], v[2], limit) : ones;
    return _mm_packs_epi16(_mm_packs_epi32(Still(n, v[0], limit), ones), _mm_packs_epi32(middle, ones));
}

// One direction's four edges, byte 4e + s, for each list: the p and q
// sides' picture numbers, the neighbour line and lines of vectors, and
// which inner edges' motion counts (as for StillBytesOf).
struct Side {
    __m128i refP[2], refQ[2];
    __m128i nbMv[2];
    const __m128i* mv[2];
    int inner;
};

template <int kLists>
inline __m128i FourEdges(const Side& d, __m128i codedAny, __m128i limit, __m128i motionMask)
{
    __m128i zeroMotion;
    if (kLists == 1) {
        // Same picture (or both without one) and, with a picture, vectors
        // within the limit.
        const __m128i still = StillBytesOf(d.inner, d.nbMv[0], d.mv[0], limit);
        const __m128i hasRef = _mm_cmpgt_epi8(d.refP[0], _mm_set1_epi8(-1));
        zeroMotion = _mm_andnot_si128(_mm_andnot_si128(still, hasRef), _mm_cmpeq_epi8(d.refP[0], d.refQ[0]));
    } else {
        // The same pictures straight (list to list) or crossed, each pairing
        // with all of its used vectors within the limit; with both (one
        // picture twice on each side) either pairing.
        const __m128i a0 = d.refP[0], a1 = d.refP[1], b0 = d.refQ[0], b1 = d.refQ[1];
        const __m128i v0 = _mm_cmpgt_epi8(a0, _mm_set1_epi8(-1)), v1 = _mm_cmpgt_epi8(a1, _mm_set1_epi8(-1));
        const __m128i straight = _mm_and_si128(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a1, b1));
        const __m128i crossed = _mm_and_si128(_mm_cmpeq_epi8(a0, b1), _mm_cmpeq_epi8(a1, b0));
        // Each pairing's vectors only where some segment needs them (crossed
        // pairs are rare, and many blocks use one list).
        auto moved = [&](__m128i use, __m128i nb, const __m128i* p, const __m128i* q) {
            return _mm_movemask_epi8(use) ? _mm_andnot_si128(StillBytes(nb, p, q, limit), use) : use;
        };
        const __m128i movedStraight = _mm_or_si128(moved(_mm_and_si128(straight, v0), d.nbMv[0], d.mv[0], d.mv[0]),
                                                   moved(_mm_and_si128(straight, v1), d.nbMv[1], d.mv[1], d.mv[1]));
        const __m128i movedCrossed = _mm_or_si128(moved(_mm_and_si128(crossed, v0), d.nbMv[0], d.mv[0], d.mv[1]),
                                                  moved(_mm_and_si128(crossed, v1), d.nbMv[1], d.mv[1], d.mv[0]));
        zeroMotion = _mm_or_si128(_mm_andnot_si128(movedStraight, straight), _mm_andnot_si128(movedCrossed, crossed));
    }
    const __m128i motion = _mm_and_si128(_mm_andnot_si128(zeroMotion, _mm_set1_epi8(1)), motionMask);
    const __m128i coded = _mm_andnot_si128(_mm_cmpeq_epi8(codedAny, _mm_setzero_si128()), _mm_set1_epi8(2));
    return _mm_max_epu8(motion, coded);
}

// Edges whose motion the plain form derives, by partition shape (0 16x16,
// 1 16x8, 2 8x16, 3 8x8, 4 below 8x8): [shape][0] vertical, [1] horizontal
// edges. The macroblock edge always; inside, the edges between partitions.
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
// A neighbour's coded flags along the shared edge: its counts, or its
// pattern's two quadrants there under the 8x8 transform.
inline __m128i LeftCoded(const uint8_t* left, const H264DEC_EDGE_SIDE& side)
{
    const unsigned cbp = Word16(left, kH264MbCbp);
    return (Word16(left, kH264MbType) & 0x40)
               ? _mm_cvtsi32_si128(int(((cbp >> 1) & 1) * 0x0101u | ((cbp >> 3) & 1) * 0x01010000u))
               : Load4(side.nz);
}

inline __m128i TopCoded(const uint8_t* up)
{
    const unsigned cbp = Word16(up, kH264MbCbp);
    return (Word16(up, kH264MbType) & 0x40)
               ? _mm_cvtsi32_si128(int(((cbp >> 2) & 1) * 0x0101u | ((cbp >> 3) & 1) * 0x01010000u))
               : Load4(up + kH264MbBottomNz);
}

inline EdgeState NeighbourState(const H264DEC_CONTEXT* ctx, const uint8_t* nbr, bool inside)
{
    if (!inside || !nbr)
        return kEdgeSkip;
    const int slice = Word16(nbr, kH264MbSlice);
    if (slice != ctx->sliceCounter)
        return ctx->deblockIdc == 2 && ctx->notAtMb0 ? kEdgeSkip : kEdgeOther;
    return IsIntra(Word16(nbr, kH264MbType)) ? kEdgeIntra : kEdgeInter;
}

// The macroblock edges that the neighbour's kind decides alone: none across
// a skipped edge, the intra strengths beside an intra neighbour.
inline void OuterEdgesByState(const H264DEC_CONTEXT* ctx, uint32_t* strengths, EdgeState left, EdgeState top)
{
    if (left == kEdgeSkip)
        strengths[0] = 0;
    else if (left == kEdgeIntra)
        strengths[0] = kAllFour;
    if (top == kEdgeSkip)
        strengths[4] = 0;
    else if (top == kEdgeIntra)
        strengths[4] = ctx->fieldPic ? kAllThree : kAllFour;
}

// False (nothing written) when an index is beyond the numbered entries.
template <int kLists>
bool Strengths(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths, EdgeState left,
               EdgeState top)
{
    const H264DEC_EDGE_SIDE& side = ctx->deblockLeftEdge;
    const uint8_t* up = top == kEdgeInter ? src->upper : nullptr;
    const __m128i zero = _mm_setzero_si128();
    // References per list: the rows, and the left column and top row in
    // front (index 0 for a neighbour that is not inter: its edge is set
    // below). The fast motion forms see no index of a single list at all.
    __m128i rawRows[2], nb[2], bad = zero;
    const int lowest = kLists == 1 && ctx->fastStrengths ? 0 : -1;
    for (int l = 0; l < kLists; ++l) {
        rawRows[l] = Rows4x4(src->refCache + 40 * l);
        nb[l] = _mm_unpacklo_epi32(left == kEdgeInter ? Load4(side.ref[l]) : zero,
                                   up ? Load4(up + (l ? kH264MbRefs1 : kH264MbRefs0)) : zero);
        const __m128i last = _mm_set1_epi8(char(ctx->strengthRefCount[l] - 1)), low = _mm_set1_epi8(char(lowest));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi8(rawRows[l], last), _mm_cmpgt_epi8(low, rawRows[l])));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi8(nb[l], last), _mm_cmpgt_epi8(low, nb[l])));
    }
    if (_mm_movemask_epi8(bad))
        return false;

    const uint16_t type = Word16(src->cur, kH264MbType);
    const unsigned cbp = Word16(src->cur, kH264MbCbp);
    const bool t8x8 = (type & 0x40) != 0;
    Side vertical, horizontal;
    __m128i rawCols[2], mvRows[2][4], mvCols[2][4];
    for (int l = 0; l < kLists; ++l) {
        rawCols[l] = Transpose4x4(rawRows[l]);
        __m128i rows = rawRows[l], cols = rawCols[l], n = nb[l];
        if (l > 0 || !ctx->strengthIdentity) {
            const int8_t* numbers = ctx->strengthPictures[l];
            const int count = ctx->strengthRefCount[l];
            rows = PictureNumbers(rows, numbers, count);
            n = PictureNumbers(n, numbers, count);
            cols = Transpose4x4(rows);
        }
        vertical.refQ[l] = cols;
        vertical.refP[l] = _mm_or_si128(_mm_slli_si128(cols, 4), Low4(n));
        horizontal.refQ[l] = rows;
        horizontal.refP[l] = _mm_or_si128(_mm_slli_si128(rows, 4), Low4(_mm_srli_si128(n, 4)));
        for (int r = 0; r < 4; ++r)
            mvRows[l][r] = Load16(src->mvCache + 80 * l + 16 * r);
        Transpose4x4Pairs(mvRows[l], mvCols[l]);
        vertical.nbMv[l] = left == kEdgeInter ? Load16(side.mv[l]) : zero;
        horizontal.nbMv[l] = up ? Load16(up + (l ? kH264MbVectors1 : kH264MbVectors0)) : zero;
        vertical.mv[l] = mvCols[l];
        horizontal.mv[l] = mvRows[l];
    }

    // Coded flags: counts, or the pattern with the 8x8 transform; the
    // neighbours' by their own transform.
    const __m128i counts = Rows4x4(src->nzCache);
    const __m128i countCols = Transpose4x4(counts);
    const __m128i coded = t8x8 ? CodedFromPattern(cbp) : counts;
    const __m128i codedCols = t8x8 ? Transpose4x4(coded) : countCols;
    const __m128i leftCoded = left == kEdgeInter ? LeftCoded(src->left, side) : zero;
    const __m128i topCoded = up ? TopCoded(up) : zero;
    // The plain form raises the inner edges by coefficients only with luma
    // pattern bits.
    const __m128i innerCoded = (cbp & 15) ? _mm_set1_epi8(-1) : _mm_cvtsi32_si128(-1);

    const int shape = t8x8 ? (type & 3) : (type & 4) ? 4 : (type & 3);
    vertical.inner = shape == 4 ? 2 : (shape >> 1);
    horizontal.inner = shape == 4 ? 2 : (shape & 1);
    const __m128i* mask = reinterpret_cast<const __m128i*>(kMotionMask[shape]);
    const short ly = ctx->fieldPic ? 1 : 3;
    const __m128i limit = _mm_setr_epi16(3, ly, 3, ly, 3, ly, 3, ly);
    const __m128i verticalCoded =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(_mm_slli_si128(codedCols, 4), leftCoded), codedCols), innerCoded);
    const __m128i horizontalCoded =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(_mm_slli_si128(coded, 4), topCoded), coded), innerCoded);
    // With the 8x8 transform the edges at 4 and 12 stay unfiltered.
    const __m128i keep = t8x8 ? _mm_setr_epi32(-1, 0, -1, 0) : _mm_set1_epi32(-1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths),
                     _mm_and_si128(FourEdges<kLists>(vertical, verticalCoded, limit, _mm_load_si128(mask)), keep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths + 4),
                     _mm_and_si128(FourEdges<kLists>(horizontal, horizontalCoded, limit, _mm_load_si128(mask + 1)),
                                   keep));
    OuterEdgesByState(ctx, strengths, left, top);

    // The right column for the next macroblock: indices as stored.
    H264DEC_EDGE_SIDE& keepSide = ctx->deblockLeftEdge;
    for (int l = 0; l < 2; ++l) {
        const int32_t lastRefs = l < kLists ? _mm_cvtsi128_si32(_mm_srli_si128(rawCols[l], 12)) : -1;
        std::memcpy(keepSide.ref[l], &lastRefs, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keepSide.mv[l]), l < kLists ? mvCols[l][3] : zero);
    }
    const int32_t lastCounts = _mm_cvtsi128_si32(_mm_srli_si128(countCols, 12));
    std::memcpy(keepSide.nz, &lastCounts, 4);
    return true;
}

// One partition (16x16, skip or direct with one motion for the whole
// macroblock): every block has the same references and vectors, so only the
// two macroblock edges compare motion, and the inner edges come from the
// coefficient flags alone. False (nothing written) as for Strengths.
template <int kLists>
bool OnePartitionStrengths(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                           EdgeState left, EdgeState top)
{
    const H264DEC_EDGE_SIDE& side = ctx->deblockLeftEdge;
    const uint8_t* up = top == kEdgeInter ? src->upper : nullptr;
    const __m128i zero = _mm_setzero_si128();
    const int lowest = kLists == 1 && ctx->fastStrengths ? 0 : -1;
    // Per list: the neighbours' indices, left column in bytes 0..3 and top
    // row in 4..7, and the macroblock's own index.
    int ref[2] = {src->refCache[0], kLists == 2 ? src->refCache[40] : -1};
    __m128i nb[2], bad = zero;
    #pragma GCC unroll 2
    for (int l = 0; l < kLists; ++l) {
        const int last = ctx->strengthRefCount[l] - 1;
        if (ref[l] > last || ref[l] < lowest)
            return false;
        nb[l] = _mm_unpacklo_epi32(left == kEdgeInter ? Load4(side.ref[l]) : zero,
                                   up ? Load4(up + (l ? kH264MbRefs1 : kH264MbRefs0)) : zero);
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi8(nb[l], _mm_set1_epi8(char(last))),
                                             _mm_cmpgt_epi8(_mm_set1_epi8(char(lowest)), nb[l])));
    }
    if (_mm_movemask_epi8(bad) & 0xFF)
        return false;
    const short ly = ctx->fieldPic ? 1 : 3;
    const __m128i limit = _mm_setr_epi16(3, ly, 3, ly, 3, ly, 3, ly);
    __m128i mv[2], leftMv[2], topMv[2];
    #pragma GCC unroll 2
    for (int l = 0; l < kLists; ++l) {
        int32_t mvWord;
        std::memcpy(&mvWord, src->mvCache + 80 * l, 4);
        mv[l] = _mm_set1_epi32(mvWord);
        leftMv[l] = left == kEdgeInter ? Load16(side.mv[l]) : zero;
        topMv[l] = up ? Load16(up + (l ? kH264MbVectors1 : kH264MbVectors0)) : zero;
    }
    // Bytes 0..7: no motion on the segment of the left (0..3) or top (4..7) edge.
    __m128i zeroMotion;
    if (kLists == 1) {
        int picture = ref[0];
        if (!ctx->strengthIdentity) {
            picture = ref[0] < 0 ? -1 : ctx->strengthPictures[0][ref[0]];
            nb[0] = PictureNumbers(nb[0], ctx->strengthPictures[0], ctx->strengthRefCount[0]);
        }
        const __m128i still =
            _mm_packs_epi16(_mm_packs_epi32(Still(leftMv[0], mv[0], limit), Still(topMv[0], mv[0], limit)), zero);
        const __m128i hasRef = _mm_cmpgt_epi8(nb[0], _mm_set1_epi8(-1));
        zeroMotion =
            _mm_andnot_si128(_mm_andnot_si128(still, hasRef), _mm_cmpeq_epi8(nb[0], _mm_set1_epi8(char(picture))));
    } else {
        // Both lists' neighbours mapped in one vector (list 1 in bytes 8..15);
        // the index checks above keep each list's lanes to its own entries.
        const int8_t* n0 = ctx->strengthPictures[0];
        const int8_t* n1 = ctx->strengthPictures[1];
        const __m128i v = _mm_unpacklo_epi64(nb[0], nb[1]);
        // Only up to the largest index the neighbours use (most use entry 0).
        __m128i top = _mm_add_epi8(v, _mm_set1_epi8(1));
        top = _mm_max_epu8(top, _mm_srli_si128(top, 8));
        top = _mm_max_epu8(top, _mm_srli_si128(top, 4));
        top = _mm_max_epu8(top, _mm_srli_si128(top, 2));
        top = _mm_max_epu8(top, _mm_srli_si128(top, 1));
        const int count = _mm_cvtsi128_si32(top) & 0xFF;
        __m128i pics = _mm_set1_epi8(-1);
        for (int i = 0; i < count; ++i) {
            const __m128i hit = _mm_cmpeq_epi8(v, _mm_set1_epi8(char(i)));
            const __m128i numbers =
                _mm_unpacklo_epi64(_mm_set1_epi8(char(n0[i] ^ -1)), _mm_set1_epi8(char(n1[i] ^ -1)));
            pics = _mm_xor_si128(pics, _mm_and_si128(hit, numbers));
        }
        const __m128i a0 = pics, a1 = _mm_srli_si128(pics, 8);
        const __m128i b0 = _mm_set1_epi8(char(ref[0] < 0 ? -1 : n0[ref[0]]));
        const __m128i b1 = _mm_set1_epi8(char(ref[1] < 0 ? -1 : n1[ref[1]]));
        const __m128i v0 = _mm_cmpgt_epi8(a0, _mm_set1_epi8(-1)), v1 = _mm_cmpgt_epi8(a1, _mm_set1_epi8(-1));
        const __m128i straight = _mm_and_si128(_mm_cmpeq_epi8(a0, b0), _mm_cmpeq_epi8(a1, b1));
        const __m128i crossed = _mm_and_si128(_mm_cmpeq_epi8(a0, b1), _mm_cmpeq_epi8(a1, b0));
        // Still pairings, bytes 0..7 the first, 8..15 the second: list to
        // list, and crossed (the neighbour's list 0 against list 1 and back).
        const __m128i stillStraight =
            _mm_packs_epi16(_mm_packs_epi32(Still(leftMv[0], mv[0], limit), Still(topMv[0], mv[0], limit)),
                            _mm_packs_epi32(Still(leftMv[1], mv[1], limit), Still(topMv[1], mv[1], limit)));
        const __m128i stillCrossed =
            _mm_packs_epi16(_mm_packs_epi32(Still(leftMv[0], mv[1], limit), Still(topMv[0], mv[1], limit)),
                            _mm_packs_epi32(Still(leftMv[1], mv[0], limit), Still(topMv[1], mv[0], limit)));
        const __m128i movedStraight =
            _mm_or_si128(_mm_andnot_si128(stillStraight, _mm_and_si128(straight, v0)),
                         _mm_andnot_si128(_mm_srli_si128(stillStraight, 8), _mm_and_si128(straight, v1)));
        const __m128i movedCrossed =
            _mm_or_si128(_mm_andnot_si128(stillCrossed, _mm_and_si128(crossed, v0)),
                         _mm_andnot_si128(_mm_srli_si128(stillCrossed, 8), _mm_and_si128(crossed, v1)));
        zeroMotion = _mm_or_si128(_mm_andnot_si128(movedStraight, straight), _mm_andnot_si128(movedCrossed, crossed));
    }

    const uint16_t type = Word16(src->cur, kH264MbType);
    const unsigned cbp = Word16(src->cur, kH264MbCbp);
    const bool t8x8 = (type & 0x40) != 0;
    const __m128i counts = Rows4x4(src->nzCache);
    const __m128i countCols = Transpose4x4(counts);
    const __m128i coded = t8x8 ? CodedFromPattern(cbp) : counts;
    const __m128i codedCols = t8x8 ? Transpose4x4(coded) : countCols;
    const __m128i leftCoded = left == kEdgeInter ? LeftCoded(src->left, side) : zero;
    const __m128i topCoded = up ? TopCoded(up) : zero;
    // The macroblock edges: motion or coefficients on either side.
    const __m128i edgeCoded = _mm_or_si128(_mm_unpacklo_epi32(leftCoded, topCoded),
                                           _mm_unpacklo_epi32(codedCols, coded));
    const __m128i two = _mm_set1_epi8(2);
    const __m128i outer = _mm_max_epu8(_mm_andnot_si128(zeroMotion, _mm_set1_epi8(1)),
                                       _mm_andnot_si128(_mm_cmpeq_epi8(edgeCoded, zero), two));
    __m128i vertical = outer, horizontal = _mm_srli_si128(outer, 4);
    // The plain form raises the inner edges by coefficients only with luma
    // pattern bits.
    if (cbp & 15) {
        const __m128i innerV = _mm_or_si128(_mm_slli_si128(codedCols, 4), codedCols);
        const __m128i innerH = _mm_or_si128(_mm_slli_si128(coded, 4), coded);
        // With the 8x8 transform the edges at 4 and 12 stay unfiltered.
        const __m128i keep = t8x8 ? _mm_setr_epi32(0, 0, -1, 0) : _mm_setr_epi32(0, -1, -1, -1);
        vertical = _mm_or_si128(Low4(vertical),
                                _mm_and_si128(_mm_andnot_si128(_mm_cmpeq_epi8(innerV, zero), two), keep));
        horizontal = _mm_or_si128(Low4(horizontal),
                                  _mm_and_si128(_mm_andnot_si128(_mm_cmpeq_epi8(innerH, zero), two), keep));
    } else {
        vertical = Low4(vertical);
        horizontal = Low4(horizontal);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths), vertical);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(strengths + 4), horizontal);
    OuterEdgesByState(ctx, strengths, left, top);

    // The right column for the next macroblock: indices as stored.
    H264DEC_EDGE_SIDE& keepSide = ctx->deblockLeftEdge;
    #pragma GCC unroll 2
    for (int l = 0; l < 2; ++l) {
        const int32_t refs = l < kLists ? int32_t(uint32_t(uint8_t(ref[l])) * 0x01010101u) : -1;
        std::memcpy(keepSide.ref[l], &refs, 4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(keepSide.mv[l]), l < kLists ? mv[l] : zero);
    }
    const int32_t lastCounts = _mm_cvtsi128_si32(_mm_srli_si128(countCols, 12));
    std::memcpy(keepSide.nz, &lastCounts, 4);
    return true;
}

}  // namespace

void H264DEC_InterStrengths_SSE2(H264DEC_CONTEXT* ctx, const H264DEC_STRENGTH_SOURCES* src, uint32_t* strengths,
                                 int mbX, int mbY)
{
    const int lists = ctx->numLists;
    const EdgeState left = NeighbourState(ctx, src->left, mbX > 0);
    const EdgeState top = NeighbourState(ctx, src->upper, mbY > 0);
    bool done = false;
    if (ctx->strengthRefSlice == ctx->sliceCounter && ctx->strengthRefCount[0] && src->refCache && src->nzCache &&
        left != kEdgeOther && top != kEdgeOther) {
        const uint16_t type = Word16(src->cur, kH264MbType);
        const bool onePartition = (type & H264_MB_SHAPE_MASK) == 0;
        if (lists == 1)
            done = onePartition ? OnePartitionStrengths<1>(ctx, src, strengths, left, top)
                                : Strengths<1>(ctx, src, strengths, left, top);
        else if (lists == 2 && ctx->strengthRefCount[1])
            done = onePartition ? OnePartitionStrengths<2>(ctx, src, strengths, left, top)
                                : Strengths<2>(ctx, src, strengths, left, top);
    }
    if (!done) {
        H264DEC_InterStrengths_C(ctx, src, strengths, mbX, mbY);
        return;
    }
    const int qp = MbQp(src->cur);
    ctx->edgeQp[0] = qp;
    ctx->edgeQp[1] = mbX > 0 && src->left ? MbQp(src->left) : qp;
    ctx->edgeQp[2] = mbY > 0 && src->upper ? MbQp(src->upper) : qp;
}
