/*
 * Shapes the decoded speech for output in two independent stages. For each subframe PostFilter
 * takes the residual through A(z/0.55), strengthens its pitch, corrects the tilt, synthesises
 * through 1/A(z/0.70) and matches the level to the input. The residual histories, filter memory
 * and smoothed gain persist between calls, so every frame must pass through in order. HighPass
 * keeps its own recursive state and works on any number of samples.
 */
#include "audiodec/g729/G729PostFilter.h"

#include "audiodec/g729/G729Lpc.h"
#include "audiodec/g729/G729Tables.h"

#include <cstring>

namespace g729 {

using namespace basop;

namespace {

constexpr Word16 kGammaNum = 18022;  // 0.55, Q15
constexpr Word16 kGammaDen = 22938;  // 0.70, Q15
constexpr Word16 kTiltMu = 26214;    // 0.8, Q15
constexpr Word16 kAgcFac = 29491;    // 0.9, Q15
// The complement of kAgcFac, so that the smoothed gain settles at its target.
constexpr Word16 kAgcFac1 = 32767 - kAgcFac;
// Room for the 11 coefficients of A(z/0.55) and 11 zeros.
constexpr int kImpulseLen = 22;

// Long-term post-filter: finds the best integer lag around the decoded one in
// the residual and mixes the delayed residual in.
void PitchPostFilter(const Word16* sig, const Word16* scal, Word16 t0Min, Word16 t0Max, Word16* out, Ctx& c)
{
    Word32 corMax = MIN_32;
    Word16 t0 = t0Min;
    const Word16* deb = scal - t0Min;
    // deb steps back one sample for each longer lag, so it stays at scal - i.
    for (Word16 i = t0Min; i <= t0Max; ++i, --deb) {
        Word32 corr = 0;
        for (int j = 0; j < kSubframe; ++j)
            corr = L_mac(corr, scal[j], deb[j], c);
        if (L_sub(corr, corMax, c) > 0) {
            corMax = corr;
            t0 = i;
        }
    }
    // Both energies start at 1, so the value passed to norm_l below is positive even in silence.
    Word32 ener = 1;
    for (int i = 0; i < kSubframe; ++i)
        ener = L_mac(ener, scal[i - t0], scal[i - t0], c);
    Word32 ener0 = 1;
    for (int i = 0; i < kSubframe; ++i)
        ener0 = L_mac(ener0, scal[i], scal[i], c);
    if (corMax < 0)
        corMax = 0;

    Word32 top = corMax;
    if (ener > top)
        top = ener;
    if (ener0 > top)
        top = ener0;
    // One shift, taken from the largest of the three, keeps their ratios intact in 16 bits.
    const Word16 j = norm_l(top);
    Word16 cmax = round_fx(L_shl(corMax, j, c), c);
    Word16 en = round_fx(L_shl(ener, j, c), c);
    const Word16 en0 = round_fx(L_shl(ener0, j, c), c);

    // Off when the prediction gain is below 3 dB.
    Word32 t = L_mult(cmax, cmax, c);
    // Prediction leaves 1 - cmax^2 / (en * en0) of the energy. At one half the gain is a factor of
    // 2, the 3 dB limit.
    t = L_sub(t, L_shr(L_mult(en, en0, c), 1, c), c);
    if (t < 0) {
        std::memcpy(out, sig, sizeof(Word16) * kSubframe);
        return;
    }
    Word16 g0, gain;
    // The best gain cmax / en is above 1 here and is capped at 1.
    if (sub(cmax, en, c) > 0) {
        g0 = 21845;    // 1 / (1 + 0.5)
        gain = 10923;  // 0.5 / (1 + 0.5)
    } else {
        // Computes 0.5g / (1 + 0.5g) for g = cmax / en, with both terms scaled by en / 2. For cmax
        // = 16000 and en = 20000 this is 4000 / 14000, so gain = 9362 and g0 = 23405.
        cmax = shr(mult(cmax, 16384, c), 1, c);
        en = shr(en, 1, c);
        const Word16 sum = add(cmax, en, c);
        if (sum > 0) {
            gain = div_s(cmax, sum, c);
            g0 = sub(32767, gain, c);
        } else {
            g0 = 32767;
            gain = 0;
        }
    }
    for (int i = 0; i < kSubframe; ++i)
        out[i] = add(mult(g0, sig[i], c), mult(gain, sig[i - t0], c), c);
}

void Preemphasis(HeadState& head, Word16* sig, Word16 g, Ctx& c)
{
    // Saved before the in-place filter changes it; the next subframe needs the unfiltered sample.
    // The loop runs backwards for the same reason.
    const Word16 last = sig[kSubframe - 1];
    for (int i = kSubframe - 1; i > 0; --i)
        sig[i] = sub(sig[i], mult(g, sig[i - 1], c), c);
    sig[0] = sub(sig[0], mult(g, head.preemphMem, c), c);
    head.preemphMem = last;
}

// Scales the filtered subframe to the energy of its input, smoothed.
void GainControl(HeadState& head, const Word16* in, Word16* out, Ctx& c)
{
    Word16 tmp[kSubframe];
    for (int i = 0; i < kSubframe; ++i)
        tmp[i] = shr(out[i], 2, c);
    Word32 s = 0;
    for (int i = 0; i < kSubframe; ++i)
        s = L_mac(s, tmp[i], tmp[i], c);
    // With a silent output there is no ratio to form, so the gain restarts from zero.
    if (s == 0) {
        head.agcGain = 0;
        return;
    }
    // One bit less than full normalisation keeps gainOut below gainIn, as div_s needs a numerator
    // no larger than its denominator.
    Word16 e = sub(norm_l(s), 1, c);
    const Word16 gainOut = round_fx(L_shl(s, e, c), c);

    for (int i = 0; i < kSubframe; ++i)
        tmp[i] = shr(in[i], 2, c);
    s = 0;
    for (int i = 0; i < kSubframe; ++i)
        s = L_mac(s, tmp[i], tmp[i], c);
    Word16 g0;
    if (s == 0) {
        g0 = 0;
    } else {
        const Word16 n = norm_l(s);
        const Word16 gainIn = round_fx(L_shl(s, n, c), c);
        e = sub(e, n, c);
        s = L_deposit_l(div_s(gainOut, gainIn, c));
        s = L_shl(s, 7, c);
        s = L_shr(s, e, c);
        // s is the energy ratio output to input, so its inverse root is the amplitude factor that
        // brings the output to the input's level.
        s = Inv_sqrt(s, c);
        g0 = mult(round_fx(L_shl(s, 9, c), c), kAgcFac1, c);
    }
    Word16 gain = head.agcGain;
    for (int i = 0; i < kSubframe; ++i) {
        gain = mult(gain, kAgcFac, c);
        gain = add(gain, g0, c);
        // The shift by 3 makes the gain Q12: 4096 leaves a sample unchanged.
        out[i] = extract_h(L_shl(L_mult(out[i], gain, c), 3, c));
    }
    head.agcGain = gain;
}

} // namespace

void PostFilter(HeadState& head, PostState& st, Word16* syn, const Word16 az[2 * (kOrder + 1)], const Word16 t[2],
                bool speech, Ctx& c)
{
    // The first kPitchMax entries are history, so the search can reach back by the largest lag.
    Word16* res2 = st.res2 + kPitchMax;
    Word16* scal = st.scalRes2 + kPitchMax;
    Word16 synPst[kFrame];
    const Word16* a = az;
    for (int sf = 0; sf < kFrame; sf += kSubframe, a += kOrder + 1) {
        Word16 t0Min = sub(t[sf / kSubframe], 3, c);
        Word16 t0Max = add(t0Min, 6, c);
        // Slides the window of seven lags down instead of cutting it: a lag of 142 searches 137 to
        // 143.
        if (sub(t0Max, kPitchMax, c) > 0) {
            t0Max = kPitchMax;
            t0Min = sub(t0Max, 6, c);
        }
        Word16 ap3[kOrder + 1], ap4[kOrder + 1];
        WeightAz(a, kGammaNum, ap3, c);
        WeightAz(a, kGammaDen, ap4, c);

        Residu(ap3, syn + sf, res2, kSubframe, c);
        // Two bits less give the correlation and energy sums headroom.
        for (int j = 0; j < kSubframe; ++j)
            scal[j] = shr(res2[j], 2, c);

        Word16 res2Pst[kSubframe];
        if (speech)
            PitchPostFilter(res2, scal, t0Min, t0Max, res2Pst, c);
        else
            std::memcpy(res2Pst, res2, sizeof res2Pst);

        // Tilt from the impulse response of A(z/0.55)/A(z/0.70).
        Word16 h[kImpulseLen];
        std::memcpy(h, ap3, sizeof ap3);
        std::memset(h + kOrder + 1, 0, sizeof(Word16) * (kImpulseLen - kOrder - 1));
        // Filtering the numerator's coefficients, padded with zeros, yields the impulse response.
        // The zeros after them also serve as the filter's memory; SynFilt copies them before it
        // writes to h.
        SynFilt(ap4, h, h, kImpulseLen, h + kOrder + 1, false, c);
        Word32 acc = L_mult(h[0], h[0], c);
        for (int i = 1; i < kImpulseLen; ++i)
            acc = L_mac(acc, h[i], h[i], c);
        const Word16 r0 = extract_h(acc);
        acc = L_mult(h[0], h[1], c);
        for (int i = 1; i < kImpulseLen - 1; ++i)
            acc = L_mac(acc, h[i], h[i + 1], c);
        Word16 r1 = extract_h(acc);
        // Only a positive correlation, a low-pass tilt, is compensated; otherwise the pre-emphasis
        // factor is 0.
        if (r1 <= 0) {
            r1 = 0;
        } else {
            r1 = mult(r1, kTiltMu, c);
            r1 = div_s(r1, r0, c);
        }
        Preemphasis(head, res2Pst, r1, c);

        SynFilt(ap4, res2Pst, synPst + sf, kSubframe, st.memSynPst, true, c);
        // The level reference is the unfiltered synthesis, which is why the result goes to synPst
        // and syn stays untouched until the loop ends.
        GainControl(head, syn + sf, synPst + sf, c);

        std::memmove(st.res2, st.res2 + kSubframe, sizeof(Word16) * kPitchMax);
        std::memmove(st.scalRes2, st.scalRes2 + kSubframe, sizeof(Word16) * kPitchMax);
    }
    // Has to precede the copy below: the next frame's Residu needs the unfiltered samples as
    // history.
    std::memcpy(syn - kOrder, syn + kFrame - kOrder, sizeof(Word16) * kOrder);
    std::memcpy(syn, synPst, sizeof synPst);
}

void HighPass(HighPassState& st, Word16* sig, int n, Ctx& c)
{
    for (int i = 0; i < n; ++i) {
        const Word16 x2 = st.x1;
        st.x1 = st.x0;
        st.x0 = sig[i];
        // The feedback uses past outputs in hi/lo form, as rounding them to 16 bits would feed a
        // larger error back into the recursion.
        Word32 acc = Mpy_32_16(st.y1Hi, st.y1Lo, kHpA[1], c);
        acc = L_add(acc, Mpy_32_16(st.y2Hi, st.y2Lo, kHpA[2], c), c);
        acc = L_mac(acc, st.x0, kHpB[0], c);
        acc = L_mac(acc, st.x1, kHpB[1], c);
        acc = L_mac(acc, x2, kHpB[2], c);
        acc = L_shl(acc, 2, c);
        // The extra doubling applies only to the sample handed out; the history below takes acc
        // without it.
        sig[i] = round_fx(L_shl(acc, 1, c), c);
        st.y2Hi = st.y1Hi;
        st.y2Lo = st.y1Lo;
        L_Extract(acc, &st.y1Hi, &st.y1Lo, c);
    }
}

} // namespace g729
