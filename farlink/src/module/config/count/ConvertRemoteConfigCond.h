// The start conditions of two remote-configuration commands.
#pragma once

#include <cstdint>

constexpr uint32_t kCfg6202ApiSize = 68;
constexpr uint32_t kCfg6202WireSize = 72;
constexpr uint32_t kCfg3370Size = 68;

// API 68 <-> wire 72; direction non-zero: wire to API. 0, or -1 for a null buffer.
int ConvertCfg6202(uint8_t* wire, uint8_t* api, int direction);
// API to wire: the 68-byte wire condition carries its size and the API byte at 4.
int ConvertCfg3370(uint8_t* wire, const uint8_t* api);
