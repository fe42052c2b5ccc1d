// The counted configuration calls' request conditions and per-item results:
// the condition block written ahead of the record, and the device's status
// words turned into the caller's error numbers.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"

// Writes the condition block of the context's config id into struSendProBuf.
// 0, or -1 (error 17 for a missing buffer; no error of its own for an id whose
// condition form it does not know).
int ConvertCfgCondHostToNet(CONFIG_PARAM* ctx);

// count device status words (network order) into the caller's error numbers;
// the two lists may be one buffer. The thread's last error is kept. -1 when a
// list is missing, else 0.
int ConvertCfgStatusList(uint32_t count, const void* deviceList, void* callerList);
