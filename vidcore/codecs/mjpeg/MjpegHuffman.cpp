/*
 * Turns a slot's code-length counts and symbol list into the tables HuffmanDecode reads: a direct
 * lookup for codes up to 8 bits, and per-length limits and offsets for longer ones. On failure the
 * slot is left partly rewritten.
 */
#include "codecs/mjpeg/MjpegHuffman.h"

#include <cstring>

namespace mjpeg {

bool BuildHuffmanLookup(HuffSlot& slot, bool isDc)
{
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += slot.counts[i];
    if (total > 256)
        return false;
    slot.symbolCount = total;

    std::memset(slot.lookLen, 0, sizeof slot.lookLen);
    std::memset(slot.lookSym, 0, sizeof slot.lookSym);
    int32_t code = 0;
    int index = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = slot.counts[len - 1];
        if (n == 0) {
            slot.maxCode[len] = -1;
            slot.valOffset[len] = 0;
        } else {
            // Added to a code, this gives its symbol index: with one 2-bit and two 3-bit codes,
            // the latter start at code 2 and index 1, so the offset is -1.
            slot.valOffset[len] = index - code;
            for (int i = 0; i < n; ++i) {
                // Too many codes for this length: a third 1-bit code would be 2.
                if (code >= (1 << len))
                    return false;
                if (len <= 8) {
                    // Fills every 8-bit prefix that begins with the code: 010 covers entries 64 to
                    // 95.
                    const int first = code << (8 - len);
                    const int span = 1 << (8 - len);
                    for (int p = 0; p < span; ++p) {
                        slot.lookLen[first + p] = static_cast<uint8_t>(len);
                        slot.lookSym[first + p] = slot.symbols[index];
                    }
                }
                ++code;
                ++index;
            }
            slot.maxCode[len] = code - 1;
        }
        code <<= 1;
    }
    slot.maxCode[17] = 0xFFFFF;
    slot.maxCode[0] = -1;
    slot.valOffset[0] = 0;

    if (isDc) {
        for (int i = 0; i < total; ++i)
            if (slot.symbols[i] > 15)
                return false;
    }
    return true;
}

}  // namespace mjpeg
