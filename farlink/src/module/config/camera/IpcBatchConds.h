// Item conditions of the camera's PTZ-limit and privacy-mask batches, caller
// to device only. The condition writer has checked that both buffers hold the
// count's items.
#pragma once

#include <cstdint>

constexpr uint32_t kIpcBatchCondSize = 72;

// The first item whose size word is not 72 ends the loop with 17; the items
// before it stay written.
int ConvertBatchPtzLimitCond(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertBatchPrivacyMasksCond(uint32_t count, uint8_t* wire, const uint8_t* api);
