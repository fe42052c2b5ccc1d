// Constant tables of AAC-LC decoding: codebooks, band layouts, windows and the
// rotation factors of the inverse transform (fixed point, Q31 unless noted).
#pragma once
#include <cstdint>

namespace aac {

// Huffman codebooks 0 (scale factors) and 1..11 (spectra), canonical form:
// 20 counts per book (codes of length 0..19), symbols in code order.
extern const uint16_t kHcbCounts[240];
extern const uint16_t kHcbSymbols[1362];
extern const uint16_t kHcbOffset[12];
extern const uint8_t kHcbMaxLen[12];

// Rising halves of the windows; the falling half is the mirror image.
extern const int32_t kSineLong[1024];
extern const int32_t kSineShort[128];
extern const int32_t kKbdLong[1024];
extern const int32_t kKbdShort[128];

// DCT-IV rotations (cos, sin pairs) and the 512-point FFT twiddles.
extern const int32_t kPreLong[1024];
extern const int32_t kPostLong[1024];
extern const int32_t kPreShort[128];
extern const int32_t kPostShort[128];
extern const int32_t kFftTwiddle[512];

// TNS reflection coefficients by sign-extended index (index + 4 or + 8).
extern const int32_t kTnsCoef3[8];
extern const int32_t kTnsCoef4[16];

// |q|^(4/3) in Q13 for |q| < 64.
extern const int32_t kPow43[64];

// Sampling frequencies by index, channels by channel_configuration.
extern const int32_t kSampleRates[12];
extern const int8_t kConfigChannels[8];
extern const uint8_t kPredSfbMax[12];
extern const uint8_t kTnsMaxBandsLong[12];
extern const uint8_t kTnsMaxBandsShort[12];

// Scale factor band layouts by sampling frequency index.
struct BandLayout {
    uint8_t numLong;
    uint8_t numShort;
    const uint16_t* longOffsets;   // numLong + 1 entries, last 1024
    const uint16_t* shortOffsets;  // numShort + 1 entries, last 128
};
extern const BandLayout kBands[12];

// 2^(k/4) in Q30 for k = 0..3.
extern const int32_t kPow2Quarter[4];

} // namespace aac
