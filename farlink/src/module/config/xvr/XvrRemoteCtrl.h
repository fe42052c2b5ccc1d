// The recorder unit's members of the remote-control chains (-2 from the table
// for another command; -1 with 17 when the caller's record is shorter than the
// row's), and the 6216/6217 record (caller's 424 bytes to the device's 388;
// the secret of kind 0 travels masked).
#pragma once

#include <cstdint>

#include "module/config/ConfigParam.h"

int GetXVRRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
int ConvertXVRRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
int ConvertXVRCtrl6216(uint8_t* wire388, const uint8_t* api424);
