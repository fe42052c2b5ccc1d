// Block output routines of the motion-JPEG decoder: 8x8 inverse DCT, limiting
// to 0..255, optional halving towards 4:2:0, write to a plane. Two families:
// the portable integer transform and the SSE2-algorithm transform (16-bit
// lanes, saturating arithmetic).
#pragma once
#include "codecs/mjpeg/MjpegState.h"

#include <cstdint>

namespace mjpeg {

// CPUID leaf 1 EDX bit that picks the SSE2-algorithm family.
constexpr uint32_t kCpuSse2 = 1u << 26;

// Fills the instance's direct routine and table entries 0..3 for the processor.
void SelectBlockRoutines(State& s);

// Test hook: a feature word to use instead of the processor's; negative
// restores probing.
void SetCpuFeaturesForTest(int64_t edx);

// Entries: 0 none, 1 horizontal, 2 vertical, 3 both halvings. The SSE2
// algorithm exists lane by lane (kSimdRoutines) and on SSE2 registers
// (kSse2Routines, the one an instance uses); both give the same samples.
extern const BlockOutFn kPortableRoutines[4];
extern const BlockOutFn kSimdRoutines[4];
extern const BlockOutFn kSse2Routines[4];

// The transforms alone, for tests: portable limited samples, and the SSE2
// algorithm's results before limiting (already shifted right by 6).
void PortableIdct(const int16_t in[64], uint8_t out[64]);
void SimdIdct(const int16_t in[64], int16_t out[64]);

}  // namespace mjpeg
