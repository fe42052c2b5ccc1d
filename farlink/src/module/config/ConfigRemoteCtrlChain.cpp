#include "module/config/ConfigRemoteCtrlChain.h"

#include "module/config/remote/RemoteCtrlRecords.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/xvr/XvrRemoteCtrl.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", GetBaseRemoteCtrlCmdInfo},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", nullptr},      {"GetSnapRemoteCtrlCmdInfo", nullptr},
    {"GetVCSRemoteCtrlCmdInfo", nullptr},      {"GetAlarmHostRemoteCtrlCmdInfo", GetAlarmHostRemoteCtrlCmdInfo},
    {"GetMatrixRemoteCtrlCmdInfo", nullptr},   {"GetXVRRemoteCtrlCmdInfo", GetXVRRemoteCtrlCmdInfo},
    {"ConvertToolsSelectorA", ConvertToolsSelectorA},        {"ConvertToolsSelectorB", ConvertToolsSelectorB},
    {"GetMatrixRemoteCtrlCmdInfoEx", nullptr},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", ConvertBaseRemoteCtrlParam},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", nullptr},       {"ConvertSnapRemoteCtrlParam", nullptr},
    {"ConvertVCSRemoteCtrlParam", nullptr},       {"ConvertAlarmHostRemoteCtrlParam", ConvertAlarmHostRemoteCtrlParam},
    {"ConvertMatrixRemoteCtrlParam", nullptr},    {"ConvertXVRRemoteCtrlParam", ConvertXVRRemoteCtrlParam},
    {"ConvertToolsConverterA", ConvertToolsConverterA},          {"ConvertToolsConverterB", ConvertToolsConverterB},
    {"ConvertMatrixRemoteCtrlParamEx", nullptr},
};
