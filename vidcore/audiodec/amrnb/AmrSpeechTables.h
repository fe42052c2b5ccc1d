// Codebooks and constant tables of the AMR narrowband speech decoder.
#pragma once
#include <cstdint>

namespace amrnb {

extern const int16_t kDtxLogEnAdjust[9];
extern const int16_t kCdown[7];
extern const int16_t kPdown[7];
extern const int16_t kPred[4];
extern const int16_t kPredMR122[4];
extern const int16_t kGamma4Gamma3MR122[10];
extern const int16_t kGamma3[10];
extern const int16_t kGamma4MR122[10];
extern const int16_t kQuaGainPitch[16];
extern const int16_t kQuaGainCode[96];
extern const int16_t kGray[8];
extern const int16_t kDgray[8];
extern const int16_t kSqrtTable[49];
extern const int16_t kInvSqrtTable[49];
extern const int16_t kLog2Table[33];
extern const int16_t kPow2Table[33];
extern const int16_t kCosTable[65];
extern const int16_t kAcosSlope[64];
extern const int16_t kPhImpLowMR795[40];
extern const int16_t kPhImpMidMR795[40];
extern const int16_t kPhImpLow[40];
extern const int16_t kPhImpMid[40];
extern const int16_t kPastRqInit[80];
extern const int16_t kMeanLsf3[10];
extern const int16_t kMeanLsf5[10];
extern const int16_t kPredFac[10];
extern const int16_t kDico1Lsf3[768];
extern const int16_t kDico2Lsf3[1536];
extern const int16_t kDico3Lsf3[2048];
extern const int16_t kMr5153Lsf[512];
extern const int16_t kMr7951Lsf[1536];
extern const int16_t kDico1Lsf5[512];
extern const int16_t kDico2Lsf5[1024];
extern const int16_t kDico3Lsf5[1024];
extern const int16_t kDico4Lsf5[1024];
extern const int16_t kDico5Lsf5[256];
extern const int16_t kLsfHistMeanScale[10];
extern const int16_t kTableGainMR475[1024];
extern const int16_t kTableGainHighrates[512];
extern const int16_t kTableGainLowrates[256];
extern const int16_t kInter6[61];
extern const int16_t kWindow20040[240];
extern const int16_t kStartPos[16];

}  // namespace amrnb
