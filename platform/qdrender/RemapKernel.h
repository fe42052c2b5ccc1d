// The per-picture half of fisheye correction: each view pixel is sampled
// from the source plane through its table entry (bilinear, 8-bit fractions).
#pragma once
#include <cstddef>
#include <cstdint>

// A view pixel's source sample: the offset of the top-left neighbour in its
// plane (-1: outside, the view leaves it blank) and the bilinear fractions
// in 1/256ths.
struct Tap {
    int32_t at;
    uint8_t fx, fy;
};

// One plane: n view pixels from `src` (rows of `stride` bytes); entries
// outside the source give `outside`.
void RemapPlane(const uint8_t* src, int stride, const Tap* taps, size_t n, uint8_t outside, uint8_t* dst);
// Two planes of the same size through the same table (the chroma planes).
void RemapPlanes(const uint8_t* srcA, const uint8_t* srcB, int stride, const Tap* taps, size_t n, uint8_t outside,
                 uint8_t* dstA, uint8_t* dstB);
