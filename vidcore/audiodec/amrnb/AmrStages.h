// The building blocks of one speech frame, shared by the decoder's stages.
#pragma once
#include <cstdint>
#include "AmrSpeech.h"

namespace amrnb {

using basop::Ctx;

// Left shift that wraps like the 32-bit registers it models.
inline int32_t Sl(int32_t x, int n) { return static_cast<int32_t>(static_cast<uint32_t>(x) << n); }
inline int16_t Sat16(int32_t x) { return static_cast<int16_t>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x)); }

// Arithmetic helpers
void Log2Norm(int32_t x, int exp, int32_t* exponent, int32_t* fraction);
void Log2(int32_t x, int32_t* exponent, int32_t* fraction);
int32_t Pow2(int32_t exponent, int32_t fraction);
int32_t InvSqrt(int32_t x);
int32_t SqrtLExp(int32_t x, int32_t* exp);
int16_t Median(const int16_t* ind, int n);
int32_t PseudoNoise(int32_t* shiftReg, int bits);
int32_t Energy40(const int16_t* in);

// LP parameters
void LsfToLsp(const int16_t* lsf, int16_t* lsp);
void LspToLsf(const int16_t* lsp, int16_t* lsf);
void ReorderLsf(int16_t* lsf, int16_t minDist);
void LspToAz(const int16_t* lsp, int16_t* a);
void AzToRefl(const int16_t* a, int16_t* refl, Ctx& c);
// 10th-order synthesis; an overflow of its accumulator shows in c.Overflow.
void SynFilt(const int16_t* a, const int16_t* x, int16_t* y, int lg, int16_t* mem, bool update, Ctx& c);
void Residu40(const int16_t* a, const int16_t* x, int16_t* y);

// LSF decoding and interpolation
void DecodeLsf3(LsfState* st, int mode, int bfi, const int16_t* indice, int16_t* lsp);
void DecodeLsf5(LsfState* st, int bfi, const int16_t* indice, int16_t* lspMid, int16_t* lspNew);
void InterpolateLpc1to3(const int16_t* lspOld, const int16_t* lspNew, int16_t* az);
void InterpolateLpc1and3(const int16_t* lspOld, const int16_t* lspMid, const int16_t* lspNew, int16_t* az);
void InterpolateLsf(const int16_t* lsfOld, const int16_t* lsfNew, int iSubfr, int16_t* out);
void LspAverage(int16_t* meanSave, const int16_t* lsf);

// Pitch and fixed codebooks
void DecodeLag3(int index, int t0Min, int t0Max, int iSubfr, int t0Prev, int* t0, int* frac, bool flag4);
void DecodeLag6(int index, int pitMin, int pitMax, int iSubfr, int* t0, int* frac);
void PredictLtp(int16_t* exc, int t0, int frac, bool flag3);
void DecodeInnovation(int mode, int subfrNr, const int16_t* parm, int16_t* code);

// Gains
int16_t DecodePitchGain(int mode, int index);
void DecodeGains(GainPredState* pred, int mode, int index, const int16_t* code, int evenSubfr,
                 int16_t* gainPit, int16_t* gainCode);
void DecodeCodeGain(GainPredState* pred, int mode, int index, const int16_t* code, int16_t* gainCode);
void ConcealPitchGain(const PitchGainConceal* st, int state, int16_t* gain);
void UpdatePitchGain(PitchGainConceal* st, int bfi, int prevBf, int16_t* gain);
void ConcealCodeGain(const CodeGainConceal* st, GainPredState* pred, int state, int16_t* gain);
void UpdateCodeGain(CodeGainConceal* st, int bfi, int prevBf, int16_t* gain);
int16_t AverageCbGain(CbGainAverage* st, int mode, int16_t gainCode, const int16_t* lsf,
                      const int16_t* lspAver, int bfi, int prevBf, int pdfi, int prevPdf,
                      int inBackgroundNoise, int voicedHangover, Ctx& c);

// Excitation shaping and source detection
void PhaseDisperse(PhaseDispersion* st, int mode, int16_t* x, int16_t cbGain, int16_t ltpGain,
                   int16_t* inno, int16_t pitchFac, int tmpShift);
void ExcitationControl(int16_t* exc, int16_t excEnergy, const int16_t* energyHist, int voicedHangover,
                       int prevBfi, int carefulFlag, Ctx& c);
void Agc2(const int16_t* sigIn, int16_t* sigOut, Ctx& c);
int16_t DetectBackground(BackgroundDetect* st, const int16_t* ltpGainHist, const int16_t* speech,
                         int16_t* voicedHangover);

// Discontinuous transmission
int RxDtxHandler(DtxDecoder* st, int rxType);
void DecodeComfortNoise(SynthesisState* syn, int newState, int mode, const int16_t* parm, int16_t* synth,
                        int16_t* az, Ctx& c);
void DtxActivityUpdate(DtxDecoder* st, const int16_t* lsf, const int16_t* frame);
void BuildNoDataParams(int16_t* seed, int mode, int16_t* parm);

// Post-processing
void PostFilter(PostFilterState* st, int mode, int16_t* syn, const int16_t* az, Ctx& c);
void HighPass(PostFilterState* st, int16_t* signal);

}  // namespace amrnb
