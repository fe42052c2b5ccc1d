// The classic device parameter records of configuration ids 4096 to 4215.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// 204/205: the 36-byte compression record of older devices, the same form on
// both sides with two 16-byte halves.
int ConvertCfg4123(WireSpan wire, ApiSpan api, int direction);
