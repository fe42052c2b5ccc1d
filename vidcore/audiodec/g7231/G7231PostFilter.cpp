#include "audiodec/g7231/G7231PostFilter.h"

namespace g7231 {

using namespace basop;

namespace {

// Best backward lag around the open-loop lag (negative), 0 when none correlates.
Word16 BackwardLag(const Word16* cur, Word16 lag, Ctx& c)
{
    if (lag > kPitchMax - 3)
        lag = kPitchMax - 3;
    Word16 index = 0;
    Word32 best = 0;
    for (int i = lag - 3; i <= lag + 3; ++i) {
        Word32 acc = 0;
        for (int j = 0; j < kSubframeLen; ++j)
            acc = L_mac(acc, cur[j], cur[j - i], c);
        if (acc > best) {
            best = acc;
            index = static_cast<Word16>(-i);
        }
    }
    return index;
}

// Best forward lag that stays inside the frame, 0 when none correlates.
Word16 ForwardLag(const Word16* cur, Word16 lag, int sfc, Ctx& c)
{
    if (lag > kPitchMax - 3)
        lag = kPitchMax - 3;
    Word16 index = 0;
    Word32 best = 0;
    for (int i = lag - 3; i <= lag + 3; ++i) {
        Word32 acc = 0;
        if (sfc * kSubframeLen + kSubframeLen + i <= kFrame)
            for (int j = 0; j < kSubframeLen; ++j)
                acc = L_mac(acc, cur[j], cur[i + j], c);
        if (acc > best) {
            best = acc;
            index = static_cast<Word16>(i);
        }
    }
    return index;
}

PitchPostFilter Gains(Word16 index, Word16 ten, Word16 ccr, Word16 enr, Rate rate, Ctx& c)
{
    PitchPostFilter pf;
    pf.index = index;
    Word32 a0 = L_shr(L_mult(ten, enr, c), 2, c);
    const Word32 a1 = L_mult(ccr, ccr, c);
    if (a1 > a0) {
        const Word16 k = kPitchPostGain[rate];
        if (ccr >= enr)
            pf.gain = k;
        else
            pf.gain = mult(div_s(ccr, enr, c), k, c);
        a0 = L_shr(L_deposit_h(ten), 1, c);
        a0 = L_mac(a0, ccr, pf.gain, c);
        const Word32 b = L_shr(L_mult(enr, mult(pf.gain, pf.gain, c), c), 1, c);
        const Word16 den = round_fx(L_add(a0, b, c), c);
        const Word32 num = L_shr(L_deposit_h(ten), 1, c);
        const Word16 q = num >= L_deposit_h(den) ? MAX_16 : div_l(num, den, c);
        pf.scale = SqrtLbc(L_deposit_h(q), c);
    } else {
        pf.gain = 0;
        pf.scale = MAX_16;
    }
    pf.gain = mult(pf.gain, pf.scale, c);
    return pf;
}

} // namespace

PitchPostFilter PitchPostFilterFor(const Word16* buff, Word16 lag, int sfc, Rate rate, Ctx& c)
{
    PitchPostFilter pf{0, 0, MAX_16};
    const Word16* cur = buff + kPitchMax + sfc * kSubframeLen;
    const Word16 back = BackwardLag(cur, lag, c);
    const Word16 fwd = ForwardLag(cur, lag, sfc, c);
    if (back == 0 && fwd == 0)
        return pf;

    Word32 lcr[5] = {0, 0, 0, 0, 0};
    for (int j = 0; j < kSubframeLen; ++j)
        lcr[0] = L_mac(lcr[0], cur[j], cur[j], c);
    if (back != 0)
        for (int j = 0; j < kSubframeLen; ++j) {
            lcr[1] = L_mac(lcr[1], cur[j], cur[back + j], c);
            lcr[2] = L_mac(lcr[2], cur[back + j], cur[back + j], c);
        }
    if (fwd != 0)
        for (int j = 0; j < kSubframeLen; ++j) {
            lcr[3] = L_mac(lcr[3], cur[j], cur[fwd + j], c);
            lcr[4] = L_mac(lcr[4], cur[fwd + j], cur[fwd + j], c);
        }
    Word32 peak = 0;
    for (Word32 v : lcr)
        if (v > peak)
            peak = v;
    const Word16 e = norm_l(peak);
    Word16 scr[5];
    for (int i = 0; i < 5; ++i)
        scr[i] = extract_h(L_shl(lcr[i], e, c));

    if (back != 0 && fwd == 0)
        return Gains(back, scr[0], scr[1], scr[2], rate, c);
    if (back == 0)
        return Gains(fwd, scr[0], scr[3], scr[4], rate, c);
    const Word32 viaBack = L_mult(mult_r(scr[1], scr[1], c), scr[4], c);
    const Word32 viaFwd = L_mult(mult_r(scr[3], scr[3], c), scr[2], c);
    if (viaBack > viaFwd)
        return Gains(back, scr[0], scr[1], scr[2], rate, c);
    return Gains(fwd, scr[0], scr[3], scr[4], rate, c);
}

void ApplyPitchPostFilter(Word16* out, const Word16* buff, const PitchPostFilter& pf, int sfc, Ctx& c)
{
    const Word16* cur = buff + kPitchMax + sfc * kSubframeLen;
    for (int i = 0; i < kSubframeLen; ++i) {
        Word32 acc = L_mult(cur[i], pf.scale, c);
        acc = L_mac(acc, cur[pf.index + i], pf.gain, c);
        out[sfc * kSubframeLen + i] = round_fx(acc, c);
    }
}

void Synthesise(Word16* v, const Word16* lpc, DecoderState& s, Ctx& c)
{
    for (int i = 0; i < kSubframeLen; ++i) {
        Word32 acc = L_shr(L_deposit_h(v[i]), 3, c);
        for (int j = 0; j < kLpcOrder; ++j)
            acc = L_mac(acc, lpc[j], s.synMem[j], c);
        for (int j = kLpcOrder - 1; j > 0; --j)
            s.synMem[j] = s.synMem[j - 1];
        s.synMem[0] = round_fx(L_shl(acc, 2, c), c);
        v[i] = s.synMem[0];
    }
}

Word32 FormantPostFilter(Word16* v, const Word16* lpc, DecoderState& s, Ctx& c)
{
    constexpr Word16 kTiltFactor = static_cast<Word16>(0xc000);
    Word16 fir[kLpcOrder], iir[kLpcOrder];
    for (int i = 0; i < kLpcOrder; ++i) {
        fir[i] = mult_r(lpc[i], kPostFiltZero[i], c);
        iir[i] = mult_r(lpc[i], kPostFiltPole[i], c);
    }

    Word16 t[kSubframeLen];
    for (int i = 0; i < kSubframeLen; ++i)
        t[i] = v[i];
    const Word16 e = VecNorm(t, kSubframeLen, c);
    Word32 r1 = 0;
    Word32 r0 = L_mult(t[0], t[0], c);
    for (int i = 1; i < kSubframeLen; ++i) {
        r1 = L_mac(r1, t[i], t[i - 1], c);
        r0 = L_mac(r0, t[i], t[i], c);
    }
    const Word32 energy = L_shr(r0, static_cast<Word16>(2 * e + 4), c);

    // First reflection coefficient, smoothed into the tilt compensation.
    Word16 k = extract_h(r0);
    if (k != 0) {
        r1 = L_shr(r1, 1, c);
        const bool negative = r1 < 0;
        k = div_l(L_abs(r1), k, c);
        if (negative)
            k = negate(k);
    }
    Word32 acc = L_deposit_h(s.tilt);
    acc = L_msu(acc, s.tilt, 0x2000, c);
    acc = L_mac(acc, k, 0x2000, c);
    s.tilt = round_fx(acc, c);
    const Word16 tilt = static_cast<Word16>(mult(s.tilt, kTiltFactor, c) & static_cast<Word16>(0xfffc));

    for (int i = 0; i < kSubframeLen; ++i) {
        acc = L_shr(L_deposit_h(v[i]), 2, c);
        for (int j = 0; j < kLpcOrder; ++j)
            acc = L_msu(acc, fir[j], s.postFirMem[j], c);
        for (int j = kLpcOrder - 1; j > 0; --j)
            s.postFirMem[j] = s.postFirMem[j - 1];
        s.postFirMem[0] = v[i];
        for (int j = 0; j < kLpcOrder; ++j)
            acc = L_mac(acc, iir[j], s.postIirMem[j], c);
        for (int j = kLpcOrder - 1; j > 0; --j)
            s.postIirMem[j] = s.postIirMem[j - 1];
        acc = L_shl(acc, 2, c);
        s.postIirMem[0] = round_fx(acc, c);
        v[i] = round_fx(L_mac(acc, s.postIirMem[1], tilt, c), c);
    }
    return energy;
}

void ScaleGain(Word16* v, Word32 energy, DecoderState& s, Ctx& c)
{
    Word32 out = 0;
    for (int i = 0; i < kSubframeLen; ++i) {
        const Word16 t = shr(v[i], 2, c);
        out = L_mac(out, t, t, c);
    }
    Word16 gain = 0x1000;
    if (out != 0 && energy != 0) {
        Word16 e = norm_l(out);
        out = L_shl(out, e, c);
        const Word16 en = norm_l(energy);
        Word32 in = L_shr(L_shl(energy, en, c), 1, c);
        e = sub(6, add(sub(e, en, c), 1, c), c);
        if (e < 0)
            e = 0;
        const Word16 q = div_l(in, extract_h(out), c);
        gain = SqrtLbc(L_shr(L_deposit_h(q), e, c), c);
    }
    for (int i = 0; i < kSubframeLen; ++i) {
        Word32 acc = L_deposit_h(s.scaleGain);
        acc = L_msu(acc, s.scaleGain, 0x0800, c);
        acc = L_mac(acc, gain, 0x0800, c);
        s.scaleGain = round_fx(acc, c);
        const Word16 g = add(s.scaleGain, shr(s.scaleGain, 4, c), c);
        v[i] = round_fx(L_shl(L_mult(v[i], g, c), 4, c), c);
    }
}

} // namespace g7231
