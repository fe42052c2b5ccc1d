// The video-wall records: walls, wall scenes, wall outputs and the batch records
// of the wall family, converted with the request's item count; count -1 asks
// for every item. allItems 1: the wire items follow one leading 32-bit word.
// 0, or -1 with the last error set (the entries before a failing one stay converted).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

int ConvertMatrixWall(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixWallEx(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertWallSceneCfg(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertWallSceneCfgEx(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertWallOutputParam(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertCompressionCfgBatch(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertTransStatus(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems);
int ConvertMatrixCfg9111(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint32_t allItems);
int ConvertMatrixCfg9113(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg9114(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg9115(uint32_t allItems, uint32_t count, WireSpan wire, ApiSpan api, int direction);
// The fixed records of the wall family.
int ConvertMatrixCfg9104(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg9106(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg9108(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg3107(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCfg3109(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCfg3111(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCfg3113(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCfg3259(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
