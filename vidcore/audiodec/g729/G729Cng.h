// Comfort noise of G.729 Annex B: SID parameter decoding, the gain of
// untransmitted frames and the random excitation.
#pragma once
#include "audiodec/g729/G729Math.h"
#include "audiodec/g729/G729State.h"

namespace g729 {

// The noise MA predictor (two modes), derived once per process from the
// speech predictor.
const int16_t (*NoisePredictor())[kMaOrder][kOrder];

struct SidParams {
    Word16 predSwitch;  // 1 bit
    Word16 stage1;      // 5 bits
    Word16 stage2;      // 4 bits
    Word16 energy;      // 5 bits
};

// Excitation and LP coefficients of a SID (sid non-null) or untransmitted
// frame. exc points at the frame inside the excitation history.
void DecodeCng(CngState& cng, LspState& lsp, Word16 pastKind, Word16 sidSav, Word16 shSidSav, const SidParams* sid,
               Word16* exc, Word16 lspOld[kOrder], Word16 az[2 * (kOrder + 1)], Word16* seed, Ctx& c);

} // namespace g729
