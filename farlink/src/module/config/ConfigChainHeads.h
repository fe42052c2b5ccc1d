// The two chain heads of the configuration exports: the selector chain that
// settles the device command, sizes and road for an API command, and the
// converter chain that turns the wire record into the API record or back.
#pragma once

#include "module/config/ConfigParam.h"

// -2 no selector knows the command, -1 a selector failed (error set), 0 the
// context is filled for the exchange, 1 a selector served the call itself.
// Any other value a selector gives ends the chain and is passed on.
int GetCfgCmdInfo(CONFIG_PARAM* ctx);

// 1 when a converter family took the config id and converted, else 0.
int ConvertCfgParam(CONFIG_PARAM* ctx);
