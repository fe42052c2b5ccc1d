// Tables of the ORV264 4-tap quarter-sample luma mode: taps by fraction,
// applied to the samples at -1, 0, +1, +2, and the shift normalising each.
#pragma once
#include <cstdint>

extern const int8_t ORV264_4TAP_TAPS[4][4];
extern const uint8_t ORV264_4TAP_SHIFT[4];
