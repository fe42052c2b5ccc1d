// The matrix and video-wall unit: the older matrix records, the wall and batch
// records of the wall family and the remote-control records. Direction 1 is wire
// to API, 0 API to wire; 0, or -1 with the last error set.
#pragma once

#include <cstdint>

#include "module/config/engine/ConvSpan.h"

// 411: the 1232-byte record copied whole, the size word, the u32 at 12 and the
// u16 at 1216 and 1218 turned. Scenes carry it inside their wall parts.
int ConvertMatrixCfg411(WireSpan wire, ApiSpan api, int direction);
// 501: the 40-byte record; scenes carry 32 of them inside each wall part.
int ConvertMatrixCfg501(WireSpan wire, ApiSpan api, int direction);
