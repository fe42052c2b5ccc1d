// The G.722.1 (7 kHz) encoding algorithm over the decoding core's tables and
// transform: MLT analysis of 320 new samples against the 320 kept ones, then
// region powers, categorisation, vector quantisation and packing of one
// frame. Like the core it keeps no state: the caller owns the history.
#pragma once
#include <cstdint>

#include "audiodec/basicop/BasicOp.h"
#include "audiodec/g7221/G7221Tables.h"

namespace g7221 {

// Windows and folds history (the previous 320 samples) with fresh (the next
// 320), shifts the result by the frame's magnitude shift and takes the
// DCT-IV: writes 320 coefficients (the top 40 zero), copies fresh into
// history and returns the magnitude shift. The coefficients decode back to
// history's samples, one frame late, as the standard's transform does.
int16_t samplesToCoefs(const int16_t* fresh, int16_t* history, int16_t* coef, basop::Ctx& ctx);

// Codes one frame of bitsPerFrame bits (a multiple of 16) from coefficients
// scaled by magShift: region powers with the magnitude-shift offset,
// categorisation with 4 control bits, vector quantisation, and the bits into
// bitsPerFrame / 16 words, stored least significant byte first, the unused
// tail filled with 1 bits.
void encodeFrame(int bitsPerFrame, const int16_t* coef, int16_t magShift, uint8_t* out, basop::Ctx& ctx);

} // namespace g7221
