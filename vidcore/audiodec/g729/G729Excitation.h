// Excitation of a G.729 speech subframe: pitch lag, adaptive codebook
// interpolation, the 17-bit algebraic codebook and the gain codebook with its
// MA energy predictor.
#pragma once
#include "audiodec/g729/G729Math.h"
#include "audiodec/g729/G729State.h"

namespace g729 {

// Lag of subframe 0 from its 8-bit index, or of subframe 1 from its 5-bit
// index relative to the first subframe's lag (*t0 on entry).
void DecodeLag(Word16 index, int subframe, Word16* t0, Word16* frac, Ctx& c);
// Adaptive codebook vector at exc[0..39] from exc's past, lag t0 + frac/3.
void PredLt3(Word16* exc, Word16 t0, Word16 frac, Ctx& c);
// Four signed pulses from their 13-bit positions and 4-bit signs, Q13.
void DecodeAcelp(Word16 sign, Word16 index, Word16 code[kSubframe], Ctx& c);
// Pitch gain (Q14) and code gain (Q1) from the 7-bit index.
void DecodeGain(Word16 pastQuaEn[4], Word16 index, const Word16 code[kSubframe], Word16* gainPitch,
                Word16* gainCode, Ctx& c);

} // namespace g729
