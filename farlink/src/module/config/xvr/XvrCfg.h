// The recorder unit's records of the configuration dispatch and its two
// selectors. Records take the device record as the bytes really there and the
// caller's record as its capacity; direction 1 is device to caller. 0, or -1
// with the last error set (6 a device head or version refused, 17 a caller
// size word refused); a read-only record called to write returns -1 alone.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertXVRCfg6214(WireSpan wire, ApiSpan api, int direction);   // 40 / 40
int ConvertXVRCfg6218(WireSpan wire, ApiSpan api, int direction);   // 36 / 36
int ConvertXVRCfg6168(WireSpan wire, ApiSpan api, int direction);   // 132 / 132
int ConvertXVRCfg6170(WireSpan wire, ApiSpan api, int direction);
int ConvertXVRCfg6175(WireSpan wire, ApiSpan api, int direction);
int ConvertMRDSearchResult(WireSpan wire, ApiSpan api, int direction);          // 68, read only
int ConvertAccessDeviceChannelInfo(WireSpan wire, ApiSpan api, int direction);  // 104, read only
int ConvertPreviewSwitchCfg(WireSpan wire, ApiSpan api, int direction);         // 168
// idCount records of 152 bytes on both sides.
int ConvertUserRightCfg(uint32_t idCount, WireSpan wire, ApiSpan api, int direction);

// Selectors: 6214/6215 and 6218/6219 (-2 for other commands; a write whose
// caller record is not the record's size: 17 and -1).
int GetXVRCmdInfo6214(CONFIG_PARAM* ctx);
int GetXVRCmdInfo6218(CONFIG_PARAM* ctx);

// The family members over the context.
int MemberXVRCfg6214(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberXVRCfg6218(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberXVRCfg6168(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberXVRCfg6170(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberXVRCfg6175(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberMRDSearchResult(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberAccessDeviceChannelInfo(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberPreviewSwitchCfg(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
int MemberUserRightCfg(CONFIG_PARAM* ctx, WireSpan w, ApiSpan a);
