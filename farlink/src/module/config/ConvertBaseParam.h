// The shared field converters that record converters call for addresses,
// thousandths, rectangles, times, channel masks and integer lists. Direction 1
// is wire to API, 0 API to wire. Wire words are read and written byte by byte
// in the byte order each form names.
#pragma once

#include <cstdint>

// IPv4: the 4 wire bytes hold the address in network order (first octet first),
// or with hostOrder set the integer a*2^24+b*2^16+c*2^8+d in this host's order.
void ConvertIpv4Addr(void* wire4, char* text16, int direction, int hostOrder);
void ConvertIpv6Addr(uint8_t* wire16, char* text128, int direction);
// 20 wire bytes (IPv4 word, 16 IPv6 bytes) <-> 144 API bytes (16 + 128 text).
void ConvertIpAddr(uint8_t* wire20, char* api144, int direction, int hostOrder);

void FloatToNetShort(uint8_t* wire2, float value);
void FloatToNetLong(uint8_t* wire4, float value);
void FloatToNetLongRound(uint8_t* wire4, float value);
float NetShortToFloat(const uint8_t* wire2);
float NetLongToFloat(const uint8_t* wire4);

void ConvertPointF(uint8_t* wire4, float* api2, int direction);
// 1 success, 0 refused (width or height above 65.535 or below 0; error 17).
int ConvertRectF(uint8_t* wire8, float* api4, int direction);
int ConvertRectShort(uint8_t* wire8, uint8_t* api8, int direction);
int ConvertPointShort(uint8_t* wire4, uint8_t* api4, int direction);

// Six u32 host fields: year, month (1-12), day, hour, minute, second.
int ConvertTimeToTimeT(uint8_t* wire4, uint32_t* api6, int direction, int utc);

// 16 wire bytes (u32 count, 12 mask bytes) <-> 100 API bytes (u32 count, 96 flags).
void ConvertChannelBitMask(uint8_t* wire16, uint8_t* api100, int direction);

// count values; on encoding stops at the first -1, *encoded gets the number stored.
int ConvertInt32Array(uint8_t* wire, int32_t* api, uint32_t count, int direction, int* encoded);
