// Records of the base unit that other units call: the versioned-head camera
// records, the alarm linkage record and its units, and two alarm-host records.
// Direction 1 is wire to API; each returns 0, or -1 with the last error set.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// The versioned-head records: a get accepts a total at or above the size (else 6)
// and stores the 16-bit length as the API size; a set needs the API size word equal
// to the size (else 17) and writes version 0. recordVersion is taken and not used.
int ConvertCfg3270(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);   // 136
int ConvertCfg3272(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);   // 132
int ConvertCfg3274(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);   // 132
int ConvertCfg3287(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);   // 128
int ConvertCfg3396(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);   // 132, not cleared
int ConvertCfg3398(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);   // 516, not cleared
int ConvertCfg20200(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion = 0);  // 36

constexpr uint32_t kAlarmLinkCfgSize = 15332;
// Eight entries, each a kind byte and the units of its kind.
int ConvertCfg12292(WireSpan wire, ApiSpan api, int direction);

// One unit each; the spans are the caller's (wire 64 / API 200, Ex 296 / 424,
// Short 32 / 168).
void ConvertAlarmLinkUnit(uint8_t* wire, uint8_t* api, int direction);
void ConvertAlarmLinkUnitLite(uint8_t* wire, uint8_t* api, int direction);
void ConvertAlarmLinkUnitEx(uint8_t* wire, uint8_t* api, int direction);
void ConvertAlarmLinkUnitShort(uint8_t* wire, uint8_t* api, int direction);

// The alarm-host unit's 1194-1197: the wire size is checked, the API size is not.
int ConvertCfg16393(WireSpan wire, ApiSpan api, int direction);   // 1424
int ConvertCfg16416(WireSpan wire, ApiSpan api, int direction);   // 72
