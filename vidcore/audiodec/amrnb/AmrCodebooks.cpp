#include <cstring>
#include "AmrSpeechTables.h"
#include "AmrStages.h"

namespace amrnb {

void DecodeLag3(int index, int t0Min, int t0Max, int iSubfr, int t0Prev, int* t0, int* frac, bool flag4)
{
    if (iSubfr == 0) {
        if (index < 197) {
            *t0 = (((index + 2) * 10923) >> 15) + 19;
            *frac = index - 3 * *t0 + 58;
        } else {
            *t0 = index - 112;
            *frac = 0;
        }
        return;
    }
    if (!flag4) {
        const int i = (((index + 2) * 10923) >> 15) - 1;
        *t0 = i + t0Min;
        *frac = index - 2 - 3 * i;
        return;
    }
    int lag = t0Prev;
    if (lag - t0Min > 5)
        lag = t0Min + 5;
    if (t0Max - lag > 4)
        lag = t0Max - 4;
    if (index < 4) {
        *t0 = lag - 5 + index;
        *frac = 0;
    } else if (index < 12) {
        const int i = (((index - 5) * 10923) >> 15) - 1;
        *t0 = i + lag;
        *frac = index - 9 - 3 * i;
    } else {
        *t0 = index - 12 + lag + 1;
        *frac = 0;
    }
}

void DecodeLag6(int index, int pitMin, int pitMax, int iSubfr, int* t0, int* frac)
{
    if (iSubfr == 0) {
        if (index < 463) {
            *t0 = (index + 5) / 6 + 17;
            *frac = index - 6 * *t0 + 105;
        } else {
            *t0 = index - 368;
            *frac = 0;
        }
        return;
    }
    int t0Min = *t0 - 5;
    if (t0Min < pitMin)
        t0Min = pitMin;
    int t0Max = t0Min + 9;
    if (t0Max > pitMax) {
        t0Max = pitMax;
        t0Min = t0Max - 9;
    }
    const int i = (index + 5) / 6 - 1;
    *t0 = i + t0Min;
    *frac = index - 3 - 6 * i;
}

// Adaptive codebook vector by interpolating the past excitation at 1/3 or 1/6
// resolution.
void PredictLtp(int16_t* exc, int t0, int frac, bool flag3)
{
    const int16_t* x0 = &exc[-t0];
    frac = -frac;
    if (flag3)
        frac *= 2;
    if (frac < 0) {
        frac += 6;
        --x0;
    }
    const int16_t* c1 = &kInter6[frac];
    const int16_t* c2 = &kInter6[6 - frac];
    Ctx c;
    for (int n = 0; n < kSubfr; ++n) {
        const int16_t* x1 = x0++;
        const int16_t* x2 = x0;
        basop::Word32 s = 0;
        for (int k = 0; k < 10; ++k) {
            s = basop::L_mac(s, x1[-k], c1[6 * k], c);
            s = basop::L_mac(s, x2[k], c2[6 * k], c);
        }
        exc[n] = basop::round_fx(s, c);
    }
}

namespace {

inline void PlaceSigned(int16_t* cod, const int* pos, int n, int sign)
{
    std::memset(cod, 0, sizeof(int16_t) * kSubfr);
    for (int j = 0; j < n; ++j) {
        cod[pos[j]] = (sign & 1) ? 8191 : -8192;
        sign >>= 1;
    }
}

void Decode2i40_9(int subNr, int sign, int index, int16_t* cod)
{
    int pos[2];
    const int j = (index & 64) >> 6;
    pos[0] = (index & 7) * 5 + kStartPos[(j << 3) + (subNr << 1)];
    pos[1] = ((index >> 3) & 7) * 5 + kStartPos[(j << 3) + (subNr << 1) + 1];
    PlaceSigned(cod, pos, 2, sign);
}

void Decode2i40_11(int sign, int index, int16_t* cod)
{
    int pos[2];
    int j = index & 1;
    index >>= 1;
    pos[0] = (index & 7) * 5 + 1 + (j << 1);
    index >>= 3;
    j = index & 3;
    index >>= 2;
    const int i = (index & 7) * 5;
    pos[1] = j == 3 ? i + 4 : i + j;
    PlaceSigned(cod, pos, 2, sign);
}

void Decode3i40_14(int sign, int index, int16_t* cod)
{
    int pos[3];
    pos[0] = (index & 7) * 5;
    index >>= 3;
    int j = index & 1;
    index >>= 1;
    pos[1] = (index & 7) * 5 + 1 + (j << 1);
    index >>= 3;
    j = index & 1;
    index >>= 1;
    pos[2] = (index & 7) * 5 + 2 + (j << 1);
    PlaceSigned(cod, pos, 3, sign);
}

void Decode4i40_17(int sign, int index, int16_t* cod)
{
    int pos[4];
    pos[0] = kDgray[index & 7] * 5;
    index >>= 3;
    pos[1] = kDgray[index & 7] * 5 + 1;
    index >>= 3;
    pos[2] = kDgray[index & 7] * 5 + 2;
    index >>= 3;
    const int j = index & 1;
    index >>= 1;
    pos[3] = kDgray[index & 7] * 5 + 3 + j;
    PlaceSigned(cod, pos, 4, sign);
}

void Decompress10(int msbs, int lsbs, int i1, int i2, int i3, int* pos)
{
    if (msbs > 124)
        msbs = 124;
    const int div = msbs / 25;
    const int rest = msbs - 25 * div;
    pos[i1] = ((rest % 5) << 1) + (lsbs & 1);
    pos[i2] = ((rest / 5) << 1) + ((lsbs & 2) >> 1);
    pos[i3] = (div << 1) + (lsbs >> 2);
}

void DecompressCodewords(const int16_t* indx, int* pos)
{
    Decompress10(indx[0] >> 3, indx[0] & 7, 0, 4, 1, pos);
    Decompress10(indx[1] >> 3, indx[1] & 7, 2, 6, 5, pos);
    const int msbs = indx[2] >> 2;
    const int lsbs = indx[2] & 3;
    const int m024 = ((msbs * 25) + 12) >> 5;
    const int tmp = (m024 * 6554) >> 15;
    int ib = m024 - tmp * 5;
    if (tmp & 1)
        ib = 4 - ib;
    pos[3] = (ib << 1) + (lsbs & 1);
    pos[7] = (tmp << 1) + (lsbs >> 1);
}

void Decode8i40_31(const int16_t* index, int16_t* cod)
{
    int lin[8];
    std::memset(cod, 0, sizeof(int16_t) * kSubfr);
    DecompressCodewords(&index[4], lin);
    for (int j = 0; j < 4; ++j) {
        const int pos1 = (lin[j] << 2) + j;
        int sign = index[j] == 0 ? 8191 : -8191;
        const int pos2 = (lin[j + 4] << 2) + j;
        cod[pos1] = static_cast<int16_t>(sign);
        if (pos2 < pos1)
            sign = -sign;
        cod[pos2] = static_cast<int16_t>(cod[pos2] + sign);
    }
}

void Decode10i40_35(const int16_t* index, int16_t* cod)
{
    std::memset(cod, 0, sizeof(int16_t) * kSubfr);
    for (int j = 0; j < 5; ++j) {
        const int tmp = index[j];
        const int pos1 = kDgray[tmp & 7] * 5 + j;
        int sign = ((tmp >> 3) & 1) == 0 ? 4096 : -4096;
        const int pos2 = kDgray[index[j + 5] & 7] * 5 + j;
        cod[pos1] = static_cast<int16_t>(sign);
        if (pos2 < pos1)
            sign = -sign;
        cod[pos2] = static_cast<int16_t>(cod[pos2] + sign);
    }
}

}  // namespace

// parm points at the subframe's codebook parameters: position and signs, or
// the 7 (10.2) or 10 (12.2) pulse indices.
void DecodeInnovation(int mode, int subfrNr, const int16_t* parm, int16_t* code)
{
    switch (mode) {
    case MR475:
    case MR515:
        Decode2i40_9(subfrNr, parm[1], parm[0], code);
        break;
    case MR59:
        Decode2i40_11(parm[1], parm[0], code);
        break;
    case MR67:
        Decode3i40_14(parm[1], parm[0], code);
        break;
    case MR74:
    case MR795:
        Decode4i40_17(parm[1], parm[0], code);
        break;
    case MR102:
        Decode8i40_31(parm, code);
        break;
    default:
        Decode10i40_35(parm, code);
        break;
    }
}

}  // namespace amrnb
