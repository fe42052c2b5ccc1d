// Display outputs, display mode codes and video-wall scenes of decoders. These
// converters take (API record, wire record, direction), direction 1 wire to API.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kDisplayCfg48Size = 48;
constexpr uint32_t kDisplayCfgV40Api = 312;
constexpr uint32_t kDisplayCfgV40Wire = 212;
constexpr uint32_t kDisplayCfgV41Size = 296;
constexpr uint32_t kSceneHeadWire = 56;
// The caller's scene head ends in its three array pointers; its size word is the
// size of the whole head in memory. Only the first 56 bytes are converted.
constexpr uint32_t kSceneHeadApi = 80;
constexpr uint32_t kSceneHeadFields = 56;
constexpr uint32_t kSceneWallSize = 2516;
constexpr uint32_t kSceneWinWire = 2000, kSceneWinApi = 5840;
constexpr uint32_t kSceneTailSize = 140;

// A display mode between its one-byte index (older forms) and its 32-bit code.
// direction 1 index to code (an index of 39 or more: -1); direction 0 code to
// index in the column of kind 1 to 4 (a code not in it: -1); kind 0 or above 4
// converts nothing. Null pointers: -1.
int ConvertWinLayout(uint8_t* index, uint32_t* code, int direction, int kind);

// The oldest devices' 48-byte reply and its 48-byte host form (bytes 46 and 47 swap).
int ConvertDisplayCfg48(ApiSpan inter, WireSpan wire, int direction);
// The 48-byte host form and the V40 record; direction 1 host form to V40.
int ConvertDisplayCfgV40(ApiSpan v40, ApiSpan inter, int direction);
int ConvertDisplayCfgV40Ex(ApiSpan v40, WireSpan wire, int direction);
// The V40 record and the V41 record; direction 1 V40 to V41, 0 back, with kind
// the column the mode code is looked up in.
int ConvertDisplayCfgV41(ApiSpan v40, ApiSpan v41, int direction, int kind);
int ConvertDisplayCfgV41Item(ApiSpan api, WireSpan wire, int direction);

int ConvertSceneCfgHead(ApiSpan api, WireSpan wire, int direction);
int ConvertSceneCfgWall(ApiSpan api, WireSpan wire, int direction);
int ConvertSceneCfgWin(ApiSpan api, WireSpan wire, int direction);
int ConvertSceneCfgTail(ApiSpan api, WireSpan wire, int direction);
