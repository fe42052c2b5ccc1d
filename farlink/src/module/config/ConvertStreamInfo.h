// The stream identifier record between its API and wire forms. Direction 0:
// API to wire (+0 72, +4 the 32-byte identifier text, +36 the channel, the
// rest zero); 1: wire to API (the size word is written, not checked).
#pragma once

#include <cstdint>

// A stream named by its identifier text, with the channel it belongs to.
struct FLK_STREAM_INFO {
    uint32_t dwSize;  // 72
    uint8_t byID[32];
    uint32_t dwChannel;
    uint8_t byRes[32];
};
static_assert(sizeof(FLK_STREAM_INFO) == 72, "stream information of 72 bytes");

// 0, or -1 with last error 17 for a null record.
int ConvertStreamInfo(uint8_t* wire72, FLK_STREAM_INFO* api, int direction);
