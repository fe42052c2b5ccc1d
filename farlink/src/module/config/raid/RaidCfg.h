// The disk-array (RAID) unit: the array configuration record of config id 4259
// in the converter chain, and the per-entry records of the disk-array exports.
// Direction 1 is wire to API, 0 API to wire; bytes a record does not list are
// not written (the exports clear their buffers).
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// -2 for any config id but 4259.
int ConvertRaidParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction);
int ConvertRaidParam(CONFIG_PARAM* ctx);

int ConvertRaidCfg4259(WireSpan wire, ApiSpan api, int direction);    // 48 / 48
int ConvertPDList(WireSpan wire, ApiSpan api, int direction);         // one physical disk, 172 / 172
int ConvertArrayList(WireSpan wire, ApiSpan api, int direction);      // one array, 192 / 192
int ConvertVDItem(WireSpan wire, ApiSpan api, int direction);         // one virtual disk, 144 / 264
int ConvertArraySpaceItem(WireSpan wire, ApiSpan api, int direction); // 16 / 16
int ConvertArrayParam(WireSpan wire, ApiSpan api, int direction);     // 72 / 53
int ConvertVDParam(WireSpan wire, ApiSpan api, int direction);        // 44 / 28
int ConvertVDParamEx(WireSpan wire, ApiSpan api, int direction);      // 292 / 292, by kind
int ConvertVDParamEx1(WireSpan wire, ApiSpan api, int direction);     // 60 / 60
int ConvertVDParamEx2(WireSpan wire, ApiSpan api, int direction);     // 84 / 204
int ConvertSpareDisk(WireSpan wire, ApiSpan api, int direction);      // API to wire only, 5 / 5
