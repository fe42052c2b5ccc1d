// The selectors of the single-record configuration commands, one per group of
// commands, each a walk over its rows of the command table.
#pragma once

#include "module/config/ConfigParam.h"

// The selectors share one signature because kSelectorSlots holds them as plain function pointers,
// so one with another parameter list would not fit the table. The order of the declarations has no
// effect, but the run from here to GetCfgCmdInfo222 matches the first 33 slots one for one, which
// makes the two easy to compare.
int GetCfgCmdInfo147(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1048(CONFIG_PARAM* ctx);
int GetCfgCmdInfo130(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1020(CONFIG_PARAM* ctx);
int GetCfgCmdInfo292(CONFIG_PARAM* ctx);
int GetCfgCmdInfo294(CONFIG_PARAM* ctx);
int GetCfgCmdInfo122(CONFIG_PARAM* ctx);
int GetCfgCmdInfo140(CONFIG_PARAM* ctx);
int GetCfgCmdInfo120(CONFIG_PARAM* ctx);
int GetCfgCmdInfo142(CONFIG_PARAM* ctx);
int GetCfgCmdInfo124(CONFIG_PARAM* ctx);
int GetCfgCmdInfo116(CONFIG_PARAM* ctx);
int GetCfgCmdInfo114(CONFIG_PARAM* ctx);
int GetCfgCmdInfo126(CONFIG_PARAM* ctx);
int GetCfgCmdInfo106(CONFIG_PARAM* ctx);
int GetCfgCmdInfo108(CONFIG_PARAM* ctx);
int GetCfgCmdInfo104(CONFIG_PARAM* ctx);
int GetCfgCmdInfo226(CONFIG_PARAM* ctx);
int GetCfgCmdInfo110(CONFIG_PARAM* ctx);
int GetCfgCmdInfo112(CONFIG_PARAM* ctx);
int GetCfgCmdInfo230(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1058(CONFIG_PARAM* ctx);
int GetCfgCmdInfo100(CONFIG_PARAM* ctx);
int GetCfgCmdInfo128(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1056(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1054(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1052(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1050(CONFIG_PARAM* ctx);
int GetCfgCmdInfo118(CONFIG_PARAM* ctx);
int GetCfgCmdInfo224(CONFIG_PARAM* ctx);
int GetCfgCmdInfo102(CONFIG_PARAM* ctx);
int GetCfgCmdInfo228(CONFIG_PARAM* ctx);
int GetCfgCmdInfo222(CONFIG_PARAM* ctx);
// In the chain four slots stand between 222 and this one: GetMiscCfgCmdInfo, GetIPCParamCmdInfo,
// GetCfgCmdInfo3248 and GetCfg1102CmdInfo. Of these, only 3248 is declared in this header, further
// down.
int GetCfgCmdInfo9036(CONFIG_PARAM* ctx);
int GetCfgCmdInfo10001(CONFIG_PARAM* ctx);
int GetCfgCmdInfo3203(CONFIG_PARAM* ctx);
int GetCfgCmdInfo3201(CONFIG_PARAM* ctx);
// The chain puts the matrix, VCA, snap and alarm-host selectors between 3201 and this one.
int GetCfgCmdInfo1112(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1134(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1240(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1097(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6001(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6005(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6008(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6009(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6012(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6013(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6201(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6100(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6102(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6101(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6401(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6168(CONFIG_PARAM* ctx);
int GetCfgCmdInfo2070(CONFIG_PARAM* ctx);
// Stands last in kSelectorSlots, right after GetMatrixBatchCmdInfo, so the selectors for
// particular commands come before it.
int GetCfgCmdInfoDefault(CONFIG_PARAM* ctx);
// The count-based selectors (their rows and sizing live with the counted calls).
int GetCfgCmdInfo3248(CONFIG_PARAM* ctx);
// This and the next three fill consecutive slots directly after GetCfgCmdInfo6101.
int GetCfgCmdInfo6017(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6021(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6019(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1018(CONFIG_PARAM* ctx);
// 3017, 1733, 5027 and 6105 follow GetVCSParamCmdInfo in the chain, in this order.
int GetCfgCmdInfo3017(CONFIG_PARAM* ctx);
int GetCfgCmdInfo1733(CONFIG_PARAM* ctx);
int GetCfgCmdInfo5027(CONFIG_PARAM* ctx);
int GetCfgCmdInfo6105(CONFIG_PARAM* ctx);
// The last four come between GetCfgCmdInfo6401 and GetCfgCmdInfo6168 in the chain.
int GetCfgCmdInfo5105(CONFIG_PARAM* ctx);
int GetCfgCmdInfo5103(CONFIG_PARAM* ctx);
int GetCfgCmdInfo5102(CONFIG_PARAM* ctx);
int GetCfgCmdInfo5106(CONFIG_PARAM* ctx);
