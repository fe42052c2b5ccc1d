// The video control system unit's places in the configuration chains: its
// command table (a selector) and its dispatcher by config id (the last converter
// family).
#pragma once

#include "module/config/ConfigParam.h"

// -2 not its command, -1 a buffer check failed (error 17), 0 filled.
int GetVCSParamCmdInfo(CONFIG_PARAM* ctx);
// 0 converted, -1 failed (error set), -2 not its config id.
int ConvertVCSParam(CONFIG_PARAM* ctx);
