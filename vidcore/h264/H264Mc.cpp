#include "h264/H264Mc.h"

#include <cstring>

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Six-tap sum over p[-2s] .. p[3s], unrounded.
inline int Tap6(const uint8_t* p, int s)
{
    return p[-2 * s] - 5 * p[-s] + 20 * p[0] + 20 * p[s] - 5 * p[2 * s] + p[3 * s];
}

// Planes of one block at pitch kP: integer samples G, horizontal half
// samples b, vertical half samples h, centre samples j. The quarter positions
// average two of them, some taken one column (+1) or one row (+16) on.
enum Plane : uint8_t { kG, kB, kH, kJ };
struct Pick {
    Plane p0;
    uint8_t off0;
    Plane p1;  // kG with off1 0xFF: single source
    uint8_t off1;
};
constexpr uint8_t kOne = 0xFF;
constexpr int kP = 17;  // room for the extra column
constexpr uint8_t kRight = 1, kBelow = kP;

// By 4 * yFrac + xFrac.
constexpr Pick kPicks[16] = {
    {kG, 0, kG, kOne},       {kG, 0, kB, 0},     {kB, 0, kG, kOne},  {kG, kRight, kB, 0},
    {kG, 0, kH, 0},          {kB, 0, kH, 0},     {kB, 0, kJ, 0},     {kB, 0, kH, kRight},
    {kH, 0, kG, kOne},       {kH, 0, kJ, 0},     {kJ, 0, kG, kOne},  {kJ, 0, kH, kRight},
    {kG, kBelow, kH, 0},     {kH, 0, kB, kBelow}, {kJ, 0, kB, kBelow}, {kH, kRight, kB, kBelow},
};

// The luma prediction of a w x h block (top-left sample at src) into pred,
// pitch 16.
void LumaPredict(const uint8_t* src, int pitch, int w, int h, int frac, uint8_t* pred)
{
    const Pick pick = kPicks[frac];
    const bool single = pick.off1 == kOne;
    // Which planes and how far they reach (one extra column or row).
    bool need[4] = {false, false, false, false};
    int extraX[4] = {0, 0, 0, 0}, extraY[4] = {0, 0, 0, 0};
    auto mark = [&](Plane p, uint8_t off) {
        need[p] = true;
        if (off == kRight)
            extraX[p] = 1;
        if (off == kBelow)
            extraY[p] = 1;
    };
    mark(pick.p0, pick.off0);
    if (!single)
        mark(pick.p1, pick.off1);

    uint8_t planes[4][kP * kP];
    if (need[kG])
        for (int y = 0; y < h + extraY[kG]; ++y)
            std::memcpy(planes[kG] + kP * y, src + y * pitch, size_t(w + extraX[kG]));
    if (need[kB])
        for (int y = 0; y < h + extraY[kB]; ++y)
            for (int x = 0; x < w + extraX[kB]; ++x)
                planes[kB][kP * y + x] = Clip255((Tap6(src + y * pitch + x, 1) + 16) >> 5);
    if (need[kH])
        for (int y = 0; y < h + extraY[kH]; ++y)
            for (int x = 0; x < w + extraX[kH]; ++x)
                planes[kH][kP * y + x] = Clip255((Tap6(src + y * pitch + x, pitch) + 16) >> 5);
    if (need[kJ]) {
        // Vertical pass over the unrounded horizontal sums of rows -2 .. h + 2.
        int sums[21][16];
        for (int y = -2; y < h + 3; ++y)
            for (int x = 0; x < w; ++x)
                sums[y + 2][x] = Tap6(src + y * pitch + x, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int v = sums[y][x] - 5 * sums[y + 1][x] + 20 * sums[y + 2][x] + 20 * sums[y + 3][x] -
                        5 * sums[y + 4][x] + sums[y + 5][x];
                planes[kJ][kP * y + x] = Clip255((v + 512) >> 10);
            }
    }

    const uint8_t* a = planes[pick.p0] + pick.off0;
    if (single) {
        for (int y = 0; y < h; ++y)
            std::memcpy(pred + 16 * y, a + kP * y, size_t(w));
        return;
    }
    const uint8_t* b = planes[pick.p1] + pick.off1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pred[16 * y + x] = uint8_t((a[kP * y + x] + b[kP * y + x] + 1) >> 1);
}

// Both components of a chroma block of `bytes` x h bytes (Cb even, Cr odd)
// into pred, pitch 16.
void ChromaPredict(const uint8_t* src, int pitch, int bytes, int h, int xf, int yf, uint8_t* pred)
{
    const int wa = (8 - xf) * (8 - yf), wb = xf * (8 - yf), wc = (8 - xf) * yf, wd = xf * yf;
    for (int y = 0; y < h; ++y) {
        const uint8_t* r0 = src + y * pitch;
        const uint8_t* r1 = r0 + pitch;
        for (int x = 0; x < bytes; ++x)
            pred[16 * y + x] = uint8_t((wa * r0[x] + wb * r0[x + 2] + wc * r1[x] + wd * r1[x + 2] + 32) >> 6);
    }
}

inline void Store(const uint8_t* pred, uint8_t* dst, int dstPitch, int bytes, int h, bool avg)
{
    for (int y = 0; y < h; ++y, dst += dstPitch) {
        const uint8_t* p = pred + 16 * y;
        if (avg)
            for (int x = 0; x < bytes; ++x)
                dst[x] = uint8_t((dst[x] + p[x] + 1) >> 1);
        else
            std::memcpy(dst, p, size_t(bytes));
    }
}

template <int W, int H, bool Avg>
void LumaMc(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* src = ref + (my >> 2) * refPitch + (mx >> 2);
    alignas(16) uint8_t pred[16 * 16];
    LumaPredict(src, refPitch, W, H, 4 * (my & 3) + (mx & 3), pred);
    Store(pred, dst, dstPitch, W, H, Avg);
}

// W x H samples per component, 2W bytes per row.
template <int W, int H, bool Avg>
void ChromaMc(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv)
{
    const int mx = mv[0], my = mv[1];
    const uint8_t* src = ref + (my >> 3) * refPitch + 2 * (mx >> 3);
    alignas(16) uint8_t pred[16 * 8];
    ChromaPredict(src, refPitch, 2 * W, H, mx & 7, my & 7, pred);
    Store(pred, dst, dstPitch, 2 * W, H, Avg);
}

}  // namespace

#define H264_MC_DEFINE(name, kind, w, h, avg)                                                              \
    void H264DSP_##name##_C(const uint8_t* ref, uint8_t* dst, int refPitch, int dstPitch, const int16_t* mv) \
    {                                                                                                      \
        kind<w, h, avg>(ref, dst, refPitch, dstPitch, mv);                                                 \
    }

H264_MC_DEFINE(LumaPut16x16, LumaMc, 16, 16, false)
H264_MC_DEFINE(LumaAvg16x16, LumaMc, 16, 16, true)
H264_MC_DEFINE(LumaPut16x8, LumaMc, 16, 8, false)
H264_MC_DEFINE(LumaAvg16x8, LumaMc, 16, 8, true)
H264_MC_DEFINE(LumaPut8x16, LumaMc, 8, 16, false)
H264_MC_DEFINE(LumaAvg8x16, LumaMc, 8, 16, true)
H264_MC_DEFINE(LumaPut8x8, LumaMc, 8, 8, false)
H264_MC_DEFINE(LumaAvg8x8, LumaMc, 8, 8, true)
H264_MC_DEFINE(LumaPut4x4, LumaMc, 4, 4, false)
H264_MC_DEFINE(LumaAvg4x4, LumaMc, 4, 4, true)
H264_MC_DEFINE(ChromaPut8x8, ChromaMc, 8, 8, false)
H264_MC_DEFINE(ChromaAvg8x8, ChromaMc, 8, 8, true)
H264_MC_DEFINE(ChromaPut8x4, ChromaMc, 8, 4, false)
H264_MC_DEFINE(ChromaAvg8x4, ChromaMc, 8, 4, true)
H264_MC_DEFINE(ChromaPut4x8, ChromaMc, 4, 8, false)
H264_MC_DEFINE(ChromaAvg4x8, ChromaMc, 4, 8, true)
H264_MC_DEFINE(ChromaPut4x4, ChromaMc, 4, 4, false)
H264_MC_DEFINE(ChromaAvg4x4, ChromaMc, 4, 4, true)
H264_MC_DEFINE(ChromaPut2x2, ChromaMc, 2, 2, false)
H264_MC_DEFINE(ChromaAvg2x2, ChromaMc, 2, 2, true)
