// The condition entries of the decoder and wall commands and the plain
// channel lists of the batch commands. The callers check the buffers' room.
#pragma once

#include <cstdint>

constexpr uint32_t kCond1724ApiSize = 176;
constexpr uint32_t kCond1724WireSize = 56;
constexpr uint32_t kCond9009ApiSize = 28;
constexpr uint32_t kCond9010Size = 16;
constexpr uint32_t kCfg9020Size = 48;

// count numbers in network order; a count of 0 writes one.
int ConvertDecoderWall(uint32_t count, uint8_t* wire, const uint8_t* api);
// Exactly count numbers (0 writes none); direction 0 caller to device, else back.
int ConvertChanInfoHostToNet(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertCond1713(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// count 4-byte slots of which only the first byte in memory is carried.
int ConvertFTPCTGV40Cond(uint32_t count, uint8_t* wire, const uint8_t* api);
// API 176 <-> wire 56; a wrong size is error 17 toward the device, 6 from it.
int ConvertCond1724(uint8_t* wire, uint8_t* api, int direction);
// API {size 28, a, b, c}; with packed (supportD bit 0x80) one word
// a | ((b | c << 8) << 16), else the two words a and b. Wrong size: error 6.
int ConvertCond9009(uint8_t* wire, uint8_t* api, int direction, uint8_t packed);
// {u32, u32, u8} both ways, no size check.
int ConvertCond9010(uint8_t* wire, uint8_t* api, int direction);
// count 48-byte entries to their versioned wire form; a wrong entry size
// is error 17 with the entries before it converted.
int ConvertCfg9020(uint32_t count, uint8_t* wire, const uint8_t* api);
// One wire number per 48-byte entry: its u32 at 12 for 9020/9021, its byte at 5 for 9023/9024.
int ConvertCond9020Compat(uint32_t count, uint8_t* wire, const uint8_t* api, uint32_t command);
