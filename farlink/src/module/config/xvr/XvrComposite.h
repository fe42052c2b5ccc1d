// The composite record of 6024/6025 on devices without the native commands.
#pragma once

#include "module/config/ConfigParam.h"

// Reads (6024) or writes (6025) the caller's one 1020-byte record through the
// 304-byte record of 6017/6018. 1 done; -1 failed, with the last error also in
// the caller's first status word.
int ConvertXVRCompositeCfg6018(CONFIG_PARAM* ctx);
