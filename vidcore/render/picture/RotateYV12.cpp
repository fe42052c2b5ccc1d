/*
 * Turns a planar 4:2:0 picture by sending its three planes, one after another, through the same
 * plane routine: luma first, then the two chroma planes at half width and height. Pictures whose
 * sizes are multiples of 16 take the tile path, because their chroma sizes are then still
 * multiples of 8; the rest go pixel by pixel. Source and destination must not overlap, since
 * pixels land out of reading order.
 */
#include "render/picture/RotateYV12.h"

#include <cstring>

namespace rotate_detail {

// Destination rows are h long. Type 0: (x, y) -> (y, w - 1 - x); type 1: (x, y) -> (h - 1 - y, x).
void QuarterTurnPixels(uint8_t* dst, const uint8_t* src, int w, int h, int type)
{
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src + (long)y * w;
        for (int x = 0; x < w; ++x) {
            if (type == 0)
                dst[(long)(w - 1 - x) * h + y] = s[x];
            else
                dst[(long)x * h + (h - 1 - y)] = s[x];
        }
    }
}

// 8 x 8 tiles, each transposed on its way, so reads and writes stay within 8 lines.
void QuarterTurnTiles(uint8_t* dst, const uint8_t* src, int w, int h, int type)
{
    for (int ty = 0; ty < h; ty += 8) {
        for (int tx = 0; tx < w; tx += 8) {
            uint8_t tile[8][8];
            for (int r = 0; r < 8; ++r)
                std::memcpy(tile[r], src + (long)(ty + r) * w + tx, 8);
            for (int c = 0; c < 8; ++c) {
                const int x = tx + c;
                uint8_t* out;
                if (type == 0) {
                    out = dst + (long)(w - 1 - x) * h + ty;
                    for (int r = 0; r < 8; ++r)
                        out[r] = tile[r][c];
                } else {
                    // A clockwise turn sends source row ty + r to column h - 1 - ty - r, so the
                    // tile fills from the right: with h = 16 and ty = 0, row 0 lands in column 15
                    // and row 7 in column 8.
                    out = dst + (long)x * h + (h - 1 - ty - 7);
                    for (int r = 0; r < 8; ++r)
                        out[7 - r] = tile[r][c];
                }
            }
        }
    }
}

}  // namespace rotate_detail

namespace {

void HalfTurn(uint8_t* dst, const uint8_t* src, int w, int h)
{
    // Reversing the linear order mirrors both axes at once: in a 4 x 2 plane, index 1 (column 1,
    // row 0) goes to index 6 (column 2, row 1).
    const long n = (long)w * h;
    for (long i = 0; i < n; ++i)
        dst[n - 1 - i] = src[i];
}

void TurnPlane(uint8_t* dst, const uint8_t* src, int w, int h, int type, bool tiled)
{
    if (type == 2)
        HalfTurn(dst, src, w, h);
    else if (tiled)
        rotate_detail::QuarterTurnTiles(dst, src, w, h, type);
    else
        rotate_detail::QuarterTurnPixels(dst, src, w, h, type);
}

}  // namespace

int RotateYV12(uint8_t* dst, const uint8_t* src, int width, int height, int type)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return 0;
    const long luma = (long)width * height;
    const int cw = width / 2, ch = height / 2;
    const long chroma = (long)cw * ch;
    if (type < 0 || type > 2) {
        std::memcpy(dst, src, luma * 3 / 2);
        return 1;
    }
    const bool tiled = width % 16 == 0 && height % 16 == 0;
    TurnPlane(dst, src, width, height, type, tiled);
    TurnPlane(dst + luma, src + luma, cw, ch, type, tiled);
    TurnPlane(dst + luma + chroma, src + luma + chroma, cw, ch, type, tiled);
    return 1;
}
