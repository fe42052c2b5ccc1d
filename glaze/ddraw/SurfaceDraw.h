// Drawing on premultiplied ARGB32 surfaces and composing them over pictures.
#pragma once
#include <cstdint>

struct GLZ_DRAW_SURFACE;

// A line of the given pixel width in an opaque colour (0xAARRGGBB).
void SurfaceDrawLine(GLZ_DRAW_SURFACE* s, int x0, int y0, int x1, int y1, int width, uint32_t argb);
// Blends a premultiplied surface over 32-bit pixels (blue, green, red, x) of
// the same size; true when the surface held anything (not all transparent).
bool BlendSurfaceOver(const GLZ_DRAW_SURFACE& s, uint8_t* dst, int dstStride);
