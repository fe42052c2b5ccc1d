#include "module/config/ConfigRemoteCtrlChain.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/snap/SnapCfg.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", nullptr},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", GetIPCRemoteCtrlCmdInfo},      {"GetSnapRemoteCtrlCmdInfo", GetSnapRemoteCtrlCmdInfo},
    {"GetVCSRemoteCtrlCmdInfo", nullptr},      {"GetAlarmHostRemoteCtrlCmdInfo", nullptr},
    {"GetMatrixRemoteCtrlCmdInfo", nullptr},   {"GetXVRRemoteCtrlCmdInfo", nullptr},
    {"ConvertToolsSelectorA", nullptr},        {"ConvertToolsSelectorB", nullptr},
    {"GetMatrixRemoteCtrlCmdInfoEx", nullptr},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", nullptr},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", ConvertIPCRemoteCtrlParam},       {"ConvertSnapRemoteCtrlParam", ConvertSnapRemoteCtrlParam},
    {"ConvertVCSRemoteCtrlParam", nullptr},       {"ConvertAlarmHostRemoteCtrlParam", nullptr},
    {"ConvertMatrixRemoteCtrlParam", nullptr},    {"ConvertXVRRemoteCtrlParam", nullptr},
    {"ConvertToolsConverterA", nullptr},          {"ConvertToolsConverterB", nullptr},
    {"ConvertMatrixRemoteCtrlParamEx", nullptr},
};
