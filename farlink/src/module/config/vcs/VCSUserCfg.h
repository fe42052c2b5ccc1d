// The user configuration record of the video control system (1623/1624).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kVCSUserCfgWire = 36056, kVCSUserCfgApi = 36176;

int ConvertVCSUserCfg(WireSpan wire, ApiSpan api, int direction);
