/*
 * Binds the units' remote-control functions into two constant arrays, one of selectors and one of
 * converters. The arrays run in parallel: row 6, for example, holds GetMatrixRemoteCtrlCmdInfo in
 * the first and ConvertMatrixRemoteCtrlParam in the second. An insertion or reordering in one
 * array therefore has to be mirrored in the other, or the rows stop matching.
 */
#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/snap/SnapCfg.h"

#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/xvr/XvrRemoteCtrl.h"
#include "module/config/vca/VcaRemoteCtrl.h"
#include "module/config/matrix/MatrixCmdTable.h"
#include "module/config/vcs/VCSRemoteCtrl.h"

// The chain header must stay included above: its extern declaration gives this const array
// external linkage, which it would otherwise lack.
const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", GetBaseRemoteCtrlCmdInfo},     {"GetVcaRemoteCtrlCmdInfo", GetVcaRemoteCtrlCmdInfo},
    {"GetIPCRemoteCtrlCmdInfo", GetIPCRemoteCtrlCmdInfo},      {"GetSnapRemoteCtrlCmdInfo", GetSnapRemoteCtrlCmdInfo},
    {"GetVCSRemoteCtrlCmdInfo", GetVCSRemoteCtrlCmdInfo},      {"GetAlarmHostRemoteCtrlCmdInfo", GetAlarmHostRemoteCtrlCmdInfo},
    {"GetMatrixRemoteCtrlCmdInfo", GetMatrixRemoteCtrlCmdInfo},   {"GetXVRRemoteCtrlCmdInfo", GetXVRRemoteCtrlCmdInfo},
    {"ConvertToolsSelectorA", ConvertToolsSelectorA},        {"ConvertToolsSelectorB", ConvertToolsSelectorB},
    {"GetMatrixRemoteCtrlCmdInfoEx", GetMatrixRemoteCtrlCmdInfoEx},
};

// With fewer initialisers than kRemoteCtrlSlotCount the remaining rows would hold null names and
// functions; with more, the build fails.
const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", ConvertBaseRemoteCtrlParam},      {"ConvertVcaRemoteCtrlParam", ConvertVcaRemoteCtrlParam},
    {"ConvertIPCRemoteCtrlParam", ConvertIPCRemoteCtrlParam},       {"ConvertSnapRemoteCtrlParam", ConvertSnapRemoteCtrlParam},
    {"ConvertVCSRemoteCtrlParam", ConvertVCSRemoteCtrlParam},       {"ConvertAlarmHostRemoteCtrlParam", ConvertAlarmHostRemoteCtrlParam},
    {"ConvertMatrixRemoteCtrlParam", ConvertMatrixRemoteCtrlParam},    {"ConvertXVRRemoteCtrlParam", ConvertXVRRemoteCtrlParam},
    {"ConvertToolsConverterA", ConvertToolsConverterA},          {"ConvertToolsConverterB", ConvertToolsConverterB},
    {"ConvertMatrixRemoteCtrlParamEx", ConvertMatrixRemoteCtrlParamEx},
};
