// Picture routines on YV12 and 32-bit RGB pictures, shared by the engine and the renderer.
// A YV12 picture of width w and height h is one buffer: Y (w x h), then V at w x h,
// then U at w x h x 5 / 4, rows packed.
#pragma once
#include <cstdint>

// 2:1 down-scale of every plane into a w/2 x h/2 YV12 picture. 1, or 0 (nothing written)
// for a null buffer, a width that is not a multiple of 16 or a height that is not a
// multiple of 4 (the half picture must itself split into whole chroma rows).
int HalfScaleYV12(const uint8_t* src, uint8_t* dst, int width, int height);

// Doubles a field of height/2 lines into a YV12 frame of width x height, the new lines
// being the mean of their neighbours. 1, or 0 (nothing written) for a null buffer, a width
// that is not a multiple of 16 or a height that is not a multiple of 4.
int LineDoubleYV12(const uint8_t* src, uint8_t* dst, int width, int height);

// YV12 planes to pixels blue, green, red, green. Rows are converted in pairs; the last
// pixel of each row of an odd width and the last row of an odd height are left as they were.
void ConvertYV12ToRGB32(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int dstStride, int width, int height);

void ConvertRGB32ToRGB24(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                         int height);
void ConvertRGB32ToRGB565(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                          int height);

// Brightness, contrast, hue and saturation, each 0..1 with 0.5 meaning no change, applied
// in place to `samples` luma samples and samples/4 samples of each chroma plane.
// 0 when a control lies outside 0..1 (nothing changed), else 1.
int AdjustColour(float brightness, float contrast, float hue, float saturation, int samples,
                 uint8_t* y, uint8_t* u, uint8_t* v);

// In-place sharpening of one plane; level <= 0 does nothing, levels above 6 count as 6.
void SharpenPlane(uint8_t* plane, int width, int height, int level);

// Stretches studio-range luma (16..235) and chroma (16..240) of a YV12 picture to 0..255.
int ExpandVideoRange(uint8_t* picture, int width, int height);
