// The alarm-host unit in the configuration chains: its selector (-2 for a
// command not in its table, -1 with error 17 for an entry-list call that fits
// none of its cases, 0 when the context is filled) and its member of the
// converter family chain (-2 for a configuration id not its own, else the
// record converter's 0 or -1).
#pragma once

#include "module/config/ConfigParam.h"

int GetAlarmHostCmdInfo(CONFIG_PARAM* ctx);
int ConvertAlarmHostParam(CONFIG_PARAM* ctx);

// The remote-control members: 2036 and 2043 (-2 for another command from the
// table, -1 from the converter).
int GetAlarmHostRemoteCtrlCmdInfo(REMOTE_CTRL_PARAM* ctx);
int ConvertAlarmHostRemoteCtrlParam(REMOTE_CTRL_PARAM* ctx);
// 2036: above version 0x04012E04 the 76-byte record, else the API byte +38 as
// one word (*wireSize becomes 4; the API word +40 must be 1). 17 otherwise.
int ConvertAlarmHostRemoteCtrl2036(uint8_t* wire, uint32_t* wireSize, const uint8_t* api, uint32_t apiSize,
                                   uint32_t deviceVersion);
