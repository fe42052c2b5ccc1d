// The software back-end's picture step: a region of a YV12 frame converted to
// 32-bit pixels (blue, green, red, 0xFF) and scaled to the window in one pass,
// straight into the image that goes to the X server. The colours are those of
// ConvertYV12ToRGB32: at 1:1 the result is that routine's, bit for bit.
#pragma once
#include <cstdint>
#include <vector>

// Row converters, chosen once from the processor's features.
enum StretchLevel { kStretchPlain = 0, kStretchSse2 = 1, kStretchAvx2 = 2 };
// The best level this processor runs.
int StretchBestLevel();
// For tests: the level used from now on (clamped to what the processor runs); -1 restores the best.
void StretchForceLevel(int level);

// n pixels from a luma row and chroma rows; `halfChroma` true: chroma sample i
// covers pixels 2i and 2i + 1, else one chroma sample per pixel.
void StretchConvertRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int n, bool halfChroma);

struct FrameRegion {
    int x, y, w, h;  // in frame pixels, inside the frame
};

// Reusable work memory of one back-end (tables and rows of the scaled path).
struct StretchWork {
    std::vector<int> x0, x1, cx;
    std::vector<uint16_t> wx;
    std::vector<uint8_t> lumaRow, rowY, rowU, rowV;
    int forSrcW = 0, forDstW = 0, forSrcX = 0;
};

// `frame` is YV12 (Y, then V, then U) of fw x fh with even fw and fh. The
// region is drawn over the whole dw x dh destination: luma bilinear, chroma
// from the 2x2 block of the luma sample nearest above and left.
void StretchYV12ToRGB32(const uint8_t* frame, int fw, int fh, const FrameRegion& region, uint8_t* dst,
                        int dstStride, int dw, int dh, StretchWork* work);
