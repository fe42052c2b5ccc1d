// Drawing on premultiplied ARGB32 surfaces and composing them over pictures.
#pragma once
#include <cstdint>

struct GLZ_DRAW_SURFACE;

// A line of the given pixel width in an opaque colour (0xAARRGGBB).
void SurfaceDrawLine(GLZ_DRAW_SURFACE* s, int x0, int y0, int x1, int y1, int width, uint32_t argb);
// Blends a premultiplied surface over 32-bit pixels (blue, green, red, x) of the same size.
void BlendSurfaceOver(const GLZ_DRAW_SURFACE& s, uint8_t* dst, int dstStride);
// Bilinear stretch of a region of a 32-bit picture onto a whole destination; the
// fourth byte of each written pixel is 0xFF.
void StretchRGB32(const uint8_t* src, int srcStride, int srcX, int srcY, int srcW, int srcH, uint8_t* dst,
                  int dstStride, int dstW, int dstH);
