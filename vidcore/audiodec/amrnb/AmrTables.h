// Fixed tables of the AMR narrowband frame layer: the received-bit order of
// each mode, the parameter widths and the decoder homing frames.
#pragma once
#include <cstdint>

namespace amrnb {

constexpr int kModes = 8;     // 4.75 ... 12.2 kbit/s
constexpr int kModeSid = 8;   // comfort-noise parameters
constexpr int kMaxBits = 244;
constexpr int kMaxParams = 57;
constexpr int kSidBits = 35;
constexpr int kSidParams = 5;

// Speech bits per mode, and the whole storage frame (header included) per FT.
extern const int16_t kSpeechBits[kModes];
extern const uint8_t kFrameBytes[16];

// Parameters per mode, and how many of them belong to the first subframe.
extern const int16_t kParamCount[kModes];
extern const int16_t kParamCountFirst[kModes];

// Width in bits of each parameter, per mode; kSidWidths for comfort noise.
extern const uint8_t* const kParamWidths[kModes];
extern const uint8_t kSidWidths[kSidParams];

// k-th received bit of a mode goes to position kBitOrder[mode][k].
extern const uint8_t* const kBitOrder[kModes];

// Parameters of the decoder homing frame per mode.
extern const int16_t* const kHomingParams[kModes];

}  // namespace amrnb
