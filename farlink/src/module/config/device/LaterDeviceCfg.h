// The later device parameter records of the first family (ids 4219 to 4261).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// (wire, API, direction), direction 1 wire to API; 0, or -1 with the error set.
// 1100/1101, 180: the capability bytes at 133 and 137 and the device-type name.
int ConvertCfg4219(WireSpan wire, ApiSpan api, int direction, uint8_t supportA, uint8_t supportB);
int ConvertCfg4220(WireSpan wire, ApiSpan api, int direction);   // 1112/1113, 244
int ConvertCfg4241(WireSpan wire, ApiSpan api, int direction);   // 11070/11071, 284 / 164 (API / wire)
int ConvertCfg4242(WireSpan wire, ApiSpan api, int direction);   // 1240/1241, 2340: time items by date mode
int ConvertCfg4243(WireSpan wire, ApiSpan api, int direction);   // 1242-1251, 276 / 136
int ConvertCfg4244(WireSpan wire, ApiSpan api, int direction);   // 1252/1253, 92
int ConvertCfg4245(WireSpan wire, ApiSpan api, int direction);   // 1254/1255, 1000 / 280
int ConvertCfg4246(WireSpan wire, ApiSpan api, int direction);   // 1256, 23080 / 7720
int ConvertCfg4247(WireSpan wire, ApiSpan api, int direction);   // 1278/1279, 160
int ConvertCfg4248(WireSpan wire, ApiSpan api, int direction);   // 1280/1281, 1840 / 880
int ConvertCfg4249(WireSpan wire, ApiSpan api, int direction);   // 1282/1283, 596
int ConvertCfg4250(WireSpan wire, ApiSpan api, int direction);   // 1286/1287, 248
int ConvertCfg4256(WireSpan wire, ApiSpan api, int direction);   // 6109/6110, 68
int ConvertCfg4257(WireSpan wire, ApiSpan api, int direction);   // 6111/6112, 360 / 240
int ConvertCfg4258(WireSpan wire, ApiSpan api, int direction);   // 6113, 80, no size word
int ConvertCfg4260(WireSpan wire, ApiSpan api, int direction);   // 6114/6115, 272 / 152, no size word
int ConvertCfg4261(WireSpan wire, ApiSpan api, int direction);   // 6116/6117, 812

// The 1100/1101 road through 100/101: the 132-byte record (older) and the
// 180-byte one (newer); direction 1 older to newer.
int ConvertCfg4219Legacy(uint8_t* older, uint8_t* newer, int direction);
