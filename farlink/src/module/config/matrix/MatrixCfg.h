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

// The other older records of ConvertMatrixParam, by config id.
int ConvertMatrixCfg405(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg406(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg418(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg502(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg507(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg550(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg552(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg553(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg554(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg1151(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg1713(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg1714(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg1716(uint32_t count, WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCfg9025(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCfg9027(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCfg9033(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The unit's dispatcher by config id: the converter's result, -2 for an id not its own.
int ConvertMatrixParam(uint32_t count, uint32_t configId, WireSpan wire, ApiSpan api, int direction,
                       uint32_t deviceVersion, uint8_t recordVersion);

// Remote-control records (API to wire in use).
// 1744: the scene control body; a get fails without an error.
int ConvertCfg1744(WireSpan wire, ApiSpan api, int direction);
int ConvertMatrixCtrl9035(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
int ConvertMatrixCtrl9076(WireSpan wire, ApiSpan api, int direction, uint8_t recordVersion);
// The unit's remote-control converters by API command: 0, or -1 (also for a
// command that is not theirs).
int ConvertMatrixRemoteCtrlParam(uint32_t apiCommand, WireSpan wire, ApiSpan api, int direction,
                                 uint32_t deviceVersion, uint8_t recordVersion);
int ConvertMatrixRemoteCtrlParamEx(uint32_t apiCommand, WireSpan wire, ApiSpan api, int direction,
                                   uint32_t deviceVersion, uint8_t recordVersion);

// The long-configuration session's matrix item (212 bytes on both sides).
int ConvertMatrixLongCfgItem(WireSpan wire, ApiSpan api, int direction);
