// Comfort noise of G.723.1 Annex A for SID and untransmitted frames.
#pragma once
#include "audiodec/g7231/G7231Math.h"
#include "audiodec/g7231/G7231State.h"

namespace g7231 {

// Decodes a non-active frame: sets the comfort-noise gain, writes 240
// samples of excitation to exc and the subframes' LPC coefficients to lpc.
void DecodeComfortNoise(Block& b, FrameKind kind, const FrameParams& p, Word16* exc,
                        Word16 lpc[kSubframes * kLpcOrder], Ctx& c);
// SID gain index of an energy estimate.
Word16 QuantiseSidGain(Word16 energy, Word16 shift, Ctx& c);
// SID gain of its 6-bit index.
Word16 DecodeSidGain(Word16 index, Ctx& c);

} // namespace g7231
