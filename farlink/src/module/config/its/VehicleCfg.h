// The vehicle records of traffic cameras: the GPS query of command 8016 and the
// items the long-configuration session reads for it.
#pragma once

#include "module/config/engine/ConvSpan.h"

// 132 bytes on both sides; mode 0 a time range, mode 1 one time. An invalid time
// is error 17; another mode -1 without an error.
int ConvertVehicleGpsInfo(WireSpan wire, ApiSpan api, int direction);
// One 68-byte item of type 20.
int ConvertCfg14577(WireSpan wire, ApiSpan api, int direction);
