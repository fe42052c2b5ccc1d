#include <cstring>
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

namespace {

constexpr int32_t kAlpha = 29491;        // 0.9: memory of a lost frame's LSFs
constexpr int32_t kOneAlpha = 3277;
constexpr int32_t kAlpha122 = 31128;     // 0.95 for 12.2 kbit/s
constexpr int32_t kOneAlpha122 = 1639;
constexpr int32_t kPredFac122 = 21299;   // 0.65 MA prediction factor for 12.2 kbit/s
constexpr int16_t kLsfGap = 205;         // 50 Hz minimum distance

}  // namespace

void DecodeLsf3(LsfState* st, int mode, int bfi, const int16_t* indice, int16_t* lsp)
{
    int16_t lsfR[kOrder];
    int16_t lsfQ[kOrder];
    if (bfi) {
        for (int i = 0; i < kOrder; ++i)
            lsfQ[i] = static_cast<int16_t>(((st->pastLsfQ[i] * kAlpha) >> 15) + ((kMeanLsf3[i] * kOneAlpha) >> 15));
        for (int i = 0; i < kOrder; ++i) {
            const int32_t pred = mode != MRDTX ? kMeanLsf3[i] + ((st->pastRq[i] * kPredFac[i]) >> 15)
                                               : kMeanLsf3[i] + st->pastRq[i];
            st->pastRq[i] = static_cast<int16_t>(lsfQ[i] - pred);
        }
    } else {
        const int16_t* cb1 = kDico1Lsf3;
        const int16_t* cb2 = kDico2Lsf3;
        const int16_t* cb3 = kDico3Lsf3;
        if (mode == MR475 || mode == MR515) {
            cb3 = kMr5153Lsf;
        } else if (mode == MR795) {
            cb1 = kMr7951Lsf;
        }
        const int16_t* p = &cb1[indice[0] * 3];
        lsfR[0] = p[0];
        lsfR[1] = p[1];
        lsfR[2] = p[2];
        int index = indice[1];
        if (mode == MR475 || mode == MR515)
            index <<= 1;
        p = &cb2[index * 3];
        lsfR[3] = p[0];
        lsfR[4] = p[1];
        lsfR[5] = p[2];
        p = &cb3[indice[2] * 4];
        lsfR[6] = p[0];
        lsfR[7] = p[1];
        lsfR[8] = p[2];
        lsfR[9] = p[3];
        for (int i = 0; i < kOrder; ++i) {
            const int32_t pred = mode != MRDTX ? kMeanLsf3[i] + ((st->pastRq[i] * kPredFac[i]) >> 15)
                                               : kMeanLsf3[i] + st->pastRq[i];
            lsfQ[i] = static_cast<int16_t>(lsfR[i] + pred);
        }
        std::memcpy(st->pastRq, lsfR, sizeof(lsfR));
    }
    ReorderLsf(lsfQ, kLsfGap);
    std::memcpy(st->pastLsfQ, lsfQ, sizeof(lsfQ));
    LsfToLsp(lsfQ, lsp);
}

void DecodeLsf5(LsfState* st, int bfi, const int16_t* indice, int16_t* lspMid, int16_t* lspNew)
{
    int16_t lsf1R[kOrder], lsf2R[kOrder], lsf1Q[kOrder], lsf2Q[kOrder];
    if (bfi) {
        for (int i = 0; i < kOrder; ++i)
            lsf1Q[i] = static_cast<int16_t>(((st->pastLsfQ[i] * kAlpha122) >> 15) + ((kMeanLsf5[i] * kOneAlpha122) >> 15));
        std::memcpy(lsf2Q, lsf1Q, sizeof(lsf1Q));
        for (int i = 0; i < kOrder; ++i) {
            const int32_t pred = kMeanLsf5[i] + ((st->pastRq[i] * kPredFac122) >> 15);
            st->pastRq[i] = static_cast<int16_t>(lsf2Q[i] - pred);
        }
    } else {
        const int16_t* books[5] = {kDico1Lsf5, kDico2Lsf5, kDico3Lsf5, kDico4Lsf5, kDico5Lsf5};
        for (int k = 0; k < 5; ++k) {
            int index = indice[k];
            int sign = 0;
            if (k == 2) {
                sign = index & 1;
                index >>= 1;
            }
            const int16_t* p = &books[k][index * 4];
            for (int n = 0; n < 2; ++n) {
                lsf1R[2 * k + n] = sign ? static_cast<int16_t>(-p[n]) : p[n];
                lsf2R[2 * k + n] = sign ? static_cast<int16_t>(-p[2 + n]) : p[2 + n];
            }
        }
        for (int i = 0; i < kOrder; ++i) {
            const int32_t pred = kMeanLsf5[i] + ((st->pastRq[i] * kPredFac122) >> 15);
            lsf1Q[i] = static_cast<int16_t>(lsf1R[i] + pred);
            lsf2Q[i] = static_cast<int16_t>(lsf2R[i] + pred);
            st->pastRq[i] = lsf2R[i];
        }
    }
    ReorderLsf(lsf1Q, kLsfGap);
    ReorderLsf(lsf2Q, kLsfGap);
    std::memcpy(st->pastLsfQ, lsf2Q, sizeof(lsf2Q));
    LsfToLsp(lsf1Q, lspMid);
    LsfToLsp(lsf2Q, lspNew);
}

void InterpolateLpc1to3(const int16_t* lspOld, const int16_t* lspNew, int16_t* az)
{
    int16_t lsp[kOrder];
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = static_cast<int16_t>((lspNew[i] >> 2) + (lspOld[i] - (lspOld[i] >> 2)));
    LspToAz(lsp, az);
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = static_cast<int16_t>((lspOld[i] >> 1) + (lspNew[i] >> 1));
    LspToAz(lsp, az + kOrder1);
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = static_cast<int16_t>((lspOld[i] >> 2) + (lspNew[i] - (lspNew[i] >> 2)));
    LspToAz(lsp, az + 2 * kOrder1);
    LspToAz(lspNew, az + 3 * kOrder1);
}

void InterpolateLpc1and3(const int16_t* lspOld, const int16_t* lspMid, const int16_t* lspNew, int16_t* az)
{
    int16_t lsp[kOrder];
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = static_cast<int16_t>((lspMid[i] >> 1) + (lspOld[i] >> 1));
    LspToAz(lsp, az);
    LspToAz(lspMid, az + kOrder1);
    for (int i = 0; i < kOrder; ++i)
        lsp[i] = static_cast<int16_t>((lspMid[i] >> 1) + (lspNew[i] >> 1));
    LspToAz(lsp, az + 2 * kOrder1);
    LspToAz(lspNew, az + 3 * kOrder1);
}

void InterpolateLsf(const int16_t* lsfOld, const int16_t* lsfNew, int iSubfr, int16_t* out)
{
    for (int i = 0; i < kOrder; ++i) {
        switch (iSubfr) {
        case 0:
            out[i] = static_cast<int16_t>(lsfOld[i] - (lsfOld[i] >> 2) + (lsfNew[i] >> 2));
            break;
        case 40:
            out[i] = static_cast<int16_t>((lsfOld[i] >> 1) + (lsfNew[i] >> 1));
            break;
        case 80:
            out[i] = static_cast<int16_t>((lsfOld[i] >> 2) - (lsfNew[i] >> 2) + lsfNew[i]);
            break;
        default:
            out[i] = lsfNew[i];
            break;
        }
    }
}

void LspAverage(int16_t* meanSave, const int16_t* lsf)
{
    constexpr int32_t kExpConst = 5243;  // 0.16
    for (int i = 0; i < kOrder; ++i) {
        int32_t t = Sl(meanSave[i], 16);
        t -= Sl(kExpConst * meanSave[i], 1);
        t += Sl(kExpConst * lsf[i], 1);
        t += 0x8000;
        meanSave[i] = static_cast<int16_t>(t >> 16);
    }
}

}  // namespace amrnb
