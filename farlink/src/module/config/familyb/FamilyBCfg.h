// Records of the API-command family at the end of the base unit: 147/148 kept
// in step with 3257, the two device forms of 3400/3401, 6035/6036 and the
// versioned test records of the pseudo-commands 0xFFFFFF1 to 0xFFFFFF8.
// Direction 1 is wire to API, 0 API to wire.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// The test record's length by version byte: 40, 76, 112, else 0.
uint32_t TestVerRecordSize(uint32_t version);
// 0 when a total length suits the version byte, else -1 with error 6.
int CheckTestVerLength(uint64_t total, uint8_t version);
// The fields of versions 1 and 2; the record is cleared and sized by recordVersion.
int ConvertTestVerExtension(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion, uint8_t wireVersion);
int ConvertCfgFFFFFF1(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfgFFFFFF7(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);

// 3257's byte 5 follows the record's byte 9; 3257 is read and written through
// the registered exports (23 from them is tolerated).
int ConvertCfg147(WireSpan wire, ApiSpan api, int direction, int32_t userId, int32_t channel, uint8_t recordVersion);
int ConvertCfg3228(WireSpan wire, ApiSpan api, int direction);                          // 68 / 68
int ConvertCfg3400(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);   // 444 / 444
int ConvertCfg3400Old(WireSpan wire, ApiSpan api, int direction);                       // 68 / 444
int ConvertCfg6035(uint32_t count, WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);  // 76

// The family's members (arguments from the context).
int MemberCfg147(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3228(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3400(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg6035(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfgFFFFFF1(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfgFFFFFF7(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
