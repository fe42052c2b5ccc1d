// Constant tables of ITU-T G.729 (Annex A) and its Annex B.
#pragma once
#include <cstdint>

namespace g729 {

// First-stage LSF codebook, Q13.
extern const int16_t kLspCb1[128][10];
// Second-stage LSF codebook (low and high halves), Q13.
extern const int16_t kLspCb2[32][10];
// MA predictor of the quantised LSFs, two modes, Q15.
extern const int16_t kMaPred[2][4][10];
// 1 minus the sum of each mode's predictor coefficients, Q15.
extern const int16_t kMaPredSum[2][10];
// Predictor memory after reset, Q13.
extern const int16_t kMaPredReset[10];
// cos(x) at 64 points over [0, pi), Q15.
extern const int16_t kCosTable[64];
// Slopes between the points of kCosTable, Q12.
extern const int16_t kCosSlope[64];
// 1/3-resolution interpolation filter of the adaptive codebook, Q15.
extern const int16_t kInterp3[31];
// MA prediction of the code gain energy, Q13.
extern const int16_t kGainPred[4];
// Gain codebook A (pitch gain Q14, code gain factor Q13).
extern const int16_t kGainCb1[8][2];
// Gain codebook B (pitch gain Q14, code gain factor Q13).
extern const int16_t kGainCb2[16][2];
// Index maps from transmitted to codebook order.
extern const int16_t kGainMap1[8];
extern const int16_t kGainMap2[16];
// 2^x at 33 points over [0, 1].
extern const int16_t kPow2[33];
// log2(x) at 33 points over [1, 2].
extern const int16_t kLog2[33];
// 1/sqrt(x) at 49 points over [0.25, 1].
extern const int16_t kInvSqrt[49];
// Output high-pass filter, 100 Hz: numerator and denominator, Q13.
extern const int16_t kHpB[3];
extern const int16_t kHpA[3];
// Comfort-noise gains by SID energy index.
extern const int16_t kSidGain[32];
// SID first-stage index into kLspCb1.
extern const int16_t kSidLspCb1[32];
// SID second-stage indices into kLspCb2 (low half, high half).
extern const int16_t kSidLspCb2[2][16];
// 1 minus the sum of the noise predictor's coefficients, Q15.
extern const int16_t kNoisePredSum[2][10];
// Energy quantiser scaling by number of frames averaged.
extern const int16_t kSidEnerFact[3];

} // namespace g729
