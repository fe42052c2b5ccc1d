// Nested blocks that alarm records and the long configuration session share,
// and the long-configuration VCA item built from them.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

const uint32_t kVcaLongCfgItemWire = 428;
const uint32_t kVcaLongCfgItemApi = 436;

// Same layout both ways unless said; direction 1 wire to API, 0 the reverse.
int ConvertAlarmSubBlock(uint8_t* wire80, uint8_t* api88, int direction);
int ConvertAlarmSubBlock2(uint8_t* wire32, uint8_t* api32, int direction);
int ConvertAlarmNameBlock(uint8_t* wire48, uint8_t* api48, int direction);
int ConvertVcaShortBlock(uint8_t* wire12, uint8_t* api12, int direction);
// Three bytes copied, the other thirteen zero.
int ConvertAlarmShortBlock(uint8_t* wire16, uint8_t* api16, int direction);
// Two words, two runs of seven 16-bit values, the address with its last part in
// the first byte (wire 44, API 56).
int ConvertIPAddrBlock(uint8_t* wire44, uint8_t* api56, int direction);

// Writing only (direction 0): the API size word must be 436 (17); the wire gets
// the 16-bit head 428 with version 0.
int ConvertVcaLongCfgItem(WireSpan wire, ApiSpan api, int direction);
