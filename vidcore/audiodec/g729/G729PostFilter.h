// Output stages of the G.729 Annex A decoder: the adaptive post-filter
// (long-term, short-term, tilt compensation, gain control) and the 100 Hz
// high-pass filter with its up-scaling by 2.
#pragma once
#include "audiodec/g729/G729Math.h"
#include "audiodec/g729/G729State.h"

namespace g729 {

// Filters syn[0..79] in place; syn[-10..-1] holds the previous frame's
// unfiltered synthesis and is replaced by this frame's last 10 samples.
// The long-term stage runs only for speech frames.
void PostFilter(HeadState& head, PostState& st, Word16* syn, const Word16 az[2 * (kOrder + 1)], const Word16 t[2],
                bool speech, Ctx& c);
void HighPass(HighPassState& st, Word16* sig, int n, Ctx& c);

} // namespace g729
