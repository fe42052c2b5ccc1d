// The versioned records of the video control system (16-bit length, version byte
// and high-length byte) and the scene conditions. level is the record version
// level of the context.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertVCSCfg1730(WireSpan wire, ApiSpan api, int direction, uint8_t level);
int ConvertVCSCfg1732(WireSpan wire, ApiSpan api, int direction, uint8_t level);
int ConvertVCSCfg1738(WireSpan wire, ApiSpan api, int direction, uint8_t level);
int ConvertVCSCfg1740(WireSpan wire, ApiSpan api, int direction, uint8_t level);
int ConvertVCSCfg1742(WireSpan wire, ApiSpan api, int direction, uint8_t level);
int ConvertVCSCtrl1748(WireSpan wire, ApiSpan api, int direction, uint8_t level);
// Wire 696, API 3096; any version is taken when its full length reaches 696.
int ConvertVCSCfg1780(WireSpan wire, ApiSpan api, int direction, uint8_t level);

// Lists of versioned items (100 bytes for 1733/1734, 104 for 1735/1736). The
// count, the record version level, the ID filter and the status offset come
// from the context; a get may replace the count with the items kept.
int ConvertVCSCfg1733(CONFIG_PARAM* ctx);
int ConvertVCSCfg1735(CONFIG_PARAM* ctx);

// Scene conditions, API to device only: 32-byte API entries into 32-byte
// versioned entries, or (the older form) into one network-order word each.
int ConvertVCSCfgCond(uint32_t count, uint8_t* wire, const uint8_t* api, int direction, uint8_t level);
int ConvertVCSCfgCond2(uint32_t count, uint8_t* wire, const uint8_t* api);
