// Code tables of ITU-T G.723.1 and its Annex A.
#pragma once
#include "audiodec/basicop/BasicOp.h"

namespace g7231 {

using basop::Word16;
using basop::Word32;

constexpr int kLpcOrder = 10;
constexpr int kFrame = 240;
constexpr int kSubframes = 4;
constexpr int kSubframeLen = 60;
constexpr int kPitchMin = 18;
constexpr int kPitchMax = kPitchMin + 127;  // 145: the excitation history
constexpr int kCosineSize = 512;
constexpr int kGainLevels = 24;
constexpr int kMaxPulses = 6;
constexpr int kPitchOrder = 5;

extern const Word16 kCosine[kCosineSize + 1];
extern const Word16 kLspDc[kLpcOrder];
extern const Word16 kLspBand0[256 * 3];
extern const Word16 kLspBand1[256 * 3];
extern const Word16 kLspBand2[256 * 4];
extern const Word16 kPostFiltZero[kLpcOrder];
extern const Word16 kPostFiltPole[kLpcOrder];
extern const Word16 kPulseCount[kSubframes];
extern const Word16 kFixedGain[kGainLevels];
extern const Word32 kMaxPosition[kSubframes];
extern const Word32 kCombinatorial[kMaxPulses * 30];
extern const Word16 kAdaptiveGain85[85 * 20];
extern const Word16 kAdaptiveGain170[170 * 20];
extern const Word16 kPitchPostGain[2];
extern const Word16 kAcelpLagOffset[170];
extern const Word16 kAcelpLagGain[170];
extern const Word16 kSidFactor[4];
extern const Word32 kSidSegmentBound[3];
extern const Word16 kSidBase[3];

} // namespace g7231
