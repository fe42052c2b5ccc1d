// The out part of a FLK_SetDeviceConfigEx reply: only 1736 has one.
#pragma once

#include "module/config/ConfigParam.h"

// 1736: the 32-bit values behind the status words into the caller's output
// (0, or -1 with the error set); any other command: -1 with 17.
int ConvertSetDeviceConfigExResult(CONFIG_PARAM* ctx);
