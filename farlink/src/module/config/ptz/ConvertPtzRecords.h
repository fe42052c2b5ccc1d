// The counted PTZ presets and cruise routes of a channel, and the batch I/O
// output items. Direction 1 is device to caller.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kPresetWireSize = 44, kPresetApiSize = 48;
constexpr uint32_t kCruiseWireSize = 1448, kCruiseApiSize = 1576;
constexpr uint32_t kIoOutItemSize = 264;

// A count of 0 is one item. The target is cleared first; a wrong size word
// stops with the items before it converted (6 from the device, 17 from the caller).
int ConvertPresetCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertPtzCruiseCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// One 264-byte item; the wire item starts with the versioned head.
int ConvertIOOutItem(uint8_t* wire, uint8_t* api, int direction);
// count items, stopping at the first that fails (the later ones untouched).
int ConvertBatchIOOutCfg(uint32_t count, uint8_t* wire, uint8_t* api, int direction);

int MemberPresetCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberPtzCruiseCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberBatchIOOutCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
