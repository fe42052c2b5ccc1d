// Family C's records of the snapshot, analysis and video batches: 6105, 5057,
// 5081, 20000 and 3248. Items lie back to back on both sides; the first item
// that fails ends the batch with -1 and the items before it stay converted.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// 36 bytes both ways, six words; a count of 0 is one item.
int ConvertCfg6105(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// Device to caller only: the wire total must be at least 292 (6).
int ConvertCfg5057(uint32_t count, WireSpan wire, ApiSpan api);
// Device to caller; the other direction answers 0 without converting.
int ConvertCfg5081(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// Device to caller; the other direction answers -1 without converting.
int ConvertCfg20000(uint32_t count, WireSpan wire, ApiSpan api, int direction);
// 68 bytes; a get takes any wire total from 68 up.
int ConvertCfg3248(uint32_t count, WireSpan wire, ApiSpan api, int direction);

int MemberCfg6105(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg5057(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg5081(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg20000(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3248(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
