#include <cstring>
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

using namespace basop;

namespace {

constexpr int kImpulseLen = 22;
constexpr int16_t kTiltFactor = 26214;  // 0.8
constexpr int16_t kAgcFac = 29491;      // 0.9

void WeightAz(const int16_t* a, const int16_t* fac, int16_t* out, Ctx& c)
{
    out[0] = a[0];
    for (int i = 1; i <= kOrder; ++i)
        out[i] = round_fx(L_mult(a[i], fac[i - 1], c), c);
}

// Scales the post-filtered subframe to the energy of the synthesis, smoothly.
void GainControl(int16_t* pastGain, const int16_t* sigIn, int16_t* sigOut, Ctx& c)
{
    Word32 s = Energy40(sigOut);
    if (s == 0) {
        *pastGain = 0;
        return;
    }
    Word16 exp = static_cast<Word16>(norm_l(s) - 1);
    const Word16 gainOut = round_fx(L_shl(s, exp, c), c);
    Word16 g0 = 0;
    s = Energy40(sigIn);
    if (s != 0) {
        const Word16 i = norm_l(s);
        const Word16 gainIn = round_fx(L_shl(s, i, c), c);
        exp = static_cast<Word16>(exp - i);
        s = div_s(gainOut, gainIn, c);
        s = L_shl(s, 7, c);
        s = L_shr(s, exp, c);
        s = InvSqrt(s);
        const Word16 g = round_fx(L_shl(s, 9, c), c);
        g0 = mult(g, static_cast<Word16>(32767 - kAgcFac), c);
    }
    Word16 gain = *pastGain;
    for (int i = 0; i < kSubfr; ++i) {
        gain = mult(gain, kAgcFac, c);
        gain = add(gain, g0, c);
        sigOut[i] = extract_h(L_shl(L_mult(sigOut[i], gain, c), 3, c));
    }
    *pastGain = gain;
}

}  // namespace

void PostFilter(PostFilterState* st, int mode, int16_t* syn, const int16_t* az, Ctx& c)
{
    int16_t* work = &st->synthBuf[kOrder];
    std::memcpy(work, syn, sizeof(int16_t) * kFrame);
    const int16_t* g3 = kGamma3;
    const int16_t* g4 = kGamma4Gamma3MR122;
    if (mode == MR122 || mode == MR102) {
        g3 = kGamma4Gamma3MR122;
        g4 = kGamma4MR122;
    }
    for (int sf = 0; sf < kFrame; sf += kSubfr, az += kOrder1) {
        int16_t ap3[kOrder1], ap4[kOrder1];
        WeightAz(az, g3, ap3, c);
        WeightAz(az, g4, ap4, c);
        Residu40(ap3, &work[sf], st->res2);

        // Tilt compensation from the first two correlations of the filter's
        // impulse response.
        int16_t h[kImpulseLen];
        std::memcpy(h, ap3, sizeof(ap3));
        std::memset(&h[kOrder1], 0, sizeof(int16_t) * (kImpulseLen - kOrder1));
        {
            Ctx hc;
            SynFilt(ap4, h, h, kImpulseLen, &h[kOrder1], false, hc);
        }
        Word32 acc = L_mult(h[0], h[0], c);
        for (int i = 1; i < kImpulseLen; ++i)
            acc = L_mac(acc, h[i], h[i], c);
        const Word16 t1 = extract_h(acc);
        acc = L_mult(h[0], h[1], c);
        for (int i = 1; i < kImpulseLen - 1; ++i)
            acc = L_mac(acc, h[i], h[i + 1], c);
        Word16 t2 = extract_h(acc);
        if (t2 <= 0) {
            t2 = 0;
        } else {
            t2 = mult(t2, kTiltFactor, c);
            t2 = div_s(t2, t1, c);
        }
        const int16_t last = st->res2[kSubfr - 1];
        for (int i = kSubfr - 1; i > 0; --i)
            st->res2[i] = sub(st->res2[i], mult(t2, st->res2[i - 1], c), c);
        st->res2[0] = sub(st->res2[0], mult(t2, st->preemphMem, c), c);
        st->preemphMem = last;

        {
            Ctx sc;
            SynFilt(ap4, st->res2, &syn[sf], kSubfr, st->memSynPst, true, sc);
        }
        GainControl(&st->agcPastGain, &work[sf], &syn[sf], c);
    }
    std::memmove(&work[-kOrder], &work[kFrame - kOrder], sizeof(int16_t) * kOrder);
}

void HighPass(PostFilterState* st, int16_t* signal)
{
    Ctx c;
    for (int i = 0; i < kFrame; ++i) {
        const int16_t x2 = st->x1;
        st->x1 = st->x0;
        st->x0 = signal[i];
        Word32 t = L_mac(L_mult(st->y1Hi, 15836, c), mult(st->y1Lo, 15836, c), 1, c);
        t = L_add(t, L_mac(L_mult(st->y2Hi, -7667, c), mult(st->y2Lo, -7667, c), 1, c), c);
        t = L_mac(t, st->x0, 7699, c);
        t = L_mac(t, st->x1, -15398, c);
        t = L_mac(t, x2, 7699, c);
        t = L_shl(t, 2, c);
        signal[i] = round_fx(L_shl(t, 1, c), c);
        st->y2Hi = st->y1Hi;
        st->y2Lo = st->y1Lo;
        st->y1Hi = extract_h(t);
        st->y1Lo = extract_l(L_msu(L_shr(t, 1, c), st->y1Hi, 16384, c));
    }
}

}  // namespace amrnb
