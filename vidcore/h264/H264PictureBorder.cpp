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

}  // namespace

void H264DEC_PadReferenceColumns(uint8_t* plane, int W, int H, int field)
{
    int pitch = W + 64;
    int step = field ? 2 * pitch : pitch;
    int rows = field ? H / 2 : H;
    uint8_t* row = plane + kH264LumaBorderY * pitch + kH264LumaBorderX;
    for (int y = 0; y < rows; ++y, row += step) {
        std::memset(row - 32, row[0], 32);
        std::memset(row + W, row[W - 1], 32);
    }
}

void H264DEC_PadReferenceColumnsChroma(uint8_t* plane, int W, int chromaH, int field)
{
    int pitch = W + 64;
    int step = field ? 2 * pitch : pitch;
    int rows = field ? chromaH / 2 : chromaH;
    uint8_t* row = plane + kH264ChromaBorderY * pitch + kH264LumaBorderX;
    for (int y = 0; y < rows; ++y, row += step) {
        for (int i = 0; i < 16; ++i) {
            row[-32 + 2 * i] = row[0];
            row[-31 + 2 * i] = row[1];
            row[W + 2 * i] = row[W - 2];
            row[W + 1 + 2 * i] = row[W - 1];
        }
    }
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
