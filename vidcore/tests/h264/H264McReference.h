// Fractional sample interpolation written straight from the standard's
// clause 8.4.2.2 over an unpadded picture (positions outside it clamped to
// the nearest sample), and a padded plane built the decoder's way.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "h264/H264DecContext.h"
#include "h264/H264PictureBorder.h"

struct RefPicture {
    int w = 0, h = 0;
    std::vector<uint8_t> s;
    int At(int x, int y) const { return s[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]; }
};

inline int Clip1(int v) { return std::clamp(v, 0, 255); }

// One luma prediction sample: integer position (xInt, yInt), fractions 0..3.
inline int ReferenceLumaSample(const RefPicture& p, int xInt, int yInt, int xFrac, int yFrac)
{
    auto G = [&](int dx, int dy) { return p.At(xInt + dx, yInt + dy); };
    auto tap = [](int e, int f, int g, int h, int i, int j) { return e - 5 * f + 20 * g + 20 * h - 5 * i + j; };
    // Unrounded half samples: b1 between (dx, dy) and (dx + 1, dy), h1 between (dx, dy) and (dx, dy + 1).
    auto b1 = [&](int dx, int dy) {
        return tap(G(dx - 2, dy), G(dx - 1, dy), G(dx, dy), G(dx + 1, dy), G(dx + 2, dy), G(dx + 3, dy));
    };
    auto h1 = [&](int dx, int dy) {
        return tap(G(dx, dy - 2), G(dx, dy - 1), G(dx, dy), G(dx, dy + 1), G(dx, dy + 2), G(dx, dy + 3));
    };
    const int b = Clip1((b1(0, 0) + 16) >> 5);
    const int h = Clip1((h1(0, 0) + 16) >> 5);
    const int s = Clip1((b1(0, 1) + 16) >> 5);
    const int m = Clip1((h1(1, 0) + 16) >> 5);
    const int j1 = tap(b1(0, -2), b1(0, -1), b1(0, 0), b1(0, 1), b1(0, 2), b1(0, 3));
    const int j = Clip1((j1 + 512) >> 10);
    const int g0 = G(0, 0), gRight = G(1, 0), gBelow = G(0, 1);
    auto avg = [](int u, int v) { return (u + v + 1) >> 1; };
    // Table 8-12.
    const int table[4][4] = {
        // yFrac 0, 1, 2, 3 for each xFrac
        {g0, avg(g0, h), h, avg(gBelow, h)},                   // xFrac 0: G d h n
        {avg(g0, b), avg(b, h), avg(h, j), avg(h, s)},         // xFrac 1: a e i p
        {b, avg(b, j), j, avg(j, s)},                          // xFrac 2: b f j q
        {avg(gRight, b), avg(b, m), avg(j, m), avg(m, s)},     // xFrac 3: c g k r
    };
    return table[xFrac][yFrac];
}

// One chroma prediction sample of one component (eighth-sample fractions).
inline int ReferenceChromaSample(const RefPicture& p, int xInt, int yInt, int xFrac, int yFrac)
{
    const int A = p.At(xInt, yInt), B = p.At(xInt + 1, yInt), C = p.At(xInt, yInt + 1), D = p.At(xInt + 1, yInt + 1);
    return ((8 - xFrac) * (8 - yFrac) * A + xFrac * (8 - yFrac) * B + (8 - xFrac) * yFrac * C + xFrac * yFrac * D +
            32) >>
           6;
}

// A picture's luma plane and interleaved chroma plane in the decoder's
// layout (pitch W + 64, sample (0, 0) at row 40 / 20, byte 32), borders
// filled by the decoder's own routines. With `field`, the planes hold two
// fields in alternate rows, each padded as a field.
struct PaddedPlanes {
    int W, H, pitch;
    std::vector<uint8_t> luma, chroma;

    PaddedPlanes(const RefPicture fieldsOrFrame[2], const RefPicture cbcr[2][2], int w, int h, bool field)
        : W(w), H(h), pitch(w + 64), luma(size_t(pitch) * (h + 80), 0xCC), chroma(size_t(pitch) * (h / 2 + 40), 0xCC)
    {
        const int parts = field ? 2 : 1;
        for (int f = 0; f < parts; ++f) {
            const int step = field ? 2 : 1;
            uint8_t* l = luma.data() + kH264LumaBorderY * pitch + kH264LumaBorderX + f * pitch;
            uint8_t* c = chroma.data() + kH264ChromaBorderY * pitch + kH264LumaBorderX + f * pitch;
            const RefPicture& y = fieldsOrFrame[f];
            for (int r = 0; r < y.h; ++r)
                for (int x = 0; x < y.w; ++x)
                    l[r * step * pitch + x] = uint8_t(y.At(x, r));
            for (int r = 0; r < cbcr[f][0].h; ++r)
                for (int x = 0; x < cbcr[f][0].w; ++x) {
                    c[r * step * pitch + 2 * x] = uint8_t(cbcr[f][0].At(x, r));
                    c[r * step * pitch + 2 * x + 1] = uint8_t(cbcr[f][1].At(x, r));
                }
            uint8_t* lp = luma.data() + f * pitch;
            uint8_t* cp = chroma.data() + f * pitch;
            H264DEC_PadReferenceColumns(lp, W, H, field);
            H264DEC_PadReferenceRows(lp, W, field ? H / 2 : H, pitch, field);
            H264DEC_PadReferenceColumnsChroma(cp, W, H / 2, field);
            H264DEC_PadReferenceRowsChroma(cp, W, field ? H / 4 : H / 2, pitch, field);
        }
    }

    // Sample (x, y) of field f (or the frame) and the row stride there.
    uint8_t* Luma(int f, int x, int y, bool field)
    {
        int stride = field ? 2 * pitch : pitch;
        return luma.data() + kH264LumaBorderY * pitch + kH264LumaBorderX + f * pitch + y * stride + x;
    }
    uint8_t* Chroma(int f, int x, int y, bool field)
    {
        int stride = field ? 2 * pitch : pitch;
        return chroma.data() + kH264ChromaBorderY * pitch + kH264LumaBorderX + f * pitch + y * stride + 2 * x;
    }
};

// Picture contents that reach the clipping of the filters as well as
// ordinary values.
enum class Pattern { Random, Extremes, Stripes };

inline RefPicture MakePicture(int w, int h, Pattern pattern, std::mt19937& rng)
{
    RefPicture p;
    p.w = w;
    p.h = h;
    p.s.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = 0;
            switch (pattern) {
            case Pattern::Random:
                v = uint8_t(rng());
                break;
            case Pattern::Extremes:
                v = (rng() & 1) ? 255 : 0;
                break;
            case Pattern::Stripes:
                v = ((x >> 1) + (y >> 1)) & 1 ? 255 : 0;
                break;
            }
            p.s[size_t(y) * w + x] = v;
        }
    return p;
}
