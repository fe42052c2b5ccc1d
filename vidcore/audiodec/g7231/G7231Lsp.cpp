#include "audiodec/g7231/G7231Lsp.h"

namespace g7231 {

using namespace basop;

namespace {

constexpr Word16 kPredictorGood = 12288, kPredictorErased = 23552;
constexpr Word16 kMinGapGood = 0x100, kMinGapErased = 0x200;
constexpr Word16 kLspLow = 0x180, kLspHigh = 0x7e00;

} // namespace

void LspDecode(Word16 lsp[kLpcOrder], Word16 prevLsp[kLpcOrder], Word32 index, bool erased, Ctx& c)
{
    const Word16 gap = erased ? kMinGapErased : kMinGapGood;
    const Word16 pred = erased ? kPredictorErased : kPredictorGood;
    if (erased)
        index = 0;

    const Word16* bands[3] = {kLspBand0, kLspBand1, kLspBand2};
    const int start[3] = {0, 3, 6}, width[3] = {3, 3, 4};
    for (int b = 2; b >= 0; --b) {
        const int entry = index & 0xff;
        index >>= 8;
        for (int j = 0; j < width[b]; ++j)
            lsp[start[b] + j] = bands[b][entry * width[b] + j];
    }
    for (int j = 0; j < kLpcOrder; ++j) {
        prevLsp[j] = sub(prevLsp[j], kLspDc[j], c);
        lsp[j] = add(lsp[j], mult_r(prevLsp[j], pred, c), c);
        prevLsp[j] = add(prevLsp[j], kLspDc[j], c);
        lsp[j] = add(lsp[j], kLspDc[j], c);
    }

    // Order the frequencies with a minimum gap; give up after ten passes.
    bool unstable = false;
    for (int pass = 0; pass < kLpcOrder; ++pass) {
        if (lsp[0] < kLspLow)
            lsp[0] = kLspLow;
        if (lsp[kLpcOrder - 1] > kLspHigh)
            lsp[kLpcOrder - 1] = kLspHigh;
        for (int j = 1; j < kLpcOrder; ++j) {
            Word16 t = sub(add(gap, lsp[j - 1], c), lsp[j], c);
            if (t > 0) {
                t = shr(t, 1, c);
                lsp[j - 1] = sub(lsp[j - 1], t, c);
                lsp[j] = add(lsp[j], t, c);
            }
        }
        unstable = false;
        for (int j = 1; j < kLpcOrder; ++j)
            if (sub(sub(add(lsp[j - 1], gap, c), 4, c), lsp[j], c) > 0)
                unstable = true;
        if (!unstable)
            break;
    }
    if (unstable)
        for (int j = 0; j < kLpcOrder; ++j)
            lsp[j] = prevLsp[j];
}

void LspInterpolate(Word16 lpc[kSubframes * kLpcOrder], const Word16 cur[kLpcOrder], const Word16 prev[kLpcOrder],
                    Ctx& c)
{
    constexpr Word16 kStep = MIN_16 / kSubframes;
    Word16 f = kStep;
    for (int s = 0; s < kSubframes; ++s) {
        Word16* out = lpc + s * kLpcOrder;
        for (int j = 0; j < kLpcOrder; ++j) {
            Word32 acc = L_deposit_h(prev[j]);
            acc = L_mac(acc, f, prev[j], c);
            acc = L_msu(acc, f, cur[j], c);
            out[j] = round_fx(acc, c);
        }
        LspToLpc(out, c);
        f = add(f, kStep, c);
    }
}

void LspToLpc(Word16 lsp[kLpcOrder], Ctx& c)
{
    // Cosines by table look-up with linear interpolation on the low 7 bits.
    for (int i = 0; i < kLpcOrder; ++i) {
        const int j = (lsp[i] >> 7) & 0x1ff;
        Word32 acc = L_deposit_h(kCosine[j]);
        const Word16 d = sub(kCosine[j + 1], kCosine[j], c);
        acc = L_mac(acc, d, add(shl(static_cast<Word16>(lsp[i] & 0x7f), 8, c), 0x80, c), c);
        acc = L_shl(acc, 1, c);
        lsp[i] = negate(round_fx(acc, c));
    }

    // Sum and difference polynomials from their second-order factors, 1/8 scaled.
    Word32 p[kLpcOrder / 2 + 1], q[kLpcOrder / 2 + 1];
    p[0] = 0x10000000;
    p[1] = L_mac(L_mult(lsp[0], 0x2000, c), lsp[2], 0x2000, c);
    p[2] = L_add(L_shr(L_mult(lsp[0], lsp[2], c), 1, c), 0x20000000, c);
    q[0] = 0x10000000;
    q[1] = L_mac(L_mult(lsp[1], 0x2000, c), lsp[3], 0x2000, c);
    q[2] = L_add(L_shr(L_mult(lsp[1], lsp[3], c), 1, c), 0x20000000, c);

    for (int i = 2; i < kLpcOrder / 2; ++i) {
        const Word16 wp = lsp[2 * i], wq = lsp[2 * i + 1];
        p[i + 1] = L_add(L_mls(p[i], wp, c), p[i - 1], c);
        q[i + 1] = L_add(L_mls(q[i], wq, c), q[i - 1], c);
        for (int j = i; j >= 2; --j) {
            p[j] = L_add(L_add(L_mls(p[j - 1], wp, c), L_shr(p[j], 1, c), c), L_shr(p[j - 2], 1, c), c);
            q[j] = L_add(L_add(L_mls(q[j - 1], wq, c), L_shr(q[j], 1, c), c), L_shr(q[j - 2], 1, c), c);
        }
        p[0] = L_shr(p[0], 1, c);
        q[0] = L_shr(q[0], 1, c);
        p[1] = L_shr(L_add(L_shr(L_deposit_h(wp), static_cast<Word16>(i), c), p[1], c), 1, c);
        q[1] = L_shr(L_add(L_shr(L_deposit_h(wq), static_cast<Word16>(i), c), q[1], c), 1, c);
    }

    for (int i = 0; i < kLpcOrder / 2; ++i) {
        Word32 a = L_add(L_sub(L_add(p[i], p[i + 1], c), q[i], c), q[i + 1], c);
        lsp[i] = negate(round_fx(L_shl(a, 3, c), c));
        Word32 b = L_sub(L_add(L_add(p[i], p[i + 1], c), q[i], c), q[i + 1], c);
        lsp[kLpcOrder - 1 - i] = negate(round_fx(L_shl(b, 3, c), c));
    }
}

} // namespace g7231
