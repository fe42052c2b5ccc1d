// The multi-stream compression batch (3216/3217) on devices without it: the
// items are read from, or written into, the channel's compression record 1040.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"

// record: the 116-byte record of 1040 in the caller's form. Get fills the
// caller's items from it; set builds it from them, the parts no item names
// from a fresh read of 1040. 0, or -1 with the error set (17 when no item
// names a known stream).
int EmulateMultiStreamCompression(uint8_t* record, CONFIG_PARAM* ctx, int direction);

// The selector's road: the checks, 1040 read or 1041 sent for the items'
// channel. SEL_SERVED or SEL_FAILED.
int RoadMultiStreamCompression(CONFIG_PARAM* ctx);
