// The speech decoder behind the frame layer: its state (all of it inside the
// instance's work block) and the stages one frame goes through.
#pragma once
#include <cstdint>
#include "audiodec/basicop/BasicOp.h"

namespace amrnb {

constexpr int kOrder = 10;                  // LP filter order
constexpr int kOrder1 = kOrder + 1;
constexpr int kSubfr = 40;
constexpr int kFrame = 160;
constexpr int kPitMax = 143;
constexpr int kPitMin = 20;
constexpr int kPitMinMR122 = 18;
constexpr int kInterpol = 11;
constexpr int kExcHistory = kPitMax + kInterpol;  // past excitation kept
constexpr int kEnergyHist = 60;
constexpr int kCbGainHist = 7;
constexpr int kPhdGainMem = 5;
constexpr int kDtxHist = 8;

enum Mode : int16_t { MR475 = 0, MR515, MR59, MR67, MR74, MR795, MR102, MR122, MRDTX };
enum DtxState : int16_t { DTX_SPEECH = 0, DTX_CN, DTX_MUTE };

struct LsfState {
    int16_t pastRq[kOrder];   // past quantised prediction error
    int16_t pastLsfQ[kOrder]; // past dequantised LSFs
};

struct GainPredState {
    int16_t pastQuaEn[4];       // 20*log10 of past quantisation errors, Q10
    int16_t pastQuaEnMR122[4];  // log2 of the same, Q10
};

struct PitchGainConceal {
    int16_t pbuf[5];
    int16_t pastGainPit;
    int16_t prevGp;
};

struct CodeGainConceal {
    int16_t gbuf[5];
    int16_t pastGainCode;
    int16_t prevGc;
};

struct CbGainAverage {
    int16_t history[kCbGainHist];
    int16_t hangVar;
    int16_t hangCount;
};

struct PhaseDispersion {
    int16_t gainMem[kPhdGainMem];
    int16_t prevCbGain;
    int16_t prevState;
    int16_t lockFull;
    int16_t onset;
};

struct BackgroundDetect {
    int16_t frameEnergyHist[kEnergyHist];
    int16_t bgHangover;
};

struct DtxDecoder {
    int32_t pnSeedRx;
    int16_t globalState;  // DtxState of the previous frame
    int16_t logEn;
    int16_t oldLogEn;
    int16_t lsp[kOrder];
    int16_t lspOld[kOrder];
    int16_t lsfHist[kOrder * kDtxHist];
    int16_t lsfHistMean[kOrder * kDtxHist];
    int16_t logEnHist[kDtxHist];
    int16_t trueSidPeriodInv;
    int16_t sinceLastSid;
    int16_t lsfHistPtr;
    int16_t logPgMean;
    int16_t logEnHistPtr;
    int16_t logEnAdjust;
    int16_t hangoverCount;
    int16_t elapsedCount;
    int16_t sidFrame;
    int16_t validData;
    int16_t hangoverAdded;
    int16_t dataUpdated;
};

struct SynthesisState {
    int16_t oldExc[kSubfr + kExcHistory];  // the current subframe's excitation starts at kExcHistory
    int16_t lspOld[kOrder];
    int16_t memSyn[kOrder];
    int16_t sharp;
    int16_t oldT0;
    int16_t t0LagBuff;
    int16_t inBackgroundNoise;
    int16_t voicedHangover;
    int16_t ltpGainHistory[9];
    int16_t excEnergyHist[9];
    int16_t prevBf;
    int16_t prevPdf;
    int16_t state;  // concealment state, 0 to 6
    int16_t nodataSeed;
    int16_t lspMeanSave[kOrder];
    LsfState lsf;
    PitchGainConceal ecPitch;
    CodeGainConceal ecCode;
    GainPredState pred;
    CbGainAverage cbAverage;
    PhaseDispersion phDisp;
    BackgroundDetect background;
    DtxDecoder dtx;
};

struct PostFilterState {
    int16_t res2[kSubfr];
    int16_t memSynPst[kOrder];
    int16_t synthBuf[kOrder + kFrame];
    int16_t preemphMem;
    int16_t agcPastGain;
    // high-pass filter with up-scaling
    int16_t y2Hi, y2Lo, y1Hi, y1Lo, x0, x1;
};

struct SpeechDecoder {
    SynthesisState syn;
    PostFilterState post;
};

// Resets as at creation; MRDTX keeps what comfort noise carries over.
void ResetSynthesis(SynthesisState* st, int mode);
void ResetSpeechDecoder(SpeechDecoder* st);

// One frame: parameters (of the mode, or of comfort noise) into 160 samples.
// Returns false when an arithmetic precondition broke (the caller restores).
bool DecodeSpeechFrame(SpeechDecoder* st, int mode, int16_t* parm, int rxType, int16_t* out);

}  // namespace amrnb
