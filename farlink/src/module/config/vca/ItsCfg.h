// The traffic-camera (ITS) configurations of the analysis unit. Direction 1:
// wire to API; 0: API to wire. A reading-only record asked to write gives -1
// without an error.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

const uint32_t kItsAddrBlockWire = 64;
const uint32_t kItsAddrBlockApi = 184;

// The address block: its IPv4 address in network form.
int ConvertITSAddrBlock(uint8_t* wire64, uint8_t* api184, int direction);

int ConvertITSCfg20576(WireSpan wire, ApiSpan api, int direction);   // 448, reading only
int ConvertITSCfg20578(WireSpan wire, ApiSpan api, int direction);   // 64 / 64
int ConvertITSCfg20579(WireSpan wire, ApiSpan api, int direction);   // 132 / 372
int ConvertITSCfg20581(WireSpan wire, ApiSpan api, int direction);   // 11884 / 58212, reading only
int ConvertITSCfg20582(WireSpan wire, ApiSpan api, int direction);   // 168 / 168
int ConvertITSCfg20585(WireSpan wire, ApiSpan api, int direction);   // 3712, reading only
// 140 / 140: the API size word on writing must be 140 (17).
int ConvertITSCfg20601(WireSpan wire, ApiSpan api, int direction);
