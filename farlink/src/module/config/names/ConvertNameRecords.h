// Audio channel names, the GB/T 28181 channel and alarm-input records with
// their stream conditions, and the preset names. Batches step entry by entry;
// the callers have checked that both buffers hold the entries.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kAudioNameSize = 100;
constexpr uint32_t kGbtRecordSize = 324;
constexpr uint32_t kChannelIndexSize = 76;
constexpr uint32_t kGbtAlarmInCondSize = 108;
constexpr uint32_t kPresetNameSize = 104;
constexpr uint32_t kPresetNamesMax = 256;

// A count of 0 is one entry. An entry that fails its check fails the call
// (6 from the device, 17 from the caller); the entries before stay converted.
int ConvertAudioName(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3251(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg3253(uint32_t count, uint8_t* wire, uint8_t* api, int direction);
// Conditions, caller to device.
int ConvertChannelIndex(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
int ConvertGBT28181AlarmInHostToNet(uint32_t count, uint8_t* wire, const uint8_t* api, int direction);
// Direction 0: one entry of 3382. Direction 1: 3383's reply of wireLen bytes, a
// count word and that many entries (at most 256, all received; else 6), into
// the caller's 256 entries.
int ConverPresetName(uint8_t* wire, uint32_t wireLen, uint8_t* api, int direction);

// As members of the counted calls' converter family.
int MemberAudioName(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3251(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg3253(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
