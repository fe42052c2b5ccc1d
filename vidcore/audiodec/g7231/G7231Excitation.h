// Excitation of an active frame: fixed and adaptive codebooks, the voicing
// estimate kept for concealment, and the regeneration of erased frames.
#pragma once
#include "audiodec/g7231/G7231Math.h"
#include "audiodec/g7231/G7231State.h"

namespace g7231 {

// Fixed-codebook vector of subframe sfc (60 samples).
void FixedCodebook(Word16* tv, const SubframeParams& sf, Word16 lag, int sfc, Rate rate, Ctx& c);
// Adaptive-codebook vector (60 samples); prevExc points kPitchMax samples
// before the subframe.
void AdaptiveCodebook(Word16* tv, const Word16* prevExc, Word16 lag, Word16 lagOffset, Word16 gainIndex, Rate rate,
                      Ctx& c);
// Normalises buff (history and frame) in place, stores the energy estimate
// and its shift, and returns the lag of a voiced frame or 0.
Word16 VoicingIndex(Word16* buff, Word16 lag, Word16* energy, Word16* shift, Ctx& c);
// Excitation of an erased frame into out; buff is history and frame.
void Regenerate(Word16* out, Word16* buff, Word16 lag, Word16 gain, Word16 erasures, Word16* seed, Ctx& c);

} // namespace g7231
