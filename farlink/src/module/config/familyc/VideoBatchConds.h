// Item conditions of the snapshot, analysis and video batches (5072/5073,
// 5058/5059, 6105, 5081, 5057) and of the PTZ preset and cruise lists (3224,
// 3225), caller to device only. The condition writer
// has checked that both buffers hold the items; the first item of a wrong size
// ends the block with -1, the items before it stay written.
#pragma once

#include <cstdint>

constexpr uint32_t kItsOverlapCondSize = 28;
constexpr uint32_t kItsCloudStorageCondSize = 72;
constexpr uint32_t kDefaultVideoCondSize = 44;
constexpr uint32_t kCond5081Size = 264;
constexpr uint32_t kCond5057Size = 24;
constexpr uint32_t kVcaCtrlInfoCondSize = 140;
constexpr uint32_t kPtzListCondSize = 20;

// A count of 0 is one item; a wrong size word is error 6.
int ConvertItsOverlapCond(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertDefaultVideoCond(uint32_t count, uint8_t* wire, const uint8_t* api);
// A stream identifier at 4; a count of 0 is one item, a wrong size word error 6.
int ConvertVCACtrlInfoCond(uint32_t count, uint8_t* wire, const uint8_t* api);
// A count of 0 is no item; a wrong size word is error 6.
int ConvertItsCloudStorageCond(uint32_t count, uint8_t* wire, const uint8_t* api);
// No size word: two words and 256 bytes an item.
int ConvertCond5081(uint32_t count, uint8_t* wire, const uint8_t* api);
// A wrong size word is error 17.
int ConvertCond5057(uint32_t count, uint8_t* wire, const uint8_t* api);
// One item whatever the count (the channel's whole list); a wrong size word is error 6.
int ConvertPrestcfgHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
int ConvertPtzCruiseCfgHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api);
