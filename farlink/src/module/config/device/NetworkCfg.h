// The network records: two interfaces with eight address pairs (4174) and the
// four-interface form (4224).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// 1000/1001: wire 492 bytes, API 1956 bytes.
int ConvertNetCfg(WireSpan wire, ApiSpan api, int direction);
// 1161/1162: wire 852 bytes, API 3848 bytes.
int ConvertNetCfgEx(WireSpan wire, ApiSpan api, int direction);
// The 1161/1162 road through 1000/1001: the 1956-byte record (older) and the
// 3848-byte one (newer); direction 1 older to newer.
int ConvertCfg4224Legacy(uint8_t* older, uint8_t* newer, int direction);
// The 1000/1001 road through 102/103: the 376-byte record (older) and the
// 1956-byte one (newer); the fourth address pair and, on a set, the device's own
// block and address come by one command each for userId.
int ConvertCfg4174Legacy(uint8_t* older, uint8_t* newer, int direction, int32_t userId);
