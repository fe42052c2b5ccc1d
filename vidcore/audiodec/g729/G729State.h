// The decoder's 2048-byte work block: six regions at fixed places. The block
// lives in memory only, so the records take their natural (16-bit) layout.
#pragma once
#include <cstddef>
#include <cstdint>

namespace g729 {

constexpr int kOrder = 10;          // LP order
constexpr int kFrame = 80;          // samples per frame
constexpr int kSubframe = 40;
constexpr int kPitchMin = 20;
constexpr int kPitchMax = 143;
constexpr int kInterpLen = 11;      // history the interpolation filter reaches past the lag
constexpr int kExcHistory = kPitchMax + kInterpLen;  // 154
constexpr int kMaOrder = 4;         // LSF predictor order

// Frame kinds, numbered as the standard numbers them.
enum FrameKind : int16_t { kUntransmitted = 0, kSpeech = 1, kSid = 2 };

struct HeadState {
    uint32_t regionOffset[5];  // core, post-filter, high-pass, comfort noise, LSP
    int16_t synth[kOrder + kFrame];  // previous frame's last 10 samples, then this frame
    int16_t preemphMem;
    int16_t agcGain;
    int16_t pastQuaEn[4];
    int16_t lspOld[kOrder];
};

struct CoreState {
    int16_t oldExc[kExcHistory + kFrame];
    int16_t memSyn[kOrder];
    int16_t sharp;
    int16_t oldT0;
    int16_t gainPitch;
    int16_t gainCode;
    int16_t seedFer;
    int16_t pastKind;
    int16_t seed;
    int16_t sidSav;
    int16_t shSidSav;
    int16_t badLsf;
};

struct PostState {
    int16_t res2[kPitchMax + kSubframe];
    int16_t scalRes2[kPitchMax + kSubframe];
    int16_t memSynPst[kOrder];
};

struct HighPassState {
    int16_t y2Hi, y2Lo, y1Hi, y1Lo, x0, x1;
};

struct CngState {
    int16_t curGain;
    int16_t lspSid[kOrder];
    int16_t sidGain;
};

struct LspState {
    int16_t freqPrev[kMaOrder][kOrder];
    int16_t prevMa;
    int16_t prevLsp[kOrder];
};

template <typename T, size_t N>
struct Region {
    static_assert(sizeof(T) <= N, "region too small for its state");
    T s;
    uint8_t pad[N - sizeof(T)];
};

struct Block {
    Region<HeadState, 256> head;
    Region<CoreState, 640> core;
    Region<PostState, 768> post;
    Region<HighPassState, 128> hp;
    Region<CngState, 128> cng;
    Region<LspState, 128> lsp;
};

static_assert(sizeof(Block) == 2048, "the work block is 2048 bytes");
static_assert(offsetof(Block, core) == 256 && offsetof(Block, post) == 896 && offsetof(Block, hp) == 1664 &&
                  offsetof(Block, cng) == 1792 && offsetof(Block, lsp) == 1920,
              "regions sit at fixed places");

} // namespace g729
