// The miscellaneous configuration unit: twenty-six API commands (1145 to 1176,
// 8000 to 8015) with their table and their records. Direction 1 is wire to
// API, 0 API to wire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/config/ConfigBaseFun.h"
#include "module/config/engine/ConvSpan.h"

extern const CmdRow kMiscCmdRows[];
extern const size_t kMiscCmdRowCount;

int GetMiscCfgCmdInfo(CONFIG_PARAM* ctx);
// -2 for a foreign config id, else the record converter's result.
int ConvertMiscCfgParam(uint32_t configId, WireSpan wire, ApiSpan api, int direction);
// The converter chain's form: 0 converted, non-zero otherwise.
int ConvertMiscCfgParam(CONFIG_PARAM* ctx);

int ConvertMiscCfg16394(WireSpan wire, ApiSpan api, int direction);  // 124 / 360
int ConvertMiscCfg16395(WireSpan wire, ApiSpan api);                 // 132 / 608, wire to API
int ConvertMiscCfg16396(WireSpan wire, ApiSpan api, int direction);  // 492 / 1836
int ConvertMiscCfg16397(WireSpan wire, ApiSpan api);                 // 12 / 12, wire to API
int ConvertMiscCfg16398(WireSpan wire, ApiSpan api);                 // 48 / 48, API to wire
int ConvertMiscCfg20480(WireSpan wire, ApiSpan api, int direction);  // 104 / 104
int ConvertMiscCfg20481(WireSpan wire, ApiSpan api, int direction);  // 692 / 748
int ConvertMiscCfg20482(WireSpan wire, ApiSpan api, int direction);  // 88 / 224
int ConvertMiscCfg20483(WireSpan wire, ApiSpan api, int direction);  // 60 / 116
int ConvertMiscCfg20484(WireSpan wire, ApiSpan api, int direction);  // 68 / 148
int ConvertMiscCfg20485(WireSpan wire, ApiSpan api, int direction);  // 92 / 212
int ConvertMiscCfg20486(WireSpan wire, ApiSpan api, int direction);  // 20 / 20
int ConvertMiscCfg20487(WireSpan wire, ApiSpan api, int direction);  // 100 / 340
int ConvertMiscCfg20488(WireSpan wire, ApiSpan api, int direction);  // 216 / 456, 32-bit head
int ConvertMiscCfg20489(WireSpan wire, ApiSpan api, int direction);  // 68 / 68, 32-bit head
