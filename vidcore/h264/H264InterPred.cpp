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
    H264LumaWeightFn lumaWeight;
    H264ChromaWeightFn chromaWeight;
    H264LumaBiWeightFn lumaBiWeight;
    H264ChromaBiWeightFn chromaBiWeight;
};

McSlots SlotsOf(int shape)
{
    switch (shape) {
    case 0:
        return {H264_SLOT(LumaPut16x16), H264_SLOT(LumaAvg16x16), H264_SLOT(ChromaPut8x8), H264_SLOT(ChromaAvg8x8),
                H264_SLOT(LumaWeight16x16), H264_SLOT(ChromaWeight8x8), H264_SLOT(LumaBiWeight16x16),
                H264_SLOT(ChromaBiWeight8x8)};
    case 1:
        return {H264_SLOT(LumaPut16x8), H264_SLOT(LumaAvg16x8), H264_SLOT(ChromaPut8x4), H264_SLOT(ChromaAvg8x4),
                H264_SLOT(LumaWeight16x8), H264_SLOT(ChromaWeight8x4), H264_SLOT(LumaBiWeight16x8),
                H264_SLOT(ChromaBiWeight8x4)};
    case 2:
        return {H264_SLOT(LumaPut8x16), H264_SLOT(LumaAvg8x16), H264_SLOT(ChromaPut4x8), H264_SLOT(ChromaAvg4x8),
                H264_SLOT(LumaWeight8x16), H264_SLOT(ChromaWeight4x8), H264_SLOT(LumaBiWeight8x16),
                H264_SLOT(ChromaBiWeight4x8)};
    case 3:
        return {H264_SLOT(LumaPut8x8), H264_SLOT(LumaAvg8x8), H264_SLOT(ChromaPut4x4), H264_SLOT(ChromaAvg4x4),
                H264_SLOT(LumaWeight8x8), H264_SLOT(ChromaWeight4x4), H264_SLOT(LumaBiWeight8x8),
                H264_SLOT(ChromaBiWeight4x4)};
    default:
        return {H264_SLOT(LumaPut4x4), H264_SLOT(LumaAvg4x4), H264_SLOT(ChromaPut2x2), H264_SLOT(ChromaAvg2x2),
                H264_SLOT(LumaWeight4x4), H264_SLOT(ChromaWeight2x2), H264_SLOT(LumaBiWeight4x4),
                H264_SLOT(ChromaBiWeight2x2)};
    }
}

// Addresses of one partition: destination in the current picture and the
// offsets that reach the same position in a reference entry's planes.
struct Partition {
    uint8_t* dstLuma;
    uint8_t* dstChroma;
    int lumaOff, chromaOff;  // from a (parity-adjusted) entry's plane start
    int stride;
    int bx, by, shape;
};

Partition Locate(const H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb, int x4, int y4, int shape)
{
    Partition p;
    const int pitch = ctx->lumaPitch;
    const int stride = ctx->curStride;
    const int parity = ctx->picStructure == 2 ? pitch : 0;
    p.stride = stride;
    p.bx = 4 * x4;
    p.by = 4 * y4;
    p.shape = shape;
    p.lumaOff = kH264LumaBorderY * pitch + kH264LumaBorderX + (16 * mb->mbY + p.by) * stride + 16 * mb->mbX + p.bx;
    p.chromaOff =
        kH264ChromaBorderY * pitch + kH264LumaBorderX + (8 * mb->mbY + p.by / 2) * stride + 16 * mb->mbX + p.bx;
    p.dstLuma = ctx->curPic->luma + parity + p.lumaOff;
    p.dstChroma = ctx->curPic->chroma + parity + p.chromaOff;
    return p;
}

// Clamped luma vector and chroma vector (with the field parity correction)
// of a partition's list-l motion.
struct Vectors {
    int16_t luma[2], chroma[2];
};

Vectors VectorsOf(const H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb, const Partition& p,
                  const H264DEC_PICTURE& entry, const int16_t* mv)
{
    Vectors v;
    const int hf = ctx->fieldPic ? ctx->padHeight / 2 : ctx->padHeight;
    H264DEC_ClampMv(mv, v.luma, mb->mbX, mb->mbY, p.bx, p.by, kShapes[p.shape].w, kShapes[p.shape].h,
                    ctx->padWidth, hf);
    v.chroma[0] = v.luma[0];
    int corr = ctx->picStructure == 3 ? 0 : 2 * (int(ctx->picStructure) - int(entry.structure));
    v.chroma[1] = int16_t(v.luma[1] + corr);
    return v;
}

// The reference index of list l at the partition, or -1.
inline int RefAt(const H264DEC_INTER_MB* mb, int l, int at) { return mb->ref[l * kH264CacheList + at]; }
inline const int16_t* MvAt(const H264DEC_INTER_MB* mb, int l, int at) { return mb->mv + 2 * (l * kH264CacheList + at); }

void PlainPartition(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb, int x4, int y4, int shape, const McSlots& s)
{
    const Partition p = Locate(ctx, mb, x4, y4, shape);
    const int at = H264CacheIndex(x4, y4);
    bool first = true;
    for (int l = 0; l < 2; ++l) {
        const int r = RefAt(mb, l, at);
        if (r < 0)
            continue;
        const H264DEC_PICTURE& e = ctx->refList[l][r & (kH264ListEntries - 1)];
        const Vectors v = VectorsOf(ctx, mb, p, e, MvAt(mb, l, at));
        (first ? s.lumaPut : s.lumaAvg)(e.luma + p.lumaOff, p.dstLuma, p.stride, p.stride, v.luma);
        (first ? s.chromaPut : s.chromaAvg)(e.chroma + p.chromaOff, p.dstChroma, p.stride, p.stride, v.chroma);
        first = false;
    }
}

void WeightedPartition(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb, int x4, int y4, int shape,
                       const McSlots& s)
{
    const Partition p = Locate(ctx, mb, x4, y4, shape);
    const int at = H264CacheIndex(x4, y4);
    alignas(16) uint8_t luma[2][16 * 16];
    alignas(16) uint8_t chroma[2][16 * 8];
    int refs[2] = {RefAt(mb, 0, at), RefAt(mb, 1, at)};
    int lists[2], n = 0;
    for (int l = 0; l < 2; ++l) {
        if (refs[l] < 0)
            continue;
        refs[l] &= kH264ListEntries - 1;
        const H264DEC_PICTURE& e = ctx->refList[l][refs[l]];
        const Vectors v = VectorsOf(ctx, mb, p, e, MvAt(mb, l, at));
        s.lumaPut(e.luma + p.lumaOff, luma[n], p.stride, 16, v.luma);
        s.chromaPut(e.chroma + p.chromaOff, chroma[n], p.stride, 16, v.chroma);
        lists[n++] = l;
    }
    if (n == 1) {
        const int l = lists[0], r = refs[l];
        const int32_t* w = ctx->weight[l][r];
        const int32_t* o = ctx->offset[l][r];
        s.lumaWeight(p.dstLuma, luma[0], p.stride, w[0], o[0], ctx->lumaLog2Denom);
        s.chromaWeight(p.dstChroma, chroma[0], p.stride, w + 1, o + 1, ctx->chromaLog2Denom);
    } else if (n == 2) {
        const int r0 = refs[0], r1 = refs[1];
        const int16_t(*pair)[2] = ctx->pairWeight[r0][r1];
        int32_t o[3], w0[3], w1[3];
        for (int c = 0; c < 3; ++c) {
            o[c] = (ctx->offset[0][r0][c] + ctx->offset[1][r1][c] + 1) >> 1;
            w0[c] = pair[c][0];
            w1[c] = pair[c][1];
        }
        s.lumaBiWeight(p.dstLuma, luma[0], luma[1], p.stride, w0[0], w1[0], o[0], ctx->lumaLog2Denom + 1);
        s.chromaBiWeight(p.dstChroma, chroma[0], chroma[1], p.stride, w0 + 1, w1 + 1, o + 1,
                         ctx->chromaLog2Denom + 1);
    }
}

using PartitionFn = void (*)(H264DEC_CONTEXT*, const H264DEC_INTER_MB*, int, int, int, const McSlots&);

// Partitions of each shape in decoding order, as (x, y) in 4x4 units.
template <PartitionFn Part>
void Walk(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb, int shape)
{
    const McSlots s = SlotsOf(shape);
    switch (shape) {
    case 0:
        Part(ctx, mb, 0, 0, 0, s);
        break;
    case 1:
        Part(ctx, mb, 0, 0, 1, s);
        Part(ctx, mb, 0, 2, 1, s);
        break;
    case 2:
        Part(ctx, mb, 0, 0, 2, s);
        Part(ctx, mb, 2, 0, 2, s);
        break;
    case 3:
        for (int q = 0; q < 4; ++q)
            Part(ctx, mb, 2 * (q & 1), 2 * (q >> 1), 3, s);
        break;
    default:
        for (int q = 0; q < 4; ++q)
            for (int b = 0; b < 4; ++b)
                Part(ctx, mb, 2 * (q & 1) + (b & 1), 2 * (q >> 1) + (b >> 1), 4, s);
        break;
    }
}

template <PartitionFn Part, int Shape>
void Inter(H264DEC_CONTEXT* ctx, const H264DEC_INTER_MB* mb)
{
    Walk<Part>(ctx, mb, Shape);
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
