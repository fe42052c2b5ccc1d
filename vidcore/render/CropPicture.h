// Cuts a rectangle out of a YV12 picture for crop snapshots. The rectangle is
// moved to even, 16-aligned bounds inside the picture and written back.
#pragma once
#include <cstdint>

// rect: left, top, right, bottom (inclusive), or null for the whole picture.
// dst holds at least width x height x 3 / 2 bytes. False when the rectangle
// lies outside the picture or is inverted; nothing is written then.
bool CropYV12(const uint8_t* src, int width, int height, int32_t* rect, uint8_t* dst, int* cropWidth,
              int* cropHeight, uint32_t* cropLength);
