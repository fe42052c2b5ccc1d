// The single-record converters of the second family, keyed by the API command.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// (wire, API, direction), direction 1 wire to API; 0, or -1 with the error set.
// Which of them check the wire size word (6) and the API size word (17, or 6 for
// 6127, 6132 and 6134) follows each record's own rule.
int ConvertCfg1114(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg3226(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg3227(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6001(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6005(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6008(WireSpan wire, ApiSpan api, int direction);   // set only
int ConvertCfg6009(WireSpan wire, ApiSpan api, int direction);   // get only
int ConvertCfg6012(WireSpan wire, ApiSpan api, int direction);   // set only
int ConvertCfg6013(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6100(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6101(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6102(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6118(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6120(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6124(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6126(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6127(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6130(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6132(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6134(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6201(WireSpan wire, ApiSpan api, int direction);
int ConvertCfg6301(WireSpan wire, ApiSpan api, int direction);
