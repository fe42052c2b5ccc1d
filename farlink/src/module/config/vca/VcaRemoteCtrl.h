// The analysis unit's members of the remote-control chains: 5024 and 5039.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int GetVcaRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
int ConvertVcaRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
// One record of 5024 or 5039: 0, or -1 with 17 for a caller's record whose
// size word is not the record's, 6 for a device record whose head is refused.
int ConvertVcaCtrlRecord(uint32_t command, WireSpan wire, ApiSpan api, int direction);
