// Intra predictors of the two syntax levels, in the picture (pitch given).
#pragma once
#include <cstdint>

enum : int { ORV_AVAIL_LEFT = 1, ORV_AVAIL_ABOVE = 2, ORV_AVAIL_ABOVE_RIGHT = 4, ORV_AVAIL_ABOVE_LEFT = 8 };

// Level 90: the nine H.264 Intra 4x4 modes.
void ORV264_Intra4x4Level90(int mode, uint8_t* dst, int pitch, int avail);
// Level 20: N = 4 or 8; modes 0 DC, 2 vertical, 4 horizontal.
void ORV264_IntraNxNLevel20(int mode, int n, uint8_t* dst, int pitch, int avail);
// H.264 Intra 16x16 (0 vertical, 1 horizontal, 2 DC, 3 plane).
void ORV264_Intra16x16(int mode, uint8_t* dst, int pitch, int avail);
// H.264 chroma 8x8 of one component (0 DC, 1 horizontal, 2 vertical, 3 plane).
void ORV264_IntraChroma(int mode, uint8_t* dst, int pitch, int avail);
