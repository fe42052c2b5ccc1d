// Fixed-point helpers of G.729 beyond the basic operators: double-precision
// 32-bit values split as hi/lo, base-2 logarithm and power, inverse square
// root and the codec's pseudo-random generator.
#pragma once
#include "audiodec/basicop/BasicOp.h"

namespace g729 {

using basop::Ctx;
using basop::Word16;
using basop::Word32;

// Splits v into hi (upper 16 bits) and lo (the next 15 bits, Q15).
void L_Extract(Word32 v, Word16* hi, Word16* lo, Ctx& c);
Word32 L_Comp(Word16 hi, Word16 lo, Ctx& c);
// (hi, lo) x n, a 32 x 16 bit product.
Word32 Mpy_32_16(Word16 hi, Word16 lo, Word16 n, Ctx& c);

// 2^(exponent.fraction), fraction Q15.
Word32 Pow2(Word16 exponent, Word16 fraction, Ctx& c);
// log2(v) as exponent and Q15 fraction; v <= 0 gives 0, 0.
void Log2(Word32 v, Word16* exponent, Word16* fraction, Ctx& c);
// 1/sqrt(v), v in Q0 .. Q30 normalised; v <= 0 gives 0x3fffffff.
Word32 Inv_sqrt(Word32 v, Ctx& c);

// Linear congruential generator of the standard; updates and returns seed.
Word16 Random(Word16* seed, Ctx& c);

} // namespace g729
