/*
 * Rasterises lines onto a premultiplied ARGB32 surface and composes such a surface over a 32-bit
 * picture. SurfaceDrawLine walks a Bresenham path and stamps a square at each step through Plot,
 * which does the clipping. BlendSurfaceOver then reads the finished surface row by row.
 */
#include "ddraw/SurfaceDraw.h"

#include "Glaze.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Overwrites without blending, so the overlapping stamps of a wide line leave one even colour. The
// little-endian copy puts blue first and alpha last.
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
    // dy is kept negative so that one error term serves both axes. From (0,0) to (4,2), dx=4,
    // dy=-2 and err=2, giving (0,0), (1,1), (2,1), (3,2), (4,2).
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Covers exactly `width` offsets: width 2 gives 0..1, width 3 gives -1..1.
    const int lo = -(width - 1) / 2, hi = width / 2;
    for (;;) {
        for (int oy = lo; oy <= hi; ++oy)
            for (int ox = lo; ox <= hi; ++ox)
                Plot(s, x0 + ox, y0 + oy, argb);
        // Tested after stamping, so a line of zero length still draws one square.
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

bool BlendSurfaceOver(const GLZ_DRAW_SURFACE& s, uint8_t* dst, int dstStride)
{
    bool any = false;
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < s.nHeight; ++y) {
        const uint8_t* sp = s.pPixels + static_cast<size_t>(y) * s.nStride;
        uint8_t* dp = dst + static_cast<size_t>(y) * dstStride;
        int x = 0;
        while (x < s.nWidth) {
            // Four transparent pixels at a time are passed over.
            if (x + 4 <= s.nWidth &&
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 4 * x)), zero)) ==
                    0xFFFF) {
                x += 4;
                continue;
            }
            const int end = std::min(x + 4, s.nWidth);
            for (; x < end; ++x) {
                const uint8_t* p = sp + 4 * x;
                uint8_t* d = dp + 4 * x;
                if (p[0] | p[1] | p[2] | p[3])
                    any = true;
                const unsigned a = p[3];
                if (a == 0) {
                    // Premultiplied: no alpha means nothing to add.
                    continue;
                }
                if (a == 255) {
                    d[0] = p[0];
                    d[1] = p[1];
                    d[2] = p[2];
                    continue;
                }
                // Source-over with rounding: source 100, alpha 128 over 200 gives 100 +
                // (200*127+127)/255 = 200.
                const unsigned inv = 255 - a;
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint8_t>(p[c] + (d[c] * inv + 127) / 255);
            }
        }
    }
    return any;
}
