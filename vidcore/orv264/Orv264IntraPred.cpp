// Intra predictors. A predictor whose mode needs samples that are not
// available writes nothing.
#include "orv264/Orv264IntraPred.h"

#include <cstring>

#include "h264/H264IntraPred.h"

namespace {

inline uint8_t Clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

void Fill(uint8_t* dst, int pitch, int w, int h, int v)
{
    for (int y = 0; y < h; ++y)
        std::memset(dst + y * pitch, v, size_t(w));
}

int SumAbove(const uint8_t* dst, int pitch, int n)
{
    int s = 0;
    for (int x = 0; x < n; ++x)
        s += dst[x - pitch];
    return s;
}

int SumLeft(const uint8_t* dst, int pitch, int n)
{
    int s = 0;
    for (int y = 0; y < n; ++y)
        s += dst[y * pitch - 1];
    return s;
}

// DC over n samples each side: both, one or none available.
void Dc(uint8_t* dst, int pitch, int n, int shift, int avail)
{
    const bool a = avail & ORV_AVAIL_ABOVE, l = avail & ORV_AVAIL_LEFT;
    int v = 128;
    // shift must be log2 of n; with both sides there are 2n samples, hence shift + 1. For n = 4,
    // above samples of 10 and left samples of 13 give (40 + 52 + 4) >> 3 = 12.
    if (a && l)
        v = (SumAbove(dst, pitch, n) + SumLeft(dst, pitch, n) + n) >> (shift + 1);
    else if (a)
        v = (SumAbove(dst, pitch, n) + n / 2) >> shift;
    else if (l)
        v = (SumLeft(dst, pitch, n) + n / 2) >> shift;
    Fill(dst, pitch, n, n, v);
}

void Vertical(uint8_t* dst, int pitch, int w, int h)
{
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + y * pitch, dst - pitch, size_t(w));
}

void Horizontal(uint8_t* dst, int pitch, int w, int h)
{
    for (int y = 0; y < h; ++y)
        std::memset(dst + y * pitch, dst[y * pitch - 1], size_t(w));
}

// Plane prediction of a square block of size n (16 luma, 8 chroma).
void Plane(uint8_t* dst, int pitch, int n)
{
    const int half = n / 2;
    const uint8_t* top = dst - pitch;
    int H = 0, V = 0;
    // Weighted differences mirrored around the sample at half - 1. In the last step the index half
    // - 2 - k is -1, so both sums read the corner sample above left, which must be readable as
    // well.
    for (int k = 0; k < half; ++k) {
        H += (k + 1) * (top[half + k] - top[half - 2 - k]);
        V += (k + 1) * (dst[(half + k) * pitch - 1] - dst[(half - 2 - k) * pitch - 1]);
    }
    const int a = 16 * (dst[(n - 1) * pitch - 1] + top[n - 1]);
    // The two factors make both sizes give the same slope. For a row rising by 1 per sample, H is
    // 408 at size 16 and 60 at size 8; 5 * 408 + 32 and 34 * 60 + 32 are both 2072, so b is 32,
    // which the final shift by 5 turns back into 1 per sample.
    const int b = n == 16 ? (5 * H + 32) >> 6 : (34 * H + 32) >> 6;
    const int c = n == 16 ? (5 * V + 32) >> 6 : (34 * V + 32) >> 6;
    // At x = y = half - 1 both slope terms vanish and the result is the rounded average of the two
    // end samples in a. Away from there the plane can leave 0..255, hence the clip.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            dst[y * pitch + x] = Clip255((a + b * (x - half + 1) + c * (y - half + 1) + 16) >> 5);
}

}  // namespace

void ORV264_Intra4x4Level90(int mode, uint8_t* dst, int pitch, int avail)
{
    const bool a = avail & ORV_AVAIL_ABOVE, l = avail & ORV_AVAIL_LEFT;
    static const uint8_t kNeeds[9] = {2, 1, 0, 2, 3, 3, 3, 2, 1};  // bit 0 left, bit 1 above
    if (mode < 0 || mode > 8)
        return;
    // DC (mode 2) needs neither side and always gets through; avail is passed on to the kernel
    // below.
    if (((kNeeds[mode] & 1) && !l) || ((kNeeds[mode] & 2) && !a))
        return;
    H264DEC_Intra4x4(mode, dst, dst - 1, dst - pitch, avail, pitch, pitch, 0);
}

void ORV264_IntraNxNLevel20(int mode, int n, uint8_t* dst, int pitch, int avail)
{
    switch (mode) {
    case 0:
        // The shift is chosen for n = 4 or 8 only; another n would get the shift of 8 and a wrong
        // average.
        Dc(dst, pitch, n, n == 4 ? 2 : 3, avail);
        break;
    case 2:
        if (avail & ORV_AVAIL_ABOVE)
            Vertical(dst, pitch, n, n);
        break;
    case 4:
        if (avail & ORV_AVAIL_LEFT)
            Horizontal(dst, pitch, n, n);
        break;
    default:
        break;
    }
}

void ORV264_Intra16x16(int mode, uint8_t* dst, int pitch, int avail)
{
    const bool a = avail & ORV_AVAIL_ABOVE, l = avail & ORV_AVAIL_LEFT;
    switch (mode) {
    case 0:
        if (a)
            Vertical(dst, pitch, 16, 16);
        break;
    case 1:
        if (l)
            Horizontal(dst, pitch, 16, 16);
        break;
    case 2:
        Dc(dst, pitch, 16, 4, avail);
        break;
    case 3:
        if (a && l)
            Plane(dst, pitch, 16);
        break;
    default:
        break;
    }
}

// The mode numbers differ from those of ORV264_Intra16x16, where 0 is vertical and 2 is DC, so a
// mode must not be passed from one to the other. DC works on each 4x4 quarter; the other modes
// cover the whole 8x8 block.
void ORV264_IntraChroma(int mode, uint8_t* dst, int pitch, int avail)
{
    const bool a = avail & ORV_AVAIL_ABOVE, l = avail & ORV_AVAIL_LEFT;
    switch (mode) {
    case 0:
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 2; ++bx) {
                uint8_t* blk = dst + 4 * by * pitch + 4 * bx;
                // Both sums step back to the macroblock's edge, so they read only samples outside
                // it and quarters already filled do not affect later ones.
                const int sa = a ? SumAbove(blk - 4 * by * pitch, pitch, 4) : 0;  // the row above the macroblock
                const int sl = l ? SumLeft(blk - 4 * bx, pitch, 4) : 0;             // the column left of it
                int v = 128;
                // With 100 above and 50 to the left everywhere, the diagonal quarters get (400 +
                // 200 + 4) >> 3 = 75, the top right one 100 and the bottom left one 50.
                if (bx == by) {  // blocks 0 and 3
                    if (a && l)
                        v = (sa + sl + 4) >> 3;
                    else if (a)
                        v = (sa + 2) >> 2;
                    else if (l)
                        v = (sl + 2) >> 2;
                } else if (bx == 1) {  // top right: the row above first
                    if (a)
                        v = (sa + 2) >> 2;
                    else if (l)
                        v = (sl + 2) >> 2;
                } else {  // bottom left: the column left first
                    if (l)
                        v = (sl + 2) >> 2;
                    else if (a)
                        v = (sa + 2) >> 2;
                }
                Fill(blk, pitch, 4, 4, v);
            }
        break;
    case 1:
        if (l)
            Horizontal(dst, pitch, 8, 8);
        break;
    case 2:
        if (a)
            Vertical(dst, pitch, 8, 8);
        break;
    case 3:
        if (a && l)
            Plane(dst, pitch, 8);
        break;
    default:
        break;
    }
}
