// LSP decoding, interpolation over the subframes, and conversion to LPC.
#pragma once
#include "audiodec/g7231/G7231Math.h"
#include "audiodec/g7231/G7231Tables.h"

namespace g7231 {

// Inverse quantisation of the frame's LSP vector against the previous one;
// an erased frame uses zero indices and the stronger predictor.
void LspDecode(Word16 lsp[kLpcOrder], Word16 prevLsp[kLpcOrder], Word32 index, bool erased, Ctx& c);
// LPC coefficients of the four subframes, interpolated from prev to cur.
void LspInterpolate(Word16 lpc[kSubframes * kLpcOrder], const Word16 cur[kLpcOrder], const Word16 prev[kLpcOrder],
                    Ctx& c);
// In place: LSP frequencies to LPC coefficients (scaled by 1/4).
void LspToLpc(Word16 lsp[kLpcOrder], Ctx& c);

} // namespace g7231
