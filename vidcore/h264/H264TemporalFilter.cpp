#include "h264/H264TemporalFilter.h"

#include <cstring>

#include "h264/H264DecContext.h"
#include "h264/H264Dsp.h"

namespace {

constexpr int kBlendWeight[4] = {0, 1, 3, 7};
constexpr int kBlendRound[4] = {0, 1, 2, 4};

inline int MapRowLength(int width) { return width / 4 + 2; }

}  // namespace

void H264DEC_TemporalThresholds(uint16_t* out, int qp)
{
    // x = 1.5, 1.75 or 2.0 in quarters, so t stays exact in integers.
    const int quarters = qp <= 14 ? 6 : qp <= 19 ? 7 : 8;
    const int t = quarters * (qp - 6) / 4;
    out[0] = uint16_t(8 * t);
    out[1] = uint16_t(16 * t);
    out[2] = uint16_t(32 * t);
}

void H264DSP_TemporalFilterBlock_C(uint8_t* cur, const uint8_t* prev, int pitch, uint16_t* energy, int mapRow, int qp,
                                   const uint8_t* staticFlags, int iSlice)
{
    if (qp <= 6)
        return;
    uint16_t th[3];
    H264DEC_TemporalThresholds(th, qp);
    uint16_t result[16];
    for (int b = 0; b < 16; ++b) {
        const int bx = b & 3, by = b >> 2;
        if (!staticFlags[b] && !iSlice) {
            result[b] = th[2];
            continue;
        }
        uint8_t* c = cur + 4 * by * pitch + 4 * bx;
        const uint8_t* p = prev + 4 * by * pitch + 4 * bx;
        uint32_t sum = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int diff = int(c[y * pitch + x]) - int(p[y * pitch + x]);
                sum += uint32_t(diff * diff);
            }
        const uint32_t d = sum >> 4;
        // The map is untouched until the macroblock ends: neighbours inside
        // it still hold the previous picture's values.
        const uint16_t* e0 = energy + by * mapRow + bx;
        const uint32_t e = uint32_t(e0[-mapRow]) + e0[mapRow] + e0[-1] + e0[1] + 4 * d;
        const int k = e <= th[0] ? 3 : e <= th[1] ? 2 : e <= th[2] ? 1 : 0;
        if (k) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    uint8_t& s = c[y * pitch + x];
                    s = uint8_t((kBlendRound[k] + kBlendWeight[k] * p[y * pitch + x] + s) >> k);
                }
        }
        result[b] = uint16_t(d);
    }
    for (int b = 0; b < 16; ++b)
        energy[(b >> 2) * mapRow + (b & 3)] = result[b];
}

void H264DEC_TemporalFilterField(uint8_t* cur, const uint8_t* prev, int width, int rows, int pitch, uint16_t* map,
                                 const uint8_t* qp, const uint8_t* staticFlags, int iSlice)
{
    const int mapRow = MapRowLength(width);
    const int mbCols = (width + 15) / 16;
    const int mbRows = (rows + 15) / 16;
    H264TemporalFilterFn block = H264_SLOT(TemporalFilterBlock);
    for (int my = 0; my < mbRows; ++my)
        for (int mx = 0; mx < mbCols; ++mx) {
            const int mb = my * mbCols + mx;
            const long at = long(16 * my) * pitch + 16 * mx;
            block(cur + at, prev + at, pitch, map + (1 + 4 * my) * mapRow + 1 + 4 * mx, mapRow, qp[mb],
                  staticFlags + 16 * mb, iSlice);
        }
}

void H264DEC_ExtendEnergyMap(uint16_t* map, int width, int rows)
{
    const int len = MapRowLength(width);
    const int last = rows / 4;
    std::memcpy(map, map + len, sizeof(uint16_t) * size_t(len));
    for (int r = 0; r <= last; ++r) {
        uint16_t* row = map + r * len;
        row[0] = row[1];
        row[len - 1] = row[len - 2];
    }
    std::memcpy(map + (last + 1) * len, map + last * len, sizeof(uint16_t) * size_t(len));
}

void H264DEC_ResetTemporalFilter(H264DEC_CONTEXT* ctx)
{
    std::memset(ctx->denoiseMap, 0xFF, ctx->denoiseMapSize);
}

void H264DEC_TemporalFilter(H264DEC_CONTEXT* ctx, const H264DEC_PICTURE* pic)
{
    const int W = ctx->padWidth, H = ctx->padHeight;
    const int framePitch = ctx->lumaPitch;
    const bool fields = ctx->fieldCoded;

    ctx->denoiseCurrent ^= 1;
    uint8_t* cur = ctx->denoiseLuma[ctx->denoiseCurrent];
    const uint8_t* prev = ctx->denoiseLuma[ctx->denoiseCurrent ^ 1];
    std::memcpy(cur, pic->luma + size_t(kH264LumaBorderY) * size_t(framePitch), size_t(H) * size_t(framePitch));
    ctx->outputSource = cur + kH264LumaBorderX;

    const int iSlice = ctx->iSliceSeen;
    if (iSlice && ctx->denoisePrevISlice) {
        H264DEC_ResetTemporalFilter(ctx);
        return;
    }
    uint16_t* map = reinterpret_cast<uint16_t*>(ctx->denoiseMap);
    uint8_t* c = cur + kH264LumaBorderX;
    const uint8_t* p = prev + kH264LumaBorderX;
    if (!fields) {
        H264DEC_TemporalFilterField(c, p, W, H, framePitch, map, ctx->mbQp, ctx->staticFlags, iSlice);
        H264DEC_ExtendEnergyMap(map, W, H);
    } else {
        const int rows = H / 2;
        const int fieldMbs = ctx->mbCount / 2;
        const size_t fieldMap = size_t(rows / 4 + 2) * size_t(MapRowLength(W));
        for (int f = 0; f < 2; ++f) {
            uint16_t* m = map + f * fieldMap;
            H264DEC_TemporalFilterField(c + f * framePitch, p + f * framePitch, W, rows, 2 * framePitch, m,
                                        ctx->mbQp + f * fieldMbs, ctx->staticFlags + 16 * f * fieldMbs, iSlice);
            H264DEC_ExtendEnergyMap(m, W, rows);
        }
    }
    ctx->denoisePrevISlice = uint8_t(iSlice);
}
