#include <cstdlib>
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

using namespace basop;

namespace {

constexpr int16_t kMinEnergyMR122 = -2381;
constexpr int32_t kMeanEnerMR122 = 783741;

// MA prediction of the fixed-codebook gain from the innovation's energy.
void PredictCodeGain(const GainPredState* st, int mode, const int16_t* code, int32_t* expGcode0,
                     int32_t* fracGcode0)
{
    Ctx c;
    int64_t sum = 0;
    for (int i = 0; i < kSubfr; ++i)
        sum += static_cast<int32_t>(code[i]) * code[i];
    int32_t enerCode = sum * 2 > MAX_32 ? MAX_32 : static_cast<int32_t>(sum * 2);
    int32_t exp, frac;
    if (mode == MR122) {
        enerCode = round_fx(enerCode, c) * 52428;
        Log2(enerCode, &exp, &frac);
        enerCode = Sl(exp - 30, 16) + (frac << 1);
        int32_t ener = 0;
        for (int i = 0; i < 4; ++i)
            ener += st->pastQuaEnMR122[i] * kPredMR122[i];
        ener = Sl(ener, 1) + kMeanEnerMR122;
        ener = (ener - enerCode) >> 1;
        *expGcode0 = ener >> 16;
        *fracGcode0 = (ener >> 1) - Sl(*expGcode0, 15);
        return;
    }
    const int expCode = norm_l(enerCode);
    enerCode = Sl(enerCode, expCode);
    Log2Norm(enerCode, expCode, &exp, &frac);
    int32_t tmp = exp * -49320 + Sl((frac * -24660) >> 15, 1);
    switch (mode) {
    case MR795:
        tmp += 2183936;
        break;
    case MR74:
        tmp += 2085632;
        break;
    case MR67:
        tmp += 2065152;
        break;
    default:  // 4.75 to 5.9 and 10.2
        tmp += 2134784;
        break;
    }
    tmp = Sl(tmp, 9);
    for (int i = 0; i < 4; ++i)
        tmp += kPred[i] * st->pastQuaEn[i];
    const int32_t gcode0 = tmp >> 15;
    tmp = (gcode0 * (mode == MR74 ? 10878 : 10886)) >> 9;
    *expGcode0 = tmp >> 15;
    *fracGcode0 = tmp - *expGcode0 * 32768;
}

void UpdatePrediction(GainPredState* st, int32_t quaEnerMR122, int32_t quaEner)
{
    for (int i = 3; i > 0; --i) {
        st->pastQuaEn[i] = st->pastQuaEn[i - 1];
        st->pastQuaEnMR122[i] = st->pastQuaEnMR122[i - 1];
    }
    st->pastQuaEnMR122[0] = static_cast<int16_t>(quaEnerMR122);
    st->pastQuaEn[0] = static_cast<int16_t>(quaEner);
}

}  // namespace

int16_t DecodePitchGain(int mode, int index)
{
    if (mode == MR122)
        return static_cast<int16_t>(kQuaGainPitch[index] & 0xFFFC);
    return kQuaGainPitch[index];
}

void DecodeGains(GainPredState* pred, int mode, int index, const int16_t* code, int evenSubfr,
                 int16_t* gainPit, int16_t* gainCode)
{
    index <<= 2;
    int32_t gCode, quaEnerMR122, quaEner;
    if (mode == MR102 || mode == MR74 || mode == MR67) {
        const int16_t* p = &kTableGainHighrates[index];
        *gainPit = p[0];
        gCode = p[1];
        quaEnerMR122 = p[2];
        quaEner = p[3];
    } else if (mode == MR475) {
        index += (1 - evenSubfr) << 1;
        const int16_t* p = &kTableGainMR475[index];
        *gainPit = p[0];
        gCode = p[1];
        int32_t exp, frac;
        Log2(gCode, &exp, &frac);
        exp -= 12;
        int32_t tmp = frac >> 5;
        if (frac & (1 << 4))
            ++tmp;
        quaEnerMR122 = tmp + Sl(exp, 10);
        tmp = exp * 49320 + Sl((frac * 24660) >> 15, 1);
        quaEner = (Sl(tmp, 13) + 0x8000) >> 16;
    } else {
        const int16_t* p = &kTableGainLowrates[index];
        *gainPit = p[0];
        gCode = p[1];
        quaEnerMR122 = p[2];
        quaEner = p[3];
    }
    int32_t exp, frac;
    PredictCodeGain(pred, mode, code, &exp, &frac);
    const int32_t gcode0 = Pow2(14, frac);
    const int32_t prod = gCode * gcode0;
    if (exp < 11) {
        *gainCode = static_cast<int16_t>(prod >> (25 - exp));
    } else {
        const int64_t v = static_cast<int64_t>(prod) * (static_cast<int64_t>(1) << (exp - 9));
        *gainCode = (v > MAX_32 || v < MIN_32) ? 0x7FFF : static_cast<int16_t>(static_cast<int32_t>(v) >> 16);
    }
    UpdatePrediction(pred, quaEnerMR122, quaEner);
}

void DecodeCodeGain(GainPredState* pred, int mode, int index, const int16_t* code, int16_t* gainCode)
{
    int32_t exp, frac;
    PredictCodeGain(pred, mode, code, &exp, &frac);
    const int16_t* p = &kQuaGainCode[index * 3];
    int32_t gain;
    if (mode == MR122) {
        int32_t g0 = Pow2(exp, frac);
        g0 = g0 <= 2047 ? g0 << 4 : 32767;
        gain = ((g0 * p[0]) >> 15) << 1;
    } else {
        const int32_t g0 = Pow2(14, frac);
        int32_t tmp = (p[0] * g0) << 1;
        const int sh = 9 - exp;
        if (sh > 0) {
            tmp >>= sh;
        } else {
            for (int i = sh; i < 0; ++i) {
                if ((tmp ^ Sl(tmp, 1)) & 0x80000000) {
                    tmp = (tmp & 0x80000000) ? MIN_32 : MAX_32;
                    break;
                }
                tmp = Sl(tmp, 1);
            }
        }
        gain = tmp >> 16;
    }
    *gainCode = (gain & 0xFFFF8000) ? 32767 : static_cast<int16_t>(gain);
    UpdatePrediction(pred, p[1], p[2]);
}

void ConcealPitchGain(const PitchGainConceal* st, int state, int16_t* gain)
{
    int32_t tmp = Median(st->pbuf, 5);
    if (tmp > st->pastGainPit)
        tmp = st->pastGainPit;
    *gain = static_cast<int16_t>((tmp * kPdown[state]) >> 15);
}

void UpdatePitchGain(PitchGainConceal* st, int bfi, int prevBf, int16_t* gain)
{
    if (!bfi) {
        if (prevBf && *gain > st->prevGp)
            *gain = st->prevGp;
        st->prevGp = *gain;
    }
    st->pastGainPit = *gain > 16384 ? 16384 : *gain;
    for (int i = 0; i < 4; ++i)
        st->pbuf[i] = st->pbuf[i + 1];
    st->pbuf[4] = st->pastGainPit;
}

void ConcealCodeGain(const CodeGainConceal* st, GainPredState* pred, int state, int16_t* gain)
{
    int32_t tmp = Median(st->gbuf, 5);
    if (tmp > st->pastGainCode)
        tmp = st->pastGainCode;
    *gain = static_cast<int16_t>((tmp * kCdown[state]) >> 15);

    // The predictor goes on with the average of its memory, limited below.
    int32_t av = 0;
    for (int i = 0; i < 4; ++i)
        av += pred->pastQuaEnMR122[i];
    av = (av * 8192) >> 15;
    if (av < kMinEnergyMR122)
        av = kMinEnergyMR122;
    const int32_t avMR122 = av;
    av = 0;
    for (int i = 0; i < 4; ++i) {
        av += pred->pastQuaEn[i];
        av = Sat16(av);
    }
    av = (av * 8192) >> 15;
    UpdatePrediction(pred, avMR122, av);
}

void UpdateCodeGain(CodeGainConceal* st, int bfi, int prevBf, int16_t* gain)
{
    if (!bfi) {
        if (prevBf && *gain > st->prevGc)
            *gain = st->prevGc;
        st->prevGc = *gain;
    }
    st->pastGainCode = *gain;
    for (int i = 0; i < 4; ++i)
        st->gbuf[i] = st->gbuf[i + 1];
    st->gbuf[4] = *gain;
}

int16_t AverageCbGain(CbGainAverage* st, int mode, int16_t gainCode, const int16_t* lsf,
                      const int16_t* lspAver, int bfi, int prevBf, int pdfi, int prevPdf,
                      int inBackgroundNoise, int voicedHangover, Ctx& c)
{
    int32_t cbGainMix = gainCode;
    for (int i = 0; i < kCbGainHist - 1; ++i)
        st->history[i] = st->history[i + 1];
    st->history[kCbGainHist - 1] = gainCode;

    // Spectral distance of the current LSFs from their long-term average.
    int32_t diff = 0;
    for (int i = 0; i < kOrder; ++i) {
        int16_t t1 = abs_s(sub(lspAver[i], lsf[i], c));
        const int16_t sh1 = static_cast<int16_t>(norm_s(t1) - 1);
        t1 = shl(t1, sh1, c);
        const int16_t sh2 = norm_s(lspAver[i]);
        const int16_t t2 = shl(lspAver[i], sh2, c);
        int16_t q = div_s(t1, t2, c);
        const int16_t sh = static_cast<int16_t>(2 + sh1 - sh2);
        q = sh >= 0 ? shr(q, sh, c) : shl(q, static_cast<int16_t>(-sh), c);
        diff += q;
    }
    if (diff > 32767)
        diff = 32767;

    st->hangVar = add(st->hangVar, 1, c);
    if (diff <= 5325)
        st->hangVar = 0;
    if (st->hangVar > 10)
        st->hangCount = 0;

    int32_t bgMix = 8192;
    if (mode <= MR67 || mode == MR102) {
        if (st->hangCount >= 40 && diff <= 5325) {
            const bool careful = ((pdfi && prevPdf) || bfi || prevBf) && voicedHangover > 1 && inBackgroundNoise &&
                                 mode < MR67;
            const int32_t t = diff - (careful ? 4506 : 3277);
            const int32_t t1 = t > 0 ? t : 0;
            if (t1 <= 2048)
                bgMix = t1 << 2;
        }
        int32_t sum = st->history[2] + st->history[3] + st->history[4] + st->history[5] + st->history[6];
        int32_t cbGainMean = sum > 163822 ? 32767 : (3277 * sum + 0x2000) >> 14;
        if ((bfi || prevBf) && inBackgroundNoise && mode < MR67) {
            sum = 0;
            for (int i = 0; i < kCbGainHist; ++i)
                sum += st->history[i];
            cbGainMean = (9362 * sum + 0x8000) >> 16;
        }
        sum = bgMix * cbGainMix + Sl(cbGainMean, 13) - bgMix * cbGainMean;
        cbGainMix = (sum + 0x1000) >> 13;
    }
    st->hangCount = add(st->hangCount, 1, c);
    return static_cast<int16_t>(cbGainMix);
}

}  // namespace amrnb
