// The start conditions of the remote configurations 3387 to 3391: a 1664-byte
// caller's condition becomes a 1548-byte device condition whose body is the
// start command's record.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kCfg3387CondApi = 1664;
constexpr uint32_t kCfg3387CondWire = 1548;

// 0, or -1 with 17 (a size word other than 1664, a short or missing buffer,
// a command not of the group).
int ConvertCfg3387Cond(uint32_t command, WireSpan wire, ApiSpan api, uint8_t recordVersion);
// 3390's body: API 532 with its size word, wire 532 with the versioned head.
int ConvertCfg3390Body(uint8_t* wire532, const uint8_t* api532);
