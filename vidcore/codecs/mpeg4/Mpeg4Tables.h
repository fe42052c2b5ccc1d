// Constant tables of ISO/IEC 14496-2 shared by the texture layers: the three
// scans, the default quantiser matrices and the DC scalers.
#pragma once
#include <cstdint>

namespace mpeg4 {

// kScans[n][i]: raster position of scan position i; n = 0 zigzag,
// 1 alternate horizontal, 2 alternate vertical.
extern const uint8_t kScans[3][64];

// Raster order.
extern const int16_t kDefaultIntraMatrix[64];
extern const int16_t kDefaultNonIntraMatrix[64];

// Luminance and chrominance DC scalers for a quantiser 1..31.
int32_t LumaDcScaler(int32_t q);
int32_t ChromaDcScaler(int32_t q);

}  // namespace mpeg4
