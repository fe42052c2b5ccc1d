// The small records behind the versioned 16-bit head that the first family and
// the pair-based family convert: 9036 to 9061 (ids 20608 to 20614), 1332/1333, 1335.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// Each: (wire, API, direction, the context's record version) -> 0 or -1.
int ConvertCfg9050(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg9036(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg9038(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg9040(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg9045(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg9048(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg9060(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg1332(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// Device to caller only; a set returns 0 without converting.
int ConvertCfg1335(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
