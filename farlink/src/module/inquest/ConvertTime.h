// The two time-record converters shared by the record converters of every area.
// direction non-zero: wire to application; 0: application to wire. Result 0.
#pragma once

#include <cstdint>

// Six 32-bit words: year, month, day, hour, minute, second; network order on the wire.
int ConvertTime(uint8_t* wire24, uint8_t* api24, int direction);
// 16-bit year (network order on the wire), then month, day, hour, minute, second
// and one more byte copied.
int ConvertTimeEx(uint8_t* wire8, uint8_t* api8, int direction);
