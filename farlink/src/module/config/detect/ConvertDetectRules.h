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
constexpr uint32_t kLineDetectionWire = 1376, kLineDetectionApi = 1440, kCfg3362Api = 1696;

// The mode byte picks the fields; a rectangle the device cannot hold fails with 17.
int ConvertRoiDetectCfg(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// One record; a reply of another version may have any length.
int ConvertCorridorMode(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg3366(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// One wire layout: eight line rules (API 60 bytes each) for 3360/3361, eight
// region rules (92 bytes each) for 3362/3363.
int ConvertLineDetection(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertCfg3362(uint32_t count, WireSpan wire, ApiSpan api, int direction);

int MemberRoiDetectCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCorridorMode(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3366(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberLineDetection(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3362(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
