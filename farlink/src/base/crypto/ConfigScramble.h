// The XOR that account fields of configuration records carry on the wire.
#pragma once

#include <cstdint>

// Whole 32-bit words (machine order) XOR the configuration mask; the last
// length mod 4 bytes stay. Applying it twice restores the buffer.
void ScrambleConfigBuffer(uint8_t* buffer, uint32_t length);
