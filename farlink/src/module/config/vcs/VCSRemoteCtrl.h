// The video control system's remote-control rows and their bodies.
#pragma once

#include "module/config/ConfigParam.h"
#include "module/config/engine/ConvSpan.h"

// 1625 on devices below 0x04012E05: the 80-byte API record into the 84-byte body.
int ConvertVCSCtrl1625Old(WireSpan wire, ApiSpan api, int direction);
// 1625 from 0x04012E05: the 80-byte versioned body.
int ConvertVCSCtrl1625(WireSpan wire, ApiSpan api, int direction);
// 1660: the 72-byte API record into a 4-byte body.
int ConvertVCSCtrl1660(WireSpan wire, ApiSpan api, int direction);

// -2 not its command, -1 the buffer check failed (error 17), 0 filled.
int GetVCSRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
// 0 converted, -1 failed or not its command.
int ConvertVCSRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
