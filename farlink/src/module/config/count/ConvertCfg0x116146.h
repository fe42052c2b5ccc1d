// The inquest upload's 220-byte record of command 0x116146, caller to device.
#pragma once

#include <cstdint>

constexpr uint32_t kCfg0x116146Size = 220;

// 0, or -1 with 17 (a size word other than 220, a missing buffer, the other
// direction).
int ConvertCfg0x116146(uint8_t* wire220, const uint8_t* api220, int direction);
