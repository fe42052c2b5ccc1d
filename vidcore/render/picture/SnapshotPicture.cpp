/*
 * Prepares pictures for the BMP and JPEG writers, working in buffers the caller owns and has
 * sized. For BMP, a format code picks a converter, which checks the input length, fills 32-bit
 * pixels and then makes them opaque; packed 4:2:2 passes through a temporary planar copy on the
 * way. For JPEG, separate steps pad a YV12 picture or stretch its value range. The BMP converters
 * report failure as 0, while the padding and range steps return silently and leave the destination
 * untouched.
 */
#include "render/picture/SnapshotPicture.h"

#include "imagehelp/ImageHelpers.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

void PutLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v)
{
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

// Writes `extra` copies of the first row, the rows, and `extra` copies of the last row.
uint8_t* PadPlane(const uint8_t* src, int rowBytes, int rows, int extra, uint8_t* dst)
{
    // Without this check an empty plane would make the bottom padding read a row before the
    // source.
    if (rows <= 0)
        return dst;
    for (int i = 0; i < extra; ++i, dst += rowBytes)
        std::memcpy(dst, src, rowBytes);
    std::memcpy(dst, src, size_t(rowBytes) * rows);
    dst += size_t(rowBytes) * rows;
    for (int i = 0; i < extra; ++i, dst += rowBytes)
        std::memcpy(dst, src + size_t(rowBytes) * (rows - 1), rowBytes);
    return dst;
}

}  // namespace

void WriteBmpHeaders(uint8_t* out, int width, int height)
{
    std::memset(out, 0, kBmpHeaderSize);
    // Four bytes per pixel keep each row a multiple of 4 bytes, as BMP requires, so no row padding
    // enters the size.
    const uint32_t pixels = uint32_t(width) * uint32_t(height) * 4;
    PutLE16(out, 0x4D42);
    PutLE32(out + 2, uint32_t(kBmpHeaderSize) + pixels);
    PutLE32(out + 10, uint32_t(kBmpHeaderSize));
    uint8_t* info = out + 14;
    PutLE32(info, 40);
    PutLE32(info + 4, uint32_t(width));
    PutLE32(info + 8, uint32_t(-height));  // negative height: rows run top-down
    PutLE16(info + 12, 1);
    PutLE16(info + 14, 32);
}

int ConvertYV12ToBmpPixels(uint8_t* dst, const uint8_t* src, size_t length, int width, int height)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return 0;
    const size_t luma = size_t(width) * height;
    if (length != luma * 3 / 2)
        return 0;
    // YV12 stores V before U while the converter takes U first, hence the swapped offsets: for 4 x
    // 2 pixels, luma fills bytes 0 to 7, V starts at 8 and U at 10.
    ConvertYV12ToRGB32(src, src + luma * 5 / 4, src + luma, dst, width * 4, width, height);
    MakeBmpOpaque(dst, width, height);
    return 1;
}

int ConvertUYVYToBmpPixels(uint8_t* dst, const uint8_t* src, size_t length, int width, int height,
                           int minWidth, int maxWidth, int minHeight, int maxHeight)
{
    // The size limits also have to keep out zero and negative sizes, as there is no separate test
    // for them.
    if (!dst || !src || width % 2 || height % 2 || width < minWidth || width > maxWidth ||
        height < minHeight || height > maxHeight)
        return 0;
    const size_t luma = size_t(width) * height;
    if (length != luma * 2)
        return 0;
    uint8_t* planar = new (std::nothrow) uint8_t[luma * 3 / 2];
    if (!planar)
        return 0;
    uint8_t* y = planar;
    uint8_t* u = planar + luma;
    uint8_t* v = u + luma / 4;
    for (int r = 0; r < height; ++r) {
        const uint8_t* row = src + size_t(r) * width * 2;
        for (int x = 0; x < width; ++x) {
            y[size_t(r) * width + x] = row[2 * x + 1];
            // Planar 4:2:0 has half the chroma rows of 4:2:2, so the chroma of odd rows is
            // dropped, not averaged.
            if (r % 2 == 0) {
                // An even row r starts at width / 2 * (r / 2) in the chroma plane. With width 8, r
                // = 2 and x = 5 this gives 2 + 4 = 6, and the byte taken, row[10], is the V of the
                // third pixel pair.
                const size_t at = size_t(x / 2) + size_t(width) * r / 4;
                (x % 2 == 0 ? u : v)[at] = row[2 * x];
            }
        }
    }
    ConvertYV12ToRGB32(y, u, v, dst, width * 4, width, height);
    delete[] planar;
    MakeBmpOpaque(dst, width, height);
    return 1;
}

int CopyRGB32ToBmpPixels(uint8_t* dst, const uint8_t* src, size_t length, int width, int height)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return 0;
    const size_t bytes = size_t(width) * height * 4;
    // Extra bytes after the picture are accepted here, whereas the two YUV converters insist on
    // the exact length.
    if (length < bytes)
        return 0;
    std::memcpy(dst, src, bytes);
    MakeBmpOpaque(dst, width, height);
    return 1;
}

int ConvertToBmpData(uint8_t* dst, const uint8_t* src, size_t length, int width, int height, int format)
{
    switch (format) {
    case PICTURE_FORMAT_UYVY:
        return ConvertUYVYToBmpPixels(dst, src, length, width, height, 96, 3840, 64, 3072);
    case PICTURE_FORMAT_YV12:
        return ConvertYV12ToBmpPixels(dst, src, length, width, height);
    case PICTURE_FORMAT_RGB32:
        return CopyRGB32ToBmpPixels(dst, src, length, width, height);
    default:
        return 0;
    }
}

void MakeBmpOpaque(uint8_t* pixels, int width, int height)
{
    // Readers take the fourth byte of a 32-bit pixel as alpha.
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
        pixels[4 * i + 3] = 0xFF;
}

void PadYV12Height(const uint8_t* src, uint8_t* dst, int width, int newHeight)
{
    if (!src || !dst || width <= 0 || newHeight < 8)
        return;
    // The source is 8 lines shorter than the result. For newHeight 296, luma is 4 + 288 + 4 lines
    // and each chroma plane 2 + 144 + 2 = 148, which is half of 296.
    const int h = newHeight - 8;
    if (h <= 0)
        return;
    const size_t w = size_t(width);
    PadPlane(src, width, h, 4, dst);
    PadPlane(src + w * h, width / 2, h / 2, 2, dst + w * newHeight);
    PadPlane(src + w * h * 5 / 4, width / 2, h / 2, 2, dst + w * newHeight * 5 / 4);
}

namespace {

// One plane of w x h into one of pw x ph, the last column and row repeated.
void ExtendPlane(const uint8_t* src, int w, int h, uint8_t* dst, int pw, int ph)
{
    for (int r = 0; r < ph; ++r) {
        // Rows past the source's end read its last row again, and the memset below does the same
        // for columns.
        const uint8_t* s = src + size_t(r < h ? r : h - 1) * size_t(w);
        uint8_t* d = dst + size_t(r) * size_t(pw);
        std::memcpy(d, s, size_t(w));
        std::memset(d + w, s[w - 1], size_t(pw - w));
    }
}

}  // namespace

void PadYV12ToMacroblocks(const uint8_t* src, uint8_t* dst, int width, int height)
{
    if (!src || !dst || width < 2 || height < 2)
        return;
    // Rounds up to the next multiple of 16 and leaves exact multiples alone: 1080 becomes 1088,
    // 1920 stays 1920.
    const int pw = (width + 15) & ~15, ph = (height + 15) & ~15;
    const size_t luma = size_t(width) * size_t(height), paddedLuma = size_t(pw) * size_t(ph);
    ExtendPlane(src, width, height, dst, pw, ph);
    ExtendPlane(src + luma, width / 2, height / 2, dst + paddedLuma, pw / 2, ph / 2);
    ExtendPlane(src + luma * 5 / 4, width / 2, height / 2, dst + paddedLuma * 5 / 4, pw / 2, ph / 2);
}

namespace {

// Lookup tables from video range to full range, one entry per byte value. Clamping is needed even
// for legal input: chroma 240 gives 127.5, rounds to 128 and would reach 256. Luma below 16
// becomes 0 and above 235 becomes 255.
struct FullRangeTables {
    uint8_t luma[256];
    uint8_t chroma[256];
    FullRangeTables()
    {
        auto clamp = [](long v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
        for (int v = 0; v < 256; ++v) {
            luma[v] = clamp(std::lround((v - 16) * 255.0 / 219.0));
            chroma[v] = clamp(std::lround((v - 128) * 255.0 / 224.0) + 128);
        }
    }
};

}  // namespace

void ExpandYV12ToFullRange(const uint8_t* src, uint8_t* dst, int width, int height)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    // Built on the first call and shared by later ones; the language makes this initialization
    // happen once even with several threads.
    static const FullRangeTables tables;
    const size_t luma = size_t(width) * size_t(height);
    for (size_t i = 0; i < luma; ++i)
        dst[i] = tables.luma[src[i]];
    // Both chroma planes use the same table, so one loop covers them and their order does not
    // matter.
    const size_t total = luma * 3 / 2;
    for (size_t i = luma; i < total; ++i)
        dst[i] = tables.chroma[src[i]];
}
