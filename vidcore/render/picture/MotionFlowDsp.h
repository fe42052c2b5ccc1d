// Per-block routines of the motion-flow engine. The plain forms define the
// results; the SSE2 forms give exactly the same.
#pragma once
#include <cstdint>

namespace mflow_dsp {

// Sum of absolute differences of a 32-wide window, every second line of
// `lines` lines (lines 0, 2, ...), between a and b with the given strides.
using SadFn = uint32_t (*)(const uint8_t* a, const uint8_t* b, int32_t stride, int32_t lines);
// out[i] = (a[i] + b[i] + 1) >> 1 for `width` samples (a multiple of 8).
using AverageFn = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width);

uint32_t SadWindowPlain(const uint8_t* a, const uint8_t* b, int32_t stride, int32_t lines);
void AverageRowPlain(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width);

#if defined(__x86_64__) || defined(__SSE2__)
#define MFLOW_HAVE_SSE2 1
uint32_t SadWindowSse2(const uint8_t* a, const uint8_t* b, int32_t stride, int32_t lines);
void AverageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width);
#endif

}  // namespace mflow_dsp
