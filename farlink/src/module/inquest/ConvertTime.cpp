/*
 * Swaps time fields between network and host order without checking their range, so an impossible
 * date passes unchanged. The year 2024 travels as 07 E8 in the short form and 00 00 07 E8 in the
 * long.
 */
#include "module/inquest/ConvertTime.h"

#include <cstring>

#include "module/config/engine/ConvSpan.h"

int ConvertTime(uint8_t* wire24, uint8_t* api24, int direction)
{
    for (int i = 0; i < 6; ++i) {
        if (direction != 0) {
            PutHost<uint32_t>(api24 + 4 * i, GetBe32(wire24 + 4 * i));
        } else {
            PutBe32(wire24 + 4 * i, GetHost<uint32_t>(api24 + 4 * i));
        }
    }
    return 0;
}

int ConvertTimeEx(uint8_t* wire8, uint8_t* api8, int direction)
{
    if (direction != 0) {
        PutHost<uint16_t>(api8, GetBe16(wire8));
        std::memcpy(api8 + 2, wire8 + 2, 6);
    } else {
        PutBe16(wire8, GetHost<uint16_t>(api8));
        std::memcpy(wire8 + 2, api8 + 2, 6);
    }
    return 0;
}
