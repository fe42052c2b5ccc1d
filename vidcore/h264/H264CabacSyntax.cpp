// Binarizations and context selection of the CABAC macroblock-layer syntax
// elements (clauses 9.3.2 and 9.3.3.1), without the residual blocks.
#include "h264/H264Cabac.h"

namespace {

inline int Bin(H264DEC_CABAC* c, int ctxIdx) { return H264DEC_DecodeDecision(c, ctxIdx); }

}  // namespace

int H264DEC_SkipFlagCabac(H264DEC_CABAC* c, int sliceType, int inc)
{
    return Bin(c, (sliceType == 1 ? 24 : 11) + inc);
}

int H264DEC_FieldFlagCabac(H264DEC_CABAC* c, int inc) { return Bin(c, 70 + inc); }

namespace {

// The bins after the I_NxN decision of an intra mb_type: the terminating
// I_PCM bin, then the luma pattern, the chroma pattern and the prediction
// mode of Intra_16x16 (Table 9-36). Contexts of the luma bin, the chroma bins
// and the mode bins as the slice type places them.
int IntraTail(H264DEC_CABAC* c, int lumaCtx, int chroma1Ctx, int chroma2Ctx, int mode1Ctx, int mode2Ctx)
{
    if (H264DEC_DecodeTerminate(c))
        return 25;  // I_PCM
    int type = 1;
    if (Bin(c, lumaCtx))
        type += 12;
    if (Bin(c, chroma1Ctx))
        type += Bin(c, chroma2Ctx) ? 8 : 4;
    type += 2 * Bin(c, mode1Ctx);
    type += Bin(c, mode2Ctx);
    return type;
}

}  // namespace

int H264DEC_IntraMbTypeCabac(H264DEC_CABAC* c, int inc)
{
    if (!Bin(c, 3 + inc))
        return 0;  // I_NxN
    return IntraTail(c, 3 + 3, 3 + 4, 3 + 5, 3 + 6, 3 + 7);
}

int H264DEC_IntraSuffixCabac(H264DEC_CABAC* c, int base)
{
    if (!Bin(c, base))
        return 0;
    return IntraTail(c, base + 1, base + 2, base + 2, base + 3, base + 3);
}

int H264DEC_PMbTypeCabac(H264DEC_CABAC* c)
{
    if (Bin(c, 14))
        return 5 + H264DEC_IntraSuffixCabac(c, 17);
    if (!Bin(c, 15))
        return Bin(c, 16) ? 3 : 0;  // P_8x8 : P_L0_16x16
    return Bin(c, 17) ? 1 : 2;      // P_L0_L0_16x8 : P_L0_L0_8x16
}

int H264DEC_BMbTypeCabac(H264DEC_CABAC* c, int inc)
{
    if (!Bin(c, 27 + inc))
        return 0;  // B_Direct_16x16
    if (!Bin(c, 27 + 3))
        return 1 + Bin(c, 27 + 5);  // B_L0_16x16, B_L1_16x16
    int bits = Bin(c, 27 + 4) << 3;
    bits |= Bin(c, 27 + 5) << 2;
    bits |= Bin(c, 27 + 5) << 1;
    bits |= Bin(c, 27 + 5);
    if (bits < 8)
        return 3 + bits;  // B_Bi_16x16 .. B_L1_L0_16x8
    switch (bits) {
    case 13:
        return 23 + H264DEC_IntraSuffixCabac(c, 32);
    case 14:
        return 11;  // B_L1_L0_8x16
    case 15:
        return 22;  // B_8x8
    default:
        return 12 + 2 * (bits - 8) + Bin(c, 27 + 5);
    }
}

int H264DEC_PSubMbTypeCabac(H264DEC_CABAC* c)
{
    if (Bin(c, 21))
        return 0;  // P_L0_8x8
    if (!Bin(c, 22))
        return 1;  // P_L0_8x4
    return Bin(c, 23) ? 2 : 3;
}

int H264DEC_BSubMbTypeCabac(H264DEC_CABAC* c)
{
    if (!Bin(c, 36))
        return 0;  // B_Direct_8x8
    if (!Bin(c, 37))
        return 1 + Bin(c, 39);  // B_L0_8x8, B_L1_8x8
    int type = 3;
    if (Bin(c, 38)) {
        if (Bin(c, 39))
            return 11 + Bin(c, 39);  // B_L0_4x4, B_L1_4x4
        type += 4;
    }
    type += 2 * Bin(c, 39);
    type += Bin(c, 39);
    return type;
}

int H264DEC_Transform8x8FlagCabac(H264DEC_CABAC* c, int inc) { return Bin(c, 399 + inc); }

int H264DEC_IntraPredModeCabac(H264DEC_CABAC* c, int predicted)
{
    if (Bin(c, 68))
        return predicted;
    int rem = Bin(c, 69);
    rem |= Bin(c, 69) << 1;
    rem |= Bin(c, 69) << 2;
    return rem < predicted ? rem : rem + 1;
}

int H264DEC_ChromaPredModeCabac(H264DEC_CABAC* c, int inc)
{
    if (!Bin(c, 64 + inc))
        return 0;
    if (!Bin(c, 67))
        return 1;
    return Bin(c, 67) ? 3 : 2;
}

int H264DEC_CbpLumaCabac(H264DEC_CABAC* c, int leftCbp, int upperCbp)
{
    // condTermFlagN is 1 when the 8x8 block N has its pattern bit clear.
    auto clear = [](int cbp, int b8) { return ((cbp >> b8) & 1) ? 0 : 1; };
    int cbp = 0;
    cbp |= Bin(c, 73 + clear(leftCbp, 1) + 2 * clear(upperCbp, 2));
    cbp |= Bin(c, 73 + clear(cbp, 0) + 2 * clear(upperCbp, 3)) << 1;
    cbp |= Bin(c, 73 + clear(leftCbp, 3) + 2 * clear(cbp, 0)) << 2;
    cbp |= Bin(c, 73 + clear(cbp, 2) + 2 * clear(cbp, 1)) << 3;
    return cbp;
}

int H264DEC_CbpChromaCabac(H264DEC_CABAC* c, int leftChroma, int upperChroma)
{
    if (!Bin(c, 77 + (leftChroma > 0) + 2 * (upperChroma > 0)))
        return 0;
    return 1 + Bin(c, 81 + (leftChroma == 2) + 2 * (upperChroma == 2));
}

int H264DEC_QpDeltaBinsCabac(H264DEC_CABAC* c, int prevNonZero)
{
    if (!Bin(c, 60 + (prevNonZero ? 1 : 0)))
        return 0;
    int k = 1;
    int ctx = 62;
    while (k < kH264QpDeltaMaxBins && Bin(c, ctx)) {
        ++k;
        ctx = 63;
    }
    return k;
}

int H264DEC_QpDeltaCabac(H264DEC_CABAC* c, int prevNonZero)
{
    return H264QpDeltaFromBins(H264DEC_QpDeltaBinsCabac(c, prevNonZero));
}

int H264DEC_RefIdxCabac(H264DEC_CABAC* c, int inc)
{
    if (!Bin(c, 54 + inc))
        return 0;
    if (!Bin(c, 54 + 4))
        return 1;
    int ref = 2;
    while (Bin(c, 54 + 5)) {
        if (++ref >= kH264RefIdxMaxBins)
            return -1;
    }
    return ref;
}

int H264DEC_MvdCabac(H264DEC_CABAC* c, int base, int absSum, int32_t* mvd)
{
    int inc = absSum < 3 ? 0 : absSum <= 32 ? 1 : 2;
    if (!Bin(c, base + inc)) {
        *mvd = 0;
        return 1;
    }
    // Truncated unary prefix, cMax 9: bins 1..8 use increments 3, 4, 5, 6, 6, ...
    int prefix = 1;
    int ctxInc = 3;
    while (prefix < 9 && Bin(c, base + ctxInc)) {
        ++prefix;
        if (ctxInc < 6)
            ++ctxInc;
    }
    int32_t value = prefix;
    if (prefix >= 9) {
        // UEG3 suffix. A legal difference (below 2^15 in magnitude) needs
        // at most 12 prefix ones; a run beyond 15 is damaged data.
        int k = 3;
        while (H264DEC_DecodeBypass(c)) {
            value += int32_t(1) << k;
            if (++k > 3 + 15)
                return 0;
        }
        int32_t suffix = 0;
        while (k-- > 0)
            suffix = (suffix << 1) | H264DEC_DecodeBypass(c);
        value += suffix;
    }
    *mvd = H264DEC_DecodeBypass(c) ? -value : value;
    return 1;
}
