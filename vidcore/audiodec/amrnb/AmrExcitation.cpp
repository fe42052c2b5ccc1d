#include <cstring>
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

using namespace basop;

void PhaseDisperse(PhaseDispersion* st, int mode, int16_t* x, int16_t cbGain, int16_t ltpGain,
                   int16_t* inno, int16_t pitchFac, int tmpShift)
{
    constexpr int16_t kThr1 = 9830;   // 0.6
    constexpr int16_t kThr2 = 14746;  // 0.9
    Ctx c;
    for (int i = kPhdGainMem - 1; i > 0; --i)
        st->gainMem[i] = st->gainMem[i - 1];
    st->gainMem[0] = ltpGain;

    int impNr = 2;
    if (ltpGain < kThr2)
        impNr = ltpGain > kThr1 ? 1 : 0;

    // An onset is a jump of the codebook gain to more than twice its last value.
    const int32_t onsetLevel = ((st->prevCbGain * 16384) + 0x1000) >> 13;
    if (cbGain > onsetLevel)
        st->onset = 2;
    else if (st->onset > 0)
        --st->onset;

    if (st->onset == 0) {
        int low = 0;
        for (int i = 0; i < kPhdGainMem; ++i)
            if (st->gainMem[i] < kThr1)
                ++low;
        if (low > 2)
            impNr = 0;
    }
    if (impNr > st->prevState + 1 && st->onset == 0)
        --impNr;
    if (impNr < 2 && st->onset > 0)
        ++impNr;
    if (cbGain < 10)
        impNr = 2;
    if (st->lockFull == 1)
        impNr = 0;
    st->prevState = static_cast<int16_t>(impNr);
    st->prevCbGain = cbGain;

    if (mode != MR122 && mode != MR102 && mode != MR74 && impNr < 2) {
        int16_t saved[kSubfr];
        int pos[kSubfr];
        int nze = 0;
        for (int i = 0; i < kSubfr; ++i)
            if (inno[i] != 0)
                pos[nze++] = i;
        std::memcpy(saved, inno, sizeof(saved));
        std::memset(inno, 0, sizeof(int16_t) * kSubfr);
        const int16_t* imp;
        if (mode == MR795)
            imp = impNr == 0 ? kPhImpLowMR795 : kPhImpMidMR795;
        else
            imp = impNr == 0 ? kPhImpLow : kPhImpMid;
        // Circular convolution of every pulse with the dispersion impulse.
        for (int n = 0; n < nze; ++n) {
            const int p = pos[n];
            int j = 0;
            for (int i = p; i < kSubfr; ++i)
                inno[i] = add(inno[i], mult(saved[p], imp[j++], c), c);
            for (int i = 0; i < p; ++i)
                inno[i] = add(inno[i], mult(saved[p], imp[j++], c), c);
        }
    }
    for (int i = 0; i < kSubfr; ++i) {
        Word32 t = L_mult(x[i], pitchFac, c);
        t = L_mac(t, inno[i], cbGain, c);
        t = L_shl(t, static_cast<Word16>(tmpShift), c);
        x[i] = round_fx(t, c);
    }
}

void ExcitationControl(int16_t* exc, int16_t excEnergy, const int16_t* energyHist, int voicedHangover,
                       int prevBfi, int carefulFlag, Ctx& c)
{
    int16_t avgEnergy = Median(energyHist, 9);
    int16_t prevEnergy = shr(add(energyHist[7], energyHist[8], c), 1, c);
    if (energyHist[8] < prevEnergy)
        prevEnergy = energyHist[8];
    if (excEnergy < avgEnergy && excEnergy > 5) {
        int16_t testEnergy = shl(prevEnergy, 2, c);
        if (voicedHangover < 7 || prevBfi)
            testEnergy = sub(testEnergy, prevEnergy, c);
        if (avgEnergy > testEnergy)
            avgEnergy = testEnergy;
        const int16_t exp = norm_s(excEnergy);
        excEnergy = shl(excEnergy, exp, c);
        excEnergy = div_s(16383, excEnergy, c);
        Word32 t0 = L_mult(avgEnergy, excEnergy, c);
        t0 = L_shr(t0, static_cast<Word16>(20 - exp), c);
        if (t0 > 32767)
            t0 = 32767;
        int16_t scale = extract_l(t0);
        if (carefulFlag && scale > 3072)
            scale = 3072;
        for (int i = 0; i < kSubfr; ++i)
            exc[i] = extract_l(L_shr(L_mult(scale, exc[i], c), 11, c));
    }
}

void Agc2(const int16_t* sigIn, int16_t* sigOut, Ctx& c)
{
    Word32 s = Energy40(sigOut);
    if (s == 0)
        return;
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
        g0 = round_fx(L_shl(s, 9, c), c);
    }
    for (int i = 0; i < kSubfr; ++i)
        sigOut[i] = extract_h(L_shl(L_mult(sigOut[i], g0, c), 3, c));
}

int16_t DetectBackground(BackgroundDetect* st, const int16_t* ltpGainHist, const int16_t* speech,
                         int16_t* voicedHangover)
{
    constexpr int32_t kFrameEnergyLimit = 17578;
    constexpr int32_t kLowerNoiseLimit = 20;
    constexpr int32_t kUpperNoiseLimit = 1953;
    int64_t s = 0;
    for (int i = 0; i < kFrame; ++i)
        s += static_cast<int32_t>(speech[i]) * speech[i];
    const int32_t currEnergy = s < 0xFFFFFFF ? static_cast<int32_t>(s >> 13) : 32767;

    int32_t minEnergy = 32767;
    for (int i = 0; i < kEnergyHist; ++i)
        if (st->frameEnergyHist[i] < minEnergy)
            minEnergy = st->frameEnergyHist[i];
    const int32_t noiseFloor = minEnergy << 4;
    int32_t maxEnergy = st->frameEnergyHist[0];
    for (int i = 1; i < kEnergyHist - 4; ++i)
        if (maxEnergy < st->frameEnergyHist[i])
            maxEnergy = st->frameEnergyHist[i];
    int32_t maxLastPart = st->frameEnergyHist[2 * kEnergyHist / 3];
    for (int i = 2 * kEnergyHist / 3 + 1; i < kEnergyHist; ++i)
        if (maxLastPart < st->frameEnergyHist[i])
            maxLastPart = st->frameEnergyHist[i];

    if (maxEnergy > kLowerNoiseLimit && currEnergy < kFrameEnergyLimit && currEnergy > kLowerNoiseLimit &&
        (currEnergy < noiseFloor || maxLastPart < kUpperNoiseLimit)) {
        st->bgHangover = static_cast<int16_t>(st->bgHangover + 1 > 30 ? 30 : st->bgHangover + 1);
    } else {
        st->bgHangover = 0;
    }
    const int16_t inBgNoise = st->bgHangover > 1 ? 1 : 0;

    for (int i = 0; i < kEnergyHist - 1; ++i)
        st->frameEnergyHist[i] = st->frameEnergyHist[i + 1];
    st->frameEnergyHist[kEnergyHist - 1] = static_cast<int16_t>(currEnergy);

    int32_t ltpLimit = 13926;
    if (st->bgHangover > 8)
        ltpLimit = 15565;
    if (st->bgHangover > 15)
        ltpLimit = 16383;
    bool prevVoiced = Median(&ltpGainHist[4], 5) > ltpLimit;
    if (st->bgHangover > 20)
        prevVoiced = Median(ltpGainHist, 9) > ltpLimit;
    if (prevVoiced)
        *voicedHangover = 0;
    else
        *voicedHangover = static_cast<int16_t>(*voicedHangover + 1 > 10 ? 10 : *voicedHangover + 1);
    return inBgNoise;
}

}  // namespace amrnb
