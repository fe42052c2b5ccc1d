#include "splitter/BitStream.h"

namespace {
void Refill(BITSTREAM* r)
{
    while (r->nBits <= 24 && r->pNext < r->pEnd) {
        r->nCache |= (uint32_t)*r->pNext++ << (24 - r->nBits);
        r->nBits += 8;
    }
}
} // namespace

BITSTREAM* BitStream_Init(BITSTREAM* r, const BITSTREAM_BUFFER* b)
{
    if (!r || !b || !b->pData)
        return r;
    r->pStart = b->pData;
    r->nLength = b->nLength;
    r->pNext = b->pData;
    r->pEnd = b->pData + b->nLength;
    r->nBits = 0;
    r->nCache = 0;
    Refill(r);
    return r;
}

uint32_t BitStream_ReadBits(BITSTREAM* r, uint32_t n)
{
    if (!r || n > 32 || r->nBits < n)
        return BITSTREAM_ERROR;
    if (n == 0)
        return 0;
    uint32_t v = r->nCache >> (32 - n);
    r->nCache = n == 32 ? 0 : r->nCache << n;
    r->nBits -= n;
    Refill(r);
    return v;
}
