// Level-90 macroblock layer: H.264 CAVLC macroblocks of the subset ORV264
// codes (16x16 inter partitions, one reference per list, temporal direct).
#include <cstring>

#include "h264/H264CavlcTables.h"
#include "h264/H264MbCavlc.h"
#include "h264/H264Tables.h"
#include "orv264/Orv264Internal.h"

namespace {

// Raster block index of each luma4x4BlkIdx (quadrants in raster order).
const uint8_t kBlkRaster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// Coefficient-count entry of block `e` (0..23) in macroblock column x of a row.
inline int8_t* NzEntry(int8_t* row, int x, int e)
{
    // Column -1 is valid and reaches the extra entries in front of the row. Entries 0 to 15 are
    // luma blocks in raster order, 16 to 19 and 20 to 23 the two chroma components.
    return row + size_t(x + 1) * 24 + size_t(e);
}

// nC of luma raster block b (0..15) or chroma block 16 + 4c + k.
int PredictNc(ORV264DEC_CONTEXT* ctx, int e)
{
    const int x = ctx->mbX;
    int8_t* cur = ctx->nzRow[0];
    int8_t* up = ctx->nzRow[1];
    int left, above;
    if (e < 16) {
        const int bx = e & 3, by = e >> 2;
        // Block 4 starts row 1: its left neighbour is entry 7 of the macroblock before, its upper
        // one entry 0 of the same macroblock. In the first macroblock row, the upper entries are
        // the 0x80 bytes set by ORV264_MacroblockLoop.
        left = bx ? *NzEntry(cur, x, e - 1) : *NzEntry(cur, x - 1, e + 3);
        above = by ? *NzEntry(cur, x, e - 4) : *NzEntry(up, x, e + 12);
    } else {
        // Chroma blocks form a 2x2 square: block 18 takes entry 19 of the left macroblock and
        // entry 16 of its own.
        const int base = e < 20 ? 16 : 20, k = e - base;
        left = (k & 1) ? *NzEntry(cur, x, e - 1) : *NzEntry(cur, x - 1, e + 1);
        above = (k >> 1) ? *NzEntry(cur, x, e - 2) : *NzEntry(up, x, e + 2);
    }
    return H264DEC_PredictNc(left, above);
}

// Chroma DC block of one component: up to 4 levels into position 0 of its blocks.
int ChromaDc(H264DEC_BITSTREAM* bs, int16_t* comp)
{
    // Returns 0 for a broken code. A block without levels is a success.
    int total = 0, ones = 0;
    if (!H264DEC_ChromaDcToken(bs, &total, &ones))
        return 0;
    if (!total)
        return 1;
    int levels[4];
    if (!H264DEC_ReadLevels(bs, total, ones, levels))
        return 0;
    int zeros = 0;
    // Four levels fill the block, so no count of zeros is coded for them.
    if (total < 4) {
        zeros = H264DEC_ChromaDcTotalZeros(bs, total);
        if (zeros < 0 || zeros + total > 4)
            return 0;
    }
    // Levels arrive from the last position backward. With 2 levels and 1 zero, the first goes to
    // position 2; a run of 1 then puts the second at 2 - 2 = 0.
    int pos = total + zeros - 1;
    comp[16 * pos] = int16_t(levels[0]);
    for (int i = 1; i < total; ++i) {
        int run = 0;
        // Once the zeros are used up no run is coded, and the remaining levels sit next to each
        // other.
        if (zeros > 0) {
            run = H264DEC_ReadRunBefore(bs, zeros);
            if (run < 0 || run > zeros)
                return 0;
        }
        zeros -= run;
        pos -= run + 1;
        if (pos < 0)
            return 0;
        comp[16 * pos] = int16_t(levels[i]);
    }
    return 1;
}

// Luma DC of an Intra 16x16 macroblock: inverse Hadamard transform and
// scaling; the results become position 0 of the 16 blocks.
void LumaDc(ORV264DEC_CONTEXT* ctx, const int16_t* dc)
{
    int t[16];
    for (int x = 0; x < 4; ++x) {  // vertical pass, per column
        // Levels are stored column by column, so these four neighbouring values form one column of
        // the picture.
        const int16_t* c = dc + 4 * x;
        const int s0 = c[0] + c[1], s1 = c[0] - c[1], s2 = c[2] + c[3], s3 = c[2] - c[3];
        t[4 * x + 0] = s0 + s2;
        t[4 * x + 1] = s0 - s2;
        t[4 * x + 2] = s1 - s3;
        t[4 * x + 3] = s1 + s3;
    }
    const int q = ctx->qp;
    // The scale doubles for every 6 steps of QP; the remainder picks the base factor.
    const int factor = H264NormAdjust4x4(q % 6, 0) << (q / 6);
    // The second pass runs across the rows, then scales with rounding. With a factor of 256, a
    // lone dc[0] of 3 makes each sum 3, and (768 + 2) >> 2 puts 192 into each of the 16 blocks.
    for (int y = 0; y < 4; ++y) {
        const int s0 = t[y] + t[4 + y], s1 = t[y] - t[4 + y], s2 = t[8 + y] + t[12 + y], s3 = t[8 + y] - t[12 + y];
        const int f[4] = {s0 + s2, s0 - s2, s1 - s3, s1 + s3};
        for (int x = 0; x < 4; ++x)
            ctx->coeffs[16 * (4 * y + x)] = int16_t((f[x] * factor + 2) >> 2);
    }
}

int Residual(ORV264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    ORV264_MB_INFO* info = &ctx->mbInfo[ctx->mbIndex];
    const uint8_t* scan = ctx->interlaced ? kH264FieldCol4x4 : kH264ZigzagCol4x4;
    const bool i16 = info->kind == ORV_MB_INTRA16;
    const int cbp = ctx->cbp;
    int count = 0;
    if (i16) {
        alignas(16) int16_t dc[16] = {};
        // The DC block takes its context from luma block 0, but its own count is not stored, so
        // neighbours see the counts of AC levels alone.
        if (!H264DEC_BlockCavlc(bs, scan, 0, 16, PredictNc(ctx, 0), dc, &count, 15))
            return 0;
        LumaDc(ctx, dc);
    }
    for (int n = 0; n < 16; ++n) {
        // n runs in coding order, four blocks to a quadrant, so n >> 2 is the pattern bit. Blocks
        // passed over keep the count of 0 from the row clear.
        if (!(cbp & (1 << (n >> 2))))
            continue;
        const int b = kBlkRaster[n];
        int16_t* blk = ctx->coeffs + 16 * b;
        if (i16) {
            if (!H264DEC_BlockCavlc(bs, scan, 1, 15, PredictNc(ctx, b), blk, &count, 15))
                return 0;
            // AC levels are scaled here; position 0 holds the scaled DC.
            for (int p = 1; p < 16; ++p)
                if (blk[p])
                    blk[p] = int16_t(blk[p] * ctx->lumaFactors[(p & 3) + 4 * ((p >> 2) & 1)]);
        } else if (!H264DEC_BlockCavlc(bs, scan, 0, 16, PredictNc(ctx, b), blk, &count, 15)) {
            return 0;
        }
        *NzEntry(ctx->nzRow[0], ctx->mbX, b) = int8_t(count);
        if (count)
            info->codedBits = uint16_t(info->codedBits | (1u << b));
    }
    // DC counts are not recorded; only the AC blocks below supply context for later chroma blocks.
    if (cbp >= 16) {
        if (!ChromaDc(bs, ctx->coeffs + 16 * 16) || !ChromaDc(bs, ctx->coeffs + 16 * 20))
            return 0;
    }
    if (cbp >= 32) {
        for (int e = 16; e < 24; ++e) {
            if (!H264DEC_BlockCavlc(bs, scan, 1, 15, PredictNc(ctx, e), ctx->coeffs + 16 * e, &count, 15))
                return 0;
            *NzEntry(ctx->nzRow[0], ctx->mbX, e) = int8_t(count);
        }
    }
    return 1;
}

// The 16 Intra 4x4 modes (or mode 2 everywhere) into the intra-mode plane.
void IntraModes(ORV264DEC_CONTEXT* ctx, bool intra4)
{
    // Runs for inter macroblocks too, so a later Intra 4x4 neighbour predicts from mode 2 instead
    // of a value left from before. Coding order matters, as each block reads the modes of blocks
    // already written.
    const int pitch = ctx->codedWidth / 4;
    int8_t* plane = ctx->intraModes;
    const int x0 = 4 * ctx->mbX, y0 = 4 * ctx->mbY;
    for (int n = 0; n < 16; ++n) {
        const int b = kBlkRaster[n];
        const int x = x0 + (b & 3), y = y0 + (b >> 2);
        int8_t* at = plane + size_t(y) * size_t(pitch) + size_t(x);
        if (!intra4) {
            *at = 2;
            continue;
        }
        // Mode 2 is the prediction when the left or the upper block lies outside the picture;
        // otherwise the smaller of the two modes is used.
        int pred = 2;
        if (x > 0 && y > 0) {
            const int a = at[-1], u = at[-pitch];
            pred = a < u ? a : u;
        }
        H264DEC_BITSTREAM* bs = &ctx->bs;
        int mode = pred;
        // A set bit accepts the prediction. Otherwise three bits name one of the other modes,
        // stepping over the predicted one: with pred = 4, rem 3 stays 3 and rem 4 becomes 5.
        if (!H264DEC_ReadBits(bs, 1)) {
            const int rem = int(H264DEC_ReadBits(bs, 3));
            mode = rem < pred ? rem : rem + 1;
        }
        *at = int8_t(mode);
    }
}

void PSkipVector(ORV264DEC_CONTEXT* ctx)
{
    const int mb = ctx->mbIndex, w = ctx->mbWidth;
    ORV264_REF_SET* set = ctx->curSet;
    ORV264_MV mv{0, 0};
    // The border tests must come first: they stop the evaluation before mb - 1 or mb - w could
    // refer to a macroblock that is not a neighbour. Past them, a left or upper inter neighbour
    // with a zero vector also forces zero.
    const bool zero = ctx->mbX == 0 || ctx->mbY == 0 ||
                      (set->mbByte[mb - 1] == 0 && set->colMv[mb - 1].x == 0 && set->colMv[mb - 1].y == 0) ||
                      (set->mbByte[mb - w] == 0 && set->colMv[mb - w].x == 0 && set->colMv[mb - w].y == 0);
    if (!zero)
        mv = ORV264_PredictMv(ctx, 0);
    set->colMv[mb] = mv;
    // Marks the macroblock as inter, so later macroblocks treat its vector as a match.
    set->mbByte[mb] = 0;
}

void DirectVectors(ORV264DEC_CONTEXT* ctx)
{
    const ORV264_MV col = ORV264_ColocatedMv(ctx);
    // The scale is in 1/256 units, with 128 added for rounding. For directScale = 128 and col.x =
    // 10, list 0 gets 1408 >> 8 = 5 and list 1 gets -1152 >> 8 = -5.
    const int dsf = ctx->directScale;
    int l0[2] = {(dsf * col.x + 128) >> 8, (dsf * col.y + 128) >> 8};
    int l1[2] = {((dsf - 256) * col.x + 128) >> 8, ((dsf - 256) * col.y + 128) >> 8};
    // Vectors of border macroblocks may reach 30 samples outward to the left or top and 29 to the
    // right or bottom, which is -120 and 116 in quarter samples.
    auto clampLow = [](int* v) { *v = *v < -120 ? -120 : *v; };
    auto clampHigh = [](int* v) { *v = *v > 116 ? 116 : *v; };
    if (ctx->mbX == 0) {
        clampLow(&l0[0]);
        clampLow(&l1[0]);
    }
    if (ctx->mbX == ctx->mbWidth - 1) {
        clampHigh(&l0[0]);
        clampHigh(&l1[0]);
    }
    if (ctx->mbY == 0) {
        clampLow(&l0[1]);
        clampLow(&l1[1]);
    }
    if (ctx->mbY == ctx->mbHeight - 1) {
        clampHigh(&l0[1]);
        clampHigh(&l1[1]);
    }
    const int mb = ctx->mbIndex;
    // Unlike level 20, direct vectors go into the ordinary lists and are flagged as used, so
    // prediction and the loop filter treat them like coded ones.
    ctx->listMv[0][mb] = ORV264_MV{int16_t(l0[0]), int16_t(l0[1])};
    ctx->listMv[1][mb] = ORV264_MV{int16_t(l1[0]), int16_t(l1[1])};
    ctx->refFlag[0][mb] = 0;
    ctx->refFlag[1][mb] = 0;
}

}  // namespace

int ORV264_ParseMbLevel90(ORV264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    int value = 0;
    ORV264_ReadMbType(ctx, &value);
    // The 8x8 transform is not accepted at this level; such a picture fails at its first
    // macroblock.
    if (!ORV264_MapMbType(ctx, value) || (ctx->flags & ORV_FLAG_8X8))
        return -1;
    ORV264_MB_INFO* info = &ctx->mbInfo[ctx->mbIndex];
    const int kind = info->kind;
    const bool intra = kind == ORV_MB_INTRA4 || kind == ORV_MB_INTRA16;
    if (kind == ORV_MB_SKIP_DIRECT) {
        if (ctx->sliceType == ORV_SLICE_P)
            PSkipVector(ctx);
        else
            DirectVectors(ctx);
    } else if (!intra) {
        ORV264_ReadMotion(ctx);
    }
    // Must come after the motion step and before the chroma mode, because both parts read from the
    // bit stream in this order.
    IntraModes(ctx, kind == ORV_MB_INTRA4);
    if (intra)
        ctx->chromaMode = H264DEC_ReadUe(bs);
    if (kind == ORV_MB_SKIP_DIRECT) {
        if (ctx->sliceType == ORV_SLICE_P)
            return 0;
        // As in the level-20 parser, -1 here marks a coded direct macroblock, which still has a
        // pattern to read.
        if (ctx->skipRun >= 0)
            return 1;
    }
    // An Intra 16x16 type already carries its pattern. Even when that is 0, a QP difference and
    // the luma DC block follow, so this kind does not take the early return.
    if (kind != ORV_MB_INTRA16) {
        const int32_t cbp = H264DEC_ReadMe(bs, kind == ORV_MB_INTRA4 ? 0 : 1);
        if (cbp < 0)
            return -1;
        ctx->cbp = cbp;
        if (cbp == 0)
            return 2;
    }
    H264DEC_ReadSe(bs);  // mb_qp_delta: the QP stays the slice QP
    return Residual(ctx) ? 2 : -1;
}
