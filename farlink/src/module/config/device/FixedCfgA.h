// Fixed records at the end of the first converter family.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// 40-byte versioned records that take the total length: 20615 (bytes 4-6), 20616 (bytes 4-5).
int ConvertCfg20615(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg20616(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// 9118/9119: 40 bytes, the 16-bit length; a get only sizes the caller's record.
int ConvertCfg9118(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// 6303/6304 (516 bytes) and 3392/3393 (5380 bytes, sixteen channel items): a head
// whose total is at least the record.
int ConvertCfg6303(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertCfg3392(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// 8017/8018: wire 404, API 532; a set writes only its fields into the wire record.
int ConvertCfg8017(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// One 336-byte IP camera channel item, same offsets on both sides; the target is cleared first.
void ConvertIpcChanItem(uint8_t* wire, uint8_t* api, int direction);
