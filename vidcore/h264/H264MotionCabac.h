// Partition motion of CABAC inter macroblocks: ref_idx and mvd through the
// arithmetic decoder, with the context increments taken from the motion,
// mvd and direct-marker caches of the instance.
#pragma once
#include <cstdint>

#include "h264/H264Motion.h"

// Shapes 0..3 (16x16, 16x8, 8x16, 8x8) like kH264MotionCavlc: the type word
// (8x8 may become shape 4), or -1 for a refused macroblock (a reference index
// beyond the active list, a damaged mvd).
extern const H264MotionCavlcFn kH264MotionCabac[4];
