/*
 * Prepares CABAC decoding of a slice and supplies input bytes near the end of the data. Context
 * setup fills the state table from slice type and QP; engine setup takes over the bit reader's
 * position and loads the read-ahead window. The engine's state pointer is not set here, so the
 * caller must set it before the first context-coded bin.
 */
#include "h264/H264Cabac.h"

#include "h264/H264Bitstream.h"

void H264DEC_InitCabacContext(uint8_t* ctxState, int m, int n, int sliceQp)
{
    // Clip3(1, 126, ...) of clause 9.3.1.1, written as its four outcomes.
    int pre = ((m * sliceQp) >> 4) + n;
    // The state never exceeds 62: pre = 17 gives state 46 with MPS 0, and pre = 70 gives state 6
    // with MPS 1.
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
    c->data = bs->data;
    c->size = uint32_t(bs->end - bs->data);
    c->codIRange = 510;
    const uint32_t offset = H264DEC_ReadBits(bs, 9);
    // The rest of the reader's byte, then whole bytes.
    c->window = offset;
    c->bits = 0;
    c->next = bs->pos >> 3;
    // From bit 40, nine bits lead to 49, so the 7 left in byte 6 join the window and next becomes
    // 7.
    if (const int rest = int(-bs->pos & 7)) {
        const uint32_t byte = c->next < c->size ? c->data[c->next] : 0;
        c->window = (c->window << rest) | (byte & ((1u << rest) - 1));
        c->bits = rest;
        ++c->next;
    }
    H264CabacRefill(c);
    return offset < 510 ? 1 : 0;
}

uint64_t H264DEC_CabacTailBytes(const uint8_t* data, uint32_t size, uint32_t next)
{
    uint64_t bytes = 0;
    // Counts in 64 bits so that next + 6 cannot wrap.
    for (uint64_t at = next; at < uint64_t(next) + 6; ++at)
        bytes = (bytes << 8) | (at < size ? data[at] : 0u);
    return bytes;
}
