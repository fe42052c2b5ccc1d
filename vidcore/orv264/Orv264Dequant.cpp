// Dequantisation factor tables of a picture: the H.264 scale (QP 0..51,
// 4x4 and 8x8) and the codec's early scale (QP -8..39).
#include "h264/H264Tables.h"
#include "orv264/Orv264Internal.h"
#include "orv264/dsp/OrvDeblockTables.h"

namespace {

const int kEarlyBase[6][3] = {{16, 26, 20}, {18, 29, 23}, {20, 32, 25}, {22, 36, 28}, {25, 40, 32}, {28, 45, 36}};

// 4x4 entry (a, c, a, c), (c, b, c, b).
void Entry4x4(int16_t* f, int a, int b, int c)
{
    const int16_t v[8] = {int16_t(a), int16_t(c), int16_t(a), int16_t(c),
                          int16_t(c), int16_t(b), int16_t(c), int16_t(b)};
    for (int k = 0; k < 8; ++k)
        f[k] = v[k];
}

void H264Entry4x4(int16_t* f, int q)
{
    const int m = q % 6, s = q / 6;
    // Storage positions 0 (both even), 5 (both odd), 4 (mixed).
    Entry4x4(f, H264NormAdjust4x4(m, 0) << s, H264NormAdjust4x4(m, 5) << s, H264NormAdjust4x4(m, 4) << s);
}

void EarlyEntry4x4(int16_t* f, int qp)
{
    const int i = qp + 8;
    const int* b = kEarlyBase[i % 6];
    Entry4x4(f, b[0] << (i / 6), b[1] << (i / 6), b[2] << (i / 6));
}

// Rows for horizontal frequencies 0, 1 and 2 of the 8x8 pattern, entry = vertical frequency.
void H264Entry8x8(int16_t* f, int q)
{
    const int m = q % 6, s = q / 6 - 2;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 8; ++y)
            f[8 * k + y] = int16_t(H264NormAdjust8x8(m, 8 * k + y) << s);
}

}  // namespace

int ORV264_SetupFactors(ORV264DEC_CONTEXT* ctx)
{
    const int qp = ctx->qp;
    if (ctx->flags & ORV_FLAG_H264_SCALE) {
        const int q = qp + (ctx->level == 20 ? 12 : 0);
        if (q < 0 || q > 51)
            return 0;
        if (ctx->flags & ORV_FLAG_8X8) {
            if (q < 12)
                return 0;
            H264Entry8x8(ctx->lumaFactors, q);
        } else {
            H264Entry4x4(ctx->lumaFactors, q);
        }
        const int qc = kH264ChromaQp[q];
        if (qc < 6)
            return 0;
        H264Entry4x4(ctx->chromaFactors, qc);
        return 1;
    }
    // The early scale has no 8x8 entries.
    if (qp < 0 || qp > 39 || (ctx->flags & ORV_FLAG_8X8))
        return 0;
    EarlyEntry4x4(ctx->lumaFactors, qp);
    EarlyEntry4x4(ctx->chromaFactors, ORV264_CHROMA_QP40[qp]);
    return 1;
}
