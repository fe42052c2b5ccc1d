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

