// The frame-format records of devices that take transaction data from cash
// machines: the frame format (wire 180, API 192), its V30 form (wire 228, API
// 348), the ATM frame format V30 (wire 1908, API 2084) and the ATM protocol list
// (36920 both sides), and the lift of the 192-byte record to the 348-byte one
// and back. Direction 1: wire (or the older record) to API; 0: the reverse.
#pragma once

#include <cstdint>

const uint32_t kFrameFormatWire = 180;
const uint32_t kFrameFormatApi = 192;
const uint32_t kFrameFormatV30Wire = 228;
const uint32_t kFrameFormatV30Api = 348;
const uint32_t kAtmFrameFormatV30Wire = 1908;
const uint32_t kAtmFrameFormatV30Api = 2084;
const uint32_t kAtmProtocolLength = 36920;

// Reading checks the wire length word (6), writing the API size word (17).
int ConvertFrameFormat(uint8_t* wire180, uint8_t* api192, int direction);
int ConvertFrameFormatV30Ipv6(uint8_t* wire228, uint8_t* api348, int direction);
// 1: 192 to 348 (the 192 record's size word must be 192, else 6), with the two
// 16-bit values at 320 and 322 set to 0xFFFF; 0: 348 to 192 (size 348, else 17).
int ConvertFrameFormatV30(uint8_t* api192, uint8_t* api348, int direction);
// No size checks: the caller checks the received length.
int ConvertAtmFrameFormatV30(uint8_t* wire1908, uint8_t* api2084, int direction);
// The older frame format record and the ATM frame format V30 record: 1 lifts the
// 192-byte record into a cleared 2084-byte one, 0 lowers it into the 192-byte
// record without clearing it (a word 1025 at 188 leaves word 20 as it was).
int ConvertAtmFrameFormatV30Old(uint8_t* api192, uint8_t* api2084, int direction);
int ConvertAtmProtocol(uint8_t* wire, uint8_t* api, int direction);
