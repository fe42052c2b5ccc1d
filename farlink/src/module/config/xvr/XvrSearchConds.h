// The recorder unit's conditions of its counted gets and set (the record
// search 6164, the access channel 6165, the preview switch 6166/6167): one
// caller record, whose size word must be the record's (17), into a zeroed
// device record with a 16-bit head and version 0. Caller to device only:
// direction 1 is -1 without an error; a null buffer is 17.
#pragma once

#include <cstdint>

constexpr uint32_t kMrdSearchCondSize = 112;
constexpr uint32_t kAccessChannelCondApiSize = 300;
constexpr uint32_t kAccessChannelCondWireSize = 180;
constexpr uint32_t kPreviewSwitchCondSize = 8;

int ConvertMRDSearchCond(uint8_t* wire, const uint8_t* api, int direction);
int ConvertAccessDeviceChannelCond(uint8_t* wire, const uint8_t* api, int direction);
int ConvertPreviewSwitchCond(uint8_t* wire, const uint8_t* api, int direction);
