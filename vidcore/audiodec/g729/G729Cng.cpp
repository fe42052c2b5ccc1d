#include "audiodec/g729/G729Cng.h"

#include "audiodec/g729/G729Excitation.h"
#include "audiodec/g729/G729Lpc.h"
#include "audiodec/g729/G729Tables.h"

#include <cstring>

namespace g729 {

using namespace basop;

namespace {

struct NoisePred {
    int16_t v[2][kMaOrder][kOrder];
};

NoisePred MakeNoisePred()
{
    NoisePred p{};
    Ctx c;
    std::memcpy(p.v[0], kMaPred[0], sizeof p.v[0]);
    for (int i = 0; i < kMaOrder; ++i)
        for (int j = 0; j < kOrder; ++j) {
            // 0.6 x mode 0 + 0.4 x mode 1
            Word32 acc = L_mult(kMaPred[0][i][j], 19660, c);
            acc = L_mac(acc, kMaPred[1][i][j], 13107, c);
            p.v[1][i][j] = extract_h(acc);
        }
    return p;
}

// Energy of the last active frame's excitation, quantised to a SID gain index.
Word16 QuantiseSidGain(Word16 ener, Word16 shEner, Ctx& c)
{
    Word32 acc = L_shl(L_deposit_l(ener), shEner, c);
    Word16 hi, lo;
    L_Extract(acc, &hi, &lo, c);
    const Word32 x = Mpy_32_16(hi, lo, kSidEnerFact[0], c);

    Word16 e, f;
    Log2(x, &e, &f, c);
    Word16 eTmp = shl(e, 10, c);
    eTmp = add(eTmp, mult_r(f, 1024, c), c);
    if (sub(eTmp, -2721, c) <= 0)
        return 0;
    if (sub(eTmp, 22111, c) > 0)
        return 31;
    if (sub(eTmp, 4762, c) <= 0) {
        eTmp = add(eTmp, 3401, c);
        Word16 index = mult(eTmp, 24, c);
        return index < 1 ? 1 : index;
    }
    eTmp = sub(eTmp, 340, c);
    Word16 index = sub(shr(mult(eTmp, 193, c), 2, c), 1, c);
    return index < 6 ? 6 : index;
}

void DecodeSidLsp(LspState& st, const SidParams& sid, Word16 lspq[kOrder], Ctx& c)
{
    Word16 buf[kOrder];
    const int16_t* cb1 = kLspCb1[kSidLspCb1[sid.stage1]];
    for (int i = 0; i < kOrder / 2; ++i)
        buf[i] = add(cb1[i], kLspCb2[kSidLspCb2[0][sid.stage2]][i], c);
    for (int i = kOrder / 2; i < kOrder; ++i)
        buf[i] = add(cb1[i], kLspCb2[kSidLspCb2[1][sid.stage2]][i], c);
    for (int j = 1; j < kOrder; ++j) {
        Word32 acc = L_mult(buf[j - 1], 16384, c);
        acc = L_mac(acc, buf[j], -16384, c);
        acc = L_mac(acc, 10, 16384, c);
        const Word16 k = extract_h(acc);
        if (k > 0) {
            buf[j - 1] = sub(buf[j - 1], k, c);
            buf[j] = add(buf[j], k, c);
        }
    }
    Word16 lsf[kOrder];
    LspPrevCompose(buf, lsf, NoisePredictor()[sid.predSwitch], st.freqPrev, kNoisePredSum[sid.predSwitch], c);
    LspPrevUpdate(buf, st.freqPrev);
    G729ABDEC_Lsp_stability(lsf);
    LsfToLsp(lsf, lspq, c);
}

// Sum of twelve uniform values: an approximately Gaussian sample.
Word16 Gauss(Word16* seed, Ctx& c)
{
    Word32 acc = 0;
    for (int i = 0; i < 12; ++i)
        acc = L_add(acc, L_deposit_l(Random(seed, c)), c);
    return extract_l(L_shr(acc, 7, c));
}

// Square root by bisection on 14 bits.
Word16 Sqrt(Word32 num, Ctx& c)
{
    Word16 rez = 0;
    Word16 bit = 0x4000;
    for (int i = 0; i < 14; ++i) {
        const Word16 trial = add(rez, bit, c);
        if (L_sub(num, L_mult(trial, trial, c), c) >= 0)
            rez = trial;
        bit = shr(bit, 1, c);
    }
    return rez;
}

constexpr Word16 kFrac1 = 19043;  // (sqrt(40) x alpha / 2 - 1), Q15
constexpr Word16 kK0 = 24576;     // 1 - alpha^2, Q15
constexpr Word16 kGMax = 5000;

void RandomExcitation(Word16 curGain, Word16* exc, Word16* seed, Ctx& c)
{
    if (curGain == 0) {
        for (int i = 0; i < kFrame; ++i)
            exc[i] = 0;
        return;
    }
    for (int sf = 0; sf < kFrame; sf += kSubframe) {
        Word16* cur = exc + sf;
        Word16 pos[4], sign[4];

        Word16 r = Random(seed, c);
        Word16 frac = sub(static_cast<Word16>(r & 3), 1, c);
        if (sub(frac, 2, c) == 0)
            frac = 0;
        r = shr(r, 2, c);
        const Word16 t0 = add(static_cast<Word16>(r & 0x3f), 40, c);
        r = shr(r, 6, c);
        Word16 p = static_cast<Word16>(r & 7);
        pos[0] = add(shl(p, 2, c), p, c);
        r = shr(r, 3, c);
        sign[0] = static_cast<Word16>(r & 1);
        r = shr(r, 1, c);
        p = static_cast<Word16>(r & 7);
        p = add(shl(p, 2, c), p, c);
        pos[1] = add(p, 1, c);
        r = shr(r, 3, c);
        sign[1] = static_cast<Word16>(r & 1);

        r = Random(seed, c);
        p = static_cast<Word16>(r & 7);
        p = add(shl(p, 2, c), p, c);
        pos[2] = add(p, 2, c);
        r = shr(r, 3, c);
        sign[2] = static_cast<Word16>(r & 1);
        r = shr(r, 1, c);
        p = static_cast<Word16>(r & 15);
        pos[3] = add(static_cast<Word16>(p & 1), 3, c);
        p = static_cast<Word16>(shr(p, 1, c) & 7);
        p = add(shl(p, 2, c), p, c);
        pos[3] = add(pos[3], p, c);
        r = shr(r, 4, c);
        sign[3] = static_cast<Word16>(r & 1);

        const Word16 gp = static_cast<Word16>(Random(seed, c) & 0x1fff);
        const Word16 gp2 = shl(gp, 1, c);

        // Gaussian excitation scaled to the comfort-noise gain.
        Word16 excg[kSubframe], excs[kSubframe];
        Word32 acc = 0;
        for (int i = 0; i < kSubframe; ++i) {
            const Word16 g = Gauss(seed, c);
            acc = L_mac(acc, g, g, c);
            excg[i] = g;
        }
        acc = Inv_sqrt(L_shr(acc, 1, c), c);
        Word16 hi, lo;
        L_Extract(acc, &hi, &lo, c);
        Word16 t1 = add(curGain, mult_r(curGain, kFrac1, c), c);
        acc = Mpy_32_16(hi, lo, t1, c);
        Word16 sh = norm_l(acc);
        t1 = extract_h(L_shl(acc, sh, c));
        sh = sub(sh, 14, c);
        for (int i = 0; i < kSubframe; ++i)
            excg[i] = shr_r(mult_r(excg[i], t1, c), sh, c);

        // Adaptive part plus the Gaussian part.
        PredLt3(cur, t0, frac, c);
        Word16 maxAbs = 0;
        for (int i = 0; i < kSubframe; ++i) {
            cur[i] = add(mult_r(cur[i], gp2, c), excg[i], c);
            const Word16 a = abs_s(cur[i]);
            if (sub(a, maxAbs, c) > 0)
                maxAbs = a;
        }
        if (maxAbs == 0) {
            sh = 0;
        } else {
            sh = sub(3, norm_s(maxAbs), c);
            if (sh <= 0)
                sh = 0;
        }
        for (int i = 0; i < kSubframe; ++i)
            excs[i] = shr(cur[i], sh, c);
        Word32 ener = 0;
        for (int i = 0; i < kSubframe; ++i)
            ener = L_mac(ener, excs[i], excs[i], c);
        Word16 inter = 0;
        for (int i = 0; i < 4; ++i)
            inter = sign[i] == 0 ? sub(inter, excs[pos[i]], c) : add(inter, excs[pos[i]], c);

        // Pulse amplitude g solves the energy equation of the target gain.
        acc = L_shr(L_mult(curGain, kSubframe, c), 6, c);
        const Word32 k = L_mult(curGain, extract_l(acc), c);
        acc = L_shr(k, add(1, shl(sh, 1, c), c), c);
        acc = L_sub(acc, ener, c);
        inter = shr(inter, 1, c);
        acc = L_mac(acc, inter, inter, c);
        sh = add(sh, 1, c);
        if (acc < 0) {
            std::memcpy(cur, excg, sizeof excg);
            Word16 bits = static_cast<Word16>(abs_s(excg[pos[0]]) | abs_s(excg[pos[1]]) | abs_s(excg[pos[2]]) |
                                              abs_s(excg[pos[3]]));
            sh = (bits & 0x4000) == 0 ? 1 : 2;
            inter = 0;
            for (int i = 0; i < 4; ++i) {
                const Word16 v = shr(excg[pos[i]], sh, c);
                inter = sign[i] == 0 ? sub(inter, v, c) : add(inter, v, c);
            }
            L_Extract(k, &hi, &lo, c);
            acc = Mpy_32_16(hi, lo, kK0, c);
            acc = L_shr(acc, sub(shl(sh, 1, c), 1, c), c);
            acc = L_mac(acc, inter, inter, c);
        }
        const Word16 root = Sqrt(acc, c);
        Word16 x1 = sub(root, inter, c);
        const Word16 x2 = negate(add(inter, root, c));
        if (sub(abs_s(x2), abs_s(x1), c) < 0)
            x1 = x2;
        Word16 g = shr_r(x1, sub(2, sh, c), c);
        if (g >= 0) {
            if (sub(g, kGMax, c) > 0)
                g = kGMax;
        } else if (add(g, kGMax, c) < 0) {
            g = negate(kGMax);
        }
        for (int i = 0; i < 4; ++i)
            cur[pos[i]] = sign[i] != 0 ? add(cur[pos[i]], g, c) : sub(cur[pos[i]], g, c);
    }
}

} // namespace

const int16_t (*NoisePredictor())[kMaOrder][kOrder]
{
    static const NoisePred table = MakeNoisePred();
    return table.v;
}

void DecodeCng(CngState& cng, LspState& lsp, Word16 pastKind, Word16 sidSav, Word16 shSidSav, const SidParams* sid,
               Word16* exc, Word16 lspOld[kOrder], Word16 az[2 * (kOrder + 1)], Word16* seed, Ctx& c)
{
    const bool afterSpeech = pastKind == kSpeech;
    if (sid) {
        cng.sidGain = kSidGain[sid->energy];
        DecodeSidLsp(lsp, *sid, cng.lspSid, c);
    } else if (afterSpeech) {
        cng.sidGain = kSidGain[QuantiseSidGain(sidSav, shSidSav, c)];
    }
    if (afterSpeech) {
        cng.curGain = cng.sidGain;
    } else {
        // 0.875 old + 0.125 SID gain
        cng.curGain = mult_r(cng.curGain, 28672, c);
        cng.curGain = add(cng.curGain, mult_r(cng.sidGain, 4096, c), c);
    }
    RandomExcitation(cng.curGain, exc, seed, c);
    InterpolateLpc(lspOld, cng.lspSid, az, c);
    std::memcpy(lspOld, cng.lspSid, sizeof(Word16) * kOrder);
}

} // namespace g729
