// The records with which an analysis camera ties its rules to pan-tilt-zoom
// positions (position, position rule and its V41 form, patrol track, limit
// angle) and the small analysis records the exports read or write directly
// (library version, draw mode, track mode). Direction 1 is wire to API.
// Each gives 0, or -1 with error 6 (a wrong head on reading) or 17 (a record
// too small, or one the rule set refuses on writing).
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

constexpr uint32_t kPtzPositionSize = 84;
constexpr uint32_t kPatrolTrackSize = 100;
constexpr uint32_t kLimitAngleSize = 36;
constexpr uint32_t kPositionRuleWire = 1908, kPositionRuleApi = 3316;
constexpr uint32_t kPositionRuleV41Wire = 3764, kPositionRuleV41Api = 5172;
constexpr uint32_t kVcaVersionSize = 12;
constexpr uint32_t kVcaDrawModeSize = 12;
constexpr uint32_t kTrackModeWire = 20, kTrackModeApi = 24;

int ConvertPtzPosition(uint8_t* wire84, uint8_t* api84, int direction);
int ConvertPatrolTrack(uint8_t* wire100, uint8_t* api100, int direction);
int ConvertLimitAngle(uint8_t* wire36, uint8_t* api36, int direction);
int ConvertPositionRule(WireSpan wire, ApiSpan api, int direction);
// supportF: the device's capability bits F, which the V41 rule set reads.
int ConvertPositionRuleV41Ex(WireSpan wire, ApiSpan api, int direction, uint8_t supportF);
// The older API record widened into the V41 one (1), or narrowed back (0).
int ConvertPositionRuleV41(ApiSpan old3316, ApiSpan v41, int direction);
int ConvertVCAVersion(uint8_t* wire12, uint8_t* api12, int direction);
// Device to caller only.
int ConvertVCADrawMode(uint8_t* wire12, uint8_t* api12, int direction);
int ConvertTrackMode(uint8_t* wire20, uint8_t* api24, int direction);

// The analysis abilities (types 256 and 272): the reply as the bytes that
// arrived (6 when too short for the record), the caller's record as its room.
constexpr uint32_t kVcaChanAbilitySize = 20, kVcaChanAbilityExSize = 10;
constexpr uint32_t kVcaDevAbilityWire = 23, kVcaDevAbilityApi = 44;
constexpr uint32_t kVcaAbilityCondSize = 4;
int InitVcaAbilityCond(uint8_t* wire4, const uint8_t* api4);
int ConvertVcaChanAbility(WireSpan wire, ApiSpan api, int direction);
int ConvertVcaChanAbilityEx(WireSpan wire, ApiSpan api, int direction);
int ConvertVcaDevAbility(WireSpan wire, ApiSpan api, int direction);
