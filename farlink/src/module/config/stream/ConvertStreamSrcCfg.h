// The wall family's stream sources of 9105, device to caller: a leading word,
// then 336-byte entries, each around one stream source record.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kStreamSrcCfgWire = 336, kStreamSrcCfgApi = 380;

// A count of 0 converts nothing; the set direction answers -1 without converting.
int ConvertStreamSrcCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int MemberStreamSrcCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
