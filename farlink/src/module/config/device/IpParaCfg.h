// The IP channel records of recorders: the IP devices they take video from,
// which are enabled, and what each IP channel takes, in three generations.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

struct RoadRow;

// 1048/1049: wire 4744, API 8612.
int ConvertIpParaCfg(WireSpan wire, ApiSpan api, int direction);
// 1060/1061: wire 6792, API 10660; userId gives the channel value byte 3 of a
// channel entry depends on.
int ConvertIpParaCfgV31(int32_t userId, WireSpan wire, ApiSpan api, int direction);
// 1062/1063: wire 27696, API 50792, with a stream-source union per channel.
int ConvertIpParaCfgV40(int32_t userId, WireSpan wire, ApiSpan api, int direction);
// The 8211 record (wire 252, API 492), also the type-1 arm of the stream-source union.
int ConvertCfg8211(WireSpan wire, ApiSpan api, int direction);

// One IP device entry (wire 176, API 296) and one IP channel entry (36 bytes).
// A channel entry's byte 3 is read only for a device whose channel value in the
// user table is above 255; userId -1 (no user) leaves it 0.
void ConvertIpDevEntry(uint8_t* wire, uint8_t* api, int direction);
void ConvertIpChanEntry(uint8_t* wire, uint8_t* api, int direction, int32_t userId);

// The roads of older devices, between API records; direction 1 lifts the older
// record (8612 to 10660), 0 brings it down. The record read must carry its size (17).
int ConvertIpParaCfgUpgrade(uint8_t* older, uint8_t* newer, int direction);
// 10660 to 50792 and back; going up takes two values of the user's login data.
int ConvertIpParaCfgV40Upgrade(uint8_t* older, uint8_t* newer, int direction, int32_t userId);
// 1062/1063 through 1060/1061.
int RoadIpParaV40(CONFIG_PARAM* ctx, const RoadRow& road);
