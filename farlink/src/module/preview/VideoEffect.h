// Picture levels 1..10 as the device's bytes, and the packed OSD time of the
// player unpacked.
#pragma once

#include <cstdint>

const uint32_t kVideoEffectGetCommand = 0x30007;
const uint32_t kVideoEffectSetCommand = 0x30008;

uint8_t VideoEffectLevelToDevice(uint32_t level);
// The highest level whose byte is not above the device's byte.
uint32_t VideoEffectDeviceToLevel(uint8_t value);

// year, month, day, hour, minute, second.
void UnpackOsdTime(uint32_t packed, uint32_t out[6]);
