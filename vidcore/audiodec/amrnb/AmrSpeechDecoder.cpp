#include <cstring>
#include "AmrFrame.h"
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

using namespace basop;

namespace {

constexpr int16_t kSharpMax = 13017;
constexpr int16_t kLspInit[kOrder] = {30000, 26000, 21000, 15000, 8000, 0, -8000, -15000, -21000, -26000};
constexpr int16_t kLsfInit[kOrder] = {1384, 2077, 3420, 5108, 6742, 8122, 9863, 11092, 12714, 13701};
constexpr int16_t kMinEnergy = -14336;
constexpr int16_t kMinEnergyMR122 = -2381;

inline bool LowRate(int mode) { return mode == MR475 || mode == MR515 || mode == MR59; }

void ResetDtx(DtxDecoder* st)
{
    st->sinceLastSid = 0;
    st->trueSidPeriodInv = 8192;
    st->logEn = 3500;
    st->oldLogEn = 3500;
    st->pnSeedRx = 0x70816958;
    std::memcpy(st->lsp, kLspInit, sizeof(st->lsp));
    std::memcpy(st->lspOld, kLspInit, sizeof(st->lspOld));
    st->lsfHistPtr = 0;
    st->logPgMean = 0;
    st->logEnHistPtr = 0;
    for (int i = 0; i < kDtxHist; ++i)
        std::memcpy(&st->lsfHist[i * kOrder], kLsfInit, sizeof(kLsfInit));
    std::memset(st->lsfHistMean, 0, sizeof(st->lsfHistMean));
    for (int i = 0; i < kDtxHist; ++i)
        st->logEnHist[i] = st->logEn;
    st->logEnAdjust = 0;
    st->hangoverCount = 7;
    st->elapsedCount = 31;
    st->sidFrame = 0;
    st->validData = 0;
    st->hangoverAdded = 0;
    st->globalState = DTX_CN;
    st->dataUpdated = 0;
}

}  // namespace

void ResetSynthesis(SynthesisState* st, int mode)
{
    const bool full = mode != MRDTX;
    std::memset(&st->cbAverage, 0, sizeof(st->cbAverage));
    std::memset(st->oldExc, 0, sizeof(int16_t) * kExcHistory);
    if (full) {
        std::memset(st->memSyn, 0, sizeof(st->memSyn));
        std::memcpy(st->lspOld, kLspInit, sizeof(st->lspOld));
        std::memset(st->excEnergyHist, 0, sizeof(st->excEnergyHist));
        std::memcpy(st->lspMeanSave, kLsfInit, sizeof(st->lspMeanSave));
        for (int i = 0; i < 4; ++i) {
            st->pred.pastQuaEn[i] = kMinEnergy;
            st->pred.pastQuaEnMR122[i] = kMinEnergyMR122;
        }
        ResetDtx(&st->dtx);
    }
    st->sharp = 0;
    st->oldT0 = 40;
    st->prevBf = 0;
    st->prevPdf = 0;
    st->state = 0;
    st->t0LagBuff = 40;
    st->inBackgroundNoise = 0;
    st->voicedHangover = 0;
    std::memset(st->ltpGainHistory, 0, sizeof(st->ltpGainHistory));
    std::memset(st->lsf.pastRq, 0, sizeof(st->lsf.pastRq));
    std::memcpy(st->lsf.pastLsfQ, kLsfInit, sizeof(kLsfInit));
    for (int i = 0; i < 5; ++i) {
        st->ecPitch.pbuf[i] = 1640;
        st->ecCode.gbuf[i] = 1;
    }
    st->ecPitch.pastGainPit = 0;
    st->ecPitch.prevGp = 16384;
    st->ecCode.pastGainCode = 0;
    st->ecCode.prevGc = 1;
    st->nodataSeed = 21845;
    std::memset(&st->background, 0, sizeof(st->background));
    std::memset(&st->phDisp, 0, sizeof(st->phDisp));
}

void ResetSpeechDecoder(SpeechDecoder* st)
{
    std::memset(st, 0, sizeof(*st));
    ResetSynthesis(&st->syn, MR475);
    st->post.agcPastGain = 4096;
}

namespace {

// The speech decoder proper: parameters to synthesised speech and the four
// subframes' LP filters.
void DecodeSynthesis(SynthesisState* st, int mode, int16_t* parm, int rxType, int16_t* synth, int16_t* az, Ctx& c)
{
    const int newDtxState = RxDtxHandler(&st->dtx, rxType);
    if (newDtxState != DTX_SPEECH) {
        ResetSynthesis(st, MRDTX);
        DecodeComfortNoise(st, newDtxState, mode, parm, synth, az, c);
        LsfToLsp(st->lsf.pastLsfQ, st->lspOld);
        LspAverage(st->lspMeanSave, st->lsf.pastLsfQ);
        st->dtx.globalState = static_cast<int16_t>(newDtxState);
        return;
    }

    int bfi = 0;
    const int pdfi = 0;  // degraded speech never comes from storage frames
    if (rxType == RX_SPEECH_BAD || rxType == RX_NO_DATA) {
        bfi = 1;
        if (rxType == RX_NO_DATA)
            BuildNoDataParams(&st->nodataSeed, mode, parm);
    }
    if (bfi)
        st->state = static_cast<int16_t>(st->state + 1);
    else if (st->state == 6)
        st->state = 5;
    else
        st->state = 0;
    if (st->state > 6)
        st->state = 6;
    // First speech after comfort noise: start the concealment from state 5,
    // muted if the noise was.
    if (st->dtx.globalState == DTX_CN) {
        st->state = 5;
        st->prevBf = 0;
    } else if (st->dtx.globalState == DTX_MUTE) {
        st->state = 5;
        st->prevBf = 1;
    }

    int16_t prevLsf[kOrder];
    std::memcpy(prevLsf, st->lsf.pastLsfQ, sizeof(prevLsf));
    int16_t lspNew[kOrder], lspMid[kOrder];
    if (mode != MR122) {
        DecodeLsf3(&st->lsf, mode, bfi, parm, lspNew);
        parm += 3;
        InterpolateLpc1to3(st->lspOld, lspNew, az);
    } else {
        DecodeLsf5(&st->lsf, bfi, parm, lspMid, lspNew);
        parm += 5;
        InterpolateLpc1and3(st->lspOld, lspMid, lspNew, az);
    }
    std::memcpy(st->lspOld, lspNew, sizeof(lspNew));

    int16_t* exc = &st->oldExc[kExcHistory];
    const int16_t* a = az;
    int evenSubfr = 0;
    int t0 = 0, t0Frac = 0;
    int16_t gainPit = 0, gainCode = 0;
    int indexMR475 = 0;
    for (int iSubfr = 0, subfrNr = 0; iSubfr < kFrame; iSubfr += kSubfr, ++subfrNr, a += kOrder1) {
        evenSubfr = 1 - evenSubfr;
        int pitFlag = iSubfr;
        if (iSubfr == kFrame / 2 && mode != MR475 && mode != MR515)
            pitFlag = 0;

        // Pitch lag and adaptive codebook vector.
        int index = *parm++;
        if (mode != MR122) {
            const bool flag4 = mode == MR475 || mode == MR515 || mode == MR59 || mode == MR67;
            const int deltaLow = mode == MR795 ? 10 : 5;
            const int deltaRange = mode == MR795 ? 19 : 9;
            int t0Min = st->oldT0 - deltaLow;
            if (t0Min < kPitMin)
                t0Min = kPitMin;
            int t0Max = t0Min + deltaRange;
            if (t0Max > kPitMax) {
                t0Max = kPitMax;
                t0Min = t0Max - deltaRange;
            }
            DecodeLag3(index, t0Min, t0Max, pitFlag, st->oldT0, &t0, &t0Frac, flag4);
            st->t0LagBuff = static_cast<int16_t>(t0);
            if (bfi) {
                if (st->oldT0 < kPitMax)
                    st->oldT0 = static_cast<int16_t>(st->oldT0 + 1);
                t0 = st->oldT0;
                t0Frac = 0;
                if (st->inBackgroundNoise && st->voicedHangover > 4 && LowRate(mode))
                    t0 = st->t0LagBuff;
            }
            PredictLtp(exc, t0, t0Frac, true);
        } else {
            DecodeLag6(index, kPitMinMR122, kPitMax, pitFlag, &t0, &t0Frac);
            if (bfi || (pitFlag && index > 60)) {
                st->t0LagBuff = static_cast<int16_t>(t0);
                t0 = st->oldT0;
                t0Frac = 0;
            }
            PredictLtp(exc, t0, t0Frac, false);
        }

        // Fixed codebook (and the 12.2 kbit/s pitch gain).
        int16_t code[kSubfr];
        int16_t pitSharp;
        if (mode == MR122) {
            index = *parm++;
            if (bfi)
                ConcealPitchGain(&st->ecPitch, st->state, &gainPit);
            else
                gainPit = DecodePitchGain(mode, index);
            UpdatePitchGain(&st->ecPitch, bfi, st->prevBf, &gainPit);
            DecodeInnovation(mode, subfrNr, parm, code);
            parm += 10;
            pitSharp = shl(gainPit, 1, c);
        } else {
            DecodeInnovation(mode, subfrNr, parm, code);
            parm += mode == MR102 ? 7 : 2;
            pitSharp = shl(st->sharp, 1, c);
        }
        for (int i = t0; i < kSubfr; ++i)
            code[i] = add(code[i], mult(code[i - t0], pitSharp, c), c);

        // Gains.
        if (mode == MR475 || mode <= MR74 || mode == MR102) {
            if (mode == MR475) {
                if (evenSubfr)
                    indexMR475 = *parm++;
                index = indexMR475;
            } else {
                index = *parm++;
            }
            if (!bfi) {
                DecodeGains(&st->pred, mode, index, code, evenSubfr, &gainPit, &gainCode);
            } else {
                ConcealPitchGain(&st->ecPitch, st->state, &gainPit);
                ConcealCodeGain(&st->ecCode, &st->pred, st->state, &gainCode);
            }
            UpdatePitchGain(&st->ecPitch, bfi, st->prevBf, &gainPit);
            UpdateCodeGain(&st->ecCode, bfi, st->prevBf, &gainCode);
            pitSharp = gainPit > kSharpMax ? kSharpMax : gainPit;
            if (mode == MR102 && st->oldT0 > kSubfr + 5)
                pitSharp = static_cast<int16_t>(pitSharp >> 2);
        } else {
            index = *parm++;
            if (mode == MR795) {
                if (bfi)
                    ConcealPitchGain(&st->ecPitch, st->state, &gainPit);
                else
                    gainPit = DecodePitchGain(mode, index);
                UpdatePitchGain(&st->ecPitch, bfi, st->prevBf, &gainPit);
                index = *parm++;
            }
            if (!bfi)
                DecodeCodeGain(&st->pred, mode, index, code, &gainCode);
            else
                ConcealCodeGain(&st->ecCode, &st->pred, st->state, &gainCode);
            UpdateCodeGain(&st->ecCode, bfi, st->prevBf, &gainCode);
            pitSharp = gainPit;
            if (mode == MR795 && pitSharp > kSharpMax)
                pitSharp = kSharpMax;
        }
        if (mode != MR475 || evenSubfr == 0)
            st->sharp = gainPit > kSharpMax ? kSharpMax : gainPit;

        pitSharp = shl(pitSharp, 1, c);
        int16_t excp[kSubfr];
        if (pitSharp > 16384) {
            for (int i = 0; i < kSubfr; ++i) {
                const int16_t t = mult(exc[i], pitSharp, c);
                Word32 l = L_mult(t, gainPit, c);
                if (mode == MR122)
                    l = L_shr(l, 1, c);
                excp[i] = round_fx(l, c);
            }
        }

        if (!bfi) {
            for (int i = 0; i < 8; ++i)
                st->ltpGainHistory[i] = st->ltpGainHistory[i + 1];
            st->ltpGainHistory[8] = gainPit;
        }
        if ((st->prevBf || bfi) && st->inBackgroundNoise && LowRate(mode)) {
            if (gainPit > 12288)
                gainPit = static_cast<int16_t>(((gainPit - 12288) >> 1) + 12288);
            if (gainPit > 14745)
                gainPit = 14745;
        }

        int16_t lsfI[kOrder];
        InterpolateLsf(prevLsf, st->lsf.pastLsfQ, iSubfr, lsfI);
        int16_t gainCodeMix = AverageCbGain(&st->cbAverage, mode, gainCode, lsfI, st->lspMeanSave, bfi,
                                            st->prevBf, pdfi, st->prevPdf, st->inBackgroundNoise,
                                            st->voicedHangover, c);
        if (mode > MR67 && mode != MR102)
            gainCodeMix = gainCode;

        int16_t pitchFac;
        int tmpShift;
        if (mode <= MR102) {
            pitchFac = gainPit;
            tmpShift = 1;
        } else {
            pitchFac = static_cast<int16_t>(gainPit >> 1);
            tmpShift = 2;
        }
        int16_t excEnhanced[kSubfr];
        std::memcpy(excEnhanced, exc, sizeof(excEnhanced));
        for (int i = 0; i < kSubfr; ++i) {
            Word32 l = L_mult(exc[i], pitchFac, c);
            l = L_mac(l, code[i], gainCode, c);
            l = L_shl(l, static_cast<Word16>(tmpShift), c);
            exc[i] = round_fx(l, c);
        }

        st->phDisp.lockFull = 0;
        if (LowRate(mode) && st->voicedHangover > 3 && st->inBackgroundNoise && bfi)
            st->phDisp.lockFull = 1;
        PhaseDisperse(&st->phDisp, mode, excEnhanced, gainCodeMix, gainPit, code, pitchFac, tmpShift);

        // Excitation energy for the concealment in background noise.
        int64_t e2 = 0;
        for (int i = 0; i < kSubfr; ++i)
            e2 += static_cast<int32_t>(excEnhanced[i]) * excEnhanced[i];
        Word32 l = e2 * 2 > MAX_32 ? MAX_32 : static_cast<Word32>(e2 * 2);
        l = L_shr(l, 1, c);
        int32_t sqExp;
        l = SqrtLExp(l, &sqExp);
        l = L_shr(l, static_cast<Word16>((sqExp >> 1) + 15), c);
        l = L_shr(l, 2, c);
        const int16_t excEnergy = extract_l(l);
        if (LowRate(mode) && st->voicedHangover > 5 && st->inBackgroundNoise && st->state < 4 &&
            ((pdfi && st->prevPdf) || bfi || st->prevBf)) {
            const int careful = pdfi && !bfi;
            ExcitationControl(excEnhanced, excEnergy, st->excEnergyHist, st->voicedHangover, st->prevBf, careful, c);
        }
        if (!(st->inBackgroundNoise && (bfi || st->prevBf) && st->state < 4)) {
            for (int i = 0; i < 8; ++i)
                st->excEnergyHist[i] = st->excEnergyHist[i + 1];
            st->excEnergyHist[8] = excEnergy;
        }

        // Synthesis; on overflow the excitation history is scaled down and
        // the subframe synthesised again.
        Ctx sc;
        if (pitSharp > 16384) {
            for (int i = 0; i < kSubfr; ++i)
                excp[i] = add(excp[i], excEnhanced[i], c);
            Agc2(excEnhanced, excp, c);
            SynFilt(a, excp, &synth[iSubfr], kSubfr, st->memSyn, false, sc);
        } else {
            SynFilt(a, excEnhanced, &synth[iSubfr], kSubfr, st->memSyn, false, sc);
        }
        if (sc.Overflow) {
            for (int i = 0; i < kExcHistory + kSubfr; ++i)
                st->oldExc[i] = static_cast<int16_t>(st->oldExc[i] >> 2);
            for (int i = 0; i < kSubfr; ++i)
                excEnhanced[i] = static_cast<int16_t>(excEnhanced[i] >> 2);
            Ctx rc;
            SynFilt(a, excEnhanced, &synth[iSubfr], kSubfr, st->memSyn, true, rc);
        } else {
            std::memcpy(st->memSyn, &synth[iSubfr + kSubfr - kOrder], sizeof(st->memSyn));
        }
        std::memmove(&st->oldExc[0], &st->oldExc[kSubfr], sizeof(int16_t) * kExcHistory);
        st->oldT0 = static_cast<int16_t>(t0);
    }

    st->inBackgroundNoise = DetectBackground(&st->background, st->ltpGainHistory, synth, &st->voicedHangover);
    DtxActivityUpdate(&st->dtx, st->lsf.pastLsfQ, synth);
    st->prevBf = static_cast<int16_t>(bfi);
    st->prevPdf = static_cast<int16_t>(pdfi);
    LspAverage(st->lspMeanSave, st->lsf.pastLsfQ);
    st->dtx.globalState = static_cast<int16_t>(newDtxState);
}

}  // namespace

bool DecodeSpeechFrame(SpeechDecoder* st, int mode, int16_t* parm, int rxType, int16_t* out)
{
    Ctx c;
    int16_t synth[kFrame];
    int16_t az[4 * kOrder1];
    DecodeSynthesis(&st->syn, mode, parm, rxType, synth, az, c);
    PostFilter(&st->post, mode, synth, az, c);
    HighPass(&st->post, synth);
    for (int i = 0; i < kFrame; ++i)
        out[i] = static_cast<int16_t>(synth[i] & 0xfff8);
    return c.DivError == 0;
}

}  // namespace amrnb
