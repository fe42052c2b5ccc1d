#include "h264/H264MbCabac.h"

#include <cstring>

#include "h264/H264Bitstream.h"
#include "h264/H264Cabac.h"
#include "h264/H264DecContext.h"
#include "h264/H264Watermark.h"
#include "h264/H264MbCavlc.h"
#include "h264/H264MotionCabac.h"
#include "h264/H264SliceData.h"
#include "h264/H264SliceHeader.h"
#include "h264/H264Transform.h"

namespace {


inline H264DEC_MB_INFO* CurMb(H264DEC_CONTEXT* ctx) { return reinterpret_cast<H264DEC_MB_INFO*>(ctx->curMb); }

struct Neighbours {
    const H264DEC_MB_INFO* a;  // left, null when not available
    const H264DEC_MB_INFO* b;  // upper
};

Neighbours Near(H264DEC_CONTEXT* ctx)
{
    const H264DEC_MB_INFO* cur = CurMb(ctx);
    return Neighbours{(ctx->mbAvail & kH264AvailA) ? cur - 1 : nullptr,
                      (ctx->mbAvail & kH264AvailB) ? ctx->aboveMb : nullptr};
}

inline bool IsPcm(const H264DEC_MB_INFO* m) { return (m->mbType & 0xFF) == H264_MB_PCM; }

// mvd and direct caches: the left column from the previous macroblock (still
// in the cache), the row above from the row buffers and the upper record.
// Straight-line, with masks for the absent neighbours: the loops of four
// and two rows were mispredicted once a macroblock.
void LoadCabacNeighbours(H264DEC_CONTEXT* ctx, const Neighbours& n)
{
    const int o = kH264CacheOrigin;
    const uint16_t leftMask = n.a ? 0xFFFF : 0;
    const uint64_t upMask = n.b ? ~uint64_t(0) : 0;
#pragma GCC unroll 2
    for (int l = 0; l < 2; ++l) {
        uint8_t(*m)[2] = ctx->mvdCache[l];
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            uint16_t pair;
            std::memcpy(&pair, m[o + 8 * r + 3], 2);
            pair &= leftMask;
            std::memcpy(m[o + 8 * r - 1], &pair, 2);
            std::memset(m[o + 8 * r], 0, 8);
        }
        // The row buffer is in bounds whether or not the upper neighbour is available.
        uint64_t above;
        std::memcpy(&above, ctx->cabacColumns[2 * l + (ctx->mbRowSel ^ 1)] + 8 * ctx->mbX, 8);
        above &= upMask;
        std::memcpy(m[o - 8], &above, 8);
    }
    uint8_t* d = ctx->directCache + o;
    const uint8_t leftByte = uint8_t(leftMask);
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        d[8 * r - 1] = d[8 * r + 3] & leftByte;
        std::memset(d + 8 * r, 0, 4);
    }
    const uint32_t flags = n.b ? n.b->cabacFlags : 0;
    const uint8_t q2 = (flags & H264_CABAC_DIRECT_Q2) ? 1 : 0;
    const uint8_t q3 = (flags & H264_CABAC_DIRECT_Q3) ? 1 : 0;
    d[-8] = d[-7] = q2;
    d[-6] = d[-5] = q3;
}

// The bottom row of mvds for the next row, and the direct markers into the record.
void StoreCabacNeighbours(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb)
{
    const int o = kH264CacheOrigin;
    for (int l = 0; l < 2; ++l) {
        uint8_t* row = ctx->cabacColumns[2 * l + ctx->mbRowSel] + 8 * ctx->mbX;
        std::memcpy(row, ctx->mvdCache[l][o + 24], 8);
    }
    const uint8_t* d = ctx->directCache + o;
    if (d[24])
        mb->cabacFlags |= H264_CABAC_DIRECT_Q2;
    if (d[26])
        mb->cabacFlags |= H264_CABAC_DIRECT_Q3;
}

void MarkAllDirect(H264DEC_CONTEXT* ctx)
{
    for (int r = 0; r < 4; ++r)
        std::memset(ctx->directCache + kH264CacheOrigin + 8 * r, 1, 4);
}

int Luma4x4(H264DEC_CONTEXT* ctx, int16_t* coeffs, int pattern, int category, int intra)
{
    H264DEC_BlocksCabac(&ctx->cabac, category, pattern, intra, ctx->fieldPic, ctx->scan4x4,
                        ctx->nzLuma + kH264CacheOrigin, kH264NotAvailable, kH264BlockCoeffs, coeffs);
    return 1;
}

void Luma8x8(H264DEC_CONTEXT* ctx, int16_t* coeffs, int pattern)
{
    H264DEC_Luma8x8Cabac(&ctx->cabac, pattern, ctx->fieldPic, ctx->scan8x8, coeffs);
    for (unsigned quads = unsigned(pattern) & 15; quads; quads &= quads - 1) {
        const int q = __builtin_ctz(quads);
        const int pos = kH264CacheOrigin + 16 * (q >> 1) + 2 * (q & 1);
        ctx->nzLuma[pos] = ctx->nzLuma[pos + 1] = ctx->nzLuma[pos + 8] = ctx->nzLuma[pos + 9] = 1;
    }
}

// DC of an Intra_16x16 neighbour: coded bit 8 of its pattern word.
int DcCond(const H264DEC_MB_INFO* m, int bit, int intra, bool chroma)
{
    if (!m)
        return intra;
    if (IsPcm(m))
        return 1;
    if (chroma ? ((m->cbp >> 4) & 3) == 0 : !(m->mbType & H264_MB_INTRA_16X16))
        return 0;
    return (m->cbp >> bit) & 1;
}

int Residual(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, const Neighbours& n, int16_t* coeffs)
{
    H264DEC_CABAC* c = &ctx->cabac;
    const int intra = (mb->mbType & H264_MB_INTRA_ANY) ? 1 : 0;
    const int cbp = mb->cbp & 0x3F;
    uint16_t dcBits = 0;
    if (mb->mbType & H264_MB_INTRA_16X16) {
        const int inc = DcCond(n.a, 8, 1, false) + 2 * DcCond(n.b, 8, 1, false);
        if (H264DEC_ResidualBlockCabac(c, 0, inc, ctx->fieldPic, 16, ctx->scan4x4, ctx->dc16))
            dcBits |= 0x100;
        const H264DEC_PPS* pps = ctx->curPps;
        H264DEC_ScaleIntra16x16Dc(coeffs, ctx->dc16, ctx->qp, ctx->scalingInUse,
                                  pps->levelScale4x4[0][ctx->qpMod6[0]][0], ctx->dequant4x4[0][0]);
        std::memset(ctx->dc16, 0, sizeof(ctx->dc16));
        if (cbp & 15) {
            Luma4x4(ctx, coeffs, 15, 1, 1);
            H264DEC_ScaleIntra16x16Ac(coeffs, ctx->dequant4x4[0], ctx->scalingInUse,
                                      pps->levelScale4x4[0][ctx->qpMod6[0]], ctx->qp);
        }
    } else if (mb->mbType & H264_MB_TRANSFORM_8X8) {
        Luma8x8(ctx, coeffs, cbp & 15);
    } else {
        Luma4x4(ctx, coeffs, cbp & 15, 2, intra);
    }
    if (cbp & 0x30) {
        for (int k = 0; k < 2; ++k) {
            const int inc = DcCond(n.a, 9 + k, intra, true) + 2 * DcCond(n.b, 9 + k, intra, true);
            int16_t dc[4] = {0, 0, 0, 0};
            if (H264DEC_ResidualBlockCabac(c, 3, inc, ctx->fieldPic, 4, nullptr, dc))
                dcBits = uint16_t(dcBits | (0x200 << k));
            int16_t* comp = coeffs + 256 + 64 * k;
            for (int i = 0; i < 4; ++i)
                comp[16 * i] = dc[i];
        }
    }
    if (cbp & 0x20) {
        static constexpr uint16_t kChromaBlockCoeffs[4] = {0, 16, 32, 48};
        for (int k = 0; k < 2; ++k)
            H264DEC_BlocksCabac(c, 4, 1, intra, ctx->fieldPic, ctx->scan4x4, ctx->nzChroma[k] + kH264CacheOrigin,
                                kH264NotAvailable, kChromaBlockCoeffs, coeffs + 256 + 64 * k);
    }
    mb->cbp = uint16_t(mb->cbp | dcBits);
    return 1;
}

int IntraModes(H264DEC_CONTEXT* ctx, H264DEC_MB_INFO* mb, const Neighbours& n)
{
    H264DEC_CABAC* c = &ctx->cabac;
    if (mb->mbType == H264_MB_INTRA_NXN) {
        if (ctx->curPps->transform_8x8_mode_flag) {
            const int inc = (n.a && (n.a->mbType & H264_MB_TRANSFORM_8X8)) + (n.b && (n.b->mbType & H264_MB_TRANSFORM_8X8));
            if (H264DEC_Transform8x8FlagCabac(c, inc))
                mb->mbType |= H264_MB_TRANSFORM_8X8;
        }
        const int step = (mb->mbType & H264_MB_TRANSFORM_8X8) ? 4 : 1;
        H264DEC_LoadModeNeighbours(ctx);
        int8_t* origin = ctx->modeCache + kH264CacheOrigin;
        for (int k = 0; k < 16; k += step) {
            int8_t* p = origin + kH264BlockCache[k];
            const int a = p[-1], b = p[-8];
            int pred = a < b ? a : b;
            if (pred < 0)
                pred = 2;
            const int mode = H264DEC_IntraPredModeCabac(c, pred);
            if (mode > 8)
                return 0;
            p[0] = int8_t(mode);
            if (step == 4)
                p[1] = p[8] = p[9] = int8_t(mode);
        }
        std::memcpy(mb->intraModes, origin + 24, 4);
    }
    auto cond = [](const H264DEC_MB_INFO* m) {
        return m && (m->mbType & (H264_MB_INTRA_NXN | H264_MB_INTRA_16X16)) && ((m->mbType >> 8) & 3) ? 1 : 0;
    };
    const int chroma = H264DEC_ChromaPredModeCabac(c, cond(n.a) + cond(n.b));
    mb->mbType = uint16_t(mb->mbType | chroma << 8);
    return 1;
}

int CbpCabac(H264DEC_CONTEXT* ctx, const Neighbours& n)
{
    auto luma = [](const H264DEC_MB_INFO* m) -> int {
        if (!m || IsPcm(m))
            return 15;
        return m->cbp & 15;
    };
    auto chroma = [](const H264DEC_MB_INFO* m) -> int {
        if (!m)
            return 0;
        if (IsPcm(m))
            return 2;
        return (m->cbp >> 4) & 3;
    };
    const int l = H264DEC_CbpLumaCabac(&ctx->cabac, luma(n.a), luma(n.b));
    const int c = H264DEC_CbpChromaCabac(&ctx->cabac, chroma(n.a), chroma(n.b));
    return l | c << 4;
}

}  // namespace

int H264DEC_StartCabacSlice(H264DEC_CONTEXT* ctx)
{
    H264DEC_AlignToByte(&ctx->bs);
    H264DEC_InitCabacContexts(ctx->cabacContexts, ctx->sliceType, ctx->qp, ctx->cabacInitIdc);
    ctx->cabac.state = ctx->cabacContexts;
    ctx->cabacEnd = 0;
    return H264DEC_InitCabacEngine(&ctx->cabac, &ctx->bs);
}

int H264DEC_DecodeMbCabac(H264DEC_CONTEXT* ctx, int16_t* coeffs)
{
    H264DEC_CABAC* c = &ctx->cabac;
    H264DEC_MB_INFO* mb = CurMb(ctx);
    mb->cbp = 0;
    mb->mbType = 0;
    mb->cabacFlags = 0;
    ctx->skipped = 0;
    const Neighbours n = Near(ctx);
    LoadCabacNeighbours(ctx, n);
    const int type = ctx->sliceType;
    const int colAddr = type == 1 ? H264DEC_ColocatedAddress(ctx, ctx->mbX, ctx->mbY) : 0;
    uint8_t* rec = reinterpret_cast<uint8_t*>(mb);

    if (type != 2) {
        auto notSkipped = [](const H264DEC_MB_INFO* m) { return m && !(m->cabacFlags & H264_CABAC_SKIP) ? 1 : 0; };
        if (H264DEC_SkipFlagCabac(c, type, notSkipped(n.a) + notSkipped(n.b))) {
            ctx->skipped = 1;
            ctx->lastMbQpDelta = 0;
            mb->cabacFlags = H264_CABAC_SKIP;
            if (type == 1) {
                mb->cabacFlags |= H264_CABAC_DIRECT16;
                MarkAllDirect(ctx);
            }
            const int32_t t = H264DEC_MotionInfo(ctx, &ctx->motionCache, type == 0 ? 0x1400u : 0x800u, ctx->mbAvail,
                                                 colAddr, rec);
            if (t < 0)
                return 0;
            mb->mbType = uint16_t(t);
            StoreCabacNeighbours(ctx, mb);
            return 1;
        }
    }

    int value;
    if (type == 2) {
        auto notNxN = [](const H264DEC_MB_INFO* m) { return m && !(m->mbType & H264_MB_INTRA_NXN) ? 1 : 0; };
        value = H264DEC_IntraMbTypeCabac(c, notNxN(n.a) + notNxN(n.b));
    } else if (type == 0) {
        value = H264DEC_PMbTypeCabac(c) + 1;
    } else {
        auto notDirect = [](const H264DEC_MB_INFO* m) {
            return m && !(m->cabacFlags & H264_CABAC_DIRECT16) ? 1 : 0;
        };
        value = H264DEC_BMbTypeCabac(c, notDirect(n.a) + notDirect(n.b));
    }
    if (!H264DEC_MapMbTypeCavlc(ctx, mb, value))
        return 0;

    if (mb->mbType == H264_MB_PCM) {
        // The terminating bin left the reader right after the engine's flush:
        // the samples follow at the next byte.
        H264DEC_ReadPcmCavlc(ctx, coeffs);
        ctx->lastMbQpDelta = 0;
        StoreCabacNeighbours(ctx, mb);
        return H264DEC_InitCabacEngine(c, &ctx->bs) ? 1 : 0;
    }
    const bool intra = mb->mbType & (H264_MB_INTRA_NXN | H264_MB_INTRA_16X16);
    if (intra) {
        if (!IntraModes(ctx, mb, n))
            return 0;
        if (ctx->userData && ctx->sliceType == 2 && (mb->mbType & H264_MB_INTRA_NXN))
            H264DEC_ModeWatermarkByte(ctx, ctx->modeCache + kH264CacheOrigin);
    } else {
        const uint32_t word = mb->mbType;
        int32_t t;
        if (word & H264_MB_DIRECT) {
            mb->cabacFlags |= H264_CABAC_DIRECT16;
            MarkAllDirect(ctx);
            t = H264DEC_MotionInfo(ctx, &ctx->motionCache, word, ctx->mbAvail, colAddr, rec);
        } else {
            t = kH264MotionCabac[word & 3](ctx, &ctx->motionCache, word, ctx->mbAvail, colAddr);
            if (t >= 0)
                H264DEC_MotionTail(&ctx->motionCache, rec);
        }
        if (t < 0)
            return 0;
        mb->mbType = uint16_t(t);
    }

    if (!(mb->mbType & H264_MB_INTRA_16X16)) {
        const int cbp = CbpCabac(ctx, n);
        mb->cbp = uint16_t(cbp);
        if (!intra && (cbp & 15) && ctx->curPps->transform_8x8_mode_flag && (mb->mbType & H264_MB_SHAPE_MASK) != 4 &&
            (!(mb->mbType & H264_MB_DIRECT) || ctx->curSps->direct_8x8_inference_flag)) {
            const int inc = (n.a && (n.a->mbType & H264_MB_TRANSFORM_8X8)) + (n.b && (n.b->mbType & H264_MB_TRANSFORM_8X8));
            if (H264DEC_Transform8x8FlagCabac(c, inc))
                mb->mbType |= H264_MB_TRANSFORM_8X8;
        }
    }
    if ((mb->cbp & 0x3F) || (mb->mbType & H264_MB_INTRA_16X16)) {
        const int delta = H264DEC_QpDeltaCabac(c, ctx->lastMbQpDelta != 0);
        ctx->lastMbQpDelta = delta;
        if (delta) {
            ctx->qpVaries = 1;
            H264DEC_SetQp(ctx, delta);
        }
        Residual(ctx, mb, n, coeffs);
    } else {
        ctx->lastMbQpDelta = 0;
    }
    if (ctx->userData && ctx->sliceType == 2)
        H264DEC_CoefWatermarkBytes(ctx, coeffs + 256);
    StoreCabacNeighbours(ctx, mb);
    return 1;
}
