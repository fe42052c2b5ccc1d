// The matrix unit's places in the chains of the configuration and remote-control
// exports: its command tables (selectors), its dispatcher (a converter family),
// and its remote-control tables and converters.
#pragma once

#include "module/config/ConfigParam.h"

// Selectors: -2 when the API command is not theirs, -1 refused (error set), else 0.
int GetMatrixParamCmdInfo(CONFIG_PARAM* ctx);
int GetMatrixBatchCmdInfo(CONFIG_PARAM* ctx);
// The converter family: 0 when it converted the record, else non-zero.
int ConvertMatrixParam(CONFIG_PARAM* ctx);
// Remote control: -2 not theirs, -1 refused (error 17) or the direct scene
// control failed, 1 done directly, 0 filled.
int GetMatrixRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
int GetMatrixRemoteCtrlCmdInfoEx(REMOTE_CTRL_PARAM* ctx);
// 0 converted, -1 otherwise.
int ConvertMatrixRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
int ConvertMatrixRemoteCtrlParamEx(REMOTE_CTRL_PARAM* ctx);
