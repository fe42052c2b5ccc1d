// The instance state that lives in the caller's work block.
#pragma once
#include "audiodec/g7231/G7231Tables.h"

namespace g7231 {

enum FrameKind : Word16 { kUntransmitted = 0, kActive = 1, kSid = 2 };
enum Rate : int { kRate63 = 0, kRate53 = 1 };

struct DecoderState {
    Word16 erasureCount;
    Word16 interpGain;
    Word16 interpIndex;
    Word16 regenSeed;
    Word16 tilt;
    Word16 scaleGain;
    Word16 prevLsp[kLpcOrder];
    Word16 prevExc[kPitchMax];
    Word16 synMem[kLpcOrder];
    Word16 postFirMem[kLpcOrder];
    Word16 postIirMem[kLpcOrder];
};

struct CngState {
    Word16 curGain;
    Word16 pastKind;
    Word16 sidLsp[kLpcOrder];
    Word16 sidGain;
    Word16 randSeed;
};

struct Block {
    DecoderState dec;
    CngState cng;
};

constexpr Word16 kCngSeed = 12345;

// Parameters of one subframe as the frame carries them.
struct SubframeParams {
    Word16 lagOffset;   // added to the open-loop lag less one
    Word16 adaptGain;   // adaptive-codebook gain index
    Word16 fixedGain;   // fixed-codebook gain level
    Word16 grid;
    Word16 train;       // 6.3 kbit/s: pulse train at the pitch lag
    Word16 signs;
    Word32 positions;
};

struct FrameParams {
    Word16 erased;
    Rate rate;
    Word32 lspIndex;
    Word16 lag[2];
    SubframeParams sf[kSubframes];
};

} // namespace g7231
