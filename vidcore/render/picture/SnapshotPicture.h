// Picture preparation shared by the snapshot converter and the port API's conversions:
// the 32-bit BMP headers, the converters into BMP pixels and the JPEG height padding.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
    PICTURE_FORMAT_UYVY = 1,   // packed 4:2:2, bytes U Y V Y per pixel pair
    PICTURE_FORMAT_YV12 = 3,
    PICTURE_FORMAT_RGB32 = 7,  // blue, green, red, unused
};

constexpr size_t kBmpHeaderSize = 54;

// File and information header of a top-down 32 bits-per-pixel BMP of width x height.
void WriteBmpHeaders(uint8_t* out, int width, int height);

// Converters into width x height top-down 32-bit pixels; 1 on success, 0 on failure.
int ConvertYV12ToBmpPixels(uint8_t* dst, const uint8_t* src, size_t length, int width, int height);
// Packed 4:2:2 needs even sizes within the given limits.
int ConvertUYVYToBmpPixels(uint8_t* dst, const uint8_t* src, size_t length, int width, int height,
                           int minWidth, int maxWidth, int minHeight, int maxHeight);
// RGB32 pixels are BMP pixels already; they are copied.
int CopyRGB32ToBmpPixels(uint8_t* dst, const uint8_t* src, size_t length, int width, int height);

// The port API's converter: formats 1, 3 and 7 give non-zero; any other format gives 0
// and writes nothing.
int ConvertToBmpData(uint8_t* dst, const uint8_t* src, size_t length, int width, int height, int format);

// Sets the fourth byte of every 32-bit pixel to 0xFF: opaque to readers that take it as alpha.
void MakeBmpOpaque(uint8_t* pixels, int width, int height);

// Copies a YV12 picture of width x height into one of the sizes rounded up to
// multiples of 16 (what the JPEG encoder reads), repeating the last column and
// row of each plane.
void PadYV12ToMacroblocks(const uint8_t* src, uint8_t* dst, int width, int height);

// Copies a YV12 picture of newHeight - 8 lines into one of newHeight lines, repeating the
// first and last lines (4 luma, 2 chroma) above and below. Nothing happens below 8 lines.
void PadYV12Height(const uint8_t* src, uint8_t* dst, int width, int newHeight);

// Copies a YV12 picture of video range (luma 16..235, chroma 16..240) into dst at full
// range, as JPEG readers take it: luma (Y - 16) x 255 / 219, chroma (C - 128) x 255 / 224
// + 128, rounded and limited to 0..255.
void ExpandYV12ToFullRange(const uint8_t* src, uint8_t* dst, int width, int height);
