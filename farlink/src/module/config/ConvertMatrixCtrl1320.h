// The 24-byte matrix control record 1320 between its API form (host order)
// and its wire form (network order): the size word 24, bytes 4 and 5, the 16
// bytes 6 to 21 and byte 22; byte 23 is reserved and sent as zero.
#pragma once

#include <cstdint>

const uint32_t kMatrixCtrl1320Size = 24;

// direction 0: API to wire, 1: wire to API. The source's first word must be 24
// in its own order, else last error 17 and -1.
int ConvertMatrixCtrl1320(uint8_t* wire24, uint8_t* api24, int direction);
