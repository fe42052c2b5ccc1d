// The decoder and wall records of the base unit's command groups (1710/1711,
// 1720 to 1724, 6401/6402, 6501, 9005/9006, 9009, 9010, 9013, 9014/9015,
// 9030/9031). Direction 1 is device to caller. 0, or -1 with the error set.
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

int ConvertCfg20593(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg20594(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg20595(uint8_t* wire, uint8_t* api, int direction);
int ConvertWallCfg(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg20597(uint8_t* wire, uint8_t* api, int direction);
// Device to caller only: any length but 0; a set returns -1.
int ConvertCfg6501(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg1720(uint8_t* wire, uint8_t* api, int direction);
// 1722's record is the remote-control unit's ConvertCfg1722.
// The account fields travel scrambled; the caller's record is never changed.
int ConvertCfg1724(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg9009(uint8_t* wire, uint8_t* api, int direction);
int ConvertCfg9010(uint8_t* wire, uint8_t* api, int direction);
// Device to caller only; a set returns 0 and changes nothing.
int ConvertCfg9013(uint8_t* wire, uint8_t* api, int direction);

int MemberCfg20593(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg20594(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg20595(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberWallCfg(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg20597(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg6501(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg1720(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg1722(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg1724(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg9009(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg9010(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
int MemberCfg9013(CONFIG_PARAM* ctx, WireSpan wire, ApiSpan api);
