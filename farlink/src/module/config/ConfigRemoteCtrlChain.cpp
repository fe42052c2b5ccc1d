#include "module/config/ConfigRemoteCtrlChain.h"

#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/xvr/XvrRemoteCtrl.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", nullptr},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", nullptr},      {"GetSnapRemoteCtrlCmdInfo", nullptr},
    {"GetVCSRemoteCtrlCmdInfo", nullptr},      {"GetAlarmHostRemoteCtrlCmdInfo", GetAlarmHostRemoteCtrlCmdInfo},
    {"GetMatrixRemoteCtrlCmdInfo", nullptr},   {"GetXVRRemoteCtrlCmdInfo", GetXVRRemoteCtrlCmdInfo},
    {"ConvertToolsSelectorA", nullptr},        {"ConvertToolsSelectorB", nullptr},
    {"GetMatrixRemoteCtrlCmdInfoEx", nullptr},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", nullptr},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", nullptr},       {"ConvertSnapRemoteCtrlParam", nullptr},
    {"ConvertVCSRemoteCtrlParam", nullptr},       {"ConvertAlarmHostRemoteCtrlParam", ConvertAlarmHostRemoteCtrlParam},
    {"ConvertMatrixRemoteCtrlParam", nullptr},    {"ConvertXVRRemoteCtrlParam", ConvertXVRRemoteCtrlParam},
    {"ConvertToolsConverterA", nullptr},          {"ConvertToolsConverterB", nullptr},
    {"ConvertMatrixRemoteCtrlParamEx", nullptr},
};
