#include "h264/H264Cabac.h"

#include "h264/H264Bitstream.h"

void H264DEC_InitCabacContext(uint8_t* ctxState, int m, int n, int sliceQp)
{
    // Clip3(1, 126, ...) of clause 9.3.1.1, written as its four outcomes.
    int pre = ((m * sliceQp) >> 4) + n;
    if (pre <= 0) {
        ctxState[0] = 62;
        ctxState[1] = 0;
    } else if (pre >= 127) {
        ctxState[0] = 62;
        ctxState[1] = 1;
    } else if (pre >= 64) {
        ctxState[0] = uint8_t(pre - 64);
        ctxState[1] = 1;
    } else {
        ctxState[0] = uint8_t(63 - pre);
        ctxState[1] = 0;
    }
}

void H264DEC_InitCabacContexts(uint8_t* table, int sliceType, int sliceQp, int cabacInitIdc)
{
    int column = sliceType == 2 ? 0 : 1 + (cabacInitIdc < 0 ? 0 : cabacInitIdc > 2 ? 2 : cabacInitIdc);
    if (sliceQp < 0)
        sliceQp = 0;
    if (sliceQp > 51)
        sliceQp = 51;
    for (int i = 0; i < kH264CabacContexts; ++i)
        H264DEC_InitCabacContext(table + 2 * i, kH264CabacInit[i][column][0], kH264CabacInit[i][column][1], sliceQp);
}

int H264DEC_InitCabacEngine(H264DEC_CABAC* c, H264DEC_BITSTREAM* bs)
{
    c->bs = bs;
    c->codIRange = 510;
    c->codIOffset = H264DEC_ReadBits(bs, 9);
    return c->codIOffset < 510 ? 1 : 0;
}

namespace {

inline void Renormalise(H264DEC_CABAC* c)
{
    if (c->codIRange >= 256)
        return;
    // codIRange is at least 2 here, so the shift is 1..7.
    int shift = __builtin_clz(c->codIRange) - 23;
    c->codIRange <<= shift;
    c->codIOffset = (c->codIOffset << shift) | H264DEC_ReadBits(c->bs, shift);
}

}  // namespace

int H264DEC_DecodeDecision(H264DEC_CABAC* c, int ctxIdx)
{
    uint8_t* s = c->state + 2 * ctxIdx;
    int pState = s[0];
    int bin = s[1];
    uint32_t lps = kH264RangeTabLps[pState * 8 + ((c->codIRange >> 6) & 7)];
    c->codIRange -= lps;
    if (c->codIOffset >= c->codIRange) {
        c->codIOffset -= c->codIRange;
        c->codIRange = lps;
        bin = !bin;
        if (pState == 0)
            s[1] = uint8_t(1 - s[1]);
        s[0] = kH264TransIdxLps[pState];
    } else if (pState < 62) {
        s[0] = uint8_t(pState + 1);
    }
    Renormalise(c);
    return bin;
}

int H264DEC_DecodeBypass(H264DEC_CABAC* c)
{
    c->codIOffset = (c->codIOffset << 1) | H264DEC_ReadBits(c->bs, 1);
    if (c->codIOffset >= c->codIRange) {
        c->codIOffset -= c->codIRange;
        return 1;
    }
    return 0;
}

int H264DEC_DecodeTerminate(H264DEC_CABAC* c)
{
    c->codIRange -= 2;
    if (c->codIOffset >= c->codIRange)
        return 1;
    Renormalise(c);
    return 0;
}
