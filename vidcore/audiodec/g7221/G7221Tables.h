// Constants and tables of ITU-T G.722.1 in its 7 kHz mode, shared by the
// decoder and any encoder built on the same core.
#pragma once
#include <cstdint>

namespace g7221 {

constexpr int kFrameSize = 320;      // MLT coefficients and samples a frame
constexpr int kHalfFrame = kFrameSize / 2;
constexpr int kRegions = 14;
constexpr int kRegionSize = 20;
constexpr int kValidCoefs = kRegions * kRegionSize;  // 280; the rest stay zero
constexpr int kCategories = 8;
constexpr int kControlBits = 4;
constexpr int kControlPossibilities = 16;
constexpr int kDiffLevels = 24;
constexpr int kDiffMin = -12;
constexpr int kEsfAdjustment = 7;  // first region's 5-bit code to power index

// A decoding tree: node n has children tree[n][0] and tree[n][1] for bits 0
// and 1; a child >= 0 is the next node, a child < 0 is the leaf ~symbol.
struct HuffTree {
    const int16_t (*nodes)[2];
};

// Differential region power: codes and lengths for regions 1..13 (row r-1).
extern const uint16_t kDiffPowerCode[kRegions - 1][kDiffLevels];
extern const uint8_t kDiffPowerBits[kRegions - 1][kDiffLevels];
extern const HuffTree kDiffPowerTree[kRegions - 1];

// Vector Huffman codes of categories 0..6, indexed by vector index.
extern const uint16_t* const kVectorCode[kCategories - 1];
extern const uint8_t* const kVectorBits[kCategories - 1];
extern const HuffTree kVectorTree[kCategories - 1];

extern const int16_t kExpectedBits[kCategories];
inline constexpr int16_t kVectorDimension[kCategories] = {2, 2, 2, 4, 4, 5, 5, 1};
inline constexpr int16_t kNumberOfVectors[kCategories] = {10, 10, 10, 5, 5, 4, 4, 20};
inline constexpr int16_t kMaxBin[kCategories] = {13, 9, 6, 4, 3, 2, 1, 1};
// Centroids in Q12 per category and bin.
extern const int16_t kCentroid[kCategories][16];
// Noise level of categories 5, 6 and 7 relative to the region's deviation, Q15.
extern const int16_t kNoiseFactor[3];

} // namespace g7221
