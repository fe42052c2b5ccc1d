// The macroblock loop and what both syntax levels share: skip runs,
// macroblock types, vector prediction, differences and clamping.
#include <cstring>
#include <utility>

#include "orv264/Orv264Internal.h"

namespace {

// Drives the macroblocks of a field or frame and holds the parsing steps that both syntax levels
// use. ORV264_MacroblockLoop calls the parser chosen in ctx->parseMb, then passes its result to
// reconstruction. The parsers call back in a fixed order: ORV264_ReadMbType, ORV264_MapMbType,
// then the motion functions, which predict from vectors stored by earlier macroblocks. Position,
// skip run, direction and coded pattern travel between these steps in the context.
inline int Median(int a, int b, int c)
{
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    return c < lo ? lo : c > hi ? hi : c;
}

// An available neighbour with ref -1 still supplies its vector to the median; an unavailable one
// counts as a zero vector.
struct Neighbour {
    bool avail;
    int ref;  // 0 matches, -1 not
    ORV264_MV mv;
};

}  // namespace

int ORV264_MacroblockLoop(ORV264DEC_CONTEXT* ctx)
{
    // Each macroblock has 24 coefficient counts, and one extra column in front stands for the
    // neighbour left of column 0.
    const size_t rowBytes = size_t(ctx->mbWidth + 1) * 24;
    // The buffer that becomes the row above the first row: nothing available.
    if (ctx->level == 90)
        std::memset(ctx->nzRow[0], 0x80, rowBytes);
    std::memset(ctx->coeffs, 0, sizeof(ctx->coeffs));
    // -1 means that no skip run is pending, so the first P or B macroblock reads one.
    ctx->skipRun = -1;
    ctx->mbIndex = 0;
    for (int my = 0; my < ctx->mbHeight; ++my) {
        if (ctx->level == 90) {
            // The finished row becomes the row above. Clearing starts at byte 24 so that the extra
            // left column keeps its contents, and macroblocks that store no counts read as 0.
            std::swap(ctx->nzRow[0], ctx->nzRow[1]);
            std::memset(ctx->nzRow[0] + 24, 0, rowBytes - 24);
        }
        for (int mx = 0; mx < ctx->mbWidth; ++mx) {
            ctx->mbX = mx;
            ctx->mbY = my;
            ctx->mbIndex = my * ctx->mbWidth + mx;
            int result = ctx->parseMb(ctx);
            // Macroblocks inside a skip run take no bits, so reading beyond the data is tolerated
            // while a run is still outstanding in a P or B slice.
            if (result >= 0 && ORV264_BitsLeftPast(&ctx->bs) &&
                !(ctx->sliceType != ORV_SLICE_I && ctx->skipRun > 0))
                result = -1;
            if (result < 0)
                return 0;
            // The result is 0 for a skipped P macroblock, 1 for a skipped B one and 2 for the
            // rest.
            ORV264_Reconstruct(ctx, result);
        }
    }
    return 1;
}

int ORV264_ReadMbType(ORV264DEC_CONTEXT* ctx, int* value)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    if (ctx->sliceType == ORV_SLICE_I) {
        *value = H264DEC_ReadUe(bs);
        return 1;
    }
    if (ctx->skipRun == -1)
        ctx->skipRun = H264DEC_ReadUe(bs);
    // A run of 2 goes to 1 and then 0 over two skipped macroblocks; the third finds 0 and reads
    // its type without reading another run.
    if (ctx->skipRun != 0) {
        --ctx->skipRun;
        *value = 0;
        return 0;
    }
    // The cap keeps the P offset below from overflowing, and ORV264_MapMbType rejects the capped
    // value. P types move up by one so that 0 is free to mean skipped.
    const int32_t t = H264DEC_ReadUe(bs);
    *value = t > 100000 ? 100000 : t + (ctx->sliceType == ORV_SLICE_P ? 1 : 0);
    // Besides asking for a new run next time, -1 tells the parsers that this macroblock was coded.
    // A B macroblock of type 0 can be skipped or coded direct, and only this separates the two.
    ctx->skipRun = -1;
    return 1;
}

// Sets the kind, the direction (0 or 1 for one list, 2 for both, -1 for intra) and a fresh coded
// pattern. Returns 0 for a type without a mapping, which fails the macroblock.
int ORV264_MapMbType(ORV264DEC_CONTEXT* ctx, int value)
{
    ORV264_MB_INFO* info = &ctx->mbInfo[ctx->mbIndex];
    info->codedBits = 0;
    ctx->cbp = 0;
    int intra = -1;
    if (ctx->sliceType == ORV_SLICE_I) {
        intra = value;
    } else if (ctx->sliceType == ORV_SLICE_P) {
        if (value <= 5) {
            info->kind = uint16_t(value);
            ctx->direction = 0;
            return 1;
        }
        intra = value - 6;
    } else {
        if (value == 0) {
            info->kind = ORV_MB_SKIP_DIRECT;
            ctx->direction = 2;
            return 1;
        }
        if (value <= 3) {
            info->kind = ORV_MB_INTER_B;
            ctx->direction = value - 1;
            return 1;
        }
        if (value <= 22)
            return 0;
        intra = value - 23;
    }
    ctx->direction = -1;
    if (intra == 0) {
        info->kind = ORV_MB_INTRA4;
        return 1;
    }
    if (intra < 1 || intra > 24)
        return 0;
    // Table 7-11: prediction mode, chroma pattern, luma pattern.
    const int t = intra - 1;
    info->kind = ORV_MB_INTRA16;
    ctx->intra16Mode = t & 3;
    // For intra = 17, t is 16: mode 0, chroma 4 % 3 = 1 and all luma quadrants, so the pattern is
    // 16 + 15 = 31.
    ctx->cbp = ((t >> 2) % 3) << 4 | (t >= 12 ? 15 : 0);
    return 1;
}

// Limits how far a block may point outside the picture, in quarter samples. The offset of 128
// keeps the sums positive near the border: in column 0 the lower limit of 2 allows mv.x down to
// -126, and in the last column the upper limit allows up to 126.
ORV264_MV ORV264_ClampMv(const ORV264DEC_CONTEXT* ctx, ORV264_MV mv)
{
    const int X = 16 * ctx->mbX, Y = 16 * ctx->mbY;
    int x = 4 * X + 128 + mv.x, y = 4 * Y + 128 + mv.y;
    const int xMax = 4 * ctx->codedWidth + 190, yMax = 4 * ctx->codedHeight + 190;
    x = x < 2 ? 2 : x > xMax ? xMax : x;
    y = y < 2 ? 2 : y > yMax ? yMax : y;
    return ORV264_MV{int16_t(x - 4 * X - 128), int16_t(y - 4 * Y - 128)};
}

ORV264_MV ORV264_PredictMv(const ORV264DEC_CONTEXT* ctx, int list)
{
    const bool isB = ctx->sliceType == ORV_SLICE_B;
    const uint8_t* flags = isB ? ctx->refFlag[list] : ctx->curSet->mbByte;
    const ORV264_MV* field = isB ? ctx->listMv[list] : ctx->curSet->colMv;
    const int mx = ctx->mbX, my = ctx->mbY, w = ctx->mbWidth;
    auto at = [&](int x, int y) {
        Neighbour n{false, -1, {0, 0}};
        if (x < 0 || y < 0 || x >= w)
            return n;
        const int i = y * w + x;
        n.avail = true;
        n.ref = flags[i] == 0 ? 0 : -1;
        n.mv = field[i];
        return n;
    };
    Neighbour a = at(mx - 1, my), b = at(mx, my - 1), c = at(mx + 1, my - 1);
    // Above the last column there is nothing to the upper right, so the upper left neighbour
    // stands in.
    if (!c.avail)
        c = at(mx - 1, my - 1);
    // In the top row only the left neighbour exists. Copying it to all three makes the median
    // return its vector whether it matches or not.
    if (!b.avail && !c.avail && a.avail)
        b = c = a;
    const int matches = (a.ref == 0) + (b.ref == 0) + (c.ref == 0);
    if (matches == 1) {
        if (a.ref == 0)
            return a.mv;
        if (b.ref == 0)
            return b.mv;
        return c.mv;
    }
    return ORV264_MV{int16_t(Median(a.mv.x, b.mv.x, c.mv.x)), int16_t(Median(a.mv.y, b.mv.y, c.mv.y))};
}

void ORV264_ReadMotion(ORV264DEC_CONTEXT* ctx)
{
    H264DEC_BITSTREAM* bs = &ctx->bs;
    const int mb = ctx->mbIndex;
    auto read = [&](int list) {
        ORV264_MV mv = ORV264_PredictMv(ctx, list);
        const int32_t dx = H264DEC_ReadSe(bs), dy = H264DEC_ReadSe(bs);
        // Bounding the difference first keeps the sum within 32 bits; the sum is then saturated to
        // what the 16-bit fields can hold.
        const int32_t x = mv.x + (dx > 65535 ? 65535 : dx < -65535 ? -65535 : dx);
        const int32_t y = mv.y + (dy > 65535 ? 65535 : dy < -65535 ? -65535 : dy);
        mv.x = int16_t(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
        mv.y = int16_t(y > 32767 ? 32767 : y < -32768 ? -32768 : y);
        return ORV264_ClampMv(ctx, mv);
    };
    if (ctx->sliceType == ORV_SLICE_P) {
        const ORV264_MV mv = read(0);
        ctx->curSet->mbByte[mb] = 0;
        ctx->curSet->colMv[mb] = mv;
        return;
    }
    if (ctx->sliceType != ORV_SLICE_B)
        return;
    for (int list = 0; list < 2; ++list) {
        if (ctx->direction != list && ctx->direction != 2)
            continue;
        const ORV264_MV mv = read(list);
        // The 0 marks this list as used, so later macroblocks count it as a match in prediction
        // and the loop filter compares its vector.
        ctx->refFlag[list][mb] = 0;
        ctx->listMv[list][mb] = mv;
    }
}

ORV264_MV ORV264_ColocatedMv(const ORV264DEC_CONTEXT* ctx)
{
    return ctx->curSet->colMv[ctx->mbIndex];
}
