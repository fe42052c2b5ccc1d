// Checks of the six-word times that callers pass (year, month, day, hour,
// minute, second) and of flag arrays.
#pragma once

#include <cstdint>

#include "FarlinkApi.h"  // FLK_DATETIME

// 0 when valid; -1 for null or an impossible time. 24:00:00 is a valid end of day.
int CheckTimeValid(const FLK_DATETIME* time);
// 0 when both are valid and start is not after end.
int CheckTimeRange(const FLK_DATETIME* start, const FLK_DATETIME* end);
// 1 when every byte is 0 or 1; 0 otherwise or for null.
int IsFlagArray(const uint8_t* bytes, uint32_t length);
