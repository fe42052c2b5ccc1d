// Level-20 macroblock layer: paired intra modes, run-level residual codes
// built on exp-Golomb code words, the optional 8x8 transform and the
// watermark bytes hidden in chroma levels.
#include <cstring>

#include "orv264/Orv264Internal.h"
#include "orv264/Orv264Level20Tables.h"

namespace {

// A run of at most `n` levels over `positions`; stops at the end-of-block code.
// Returns the number of nonzero levels placed.
int ReadRun(H264DEC_BITSTREAM* bs, OrvRunLevelCode code, const uint8_t* positions, int n, int16_t* out)
{
    // Starting at -1 makes a run of 0 land on position 0; a first pair with run 2 lands on
    // position 2.
    int pos = -1, placed = 0, run = 0, level = 0;
    while (ORV264_ReadRunLevel(bs, code, &run, &level)) {
        pos += run + 1;
        if (pos >= n)
            break;  // a run past the block ends it
        out[positions[pos]] = int16_t(level);
        ++placed;
        if (pos == n - 1) {
            ORV264_ReadRunLevel(bs, code, &run, &level);  // the end-of-block code of a full block
            break;
        }
    }
    return placed;
}

// The four DC levels of a component go to position 0 of its four blocks, which lie 16 coefficients
// apart.
const uint8_t kChromaDcPos[4] = {0, 16, 32, 48};
// Scan order without position 0, which belongs to the DC level, so a run counts from the first AC
// coefficient.
const uint8_t kAcPositions[15] = {4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

// Decodes one pair of blocks: the left one from (top, left), the right one
// from (its top, the left block's new mode).
int DecodePair(int code, int topL, int left, int topR, int* modeL, int* modeR)
{
    // A neighbour's mode outside the six of this level (-1: none) is left in the
    // plane by a picture of the other level: the stream is broken.
    auto known = [](int m) { return m >= -1 && m <= 5; };
    // This check keeps the table indices in range: modes -1 to 5 become rows 0 to 6, and codes
    // stay below 36.
    if (code < 0 || code > 35 || !known(topL) || !known(left) || !known(topR))
        return 0;
    *modeL = kOrvModeContext[topL + 1][left + 1][kOrvModePair[code][0]];
    *modeR = kOrvModeContext[topR + 1][*modeL + 1][kOrvModePair[code][1]];
    return 1;
}

int IntraModes4x4(ORV264DEC_CONTEXT* ctx)
{
    const int pitch = ctx->codedWidth / 4;
    int8_t* plane = ctx->intraModes;
    const int x0 = 4 * ctx->mbX, y0 = 4 * ctx->mbY;
    for (int q = 0; q < 4; ++q)
        for (int half = 0; half < 2; ++half) {
            // Each code covers two blocks side by side. Quadrants go in raster order, upper pair
            // first: q = 3 with half = 1 gives the blocks at x0 + 2 and x0 + 3 in row y0 + 3.
            const int x = x0 + 2 * (q & 1), y = y0 + 2 * (q >> 1) + half;
            int8_t* at = plane + size_t(y) * size_t(pitch) + size_t(x);
            const int top0 = y > 0 ? at[-pitch] : -1, top1 = y > 0 ? at[1 - pitch] : -1;
            const int left = x > 0 ? at[-1] : -1;
            int a = 0, b = 0;
            if (!DecodePair(H264DEC_ReadUe(&ctx->bs), top0, left, top1, &a, &b))
                return 0;
            // Stored at once, since the next pairs read these modes as their upper or left
            // neighbours.
            at[0] = int8_t(a);
            at[1] = int8_t(b);
        }
    return 1;
}

int IntraModes8x8(ORV264DEC_CONTEXT* ctx)
{
    // With the 8x8 transform the plane holds one mode per 8x8 block, so its pitch is half that of
    // the 4x4 case and a macroblock needs only two pairs.
    const int pitch = ctx->codedWidth / 8;
    int8_t* plane = ctx->intraModes;
    for (int half = 0; half < 2; ++half) {
        const int x = 2 * ctx->mbX, y = 2 * ctx->mbY + half;
        int8_t* at = plane + size_t(y) * size_t(pitch) + size_t(x);
        const int top0 = y > 0 ? at[-pitch] : -1, top1 = y > 0 ? at[1 - pitch] : -1;
        const int left = x > 0 ? at[-1] : -1;
        int a = 0, b = 0;
        if (!DecodePair(H264DEC_ReadUe(&ctx->bs), top0, left, top1, &a, &b))
            return 0;
        at[0] = int8_t(a);
        at[1] = int8_t(b);
    }
    return 1;
}

// Splits the anchor's vector by time: i / d of it points one way and (i - d) / d the other. With i
// = 1, d = 3 and col.x = 9 the two parts are 3 and -6. Division truncates toward zero.
void DirectVectors(ORV264DEC_CONTEXT* ctx)
{
    const ORV264_MV col = ORV264_ColocatedMv(ctx);
    // A distance of 0 is replaced by 1 so that the divisions below are defined. bIndex is already
    // 1 for the first B picture after a P, because DecodeField raises it before parsing.
    const int i = ctx->bIndex, d = ctx->anchorDistance ? ctx->anchorDistance : 1;
    int v[2][2] = {{i * col.x / d, i * col.y / d}, {(i - d) * col.x / d, (i - d) * col.y / d}};
    if (ctx->flags & (ORV_FLAG_6TAP | ORV_FLAG_4TAP)) {
        const int e = (ctx->flags & ORV_FLAG_6TAP) ? 3 : 2;
        // In quarter samples: e = 3 gives -120 to 116 and e = 2 gives -124 to 120. Only
        // macroblocks at a picture border are limited, each on the sides that face outward.
        const int lo = 4 * e - 132, hi = (32 - e) * 4;
        for (int l = 0; l < 2; ++l) {
            if (ctx->mbX == 0 && v[l][0] < lo)
                v[l][0] = lo;
            if (ctx->mbX == ctx->mbWidth - 1 && v[l][0] > hi)
                v[l][0] = hi;
            if (ctx->mbY == 0 && v[l][1] < lo)
                v[l][1] = lo;
            if (ctx->mbY == ctx->mbHeight - 1 && v[l][1] > hi)
                v[l][1] = hi;
        }
    } else {
        // Without either filter flag the vectors are cut to even values toward zero, which leaves
        // half-sample steps: 5 becomes 4 and -5 becomes -4.
        for (int l = 0; l < 2; ++l)
            for (int c = 0; c < 2; ++c)
                v[l][c] = v[l][c] / 2 * 2;
    }
    // Kept apart from listMv and refFlag, so macroblocks that predict from a direct neighbour see
    // no match and a zero vector.
    for (int l = 0; l < 2; ++l)
        ctx->directMv[l][ctx->mbIndex] = ORV264_MV{int16_t(v[l][0]), int16_t(v[l][1])};
}

// Each pair of chroma blocks yields one byte, four bits per block with the first block in the low
// half. The bits are the XOR of the positions that hold odd levels: odd levels at 3 and 5 give 6.
// It has to see the levels as they were read, before any scaling changes their parity.
void Watermark(ORV264DEC_CONTEXT* ctx)
{
    for (int pair = 0; pair < 4; ++pair) {
        uint8_t byte = 0;
        for (int half = 0; half < 2; ++half) {
            const int16_t* blk = ctx->coeffs + 16 * (16 + 2 * pair + half);
            int x = 0;
            for (int p = 1; p < 16; ++p)
                if (blk[p] & 1)
                    x ^= p;
            byte = uint8_t(byte | (x << (4 * half)));
        }
        ctx->watermark[ctx->watermarkIndex] = byte;
        // When the buffer is full the index stays on the last byte, and later bytes overwrite it
        // instead of running past the end.
        if (++ctx->watermarkIndex >= ctx->watermarkSize)
            ctx->watermarkIndex = ctx->watermarkSize - 1;
    }
}

void Residual(ORV264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    ORV264_MB_INFO* info = &ctx->mbInfo[ctx->mbIndex];
    const int cbp = ctx->cbp;
    const bool intraNxN = info->kind == ORV_MB_INTRA4;
    const bool lowQp = ctx->qp < 24;
    if (ctx->flags & ORV_FLAG_8X8) {
        for (int q = 0; q < 4; ++q) {
            if (!(cbp & (1 << q)))
                continue;
            int16_t* blk = ctx->coeffs + 64 * q;
            // The 64 coefficients come as eight runs of 8 here and as four runs of 16 in the other
            // branch, each run with its own end-of-block code.
            if (intraNxN && lowQp) {
                for (int r = 0; r < 4; ++r)
                    for (int h = 0; h < 2; ++h)
                        ReadRun(bs, ORV_CODE_INTRA, kOrvIntra8x8Groups[r][h], 8, blk);
            } else {
                for (int r = 0; r < 4; ++r)
                    ReadRun(bs, ORV_CODE_INTER, kOrvInter8x8Runs[r], 16, blk);
                // Marks the four 4x4 blocks of the quadrant for the loop filter, whether or not a
                // level was placed. For q = 3 the shift is 10, giving 0xCC00: blocks 10, 11, 14
                // and 15.
                const int bits = 0x33 << (2 * (q & 1) + 8 * (q >> 1));
                info->codedBits = uint16_t(info->codedBits | bits);
            }
        }
    } else {
        for (int q = 0; q < 4; ++q) {
            if (!(cbp & (1 << q)))
                continue;
            for (int k = 0; k < 4; ++k) {
                // Turns quadrant and block number into a raster index: q = 1, k = 2 gives 2 + 4 =
                // 6, which is column 2 of row 1.
                const int b = 2 * (q & 1) + 8 * (q >> 1) + (k & 1) + 4 * (k >> 1);
                int16_t* blk = ctx->coeffs + 16 * b;
                int placed;
                if (intraNxN && lowQp)
                    placed = ReadRun(bs, ORV_CODE_INTRA, kOrvDoubleScan[0], 8, blk) +
                             ReadRun(bs, ORV_CODE_INTRA, kOrvDoubleScan[1], 8, blk);
                else
                    placed = ReadRun(bs, ORV_CODE_INTER, kOrvZigzag4x4, 16, blk);
                if (placed)
                    info->codedBits = uint16_t(info->codedBits | (1u << b));
            }
        }
    }
    // The pattern holds chroma above its four luma bits: 16 and up has DC levels, 32 and up has AC
    // levels as well.
    if (cbp >= 16) {
        ReadRun(bs, ORV_CODE_CHROMA_DC, kChromaDcPos, 4, ctx->coeffs + 16 * 16);
        ReadRun(bs, ORV_CODE_CHROMA_DC, kChromaDcPos, 4, ctx->coeffs + 16 * 20);
    }
    if (cbp >= 32) {
        for (int e = 16; e < 24; ++e)
            ReadRun(bs, ORV_CODE_INTER, kAcPositions, 15, ctx->coeffs + 16 * e);
        if (ctx->userData && ctx->sliceType != ORV_SLICE_B)
            Watermark(ctx);
    }
}

}  // namespace

// Returns -1 for a broken macroblock, 0 for a skipped P, 1 for a skipped B and 2 otherwise.
int ORV264_ParseMbLevel20(ORV264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    int value = 0;
    ORV264_ReadMbType(ctx, &value);
    if (!ORV264_MapMbType(ctx, value))
        return -1;
    const int mb = ctx->mbIndex;
    const int kind = ctx->mbInfo[mb].kind;
    if (kind == ORV_MB_INTRA4) {
        if (!((ctx->flags & ORV_FLAG_8X8) ? IntraModes8x8(ctx) : IntraModes4x4(ctx)))
            return -1;
    } else if (kind == ORV_MB_SKIP_DIRECT) {
        if (ctx->sliceType == ORV_SLICE_B) {
            DirectVectors(ctx);
        } else {
            // At this level a skipped P macroblock has a zero vector without prediction. It is
            // still marked as inter, so its neighbours count it as a match.
            ctx->curSet->colMv[mb] = ORV264_MV{0, 0};
            ctx->curSet->mbByte[mb] = 0;
        }
    } else {
        ORV264_ReadMotion(ctx);
    }
    if (kind == ORV_MB_SKIP_DIRECT) {
        if (ctx->sliceType == ORV_SLICE_P)
            return 0;
        // A coded type sets skipRun to -1, so 0 or more means the macroblock came from a skip run
        // and has no further syntax. A coded direct macroblock goes on to its pattern.
        if (ctx->skipRun >= 0)
            return 1;
    }
    const bool intra = kind == ORV_MB_INTRA4 || kind == ORV_MB_INTRA16;
    const int32_t cbp = H264DEC_ReadMe(bs, intra ? 0 : 1);
    if (cbp < 0)
        return -1;
    ctx->cbp = cbp;
    // An empty pattern is followed by neither a QP difference nor levels, so reading on would
    // consume bits of the next macroblock.
    if (cbp == 0)
        return 2;
    H264DEC_ReadSe(bs);  // mb_qp_delta: not used
    Residual(ctx);
    return 2;
}
