// Arithmetic helpers of the G.723.1 fixed-point description.
#pragma once
#include "audiodec/basicop/BasicOp.h"

namespace g7231 {

using basop::Ctx;
using basop::Word16;
using basop::Word32;

// 32 x 16 fractional multiply.
Word32 L_mls(Word32 lv, Word16 v, Ctx& c);
// num / (den << 16), 0 <= num, den > 0; saturates at 32767.
Word16 div_l(Word32 num, Word16 den, Ctx& c);
// Scales v[0..len) so that its peak uses the top bits; returns the shift less 3.
Word16 VecNorm(Word16* v, int len, Ctx& c);
Word16 SqrtLbc(Word32 num, Ctx& c);
Word16 RandLbc(Word16* seed);

} // namespace g7231
