// The small records behind the versioned 16-bit head: 9036 to 9061 (ids 20608 to
// 20614) of the first family, 1332/1333 and 1335 of the pair-based family, the
// camera unit's 11001 to 11012 and its remote control 20004, and the matrix
// unit's remote control 1334.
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
int ConvertCfg20004(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 32 / 32
// Caller to device only; a get returns 0 without converting.
int ConvertCfg1334(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);    // 44 / 44
// The camera records: a versioned reply may be longer than the record.
int ConvertCfg11001(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 376 / 496
int ConvertCfg11003(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 80 / 80
int ConvertCfg11005(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 40 / 40
int ConvertCfg11007(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 152 / 152
int ConvertCfg11009(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 56 / 136
int ConvertCfg11011(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 52 / 132
