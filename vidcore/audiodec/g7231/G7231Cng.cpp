#include "audiodec/g7231/G7231Cng.h"

#include "audiodec/g7231/G7231Excitation.h"
#include "audiodec/g7231/G7231Lsp.h"

namespace g7231 {

using namespace basop;

namespace {

constexpr int kPulsesPerBlock = 11;  // over two subframes
constexpr Word16 kInvPulsesPerBlock = 2979;
constexpr int kAdaptiveFilters = 50;
constexpr Word16 kMaxFixedGain = 5000;
constexpr int kBlockLen = 2 * kSubframeLen;

Word16 RandomBelow(Word16 n, Word16* seed, Ctx& c)
{
    const Word16 t = static_cast<Word16>(RandLbc(seed) & 0x7fff);
    return mult(t, n, c);
}

// Random excitation at the given gain: an adaptive-codebook part from random
// lags and gains plus random pulses whose amplitude meets the target energy.
void RandomExcitation(Word16 gain, Word16* prevExc, Word16* exc, Word16* seed, Ctx& c)
{
    Word16 lag[2];
    lag[0] = add(RandomBelow(21, seed, c), 123, c);
    lag[1] = add(RandomBelow(19, seed, c), 123, c);
    Word16 adaptGain[kSubframes];
    for (Word16& g : adaptGain)
        g = add(RandomBelow(kAdaptiveFilters, seed, c), 1, c);
    const Word16 lagOffset[kSubframes] = {1, 0, 1, 3};

    Word16 sign[2 * kPulsesPerBlock], offset[kSubframes];
    Word16* ps = sign;
    for (int blk = 0; blk < 2; ++blk) {
        Word16 t = RandomBelow(1 << (kPulsesPerBlock + 2), seed, c);
        offset[2 * blk] = static_cast<Word16>(t & 1);
        t = shr(t, 1, c);
        offset[2 * blk + 1] = add(kSubframeLen, static_cast<Word16>(t & 1), c);
        for (int i = 0; i < kPulsesPerBlock; ++i) {
            *ps++ = shl(sub(static_cast<Word16>(t & 2), 1, c), 14, c);
            t = shr(t, 1, c);
        }
    }
    Word16 pos[2 * kPulsesPerBlock];
    Word16* pp = pos;
    for (int s = 0; s < kSubframes; ++s) {
        Word16 slots[kSubframeLen / 2];
        for (int i = 0; i < kSubframeLen / 2; ++i)
            slots[i] = static_cast<Word16>(i);
        Word16 left = kSubframeLen / 2;
        for (int i = 0; i < kPulseCount[s]; ++i) {
            const Word16 j = RandomBelow(left, seed, c);
            *pp++ = add(shl(slots[j], 1, c), offset[s], c);
            left = sub(left, 1, c);
            slots[j] = slots[left];
        }
    }

    pp = pos;
    ps = sign;
    Word16* cur = exc;
    for (int blk = 0; blk < 2; ++blk) {
        const int sf = 2 * blk;
        AdaptiveCodebook(cur, prevExc, lag[blk], lagOffset[sf], adaptGain[sf], kRate53, c);
        AdaptiveCodebook(cur + kSubframeLen, prevExc + kSubframeLen, lag[blk], lagOffset[sf + 1], adaptGain[sf + 1],
                         kRate53, c);
        Word16 peak = 0;
        for (int i = 0; i < kBlockLen; ++i) {
            const Word16 a = abs_s(cur[i]);
            if (a > peak)
                peak = a;
        }
        Word16 sh = 0;
        if (peak != 0) {
            sh = sub(4, norm_s(peak), c);
            if (sh < -2)
                sh = -2;
        }
        Word16 scaled[kBlockLen];
        Word32 energy = 0;
        for (int i = 0; i < kBlockLen; ++i) {
            scaled[i] = shr(cur[i], sh, c);
            energy = L_mac(energy, scaled[i], scaled[i], c);
        }
        Word32 acc = 0;
        for (int i = 0; i < kPulsesPerBlock; ++i)
            acc = L_mac(acc, scaled[pp[i]], ps[i], c);
        const Word16 cross = extract_h(L_shl(acc, 1, c));

        // Target energy of the block at the frame gain.
        acc = L_shr(L_mult(gain, kSubframeLen, c), 6, c);
        acc = L_mult(extract_l(acc), gain, c);
        acc = L_shr(acc, add(shl(sh, 1, c), 4, c), c);
        acc = L_sub(energy, acc, c);
        const Word32 cterm = L_mls(acc, kInvPulsesPerBlock, c);

        // Root of x^2 + 2 b0 x + c of the smaller magnitude.
        const Word16 b0 = mult_r(cross, kInvPulsesPerBlock, c);
        acc = L_negate(L_msu(cterm, b0, b0, c));
        Word16 x1;
        if (acc <= 0) {
            x1 = negate(b0);
        } else {
            const Word16 delta = SqrtLbc(acc, c);
            x1 = sub(delta, b0, c);
            const Word16 x2 = add(b0, delta, c);
            if (abs_s(x2) < abs_s(x1))
                x1 = negate(x2);
        }
        sh = add(sh, 1, c);
        Word16 amp = shl(x1, sh, c);
        if (amp > 2 * kMaxFixedGain)
            amp = 2 * kMaxFixedGain;
        if (amp < -2 * kMaxFixedGain)
            amp = -2 * kMaxFixedGain;
        for (int i = 0; i < kPulsesPerBlock; ++i) {
            const Word16 j = *pp++;
            cur[j] = add(cur[j], mult(amp, *ps++, c), c);
        }

        // The history moves on by the block.
        for (int i = kBlockLen; i < kPitchMax; ++i)
            prevExc[i - kBlockLen] = prevExc[i];
        for (int i = 0; i < kBlockLen; ++i)
            prevExc[kPitchMax - kBlockLen + i] = cur[i];
        cur += kBlockLen;
    }
}

} // namespace

Word16 QuantiseSidGain(Word16 energy, Word16 shift, Ctx& c)
{
    const Word16 s = sub(16, shl(shift, 1, c), c);
    const Word32 x = L_mls(L_shl(L_deposit_l(energy), s, c), kSidFactor[0], c);
    if (x >= kSidSegmentBound[2])
        return 63;
    Word16 seg, bits;
    if (x >= kSidSegmentBound[1]) {
        seg = 2;
        bits = 4;
    } else {
        bits = 3;
        seg = x >= kSidSegmentBound[0] ? 1 : 0;
    }
    const Word16 segShift = add(seg, 1, c);
    auto level = [&](Word16 j) { return add(kSidBase[seg], shl(j, segShift, c), c); };
    Word16 j = shl(1, bits, c);
    Word16 k = shr(j, 1, c);
    for (int i = 0; i < bits; ++i) {
        const Word16 t = level(j);
        if (x >= L_mult(t, t, c))
            j = add(j, k, c);
        else
            j = sub(j, k, c);
        k = shr(k, 1, c);
    }
    Word16 t = level(j);
    const Word32 y = L_sub(L_mult(t, t, c), x, c);
    if (y <= 0) {
        const Word16 j2 = add(j, 1, c);
        t = level(j2);
        const Word32 d = L_sub(x, L_mult(t, t, c), c);
        return add(shl(seg, 4, c), y > d ? j : j2, c);
    }
    const Word16 j2 = sub(j, 1, c);
    t = level(j2);
    const Word32 d = L_sub(x, L_mult(t, t, c), c);
    return add(shl(seg, 4, c), y < d ? j : j2, c);
}

Word16 DecodeSidGain(Word16 index, Ctx& c)
{
    Word16 seg = shr(index, 4, c);
    if (seg == 3)
        seg = 2;
    const Word16 i = sub(index, shl(seg, 4, c), c);
    Word16 t = shl(i, add(seg, 1, c), c);
    t = add(t, kSidBase[seg], c);
    return shl(t, 5, c);
}

void DecodeComfortNoise(Block& b, FrameKind kind, const FrameParams& p, Word16* exc,
                        Word16 lpc[kSubframes * kLpcOrder], Ctx& c)
{
    DecoderState& dec = b.dec;
    CngState& cng = b.cng;
    if (kind == kSid) {
        cng.sidGain = DecodeSidGain(p.sf[0].fixedGain, c);
        LspDecode(cng.sidLsp, dec.prevLsp, p.lspIndex, false, c);
    } else if (cng.pastKind == kActive) {
        // No SID yet: estimate the level from the last active frame.
        cng.sidGain = DecodeSidGain(QuantiseSidGain(cng.sidGain, cng.curGain, c), c);
    }
    if (cng.pastKind == kActive)
        cng.curGain = cng.sidGain;
    else
        cng.curGain = extract_h(L_add(L_mult(cng.curGain, 0x7000, c), L_mult(cng.sidGain, 0x1000, c), c));

    RandomExcitation(cng.curGain, dec.prevExc, exc, &cng.randSeed, c);
    LspInterpolate(lpc, cng.sidLsp, dec.prevLsp, c);
    for (int i = 0; i < kLpcOrder; ++i)
        dec.prevLsp[i] = cng.sidLsp[i];
}

} // namespace g7231
