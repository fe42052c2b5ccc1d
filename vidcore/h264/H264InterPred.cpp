#include "h264/H264InterPred.h"

#include <algorithm>

#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"
#include "h264/H264Motion.h"

namespace {

struct ShapeInfo {
    int w, h;  // luma samples
};
constexpr ShapeInfo kShapes[5] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {4, 4}};

struct McSlots {
    H264McFn lumaPut, lumaAvg, chromaPut, chromaAvg;
};

__attribute__((always_inline)) inline McSlots SlotsOf(int shape)
{
    switch (shape) {
    case 0:
        return {H264_SLOT(LumaPut16x16), H264_SLOT(LumaAvg16x16), H264_SLOT(ChromaPut8x8), H264_SLOT(ChromaAvg8x8)};
    case 1:
        return {H264_SLOT(LumaPut16x8), H264_SLOT(LumaAvg16x8), H264_SLOT(ChromaPut8x4), H264_SLOT(ChromaAvg8x4)};
    case 2:
        return {H264_SLOT(LumaPut8x16), H264_SLOT(LumaAvg8x16), H264_SLOT(ChromaPut4x8), H264_SLOT(ChromaAvg4x8)};
    case 3:
        return {H264_SLOT(LumaPut8x8), H264_SLOT(LumaAvg8x8), H264_SLOT(ChromaPut4x4), H264_SLOT(ChromaAvg4x4)};
    default:
        return {H264_SLOT(LumaPut4x4), H264_SLOT(LumaAvg4x4), H264_SLOT(ChromaPut2x2), H264_SLOT(ChromaAvg2x2)};
    }
}

// The weighting slots, read only by the partitions that weigh.
struct WeightSlots {
    H264LumaWeightFn lumaWeight;
    H264ChromaWeightFn chromaWeight;
    H264LumaBiWeightFn lumaBiWeight;
    H264ChromaBiWeightFn chromaBiWeight;
};

WeightSlots WeightSlotsOf(int shape)
{
    switch (shape) {
    case 0:
        return {H264_SLOT(LumaWeight16x16), H264_SLOT(ChromaWeight8x8), H264_SLOT(LumaBiWeight16x16),
                H264_SLOT(ChromaBiWeight8x8)};
    case 1:
        return {H264_SLOT(LumaWeight16x8), H264_SLOT(ChromaWeight8x4), H264_SLOT(LumaBiWeight16x8),
                H264_SLOT(ChromaBiWeight8x4)};
    case 2:
        return {H264_SLOT(LumaWeight8x16), H264_SLOT(ChromaWeight4x8), H264_SLOT(LumaBiWeight8x16),
                H264_SLOT(ChromaBiWeight4x8)};
    case 3:
        return {H264_SLOT(LumaWeight8x8), H264_SLOT(ChromaWeight4x4), H264_SLOT(LumaBiWeight8x8),
                H264_SLOT(ChromaBiWeight4x4)};
    default:
        return {H264_SLOT(LumaWeight4x4), H264_SLOT(ChromaWeight2x2), H264_SLOT(LumaBiWeight4x4),
                H264_SLOT(ChromaBiWeight2x2)};
    }
}

// What every partition of a macroblock derives from: the macroblock's
// destination in the current picture, the offsets that reach the same
// position in a (parity-adjusted) reference entry's planes, and the clamp
// bounds of its vectors.
struct MbPlace {
    uint8_t* dstLuma;
    uint8_t* dstChroma;
    int lumaOff, chromaOff;
    int stride;
    int minX, minY;  // lowest vector, in quarter samples, for a block at the macroblock's origin
    int maxX, maxY;  // highest vector for a 0 x 0 block there
    int structure;   // 3 for a frame
};

__attribute__((always_inline)) inline MbPlace PlaceOf(const H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb)
{
    MbPlace m;
    const int pitch = ctx->lumaPitch;
    const int stride = ctx->curStride;
    const int parity = ctx->picStructure == 2 ? pitch : 0;
    const int x0 = 16 * mb->mbX, y0 = 16 * mb->mbY;
    const int hf = ctx->fieldPic ? ctx->padHeight / 2 : ctx->padHeight;
    m.stride = stride;
    m.lumaOff = kH264LumaBorderY * pitch + kH264LumaBorderX + y0 * stride + x0;
    m.chromaOff = kH264ChromaBorderY * pitch + kH264LumaBorderX + (y0 / 2) * stride + x0;
    m.dstLuma = ctx->curPic->luma + parity + m.lumaOff;
    m.dstChroma = ctx->curPic->chroma + parity + m.chromaOff;
    m.minX = -4 * (29 + x0);
    m.minY = -4 * (17 + y0);
    m.maxX = 4 * (ctx->padWidth + 29 - x0);
    m.maxY = 4 * (hf + 17 - y0);
    m.structure = ctx->picStructure;
    return m;
}

// One partition: bw x bh luma samples at (bx, by) inside the macroblock,
// of the macroblock's shape index.
struct Part {
    int bx, by, bw, bh, shape;
};

// Clamped luma vector and chroma vector (with the field parity correction)
// of a partition's motion towards entry e, as H264DEC_ClampMv.
struct Vectors {
    int16_t luma[2], chroma[2];
};

inline Vectors VectorsOf(const MbPlace& m, const Part& p, const H264DEC_PICTURE& e, const int16_t* mv)
{
    Vectors v;
    v.luma[0] = int16_t(std::clamp<int>(mv[0], m.minX - 4 * p.bx, m.maxX - 4 * (p.bx + p.bw)));
    v.luma[1] = int16_t(std::clamp<int>(mv[1], m.minY - 4 * p.by, m.maxY - 4 * (p.by + p.bh)));
    v.chroma[0] = v.luma[0];
    const int corr = m.structure == 3 ? 0 : 2 * (m.structure - int(e.structure));
    v.chroma[1] = int16_t(v.luma[1] + corr);
    return v;
}

// The reference index of list l at the partition, or -1.
inline int RefAt(const H264DEC_INTER_MB* mb, int l, int at) { return mb->ref[l * kH264CacheList + at]; }
inline const int16_t* MvAt(const H264DEC_INTER_MB* mb, int l, int at) { return mb->mv + 2 * (l * kH264CacheList + at); }

inline int CacheAt(const Part& p) { return H264CacheIndex(p.bx >> 2, p.by >> 2); }

// Inlined into each walk, where the partition's geometry is a constant.
__attribute__((always_inline)) inline void PlainPartition(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb,
                                                          const MbPlace& m, const Part& p, const McSlots& s)
{
    const int at = CacheAt(p);
    const int lumaOff = m.lumaOff + p.by * m.stride + p.bx;
    const int chromaOff = m.chromaOff + (p.by >> 1) * m.stride + p.bx;
    uint8_t* const dstLuma = m.dstLuma + (lumaOff - m.lumaOff);
    uint8_t* const dstChroma = m.dstChroma + (chromaOff - m.chromaOff);
    const int r0 = RefAt(mb, 0, at), r1 = RefAt(mb, 1, at);
    H264McFn luma = s.lumaPut, chroma = s.chromaPut;
    if (r0 >= 0) {
        const H264DEC_PICTURE& e = ctx->refList[0][r0 & (kH264ListEntries - 1)];
        const Vectors v = VectorsOf(m, p, e, MvAt(mb, 0, at));
        luma(e.luma + lumaOff, dstLuma, m.stride, m.stride, v.luma);
        chroma(e.chroma + chromaOff, dstChroma, m.stride, m.stride, v.chroma);
        luma = s.lumaAvg;
        chroma = s.chromaAvg;
    }
    if (r1 >= 0) {
        const H264DEC_PICTURE& e = ctx->refList[1][r1 & (kH264ListEntries - 1)];
        const Vectors v = VectorsOf(m, p, e, MvAt(mb, 1, at));
        luma(e.luma + lumaOff, dstLuma, m.stride, m.stride, v.luma);
        chroma(e.chroma + chromaOff, dstChroma, m.stride, m.stride, v.chroma);
    }
}

// Whether the weighting of list l's entry r gives the unweighted samples:
// weight 2^denominator and no offset on all three planes.
inline bool UnitSingle(const H264DEC_CONTEXT* ctx, int l, int r)
{
    const int32_t* w = ctx->weight[l][r];
    const int32_t* o = ctx->offset[l][r];
    const int32_t lu = 1 << ctx->lumaLog2Denom, cu = 1 << ctx->chromaLog2Denom;
    return ((w[0] ^ lu) | (w[1] ^ cu) | (w[2] ^ cu) | o[0] | o[1] | o[2]) == 0;
}

// The same for a pair: both weights 2^denominator make the bi-predictive
// weighting the rounded average, given no offset. One test of all planes,
// without a branch per plane.
inline bool UnitPair(const H264DEC_CONTEXT* ctx, int r0, int r1)
{
    const int16_t(*pair)[2] = ctx->pairWeight[r0][r1];
    const int32_t* o0 = ctx->offset[0][r0];
    const int32_t* o1 = ctx->offset[1][r1];
    const int lu = 1 << ctx->lumaLog2Denom, cu = 1 << ctx->chromaLog2Denom;
    const int weights = (pair[0][0] ^ lu) | (pair[0][1] ^ lu) | (pair[1][0] ^ cu) | (pair[1][1] ^ cu) |
                        (pair[2][0] ^ cu) | (pair[2][1] ^ cu);
    const int offsets = ((o0[0] + o1[0] + 1) >> 1) | ((o0[1] + o1[1] + 1) >> 1) | ((o0[2] + o1[2] + 1) >> 1);
    return (weights | offsets) == 0;
}

// The weighted samples of a partition through the 16-byte-pitch temporaries.
__attribute__((noinline)) void WeightPartition(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb, const MbPlace& m,
                                               const Part& p, const McSlots& s, const int* refs)
{
    const int at = CacheAt(p);
    const int lumaOff = m.lumaOff + p.by * m.stride + p.bx;
    const int chromaOff = m.chromaOff + (p.by >> 1) * m.stride + p.bx;
    uint8_t* const dstLuma = m.dstLuma + (lumaOff - m.lumaOff);
    uint8_t* const dstChroma = m.dstChroma + (chromaOff - m.chromaOff);
    const WeightSlots ws = WeightSlotsOf(p.shape);
    alignas(16) uint8_t luma[2][16 * 16];
    alignas(16) uint8_t chroma[2][16 * 8];
    int lists[2], n = 0;
    for (int l = 0; l < 2; ++l) {
        if (refs[l] < 0)
            continue;
        const H264DEC_PICTURE& e = ctx->refList[l][refs[l]];
        const Vectors v = VectorsOf(m, p, e, MvAt(mb, l, at));
        s.lumaPut(e.luma + lumaOff, luma[n], m.stride, 16, v.luma);
        s.chromaPut(e.chroma + chromaOff, chroma[n], m.stride, 16, v.chroma);
        lists[n++] = l;
    }
    if (n == 1) {
        const int l = lists[0], r = refs[l];
        const int32_t* w = ctx->weight[l][r];
        const int32_t* o = ctx->offset[l][r];
        ws.lumaWeight(dstLuma, luma[0], m.stride, w[0], o[0], ctx->lumaLog2Denom);
        ws.chromaWeight(dstChroma, chroma[0], m.stride, w + 1, o + 1, ctx->chromaLog2Denom);
    } else if (n == 2) {
        const int r0 = refs[0], r1 = refs[1];
        const int16_t(*pair)[2] = ctx->pairWeight[r0][r1];
        int32_t o[3], w0[3], w1[3];
        for (int c = 0; c < 3; ++c) {
            o[c] = (ctx->offset[0][r0][c] + ctx->offset[1][r1][c] + 1) >> 1;
            w0[c] = pair[c][0];
            w1[c] = pair[c][1];
        }
        ws.lumaBiWeight(dstLuma, luma[0], luma[1], m.stride, w0[0], w1[0], o[0], ctx->lumaLog2Denom + 1);
        ws.chromaBiWeight(dstChroma, chroma[0], chroma[1], m.stride, w0 + 1, w1 + 1, o + 1,
                         ctx->chromaLog2Denom + 1);
    }
}

__attribute__((always_inline)) inline void WeightedPartition(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb,
                                                             const MbPlace& m, const Part& p, const McSlots& s)
{
    const int at = CacheAt(p);
    int refs[2] = {RefAt(mb, 0, at), RefAt(mb, 1, at)};
    for (int& r : refs)
        if (r >= 0)
            r &= kH264ListEntries - 1;
    // Most weighted slices weigh most partitions by unit weights (implicit
    // weights of equal distances, explicit tables that name a few entries):
    // those take the unweighted path, which gives the same samples.
    if (refs[0] >= 0 && refs[1] >= 0 ? UnitPair(ctx, refs[0], refs[1])
                                     : refs[0] >= 0 ? UnitSingle(ctx, 0, refs[0])
                                                    : refs[1] >= 0 && UnitSingle(ctx, 1, refs[1]))
        PlainPartition(ctx, mb, m, p, s);
    else
        WeightPartition(ctx, mb, m, p, s, refs);
}

using PartitionFn = void (*)(H264DEC_CONTEXT*, const H264DEC_INTER_MB*, const MbPlace&, const Part&,
                             const McSlots&);

// Partitions of each shape in decoding order; the macroblock's place is
// derived once for all of them.
template <PartitionFn Partition, int Shape>
void Inter(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb)
{
    const McSlots s = SlotsOf(Shape);
    const MbPlace m = PlaceOf(ctx, mb);
    constexpr int w = kShapes[Shape].w, h = kShapes[Shape].h;
    switch (Shape) {
    case 0:
        Partition(ctx, mb, m, Part{0, 0, w, h, Shape}, s);
        break;
    case 1:
        Partition(ctx, mb, m, Part{0, 0, w, h, Shape}, s);
        Partition(ctx, mb, m, Part{0, 8, w, h, Shape}, s);
        break;
    case 2:
        Partition(ctx, mb, m, Part{0, 0, w, h, Shape}, s);
        Partition(ctx, mb, m, Part{8, 0, w, h, Shape}, s);
        break;
    case 3:
        for (int q = 0; q < 4; ++q)
            Partition(ctx, mb, m, Part{8 * (q & 1), 8 * (q >> 1), w, h, Shape}, s);
        break;
    default:
        for (int q = 0; q < 4; ++q)
            for (int b = 0; b < 4; ++b)
                Partition(ctx, mb, m, Part{8 * (q & 1) + 4 * (b & 1), 8 * (q >> 1) + 4 * (b >> 1), w, h, Shape}, s);
        break;
    }
}

}  // namespace

const H264InterPredFn kH264InterPlain[5] = {
    &Inter<PlainPartition, 0>, &Inter<PlainPartition, 1>, &Inter<PlainPartition, 2>,
    &Inter<PlainPartition, 3>, &Inter<PlainPartition, 4>,
};
const H264InterPredFn kH264InterWeighted[5] = {
    &Inter<WeightedPartition, 0>, &Inter<WeightedPartition, 1>, &Inter<WeightedPartition, 2>,
    &Inter<WeightedPartition, 3>, &Inter<WeightedPartition, 4>,
};

void H264DEC_ClampMv(const int16_t* mv, int16_t* out, int mbX, int mbY, int bx, int by, int bw, int bh, int W,
                     int Hf)
{
    const int x0 = 16 * mbX + bx, y0 = 16 * mbY + by;
    out[0] = int16_t(std::clamp<int>(mv[0], -4 * (29 + x0), 4 * (W + 29 - x0 - bw)));
    out[1] = int16_t(std::clamp<int>(mv[1], -4 * (17 + y0), 4 * (Hf + 17 - y0 - bh)));
}
