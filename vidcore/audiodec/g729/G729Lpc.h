// Line spectral pairs and LP filters of the G.729 decoder: LSF dequantisation
// with the MA predictor, LSF to LSP and LSP to LP conversion, interpolation,
// bandwidth expansion, synthesis and inverse filtering.
#pragma once
#include "audiodec/g729/G729Math.h"
#include "audiodec/g729/G729State.h"

// Orders a dequantised LSF vector (Q13) and keeps its values apart and within
// range. Warnings go to the engine's debug output.
void G729ABDEC_Lsp_stability(int16_t lsf[g729::kOrder]);

namespace g729 {

// Predicted LSF from the codebook vector `ele` and the predictor memory.
void LspPrevCompose(const Word16 ele[kOrder], Word16 lsf[kOrder], const int16_t pred[kMaOrder][kOrder],
                    const int16_t freqPrev[kMaOrder][kOrder], const int16_t predSum[kOrder], Ctx& c);
// Pushes `ele` into the predictor memory.
void LspPrevUpdate(const Word16 ele[kOrder], int16_t freqPrev[kMaOrder][kOrder]);
// LSF (Q13, 0..pi) to LSP (cosine domain, Q15).
void LsfToLsp(const Word16 lsf[kOrder], Word16 lsp[kOrder], Ctx& c);
// Decodes the speech frame's LSP indices (L0..L3 as two words) into LSPs.
void DecodeLsp(LspState& st, Word16 l0l1, Word16 l2l3, Word16 lsp[kOrder], Ctx& c);
// LSPs to LP coefficients a[0..10], Q12.
void LspToAz(const Word16 lsp[kOrder], Word16 a[kOrder + 1], Ctx& c);
// Coefficients for both subframes: the mean of old and new, then new.
void InterpolateLpc(const Word16 lspOld[kOrder], const Word16 lspNew[kOrder], Word16 az[2 * (kOrder + 1)], Ctx& c);
// a[i] * gamma^i.
void WeightAz(const Word16 a[kOrder + 1], Word16 gamma, Word16 ap[kOrder + 1], Ctx& c);
// 1/A(z) over lg samples with the given memory (the last 10 outputs before x);
// mem is updated when `update` is set. x and y may be the same buffer.
void SynFilt(const Word16 a[kOrder + 1], const Word16* x, Word16* y, int lg, Word16 mem[kOrder], bool update, Ctx& c);
// A(z) over lg samples; x[-10..-1] must be readable.
void Residu(const Word16 a[kOrder + 1], const Word16* x, Word16* y, int lg, Ctx& c);

} // namespace g729
