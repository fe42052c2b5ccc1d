// Synthesis and the post-filter: the pitch post-filter on the excitation,
// the LP synthesis filter, the formant post-filter and the gain scaling.
#pragma once
#include "audiodec/g7231/G7231Math.h"
#include "audiodec/g7231/G7231State.h"

namespace g7231 {

struct PitchPostFilter {
    Word16 index;   // lag of the filter tap, negative backwards
    Word16 gain;    // tap gain
    Word16 scale;   // gain of the current sample
};

// Filter of subframe sfc from the normalised excitation buff (history and frame).
PitchPostFilter PitchPostFilterFor(const Word16* buff, Word16 lag, int sfc, Rate rate, Ctx& c);
// Applies it: out[sfc*60 ..] from the unnormalised excitation buff.
void ApplyPitchPostFilter(Word16* out, const Word16* buff, const PitchPostFilter& pf, int sfc, Ctx& c);
// LP synthesis of 60 samples in place.
void Synthesise(Word16* v, const Word16* lpc, DecoderState& s, Ctx& c);
// Formant post-filter with tilt compensation of 60 samples in place; returns
// the input energy for the gain scaling.
Word32 FormantPostFilter(Word16* v, const Word16* lpc, DecoderState& s, Ctx& c);
// Brings the post-filtered subframe back to the energy before the filter.
void ScaleGain(Word16* v, Word32 energy, DecoderState& s, Ctx& c);

} // namespace g7231
