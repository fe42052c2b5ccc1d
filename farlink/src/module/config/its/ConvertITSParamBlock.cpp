/*
 * Converts one parameter block field by field, swapping byte order between the 12-byte wire form
 * and the 16-byte caller form.
 */
#include "module/config/its/ItsParamBlock.h"

#include "module/config/ConvertBaseParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertITSParamBlock(uint8_t* w, uint8_t* a, int direction)
{
    if (direction != 0) {
        a[0] = w[0];
        a[1] = w[1];
        PutHost<uint16_t>(a + 2, GetBe16(w + 2));
        PutHost<uint16_t>(a + 4, GetBe16(w + 4));
        // The value takes two bytes on the wire but four for the caller, at an aligned offset, so
        // the last word sits at 8 there and at 12 here.
        PutHost<float>(a + 8, NetShortToFloat(w + 6));
        PutHost<uint32_t>(a + 12, GetBe32(w + 8));
        return 0;
    }
    w[0] = a[0];
    w[1] = a[1];
    PutBe16(w + 2, GetHost<uint16_t>(a + 2));
    PutBe16(w + 4, GetHost<uint16_t>(a + 4));
    FloatToNetShort(w + 6, GetHost<float>(a + 8));
    PutBe32(w + 8, GetHost<uint32_t>(a + 12));
    return 0;
}
