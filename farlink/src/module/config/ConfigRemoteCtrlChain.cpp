#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/camera/IpcCfg.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", nullptr},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", GetIPCRemoteCtrlCmdInfo},      {"GetSnapRemoteCtrlCmdInfo", nullptr},
    {"GetVCSRemoteCtrlCmdInfo", nullptr},      {"GetAlarmHostRemoteCtrlCmdInfo", nullptr},
    {"GetMatrixRemoteCtrlCmdInfo", nullptr},   {"GetXVRRemoteCtrlCmdInfo", nullptr},
    {"ConvertToolsSelectorA", nullptr},        {"ConvertToolsSelectorB", nullptr},
    {"GetMatrixRemoteCtrlCmdInfoEx", nullptr},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", nullptr},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", ConvertIPCRemoteCtrlParam},       {"ConvertSnapRemoteCtrlParam", nullptr},
    {"ConvertVCSRemoteCtrlParam", nullptr},       {"ConvertAlarmHostRemoteCtrlParam", nullptr},
    {"ConvertMatrixRemoteCtrlParam", nullptr},    {"ConvertXVRRemoteCtrlParam", nullptr},
    {"ConvertToolsConverterA", nullptr},          {"ConvertToolsConverterB", nullptr},
    {"ConvertMatrixRemoteCtrlParamEx", nullptr},
};
