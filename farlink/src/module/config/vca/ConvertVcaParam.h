// The analysis (VCA) unit in the configuration chains: its selector (-2 for a
// command not its own, 0 with the context filled, 1 when an older device was
// served through the older command of the same family, -1 with the error set)
// and its member of the converter family chain (0 converted, non-zero not).
#pragma once

#include "module/config/ConfigParam.h"

int GetVcaParamCmdInfo(CONFIG_PARAM* ctx);
int ConvertVcaParam(CONFIG_PARAM* ctx);
// The one-item people-counting rule on devices without its newer command:
// served through 5019/5020 (1 done, -1 with the error set).
int ConfigPDCRuleCfgV42ToV41(CONFIG_PARAM* ctx);
