#include "ddraw/SurfaceDraw.h"

#include "api/Glaze.h"

#include <cstdlib>
#include <cstring>

namespace {

void Plot(GLZ_DRAW_SURFACE* s, int x, int y, uint32_t argb)
{
    if (x < 0 || y < 0 || x >= s->nWidth || y >= s->nHeight)
        return;
    std::memcpy(s->pPixels + static_cast<size_t>(y) * s->nStride + 4 * x, &argb, 4);
}

} // namespace

void SurfaceDrawLine(GLZ_DRAW_SURFACE* s, int x0, int y0, int x1, int y1, int width, uint32_t argb)
{
    if (!s || !s->pPixels)
        return;
    if (width < 1)
        width = 1;
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    const int lo = -(width - 1) / 2, hi = width / 2;
    for (;;) {
        for (int oy = lo; oy <= hi; ++oy)
            for (int ox = lo; ox <= hi; ++ox)
                Plot(s, x0 + ox, y0 + oy, argb);
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void BlendSurfaceOver(const GLZ_DRAW_SURFACE& s, uint8_t* dst, int dstStride)
{
    for (int y = 0; y < s.nHeight; ++y) {
        const uint8_t* sp = s.pPixels + static_cast<size_t>(y) * s.nStride;
        uint8_t* dp = dst + static_cast<size_t>(y) * dstStride;
        for (int x = 0; x < s.nWidth; ++x, sp += 4, dp += 4) {
            const unsigned a = sp[3];
            if (a == 0)
                continue;
            if (a == 255) {
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
                continue;
            }
            const unsigned inv = 255 - a;
            for (int c = 0; c < 3; ++c)
                dp[c] = static_cast<uint8_t>(sp[c] + (dp[c] * inv + 127) / 255);
        }
    }
}

void StretchRGB32(const uint8_t* src, int srcStride, int srcX, int srcY, int srcW, int srcH, uint8_t* dst,
                  int dstStride, int dstW, int dstH)
{
    // Sample centres mapped in 16.16 fixed point; edges clamp.
    for (int y = 0; y < dstH; ++y) {
        long fy = ((2L * y + 1) * srcH * 65536L) / (2L * dstH) - 32768;
        if (fy < 0)
            fy = 0;
        int y0 = static_cast<int>(fy >> 16);
        int y1 = y0 + 1 < srcH ? y0 + 1 : srcH - 1;
        const unsigned wy = static_cast<unsigned>((fy >> 8) & 0xFF);
        const uint8_t* r0 = src + static_cast<size_t>(srcY + y0) * srcStride;
        const uint8_t* r1 = src + static_cast<size_t>(srcY + y1) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
        for (int x = 0; x < dstW; ++x, d += 4) {
            long fx = ((2L * x + 1) * srcW * 65536L) / (2L * dstW) - 32768;
            if (fx < 0)
                fx = 0;
            int x0 = static_cast<int>(fx >> 16);
            int x1 = x0 + 1 < srcW ? x0 + 1 : srcW - 1;
            const unsigned wx = static_cast<unsigned>((fx >> 8) & 0xFF);
            const uint8_t* p00 = r0 + 4 * (srcX + x0);
            const uint8_t* p01 = r0 + 4 * (srcX + x1);
            const uint8_t* p10 = r1 + 4 * (srcX + x0);
            const uint8_t* p11 = r1 + 4 * (srcX + x1);
            for (int c = 0; c < 3; ++c) {
                const unsigned top = p00[c] * (256 - wx) + p01[c] * wx;
                const unsigned bot = p10[c] * (256 - wx) + p11[c] * wx;
                d[c] = static_cast<uint8_t>((top * (256 - wy) + bot * wy + 32768) >> 16);
            }
            d[3] = 0xFF;
        }
    }
}
