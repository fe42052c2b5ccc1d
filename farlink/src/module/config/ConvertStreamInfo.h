// The stream identifier record between its API and wire forms. Direction 0:
// API to wire (+0 72, +4 the 32-byte identifier text, +36 the channel, the
// rest zero); 1: wire to API (the size word is written, not checked).
#pragma once

#include <cstdint>

#include "FarlinkApi.h"  // FLK_STREAM_INFO

// 0, or -1 with last error 17 for a null record.
int ConvertStreamInfo(uint8_t* wire72, FLK_STREAM_INFO* api, int direction);
