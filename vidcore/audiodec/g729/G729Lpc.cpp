/*
 * Carries a frame's spectral envelope from its indices to filter coefficients and runs the filters
 * that use them. DecodeLsp sums codebook entries, adds the prediction from earlier frames, repairs
 * the order and converts to the cosine domain; InterpolateLpc then gets one coefficient set per
 * subframe through LspToAz. WeightAz, SynFilt and Residu work on such Q12 sets. The predictor
 * memory in LspState ties each frame to the ones before it, so frames must be decoded in sequence.
 */
#include "audiodec/g729/G729Lpc.h"

#include "audiodec/g729/G729Tables.h"
#include "player/EngineHelpers.h"

#include <cstring>

using namespace basop;

void G729ABDEC_Lsp_stability(int16_t lsf[g729::kOrder])
{
    using g729::kOrder;
    Ctx c;
    // A single pass: a value that is too large travels up as far as needed, one that is too small
    // moves down one place. The spacing loop below raises what is still out of order.
    for (int j = 0; j < kOrder - 1; ++j) {
        if (L_sub(lsf[j + 1], lsf[j], c) < 0) {
            const int16_t t = lsf[j + 1];
            lsf[j + 1] = lsf[j];
            lsf[j] = t;
        }
    }
    if (sub(lsf[0], 40, c) < 0) {
        lsf[0] = 40;
        DebugTrace("G729ABDEC_Lsp_stability warning Low \n");
    }
    // Works upwards and moves only the upper value, so each gap is measured from an already
    // corrected neighbour: 1000, 1100 becomes 1000, 1321.
    for (int j = 0; j < kOrder - 1; ++j) {
        if (L_sub(L_sub(lsf[j + 1], lsf[j], c), 321, c) < 0)
            lsf[j + 1] = add(lsf[j], 321, c);
    }
    // Applied last, so for the top value the range limit wins over the spacing.
    if (sub(lsf[kOrder - 1], 25681, c) > 0) {
        lsf[kOrder - 1] = 25681;
        DebugTrace("G729ABDEC_Lsp_stability warning High \n");
    }
}

namespace g729 {

void LspPrevCompose(const Word16 ele[kOrder], Word16 lsf[kOrder], const int16_t pred[kMaOrder][kOrder],
                    const int16_t freqPrev[kMaOrder][kOrder], const int16_t predSum[kOrder], Ctx& c)
{
    for (int j = 0; j < kOrder; ++j) {
        // L_mult doubles the product and the high half is kept, so Q15 weights leave lsf in the
        // same scale as ele.
        Word32 acc = L_mult(ele[j], predSum[j], c);
        for (int k = 0; k < kMaOrder; ++k)
            acc = L_mac(acc, freqPrev[k][j], pred[k][j], c);
        lsf[j] = extract_h(acc);
    }
}

void LspPrevUpdate(const Word16 ele[kOrder], int16_t freqPrev[kMaOrder][kOrder])
{
    // Row 0 is the newest. The rows overlap as they move down by one, hence memmove, and the
    // oldest drops out.
    std::memmove(freqPrev[1], freqPrev[0], sizeof(int16_t) * kOrder * (kMaOrder - 1));
    std::memcpy(freqPrev[0], ele, sizeof(int16_t) * kOrder);
}

void LsfToLsp(const Word16 lsf[kOrder], Word16 lsp[kOrder], Ctx& c)
{
    for (int i = 0; i < kOrder; ++i) {
        // 20861 = 64/pi in Q15 scaled for the 64-entry table
        const Word16 freq = mult(lsf[i], 20861, c);
        // The upper bits select the table entry and the low 8 bits interpolate. An LSF of 12868
        // (pi/2 in Q13) gives freq 8192, so entry 32 with offset 0.
        Word16 ind = shr(freq, 8, c);
        const Word16 offset = static_cast<Word16>(freq & 0x00ff);
        // An input of pi or more would index past the 64 entries.
        if (sub(ind, 63, c) > 0)
            ind = 63;
        const Word32 t = L_mult(kCosSlope[ind], offset, c);
        lsp[i] = add(kCosTable[ind], extract_l(L_shr(t, 13, c)), c);
    }
}

// Pulls neighbours apart when they are closer than `gap`.
static void Expand(Word16 buf[kOrder], Word16 gap, Ctx& c)
{
    for (int j = 1; j < kOrder; ++j) {
        const Word16 diff = sub(buf[j - 1], buf[j], c);
        // Each side moves by half the shortfall: with gap 10, 500 and 504 give t = 3 and become
        // 497 and 507. Lowering buf[j - 1] can bring it closer to buf[j - 2], which this pass does
        // not revisit.
        const Word16 t = shr(add(diff, gap, c), 1, c);
        if (t > 0) {
            buf[j - 1] = sub(buf[j - 1], t, c);
            buf[j] = add(buf[j], t, c);
        }
    }
}

void DecodeLsp(LspState& st, Word16 l0l1, Word16 l2l3, Word16 lsp[kOrder], Ctx& c)
{
    // Bit 7 of the first word picks the predictor mode and its low 7 bits the first-stage vector.
    // The second word holds two 5-bit indices, the upper one for the lower five values.
    const Word16 mode = static_cast<Word16>(shr(l0l1, 7, c) & 1);
    const Word16 code0 = static_cast<Word16>(l0l1 & 127);
    const Word16 code1 = static_cast<Word16>(shr(l2l3, 5, c) & 31);
    const Word16 code2 = static_cast<Word16>(l2l3 & 31);

    Word16 buf[kOrder];
    for (int j = 0; j < kOrder / 2; ++j)
        buf[j] = add(kLspCb1[code0][j], kLspCb2[code1][j], c);
    for (int j = kOrder / 2; j < kOrder; ++j)
        buf[j] = add(kLspCb1[code0][j], kLspCb2[code2][j], c);
    Expand(buf, 10, c);
    Expand(buf, 5, c);

    Word16 lsf[kOrder];
    // Composes before the update, because the prediction must see only earlier frames. The memory
    // takes the codebook vector buf, not the finished LSF.
    LspPrevCompose(buf, lsf, kMaPred[mode], st.freqPrev, kMaPredSum[mode], c);
    LspPrevUpdate(buf, st.freqPrev);
    G729ABDEC_Lsp_stability(lsf);
    // Despite its name, prevLsp receives the stabilised LSFs, not the cosine values written to
    // lsp.
    std::memcpy(st.prevLsp, lsf, sizeof lsf);
    st.prevMa = mode;
    LsfToLsp(lsf, lsp, c);
}

// Coefficients of the polynomial with the roots at the even (or odd) LSPs.
static void LspPolynomial(const Word16* lsp, Word32 f[6], Ctx& c)
{
    f[0] = L_mult(4096, 2048, c);  // 1.0 in Q24
    f[1] = L_msu(0, lsp[0], 512, c);
    for (int i = 2; i <= 5; ++i) {
        const Word16 q = lsp[2 * (i - 1)];
        // Each round multiplies by 1 - 2q z^-1 + z^-2. The product is symmetric, so only its first
        // half is stored and the new middle coefficient starts from its mirror image f[i - 2].
        f[i] = f[i - 2];
        // Runs downwards so that f[j - 1] and f[j - 2] still hold the previous round's values.
        for (int j = i; j > 1; --j) {
            Word16 hi, lo;
            L_Extract(f[j - 1], &hi, &lo, c);
            Word32 t = Mpy_32_16(hi, lo, q, c);
            t = L_shl(t, 1, c);
            f[j] = L_add(f[j], f[j - 2], c);
            f[j] = L_sub(f[j], t, c);
        }
        f[1] = L_msu(f[1], q, 512, c);
    }
}

void LspToAz(const Word16 lsp[kOrder], Word16 a[kOrder + 1], Ctx& c)
{
    Word32 f1[6], f2[6];
    LspPolynomial(&lsp[0], f1, c);
    LspPolynomial(&lsp[1], f2, c);
    // Multiplies f1 by 1 + z^-1 and f2 by 1 - z^-1 in place, from the top so that each f[i - 1] is
    // still unchanged.
    for (int i = 5; i > 0; --i) {
        f1[i] = L_add(f1[i], f1[i - 1], c);
        f2[i] = L_sub(f2[i], f2[i - 1], c);
    }
    a[0] = 4096;
    for (int i = 1, j = 10; i <= 5; ++i, --j) {
        // Shifting by 13 takes Q24 to Q12 and halves the sum. As f1 is symmetric and f2
        // antisymmetric, the difference gives the mirrored coefficient.
        a[i] = extract_l(L_shr_r(L_add(f1[i], f2[i], c), 13, c));
        a[j] = extract_l(L_shr_r(L_sub(f1[i], f2[i], c), 13, c));
    }
}

void InterpolateLpc(const Word16 lspOld[kOrder], const Word16 lspNew[kOrder], Word16 az[2 * (kOrder + 1)], Ctx& c)
{
    Word16 lsp[kOrder];
    // Both terms are halved before adding, so the sum cannot saturate.
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = add(shr(lspNew[i], 1, c), shr(lspOld[i], 1, c), c);
    LspToAz(lsp, az, c);
    LspToAz(lspNew, az + kOrder + 1, c);
}

void WeightAz(const Word16 a[kOrder + 1], Word16 gamma, Word16 ap[kOrder + 1], Ctx& c)
{
    ap[0] = a[0];
    Word16 fac = gamma;
    for (int i = 1; i < kOrder; ++i) {
        ap[i] = round_fx(L_mult(a[i], fac, c), c);
        fac = round_fx(L_mult(fac, gamma, c), c);
    }
    ap[kOrder] = round_fx(L_mult(a[kOrder], fac, c), c);
}

void SynFilt(const Word16 a[kOrder + 1], const Word16* x, Word16* y, int lg, Word16 mem[kOrder], bool update, Ctx& c)
{
    // Outputs collect behind a copy of the memory, so the feedback can index back to yy[-10] and x
    // may alias y. lg must not exceed kFrame, and must be at least kOrder when update is set.
    Word16 buf[kOrder + kFrame];
    std::memcpy(buf, mem, sizeof(Word16) * kOrder);
    Word16* yy = buf + kOrder;
    for (int i = 0; i < lg; ++i) {
        Word32 s = L_mult(x[i], a[0], c);
        for (int j = 1; j <= kOrder; ++j)
            s = L_msu(s, a[j], yy[i - j], c);
        // Q12 coefficients and the doubling in L_mult give Q13; three more bits put the sample in
        // the high half.
        s = L_shl(s, 3, c);
        yy[i] = round_fx(s, c);
    }
    std::memcpy(y, yy, sizeof(Word16) * lg);
    if (update)
        std::memcpy(mem, y + lg - kOrder, sizeof(Word16) * kOrder);
}

void Residu(const Word16 a[kOrder + 1], const Word16* x, Word16* y, int lg, Ctx& c)
{
    for (int i = 0; i < lg; ++i) {
        Word32 s = L_mult(x[i], a[0], c);
        for (int j = 1; j <= kOrder; ++j)
            s = L_mac(s, a[j], x[i - j], c);
        s = L_shl(s, 3, c);
        // Written straight to y, so unlike in SynFilt y must not overlap samples of x that are
        // still to be read.
        y[i] = round_fx(s, c);
    }
}

} // namespace g729
