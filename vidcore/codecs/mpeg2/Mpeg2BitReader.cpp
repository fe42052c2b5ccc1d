/*
 * Finds MPEG-2 start codes by sliding the reader's window one byte at a time.
 */
#include "codecs/mpeg2/Mpeg2BitReader.h"

int32_t Mpeg2NextStartCode(Mpeg2BitReader* r)
{
    Mpeg2SkipBits(r, r->bits % 8);
    while (r->end - r->pos > 3) {
        if ((r->window & 0xFFFFFF00u) == 0x00000100u)
            return 1;
        Mpeg2SkipBits(r, 8);
    }
    return 0;
}
