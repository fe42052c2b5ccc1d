// The user account records of 16 users (4108, 4120) and 32 users (4177).
#pragma once

#include "module/config/engine/ConvSpan.h"

// 124/125: wire 1028 bytes, API 5252 bytes.
int ConvertUserCfg(WireSpan wire, ApiSpan api, int direction);
// 202/203: wire 1220 bytes, API 5444 bytes.
int ConvertUserCfgEx(WireSpan wire, ApiSpan api, int direction);
// 1006/1007: wire 7812 bytes, API 25348 bytes; names and passwords scrambled on the wire.
int ConvertUserCfgV30(WireSpan wire, ApiSpan api, int direction);
// The older-device road of 202/203: the 5252-byte record up to the 5444-byte one
// (direction 1) or back (0); host order on both sides.
int ConvertUserCfgUpgrade(uint8_t* api5252, uint8_t* api5444, int direction);
// 6187/6188: the versioned 32-user record with counted channel lists; API 536584
// bytes, wire 7816 fixed bytes and the lists. recordVersion is the caller's.
int ConvertUserCfgV40(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The 1006/1007 road of older devices: the 5252-byte (Legacy) or 5444-byte
// (LegacyB) record (older) and the 25348-byte one (newer); direction 1 older to newer.
int ConvertCfg4177Legacy(uint8_t* older, uint8_t* newer, int direction);
int ConvertCfg4177LegacyB(uint8_t* older, uint8_t* newer, int direction);
// Index list (-1 ends it, pre-filled with -1) <-> flag bytes for the numbers
// 1 to flagCount; direction 1 to flags, 0 to the list.
int ConvertIndexFlags(uint8_t* list, uint8_t* flags, uint32_t listCapacity, uint32_t flagCount, int direction);
// 6187/6188 through 1006/1007: the 25348-byte record (older) and the 536584-byte
// one (newer); direction 1 reduces (newer to older), 0 expands.
int ConvertCfg6187Old(uint8_t* older, uint8_t* newer, int direction);
// The same as a road adapter: direction 1 expands (after the older get).
int ConvertCfg6187OldRoad(uint8_t* older, uint8_t* newer, int direction);
