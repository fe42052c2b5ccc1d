#include "imagehelp/ImageHelpers.h"

#include <cstring>

namespace {

inline uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline void PutPixel(uint8_t* p, int luma, int cu, int cv)
{
    const int yy = 74 * (luma - 16);
    p[0] = Clamp255((yy + 129 * cu) >> 6);
    p[1] = Clamp255((yy - 25 * cu - 52 * cv) >> 6);
    p[2] = Clamp255((yy + 102 * cv) >> 6);
    p[3] = p[1];
}

}  // namespace

void ConvertYV12ToRGB32(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int dstStride, int width, int height)
{
    if (!y || !u || !v || !dst || width < 2 || height < 2)
        return;
    const int pairs = width / 2;  // pixels sharing one chroma sample
    const int chromaStride = width / 2;
    for (int r = 0; r + 1 < height; r += 2) {
        const uint8_t* y0 = y + r * width;
        const uint8_t* y1 = y0 + width;
        const uint8_t* cu = u + (r / 2) * chromaStride;
        const uint8_t* cv = v + (r / 2) * chromaStride;
        uint8_t* d0 = dst + (long)r * dstStride;
        uint8_t* d1 = d0 + dstStride;
        for (int i = 0; i < pairs; ++i) {
            const int du = cu[i] - 128, dv = cv[i] - 128;
            PutPixel(d0 + 8 * i, y0[2 * i], du, dv);
            PutPixel(d0 + 8 * i + 4, y0[2 * i + 1], du, dv);
            PutPixel(d1 + 8 * i, y1[2 * i], du, dv);
            PutPixel(d1 + 8 * i + 4, y1[2 * i + 1], du, dv);
        }
    }
}

void ConvertRGB32ToRGB24(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                         int height)
{
    if (!dst || !src)
        return;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = src + (long)r * srcStride;
        uint8_t* d = dst + (long)r * dstStride;
        for (int x = 0; x < width; ++x)
            std::memcpy(d + 3 * x, s + 4 * x, 3);
    }
}

void ConvertRGB32ToRGB565(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                          int height)
{
    if (!dst || !src)
        return;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = src + (long)r * srcStride;
        uint8_t* d = dst + (long)r * dstStride;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = uint32_t(s[4 * x]) | uint32_t(s[4 * x + 1]) << 8 |
                               uint32_t(s[4 * x + 2]) << 16 | uint32_t(s[4 * x + 3]) << 24;
            const uint32_t w = ((p >> 3) & 0x1F) | ((p & 0xFC00) >> 5) | ((p >> 8) & 0xF800);
            d[2 * x] = uint8_t(w);
            d[2 * x + 1] = uint8_t(w >> 8);
        }
    }
}
