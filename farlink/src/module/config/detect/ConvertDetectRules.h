// The region-of-interest, corridor-mode and 3366 detection records. A count of
// 0 is one entry; a wrong wire head fails with 6, a wrong API size with 17, and
// the entries before stay converted.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kRoiDetectCfgWire = 560, kRoiDetectCfgApi = 568;
constexpr uint32_t kCorridorModeSize = 132;
constexpr uint32_t kCfg3366Wire = 952, kCfg3366Api = 920;

// The mode byte picks the fields; a rectangle the device cannot hold fails with 17.
int ConvertRoiDetectCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// One record; a reply of another version may have any length.
int ConvertCorridorMode(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg3366(uint32_t count, WireSpan wire, ApiSpan api, int direction);

int MemberRoiDetectCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCorridorMode(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3366(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
