// The video platform's sub-system tables (the older 80-entry form with its
// intermediate record, and the 120-entry form the callers hold), the matrix
// device status V41, and the records of commands 1102 to 1107 with their table.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kSubSystemV40Wire = 24972, kSubSystemV40Api = 53772;
constexpr uint32_t kSubSystemV40ExWire = 44652, kSubSystemV40ExApi = 87852;
constexpr uint32_t kMatrixDeviceStatusV41Wire = 3492, kMatrixDeviceStatusV41Api = 5316;

int ConvertSubSystemInfoV40(WireSpan wire, ApiSpan api, int direction);
int ConvertSubSystemInfoV40Ex(WireSpan wire, ApiSpan api, int direction);
// Between the intermediate (53772) and the caller's record (87852); direction 1
// intermediate to the caller's. Entries 80 to 119 of the caller's are not written.
int AdaptSubSystemInfoV40(ApiSpan v40, ApiSpan v40Ex, int direction);
// Wire to API only; a wrong length is error 17.
int ConvertMatrixDeviceStatusV41(WireSpan wire, ApiSpan api, int direction);

int ConvertCfg4217(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg4218(WireSpan wire, ApiSpan api, int direction);
// The selector of 1102 to 1107: -2 for another command, else 0.
int GetCfg1102CmdInfo(CONFIG_PARAM* ctx);
int MemberCfg4217(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg4218(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
