#include "h264/H264PictureBorder.h"

#include <cstring>

#include "h264/H264Dec.h"
#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"

namespace {

constexpr int kLumaRows = 20;
constexpr int kChromaRows = 10;

void FillRows(uint8_t* plane, int originRow, int rows, int pitch, int field, int count)
{
    // Field rows are every second plane row from the field's own first row.
    int step = field ? 2 * pitch : pitch;
    uint8_t* first = plane + originRow * pitch;
    uint8_t* last = first + (rows - 1) * step;
    for (int n = 1; n <= count; ++n) {
        std::memcpy(first - n * step, first, size_t(pitch));
        std::memcpy(last + n * step, last, size_t(pitch));
    }
}

// 32 bytes of a repeated 8-byte pattern, in four 8-byte stores (no call
// per row and side).
inline void Fill32(uint8_t* dst, uint64_t pattern)
{
    for (int i = 0; i < 4; ++i)
        std::memcpy(dst + 8 * i, &pattern, 8);
}

void PadLumaColumns(uint8_t* row, int W, int step, int rows)
{
    constexpr uint64_t kBytes = 0x0101010101010101ull;
    for (int y = 0; y < rows; ++y, row += step) {
        Fill32(row - 32, row[0] * kBytes);
        Fill32(row + W, row[W - 1] * kBytes);
    }
}

// Four Cb/Cr pairs in memory order: every 16-bit lane holds the pair as
// loaded, whatever the byte order.
inline uint64_t PairPattern(const uint8_t* pair)
{
    uint16_t v;
    std::memcpy(&v, pair, 2);
    return v * 0x0001000100010001ull;
}

void PadChromaColumns(uint8_t* row, int W, int step, int rows)
{
    for (int y = 0; y < rows; ++y, row += step) {
        Fill32(row - 32, PairPattern(row));
        Fill32(row + W, PairPattern(row + W - 2));
    }
}

// Rows of a frame that no later macroblock changes once its first `mbRows`
// macroblock rows are complete: the next row's top edge filtering rewrites
// up to three luma rows (p0..p2) and one chroma row (p0) above it.
int FinalLumaRows(const H264DEC_CONTEXT* ctx, int mbRows)
{
    return mbRows >= ctx->mbHeight ? ctx->padHeight : mbRows > 0 ? 16 * mbRows - 3 : 0;
}

int FinalChromaRows(const H264DEC_CONTEXT* ctx, int mbRows)
{
    return mbRows >= ctx->mbHeight ? ctx->padHeight / 2 : mbRows > 0 ? 8 * mbRows - 1 : 0;
}

}  // namespace

void H264DEC_PadReferenceColumns(uint8_t* plane, int W, int H, int field)
{
    int pitch = W + 64;
    PadLumaColumns(plane + kH264LumaBorderY * pitch + kH264LumaBorderX, W, field ? 2 * pitch : pitch,
                   field ? H / 2 : H);
}

void H264DEC_PadReferenceColumnsChroma(uint8_t* plane, int W, int chromaH, int field)
{
    int pitch = W + 64;
    PadChromaColumns(plane + kH264ChromaBorderY * pitch + kH264LumaBorderX, W, field ? 2 * pitch : pitch,
                     field ? chromaH / 2 : chromaH);
}

void H264DEC_StartRowPadding(H264DEC_CONTEXT* ctx)
{
    // Only a picture whose first slice makes it a reference; marking may
    // make one of the others a reference at its end, which then pads it all.
    ctx->padByRow = ctx->curPic->nalRefIdc != 0;
    ctx->padMbNext = 0;
}

void H264DEC_CheckRowPadding(H264DEC_CONTEXT* ctx)
{
    // Field macroblock rows are not the frame's rows, and a slice out of
    // raster order may leave rows above it incomplete: the picture's end
    // pads all of it.
    if (ctx->fieldPic || ctx->firstMb != ctx->padMbNext)
        ctx->padByRow = 0;
}

void H264DEC_PadMbRow(H264DEC_CONTEXT* ctx, int mbRow)
{
    H264DEC_PICTURE* pic = ctx->curPic;
    const int pitch = ctx->lumaPitch;
    const int y0 = FinalLumaRows(ctx, mbRow), y1 = FinalLumaRows(ctx, mbRow + 1);
    const int c0 = FinalChromaRows(ctx, mbRow), c1 = FinalChromaRows(ctx, mbRow + 1);
    PadLumaColumns(H264LumaOrigin(ctx, pic->luma) + y0 * pitch, ctx->padWidth, pitch, y1 - y0);
    PadChromaColumns(H264ChromaOrigin(ctx, pic->chroma) + c0 * pitch, ctx->padWidth, pitch, c1 - c0);
}

void H264DEC_PadDecodedColumns(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic, int structure)
{
    const int pitch = ctx->lumaPitch;
    if (structure != 3) {
        const int shift = structure == 2 ? pitch : 0;
        H264DEC_PadReferenceColumns(pic->luma + shift, ctx->padWidth, ctx->padHeight, 1);
        H264DEC_PadReferenceColumnsChroma(pic->chroma + shift, ctx->padWidth, ctx->padHeight / 2, 1);
        return;
    }
    const int done = ctx->padByRow ? ctx->padMbNext / ctx->mbWidth : 0;
    const int y0 = FinalLumaRows(ctx, done), c0 = FinalChromaRows(ctx, done);
    PadLumaColumns(H264LumaOrigin(ctx, pic->luma) + y0 * pitch, ctx->padWidth, pitch, ctx->padHeight - y0);
    PadChromaColumns(H264ChromaOrigin(ctx, pic->chroma) + c0 * pitch, ctx->padWidth, pitch,
                     ctx->padHeight / 2 - c0);
}

void H264DEC_PadReferenceRows(uint8_t* plane, int, int rows, int pitch, int field)
{
    FillRows(plane, kH264LumaBorderY, rows, pitch, field, kLumaRows);
}

void H264DEC_PadReferenceRowsChroma(uint8_t* plane, int, int rows, int pitch, int field)
{
    FillRows(plane, kH264ChromaBorderY, rows, pitch, field, kChromaRows);
}

void H264DSP_SplitChromaPlanes_C(const uint8_t* src, uint8_t* cb, uint8_t* cr, int pairs, int rows, int srcPitch)
{
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * srcPitch;
        for (int x = 0; x < pairs; ++x) {
            cb[x] = s[2 * x];
            cr[x] = s[2 * x + 1];
        }
        cb += pairs;
        cr += pairs;
    }
}

void H264DEC_OutputPicture(H264DEC_CONTEXT* ctx, H264DEC_PICTURE* pic, H264DEC_IO* io)
{
    int w = ctx->outWidth;
    if (ctx->curSps && ctx->curSps->frame_cropping_flag)
        w -= 2 * ctx->curSps->frame_crop_right_offset;
    int h = ctx->outHeight;
    io->outWidth = w;
    io->outHeight = h;
    io->frameInfo->fieldCoded = ctx->fieldCoded ? 1 : 0;

    const int pitch = ctx->lumaPitch;
    const uint8_t* luma = ctx->outputSource;
    const uint8_t* chroma = H264ChromaOrigin(ctx, pic->chroma);
    H264SplitChromaFn split = H264_SLOT(SplitChromaPlanes);
    if (!ctx->fieldCoded) {
        for (int y = 0; y < h; ++y)
            std::memcpy(io->y + size_t(y) * size_t(w), luma + y * pitch, size_t(w));
        split(chroma, io->cb, io->cr, w / 2, h / 2, pitch);
        return;
    }
    int half = h / 2;
    for (int f = 0; f < 2; ++f) {
        uint8_t* dst = io->y + size_t(f) * size_t(half) * size_t(w);
        const uint8_t* src = luma + f * pitch;
        for (int y = 0; y < half; ++y)
            std::memcpy(dst + size_t(y) * size_t(w), src + 2 * y * pitch, size_t(w));
        size_t chromaOff = size_t(f) * size_t(h / 4) * size_t(w / 2);
        split(chroma + f * pitch, io->cb + chromaOff, io->cr + chromaOff, w / 2, h / 4, 2 * pitch);
    }
}
