// The decode channel field of the matrix-decode requests: a 32-bit value in
// network order when the device's capability byte B has bit 0x40, else one
// byte (the caller has zeroed the other three).
#pragma once

#include <cstdint>

// 0, or -1 for a null buffer.
int ConvertDecChanNo(int32_t user, uint32_t channel, uint8_t* out4);
