#include <cstdlib>
#include <cstring>
#include "AmrFrame.h"
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

using namespace basop;

namespace {

constexpr int kMaxEmptyThresh = 50;
constexpr int kElapsedFramesThresh = 24 + 7 - 1;
constexpr int kHangConst = 7;
constexpr int16_t kLsfGap = 205;

bool IsSid(int t) { return t == RX_SID_FIRST || t == RX_SID_UPDATE || t == RX_SID_BAD; }
bool IsMuteType(int t) { return t == RX_SID_FIRST || t == RX_SID_BAD || t == RX_NO_DATA; }

// Random excitation of comfort noise: ten signed pulses.
void BuildNoiseCode(int32_t* seed, int16_t* cod)
{
    std::memset(cod, 0, sizeof(int16_t) * kSubfr);
    for (int k = 0; k < 10; ++k) {
        const int32_t i = ((PseudoNoise(seed, 2) * 20) >> 1) + k;
        const int32_t j = PseudoNoise(seed, 1);
        cod[i] = j > 0 ? 4096 : -4096;
    }
}

}  // namespace

void BuildNoDataParams(int16_t* seed, int mode, int16_t* parm)
{
    if (mode < 0 || mode >= kModes)
        return;
    *seed = static_cast<int16_t>(*seed * 31821 + 13849);
    const int16_t* p = &kWindow20040[*seed & 0x7F];
    const uint8_t* widths = kParamWidths[mode];
    for (int i = 0; i < kParamCount[mode]; ++i)
        parm[i] = static_cast<int16_t>(p[i] & ((1 << widths[i]) - 1));
}

int RxDtxHandler(DtxDecoder* st, int rxType)
{
    const bool speechBad = rxType == RX_SPEECH_BAD || rxType == RX_NO_DATA;
    int newState;
    if (IsSid(rxType) || (st->globalState != DTX_SPEECH && speechBad)) {
        newState = DTX_CN;
        if (st->globalState == DTX_MUTE && IsMuteType(rxType))
            newState = DTX_MUTE;
        // Too long without an update: fade out.
        st->sinceLastSid = static_cast<int16_t>(st->sinceLastSid + 1);
        if (rxType != RX_SID_UPDATE && st->sinceLastSid > kMaxEmptyThresh)
            newState = DTX_MUTE;
    } else {
        newState = DTX_SPEECH;
        st->sinceLastSid = 0;
    }

    // The first SID update restarts the elapsed count, so that the first
    // comfort noise does not average speech frames.
    if (st->dataUpdated == 0 && rxType == RX_SID_UPDATE)
        st->elapsedCount = 0;
    st->elapsedCount = static_cast<int16_t>(st->elapsedCount + 1);
    st->hangoverAdded = 0;

    int encState = DTX_SPEECH;
    if (IsSid(rxType) || rxType == RX_NO_DATA) {
        encState = DTX_CN;
        if (rxType == RX_NO_DATA && newState == DTX_SPEECH)
            encState = DTX_SPEECH;
    }
    if (encState == DTX_SPEECH) {
        st->hangoverCount = kHangConst;
    } else if (st->elapsedCount > kElapsedFramesThresh) {
        st->hangoverAdded = 1;
        st->elapsedCount = 0;
        st->hangoverCount = 0;
    } else if (st->hangoverCount == 0) {
        st->elapsedCount = 0;
    } else {
        st->hangoverCount = static_cast<int16_t>(st->hangoverCount - 1);
    }

    if (newState != DTX_SPEECH) {
        st->sidFrame = 0;
        st->validData = 0;
        if (rxType == RX_SID_FIRST) {
            st->sidFrame = 1;
        } else if (rxType == RX_SID_UPDATE) {
            st->sidFrame = 1;
            st->validData = 1;
        } else if (rxType == RX_SID_BAD) {
            st->sidFrame = 1;
            st->hangoverAdded = 0;
        }
    }
    return newState;
}

void DecodeComfortNoise(SynthesisState* syn, int newState, int mode, const int16_t* parm, int16_t* synth,
                        int16_t* az, Ctx& c)
{
    DtxDecoder* st = &syn->dtx;
    LsfState* lsfState = &syn->lsf;
    GainPredState* pred = &syn->pred;

    if (st->hangoverAdded && st->sidFrame) {
        // Averages of the hangover period stand in for the first SID's parameters.
        st->logEnAdjust = kDtxLogEnAdjust[mode];
        int ptr = st->lsfHistPtr + kOrder;
        if (ptr == kOrder * kDtxHist)
            ptr = 0;
        std::memmove(&st->lsfHist[ptr], &st->lsfHist[st->lsfHistPtr], sizeof(int16_t) * kOrder);
        ptr = st->logEnHistPtr + 1;
        if (ptr == kDtxHist)
            ptr = 0;
        st->logEnHist[ptr] = st->logEnHist[st->logEnHistPtr];

        int32_t logEn = 0;
        int32_t lsf[kOrder] = {};
        for (int i = 0; i < kDtxHist; ++i) {
            logEn += st->logEnHist[i] >> 3;
            for (int j = 0; j < kOrder; ++j)
                lsf[j] += st->lsfHist[i * kOrder + j];
        }
        int16_t lsf16[kOrder];
        for (int j = 0; j < kOrder; ++j)
            lsf16[j] = static_cast<int16_t>(lsf[j] >> 3);
        LsfToLsp(lsf16, st->lsp);
        st->logEn = static_cast<int16_t>(logEn - st->logEnAdjust);

        std::memcpy(st->lsfHistMean, st->lsfHist, sizeof(st->lsfHist));
        for (int i = 0; i < kOrder; ++i) {
            int32_t mean = 0;
            for (int j = 0; j < kDtxHist; ++j)
                mean += st->lsfHistMean[i + j * kOrder];
            mean >>= 3;
            for (int j = 0; j < kDtxHist; ++j) {
                int32_t v = st->lsfHistMean[i + j * kOrder] - mean;
                v = (v * kLsfHistMeanScale[i]) >> 15;
                const bool negative = v < 0;
                v = std::abs(v);
                if (v > 655)
                    v = 655 + ((v - 655) >> 2);
                if (v > 1310)
                    v = 1310;
                st->lsfHistMean[i + j * kOrder] = static_cast<int16_t>(negative ? -v : v);
            }
        }
    }

    if (st->sidFrame) {
        std::memcpy(st->lspOld, st->lsp, sizeof(st->lsp));
        st->oldLogEn = st->logEn;
        if (st->validData) {
            int tmpIntLength = st->sinceLastSid;
            st->sinceLastSid = 0;
            if (tmpIntLength > 32)
                tmpIntLength = 32;
            if (tmpIntLength >= 2)
                st->trueSidPeriodInv = div_s(1 << 10, shl(static_cast<Word16>(tmpIntLength), 10, c), c);
            else
                st->trueSidPeriodInv = 1 << 14;

            std::memcpy(lsfState->pastRq, &kPastRqInit[parm[0] * kOrder], sizeof(lsfState->pastRq));
            DecodeLsf3(lsfState, MRDTX, 0, &parm[1], st->lsp);
            std::memset(lsfState->pastRq, 0, sizeof(lsfState->pastRq));

            const int logEnIndex = parm[4];
            st->logEn = static_cast<int16_t>((logEnIndex << 9) - 5120);
            if (logEnIndex == 0)
                st->logEn = MIN_16;
            if (st->dataUpdated == 0 || st->globalState == DTX_SPEECH) {
                std::memcpy(st->lspOld, st->lsp, sizeof(st->lsp));
                st->oldLogEn = st->logEn;
            }
        }
        int32_t maPredInit = static_cast<int16_t>((st->logEn >> 1) - 9000);
        if (maPredInit > 0)
            maPredInit = 0;
        if (maPredInit < -14436)
            maPredInit = -14436;
        for (int i = 0; i < 4; ++i)
            pred->pastQuaEn[i] = static_cast<int16_t>(maPredInit);
        maPredInit = (5443 * maPredInit) >> 15;
        for (int i = 0; i < 4; ++i)
            pred->pastQuaEnMR122[i] = static_cast<int16_t>(maPredInit);
    }

    st->logEnAdjust = static_cast<int16_t>(((st->logEnAdjust * 29491) >> 15) +
                                           (((kDtxLogEnAdjust[mode] * 32) * 3277) >> 20));

    // Interpolation between the last two SID parameter sets.
    int32_t intFac = st->sinceLastSid > 30 ? 32767 : static_cast<int16_t>((st->sinceLastSid + 1) << 10);
    intFac = (intFac * st->trueSidPeriodInv) >> 15;
    if (intFac > 1024)
        intFac = 1024;
    intFac = static_cast<int16_t>(intFac << 4);
    int32_t logEnInt = Sl(intFac * st->logEn, 1);
    int16_t lspInt[kOrder];
    int32_t lspAcc[kOrder];
    for (int i = 0; i < kOrder; ++i)
        lspAcc[i] = (intFac * st->lsp[i]) >> 15;
    intFac = 16384 - intFac;
    logEnInt += Sl(intFac * st->oldLogEn, 1);
    for (int i = 0; i < kOrder; ++i)
        lspInt[i] = static_cast<int16_t>(Sl(lspAcc[i] + ((intFac * st->lspOld[i]) >> 15), 1));

    // Spectral variability follows how predictable the noise was.
    int32_t variabFactor = st->logPgMean - 2457;
    variabFactor = 4096 - ((variabFactor * 9830) >> 15);
    if (variabFactor >= 4096)
        variabFactor = 32767;
    else if (variabFactor < 0)
        variabFactor = 0;
    else
        variabFactor <<= 3;
    const int32_t variabIndex = PseudoNoise(&st->pnSeedRx, 3);

    int16_t lsfInt[kOrder], lsfIntVariab[kOrder], lspIntVariab[kOrder];
    LspToLsf(lspInt, lsfInt);
    for (int i = 0; i < kOrder; ++i)
        lsfIntVariab[i] = static_cast<int16_t>(
            lsfInt[i] + ((variabFactor * st->lsfHistMean[i + variabIndex * kOrder]) >> 15));
    ReorderLsf(lsfInt, kLsfGap);
    ReorderLsf(lsfIntVariab, kLsfGap);
    std::memcpy(lsfState->pastLsfQ, lsfInt, sizeof(lsfInt));
    LsfToLsp(lsfInt, lspInt);
    LsfToLsp(lsfIntVariab, lspIntVariab);

    int16_t acoeff[kOrder1], acoeffVariab[kOrder1];
    LspToAz(lspInt, acoeff);
    LspToAz(lspIntVariab, acoeffVariab);
    for (int k = 0; k < 4; ++k)
        std::memcpy(&az[k * kOrder1], acoeff, sizeof(acoeff));

    // Level of the noise from the interpolated energy and the prediction gain.
    int16_t refl[kOrder];
    AzToRefl(&acoeff[1], refl, c);
    int32_t predErr = MAX_16;
    for (int i = 0; i < kOrder; ++i)
        predErr = (predErr * (MAX_16 - ((refl[i] * refl[i]) >> 15))) >> 15;
    int32_t e, m;
    Log2(predErr, &e, &m);
    int32_t logPg = Sl(e - 15, 12);
    if (logPg < -32768)
        logPg = -32768;
    logPg = (-(logPg + (m >> 3))) >> 1;
    st->logPgMean = static_cast<int16_t>(((29491 * st->logPgMean) >> 15) + ((3277 * logPg) >> 15));

    logEnInt >>= 10;
    logEnInt += 262144;
    logEnInt -= Sl(logPg, 4);
    logEnInt += Sl(st->logEnAdjust, 5);
    const int32_t le = static_cast<int16_t>(logEnInt >> 16);
    const int32_t lm = static_cast<int16_t>((logEnInt - Sl(le, 16)) >> 1);
    const int32_t level = static_cast<int16_t>(Pow2(le, lm));

    for (int k = 0; k < 4; ++k) {
        int16_t ex[kSubfr];
        BuildNoiseCode(&st->pnSeedRx, ex);
        for (int j = 0; j < kSubfr; ++j)
            ex[j] = static_cast<int16_t>((level * ex[j]) >> 15);
        Ctx fc;
        SynFilt(acoeffVariab, ex, &synth[k * kSubfr], kSubfr, syn->memSyn, true, fc);
    }

    syn->cbAverage.hangVar = 20;
    syn->cbAverage.hangCount = 0;

    if (newState == DTX_MUTE) {
        int tmpIntLength = st->sinceLastSid;
        if (tmpIntLength > 32)
            tmpIntLength = 32;
        st->trueSidPeriodInv = div_s(1 << 10, shl(static_cast<Word16>(tmpIntLength), 10, c), c);
        st->sinceLastSid = 0;
        std::memcpy(st->lspOld, st->lsp, sizeof(st->lsp));
        st->oldLogEn = st->logEn;
        // Fade by 1/8 in the log domain, but not below the level of 0.
        st->logEn = static_cast<int16_t>(st->logEn - 256 < 0 ? 0 : st->logEn - 256);
    }

    if (st->sidFrame && (st->validData || st->hangoverAdded)) {
        st->sinceLastSid = 0;
        st->dataUpdated = 1;
    }
}

void DtxActivityUpdate(DtxDecoder* st, const int16_t* lsf, const int16_t* frame)
{
    st->lsfHistPtr = static_cast<int16_t>(st->lsfHistPtr + kOrder);
    if (st->lsfHistPtr == kOrder * kDtxHist)
        st->lsfHistPtr = 0;
    std::memcpy(&st->lsfHist[st->lsfHistPtr], lsf, sizeof(int16_t) * kOrder);

    int64_t sum = 0;
    for (int i = 0; i < kFrame; ++i)
        sum += static_cast<int32_t>(frame[i]) * frame[i];
    const int32_t frameEn = sum * 2 > MAX_32 ? MAX_32 : static_cast<int32_t>(sum * 2);
    int32_t e, m;
    Log2(frameEn, &e, &m);
    const int32_t logEn = (e << 10) + (m >> 5) - 8521;
    st->logEnHistPtr = static_cast<int16_t>(st->logEnHistPtr + 1);
    if (st->logEnHistPtr == kDtxHist)
        st->logEnHistPtr = 0;
    st->logEnHist[st->logEnHistPtr] = static_cast<int16_t>(logEn);
}

}  // namespace amrnb
