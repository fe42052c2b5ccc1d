// The 44-byte condition record of 0x11612C and 0x113014 between its API form
// (host order) and its wire form: +0 the size 44, +4 and +6 16-bit words in
// network order, +8 one byte, the rest zero.
#pragma once

#include <cstdint>

struct FLK_CFG_6139 {
    uint32_t dwSize;  // 44
    uint16_t wValue1;
    uint16_t wValue2;
    uint8_t byValue3;
    uint8_t byRes[35];
};
static_assert(sizeof(FLK_CFG_6139) == 44, "condition record of 44 bytes");

// Direction 0 writes the wire form; 1 reads it. Non-zero with last error 6
// when the size word (of the source) is not 44.
int ConvertCfg6139(uint8_t* wire44, FLK_CFG_6139* api, int direction);
