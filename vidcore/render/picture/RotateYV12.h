// Quarter and half turns of YV12 pictures for the display.
#pragma once
#include <cstdint>

// type 0: quarter turn counter-clockwise, 1: quarter turn clockwise (both give a
// height x width picture), 2: half turn, any other: plain copy. Both buffers hold
// width x height x 3 / 2 bytes. The result means nothing to callers.
int RotateYV12(uint8_t* dst, const uint8_t* src, int width, int height, int type);

namespace rotate_detail {
// The two forms of a quarter turn of one plane (type 0 or 1); the tiled one needs
// width and height that are multiples of 8.
void QuarterTurnPixels(uint8_t* dst, const uint8_t* src, int w, int h, int type);
void QuarterTurnTiles(uint8_t* dst, const uint8_t* src, int w, int h, int type);
}  // namespace rotate_detail
