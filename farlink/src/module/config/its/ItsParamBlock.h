// The 12-byte ITS parameter block (16 bytes in the API form) that the trigger
// modes and the 148-byte serial access entries carry.
#pragma once

#include <cstdint>

constexpr uint32_t kItsParamBlockWire = 12;
constexpr uint32_t kItsParamBlockApi = 16;

// Direction 1 is wire to API. Both blocks must be whole; returns 0.
int ConvertITSParamBlock(uint8_t* wire12, uint8_t* api16, int direction);
