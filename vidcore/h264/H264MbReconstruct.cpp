#include "h264/H264MbReconstruct.h"

#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264Deblock.h"
#include "h264/H264Dsp.h"
#include "h264/H264Transform.h"

namespace {

enum : int { kLeft = 1, kAbove = 2, kAboveRight = 4, kAboveLeft = 8 };

inline H264DEC_MB_INFO* CurMb(H264DEC_CONTEXT* ctx) { return reinterpret_cast<H264DEC_MB_INFO*>(ctx->curMb); }

// Availability of every 4x4 and 8x8 block for each macroblock byte.
struct BlockAvail {
    uint8_t b4[16][16];
    uint8_t b8[16][4];
    BlockAvail()
    {
        for (int a = 0; a < 16; ++a) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    int v = 0;
                    if (x > 0 || (a & kLeft))
                        v |= kLeft;
                    if (y > 0 || (a & kAbove))
                        v |= kAbove;
                    bool d = x > 0 && y > 0 ? true : y > 0 ? (a & kLeft) : x > 0 ? (a & kAbove) : (a & kAboveLeft);
                    if (d)
                        v |= kAboveLeft;
                    // Above-right only where that block is decoded before this one.
                    bool c;
                    if (y == 0)
                        c = x < 3 ? (a & kAbove) : (a & kAboveRight);
                    else
                        c = x < 3 && !(x == 1 && (y == 1 || y == 3));
                    if (c)
                        v |= kAboveRight;
                    b4[a][4 * y + x] = uint8_t(v);
                }
            for (int q = 0; q < 4; ++q) {
                int first = 8 * (q >> 1) + 2 * (q & 1);
                int v = b4[a][first] & (kLeft | kAbove | kAboveLeft);
                v |= b4[a][first + 1] & kAboveRight;
                b8[a][q] = uint8_t(v);
            }
        }
    }
};
const BlockAvail kAvail;

// Availability with constrained_intra_pred_flag: inter neighbours count as absent.
int IntraAvail(H264DEC_CONTEXT* ctx)
{
    int avail = ctx->mbAvail;
    if (!ctx->curPps->constrained_intra_pred_flag)
        return avail;
    const H264DEC_MB_INFO* cur = CurMb(ctx);
    const H264DEC_MB_INFO* up = ctx->aboveMb;
    if ((avail & kLeft) && !(cur[-1].mbType & H264_MB_INTRA_ANY))
        avail &= ~kLeft;
    if ((avail & kAbove) && !(up[0].mbType & H264_MB_INTRA_ANY))
        avail &= ~kAbove;
    if ((avail & kAboveRight) && !(up[1].mbType & H264_MB_INTRA_ANY))
        avail &= ~kAboveRight;
    if ((avail & kAboveLeft) && !(up[-1].mbType & H264_MB_INTRA_ANY))
        avail &= ~kAboveLeft;
    return avail;
}

}  // namespace

int H264DEC_Block4x4Avail(int avail, int block) { return kAvail.b4[avail & 15][block & 15]; }
int H264DEC_Block8x8Avail(int avail, int block) { return kAvail.b8[avail & 15][block & 3]; }

void H264DEC_CopyPcm(H264DEC_CONTEXT* ctx, int16_t* coeffs, uint8_t* luma, uint8_t* chroma)
{
    const int stride = ctx->curStride;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            luma[y * stride + x] = uint8_t(coeffs[16 * y + x]);
    for (int c = 0; c < 2; ++c)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                chroma[y * stride + 2 * x + c] = uint8_t(coeffs[256 + 64 * c + 8 * y + x]);
    std::memset(coeffs, 0, 384 * sizeof(int16_t));
}

void H264DEC_ChromaResidual(H264DEC_CONTEXT* ctx, uint8_t* chroma, int16_t* coeffs, int intra)
{
    const int stride = ctx->curStride;
    if (!ctx->scalingInUse) {
        H264_SLOT(ChromaResidualAdd)(chroma, coeffs + 256, ctx->dequant4x4[1], ctx->dequant4x4[2], stride);
        return;
    }
    const H264DEC_PPS* pps = ctx->curPps;
    const int32_t* tables[2] = {pps->levelScale4x4[intra ? 1 : 4][ctx->qpMod6[1]],
                                pps->levelScale4x4[intra ? 2 : 5][ctx->qpMod6[2]]};
    const int qpc[2] = {ctx->qpc[0], ctx->qpc[1]};
    H264_SLOT(ChromaResidualAddScaled)(chroma, coeffs + 256, stride, tables, qpc);
}

void H264DEC_InterResidual4x4(H264DEC_CONTEXT* ctx, uint8_t* luma, int16_t* coeffs, int cbp)
{
    const int stride = ctx->curStride;
    for (int q = 0; q < 4; ++q) {
        if (!(cbp & (1 << q)))
            continue;
        uint8_t* dst = luma + 8 * (q >> 1) * stride + 8 * (q & 1);
        int16_t* c = coeffs + 128 * (q >> 1) + 32 * (q & 1);
        if (ctx->scalingInUse)
            H264_SLOT(Residual8x8QuadAddScaled)(dst, c, stride, ctx->curPps->levelScale4x4[3][ctx->qpMod6[0]], ctx->qp);
        else
            H264_SLOT(Residual8x8QuadAdd)(dst, c, ctx->dequant4x4[0], stride);
    }
}

void H264DEC_InterResidual8x8(H264DEC_CONTEXT* ctx, uint8_t* luma, int16_t* coeffs, int cbp)
{
    const int stride = ctx->curStride;
    for (int q = 0; q < 4; ++q) {
        if (!(cbp & (1 << q)))
            continue;
        uint8_t* dst = luma + 8 * (q >> 1) * stride + 8 * (q & 1);
        if (ctx->scalingInUse)
            H264_SLOT(Residual8x8AddScaled)(dst, coeffs + 64 * q, stride, ctx->curPps->levelScale8x8[1][ctx->qpMod6[0]],
                                            ctx->qp);
        else
            H264_SLOT(Residual8x8Add)(dst, coeffs + 64 * q, ctx->dequant8x8, stride);
    }
}

void H264DEC_ReconstructIntra(H264DEC_CONTEXT* ctx, int16_t* coeffs, uint8_t* luma, uint8_t* chroma)
{
    const H264DEC_MB_INFO* mb = CurMb(ctx);
    const int avail = IntraAvail(ctx);
    const int stride = ctx->curStride;
    const int type = mb->mbType;
    const H264DEC_PPS* pps = ctx->curPps;
    const uint8_t* left = ctx->leftCache;
    const uint8_t* above = ctx->lumaAbove + 16 * ctx->mbX;
    const int8_t* nz = ctx->nzLuma + kH264CacheOrigin;
    const int8_t* modes = ctx->modeCache + kH264CacheOrigin;

    if (type & H264_MB_INTRA_16X16) {
        ctx->intra16x16[ctx->intra16Mode](luma, left, above, avail, stride);
        H264ResidualFlatFn add = H264_SLOT(Residual4x4Add);
        for (int b = 0; b < 16; ++b) {
            const int x = b & 3, y = b >> 2;
            if (nz[8 * y + x] || coeffs[16 * b])
                add(luma + 4 * y * stride + 4 * x, coeffs + 16 * b, kH264DequantUnit, stride);
        }
    } else if (type & H264_MB_TRANSFORM_8X8) {
        for (int q = 0; q < 4; ++q) {
            const int x = q & 1, y = q >> 1;
            uint8_t* dst = luma + 8 * y * stride + 8 * x;
            const uint8_t* l = x ? dst - 1 : left + 8 * y;
            const uint8_t* a = y ? dst - stride : above + 8 * x;
            ctx->intra8x8[modes[16 * y + 2 * x]](dst, l, a, H264DEC_Block8x8Avail(avail, q), stride, x ? stride : 1,
                                                 y);
            if (!(mb->cbp & (1 << q)))
                continue;
            if (ctx->scalingInUse)
                H264_SLOT(Residual8x8AddScaled)(dst, coeffs + 64 * q, stride, pps->levelScale8x8[0][ctx->qpMod6[0]],
                                                ctx->qp);
            else
                H264_SLOT(Residual8x8Add)(dst, coeffs + 64 * q, ctx->dequant8x8, stride);
        }
    } else {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint8_t* dst = luma + 4 * y * stride + 4 * x;
                const uint8_t* l = x ? dst - 1 : left + 4 * y;
                const uint8_t* a = y ? dst - stride : above + 4 * x;
                ctx->intra4x4[modes[8 * y + x]](dst, l, a, H264DEC_Block4x4Avail(avail, 4 * y + x), stride,
                                                x ? stride : 1, y);
                if (!nz[8 * y + x])
                    continue;
                int16_t* c = coeffs + 16 * (4 * y + x);
                if (ctx->scalingInUse)
                    H264_SLOT(Residual4x4AddScaled)(dst, c, stride, pps->levelScale4x4[0][ctx->qpMod6[0]], ctx->qp);
                else
                    H264_SLOT(Residual4x4Add)(dst, c, ctx->dequant4x4[0], stride);
            }
    }

    ctx->intraChroma[(type >> 8) & 3](chroma, left + 16, ctx->chromaAbove + 16 * ctx->mbX, avail, stride);
    if (mb->cbp > 15)
        H264DEC_ChromaResidual(ctx, chroma, coeffs, 1);
}

void H264DEC_ReconstructMacroblock(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    H264DEC_MB_INFO* mb = CurMb(ctx);
    uint8_t* luma = ctx->mbLuma;
    uint8_t* chroma = ctx->mbChroma;
    std::memset(ctx->strengths, 0, sizeof(ctx->strengths));
    mb->qp = uint8_t(ctx->qp);
    // Whole copies: byte by byte each store would reload the next source.
    std::memcpy(mb->nzLuma, ctx->nzLuma + kH264CacheOrigin + 24, 4);
    std::memcpy(mb->nzCb, ctx->nzChroma[0] + kH264CacheOrigin + 8, 2);
    std::memcpy(mb->nzCr, ctx->nzChroma[1] + kH264CacheOrigin + 8, 2);

    const int type = mb->mbType;
    // Strengths for every macroblock, filtered or not: they also keep the
    // right column and the QPs that the next macroblock's edges need.
    if ((type & 0xFF) == H264_MB_PCM)
        mb->qp = 0;
    const H264DEC_STRENGTH_SOURCES src{ctx->curMb,
                                       ctx->mbX > 0 ? reinterpret_cast<const uint8_t*>(mb - 1) : nullptr,
                                       ctx->mbY > 0 ? reinterpret_cast<const uint8_t*>(ctx->aboveMb) : nullptr,
                                       ctx->motionCache.RefOrigin(0),
                                       ctx->motionCache.MvOrigin(0),
                                       reinterpret_cast<const uint8_t*>(ctx->nzLuma + kH264CacheOrigin)};
    if (type & H264_MB_INTRA_ANY)
        H264DEC_IntraStrengths(ctx, &src, ctx->strengths, ctx->mbX, ctx->mbY);
    else
        H264DEC_InterStrengths(ctx, &src, ctx->strengths, ctx->mbX, ctx->mbY);
    if (type & H264_MB_INTRA_ANY) {
        if ((type & 0xFF) == H264_MB_PCM) {
            H264DEC_CopyPcm(ctx, coeffs, luma, chroma);
            mb->qp = 0;
            ctx->qpVaries = 1;
        } else {
            H264DEC_ReconstructIntra(ctx, coeffs, luma, chroma);
        }
    } else {
        if (ctx->interPredict)
            ctx->interPredict(ctx, (type & 4) ? 4 : (type & 3));
        // Most inter macroblocks (every skipped one) carry no luma residual.
        if (mb->cbp & 15) {
            if (type & H264_MB_TRANSFORM_8X8)
                H264DEC_InterResidual8x8(ctx, luma, coeffs, mb->cbp);
            else
                H264DEC_InterResidual4x4(ctx, luma, coeffs, mb->cbp);
        }
        if (mb->cbp > 15)
            H264DEC_ChromaResidual(ctx, chroma, coeffs, 0);
    }

    H264_SLOT(SaveMacroblockEdges)(ctx, luma, chroma);
    if (ctx->deblockOn) {
        H264DeblockFn deblock = H264_SLOT(DeblockMacroblock);
        if (deblock)
            deblock(ctx, luma, chroma, ctx->strengths);
    }
}

void H264DSP_SaveMacroblockEdges_C(H264DEC_CONTEXT* ctx, const uint8_t* luma, const uint8_t* chroma)
{
    const int stride = ctx->curStride;
    std::memcpy(ctx->lumaSave + 16 * ctx->mbX, luma + 15 * stride, 16);
    std::memcpy(ctx->chromaSave + 16 * ctx->mbX, chroma + 7 * stride, 16);
    uint8_t* left = ctx->leftCache;
    for (int y = 0; y < 16; ++y)
        left[y] = luma[y * stride + 15];
    for (int y = 0; y < 8; ++y) {
        left[16 + 2 * y] = chroma[y * stride + 14];
        left[17 + 2 * y] = chroma[y * stride + 15];
    }
}
