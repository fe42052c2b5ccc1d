// The channel picture family: the picture record (config id 4175), the
// compression record (4199), the extended picture record (4262) and the
// adapters between them and their older forms.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// 1968 wire bytes <-> 7752 API bytes; on a set the picture bounds are written
// back into the caller's record.
int ConvertCfg4175(WireSpan wire, ApiSpan api, int direction, uint32_t devVersion);
// 116 <-> 116.
int ConvertCompressionCfg(WireSpan wire, ApiSpan api, int direction);
// Variable wire record <-> 77140 API bytes.
int ConvertCfg6179(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);

// Sub-blocks of the extended record (wire part, API part, direction).
int ConvertCfg6179Fixed(uint8_t* wire, uint8_t* api, int direction);
int ConvertListBlock(uint8_t* wire, uint8_t* api, int direction);
int ConvertGridBlock(uint8_t* wire, uint8_t* api, int direction);
int ConvertListBlock3(uint8_t* wire, uint8_t* api, int direction);
int ConvertAreaEntry(uint8_t* wire, uint8_t* api, int direction);
int ConvertTriggerBlock(uint8_t* wire, uint8_t* api, int direction);

// Adapters between API forms: the older record(s) first, direction 1 older to
// newer (get road), 0 newer to older (set road). 0, or -1 with error 17.
int ConvertCfg4175Legacy(uint8_t* old868, uint8_t* rec7752, int direction);
int ConvertCfg4175LegacyB(uint8_t* old892, uint8_t* rec7752, int direction);
int ConvertCfg4199Legacy(uint8_t* old106, uint8_t* old132, uint8_t* rec116, int direction);
int ConvertCfg4199LegacyB(uint8_t* old204, uint8_t* old132, uint8_t* rec116, int direction);
int ConvertCfg4123Legacy(uint8_t* old106, uint8_t* rec204, int direction);

int ExpandCfg1002To6179(const uint8_t* rec1002, uint8_t* rec6179);
int ReduceCfg6179To1002(uint8_t* rec1002, const uint8_t* rec6179);

// The wire length a set of the extended record needs: 3432 + 4 per listed number.
uint64_t Cfg6179SetWireLength(const uint8_t* rec6179);

// Where the five lists sit: count words on the wire, lists in the API record.
struct Cfg6179List {
    uint32_t wireCountOff;
    uint32_t apiListOff;
    uint32_t capacity;
};
extern const Cfg6179List kCfg6179Lists[5];
