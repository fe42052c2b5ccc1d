// Device ability 625: eight blocks of codes on the 624 record's pattern.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kAbility625Size = 5352;

// Device to caller only: the record copied whole, its size word set, and in each
// of the eight 660-byte blocks the 128 words from block offset 16 swapped. The
// device's length word is not checked; both spans must hold the record.
int ConvertAbility625(WireSpan wire, ApiSpan api, int direction);
