// Huffman lookup build and decode, and value extension (T.81 EXTEND).
#pragma once
#include "codecs/mjpeg/MjpegBitReader.h"
#include "codecs/mjpeg/MjpegState.h"

namespace mjpeg {

// Builds the lookup of a slot from its counts and symbols; false when the
// counts do not form a canonical code (or, for a DC table, a symbol is above 15).
bool BuildHuffmanLookup(HuffSlot& slot, bool isDc);

// The next symbol, or -1 for a code that matches nothing up to 16 bits.
inline int HuffmanDecode(const HuffSlot& t, BitReader& br)
{
    const uint32_t look = br.Peek(16);
    const uint32_t prefix = look >> 8;
    const int len = t.lookLen[prefix];
    if (len) {
        br.Skip(len);
        return t.lookSym[prefix];
    }
    int l = 9;
    int32_t code = static_cast<int32_t>(look >> 7);
    while (code > t.maxCode[l]) {
        ++l;
        if (l > 16)
            return -1;
        code = static_cast<int32_t>(look >> (16 - l));
    }
    const int32_t index = code + t.valOffset[l];
    if (index < 0 || index >= t.symbolCount)
        return -1;
    br.Skip(l);
    return t.symbols[index];
}

// Value of s bits v after a symbol of size s.
inline int Extend(uint32_t v, int s)
{
    if (s == 0)
        return 0;
    if (v & (1u << (s - 1)))
        return static_cast<int>(v);
    return static_cast<int>(v) - ((1 << s) - 1);
}

inline int ReceiveExtend(BitReader& br, int s)
{
    return s ? Extend(br.Read(s), s) : 0;
}

}  // namespace mjpeg
