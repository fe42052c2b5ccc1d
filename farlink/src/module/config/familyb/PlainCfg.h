// The small fixed records of the base unit's pair-based families: each a size
// word or a 16-bit head and a few fields. Direction 1 is wire to API.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertCfg155649(WireSpan wire, ApiSpan api, int direction);  // 68
int ConvertCfg2034(WireSpan wire, ApiSpan api, int direction);    // 68, the start condition of 2034/2035
int ConvertCfg3019(WireSpan wire, ApiSpan api, int direction);    // 260
int ConvertCfg6140(WireSpan wire, ApiSpan api, int direction);    // 36
int ConvertCfg3303(WireSpan wire, ApiSpan api, int direction);    // 72
int ConvertCfg3305(WireSpan wire, ApiSpan api, int direction);    // 76
int ConvertCfg3307(WireSpan wire, ApiSpan api, int direction);    // 72
int ConvertCfg3309(WireSpan wire, ApiSpan api, int direction);    // 92
int ConvertCfg6405(WireSpan wire, ApiSpan api, int direction);    // 40, nothing cleared
int ConvertCfg6136(WireSpan wire, ApiSpan api, int direction);    // 36, 16-bit heads, unchecked
int ConvertCfg6152(WireSpan wire, ApiSpan api, int direction);    // 136, 16-bit heads
int ConvertCfg9120(WireSpan wire, ApiSpan api, int direction);    // 76
int ConvertCfg9122(WireSpan wire, ApiSpan api, int direction);    // 72
int ConvertCfg9124(WireSpan wire, ApiSpan api, int direction);    // 96
int ConvertCfg9127(WireSpan wire, ApiSpan api, int direction);    // 68
int ConvertCfg12333(WireSpan wire, ApiSpan api, int direction);   // 260
int ConvertCfg12334(WireSpan wire, ApiSpan api, int direction);   // 752
int ConvertCfg20592(WireSpan wire, ApiSpan api, int direction);   // 144, version 0
int ConvertCfg3263(WireSpan wire, ApiSpan api, int direction);    // 268 and longer
int ConvertCfg3007(WireSpan wire, ApiSpan api, int direction);    // 68, angles offset by 360
int ConvertCfg6148(WireSpan wire, ApiSpan api, int direction);    // 2876, four typed blocks

// A plain member of a family: the record converter by its key.
int MemberPlainCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
