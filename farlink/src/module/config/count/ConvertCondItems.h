// The item records of the counted calls' condition blocks that name streams,
// devices, triggers and compressions, API to wire only. A count of 0 converts
// one item; n converts n items with the same stride on both sides. The caller
// has checked that both buffers hold the items.
#pragma once

#include <cstdint>

constexpr uint32_t kStreamInfoSize = 72;
constexpr uint32_t kDeviceIdCondSize = 104;
constexpr uint32_t kItcVideoTrigCondSize = 28;
constexpr uint32_t kMultiStreamCompressionCondSize = 112;
constexpr uint32_t kStreamCompressionCondSize = 44;

// A count of 0xFFFFFFFF converts nothing. An item whose size is not 72 stops
// the conversion (-1, no error number of its own).
int ConvertStreamInfoCondHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
// Wrong size: error 6. Bytes not carried keep what the wire buffer holds.
int ConvertDeviceIDInfoHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertItcVideoTrigCond(uint32_t count, uint8_t* wire, const uint8_t* api);
// Wrong size: -1 without an error number of its own; the items are zeroed first.
int ConvertMutiStreamCompressionCondHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertStreamCompressionCondHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
