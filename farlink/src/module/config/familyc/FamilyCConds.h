// Item conditions of family C's alarm-relation, 1018 and 3126 batches, caller
// to device only. The condition writer has checked that both buffers hold the
// count's items.
#pragma once

#include <cstdint>

constexpr uint32_t kAlarmRelCondSize = 76;
constexpr uint32_t kCond1018Size = 40;
constexpr uint32_t kChannelIndexCondSize = 40;

// The first item whose size word is wrong fails with 17; the items before it
// stay written.
int ConvertAlarmRelCond(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertCond1018(uint32_t count, uint8_t* wire, const uint8_t* api);
// One 32-bit slot an item: only its first byte is written.
int ConvertCond3126(uint32_t count, uint8_t* wire, const uint8_t* api);
// The test batches' channel items: head 40 with version 0, the word at 4 and
// the byte at 8. Caller to device only: direction 1 is -1 without an error.
int ConvertChannelIndexCond(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
