#include "module/config/ConfigRemoteCtrlChain.h"

#include "module/config/remote/RemoteCtrlRecords.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", GetBaseRemoteCtrlCmdInfo},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", nullptr},      {"GetSnapRemoteCtrlCmdInfo", nullptr},
    {"GetVCSRemoteCtrlCmdInfo", nullptr},      {"GetAlarmHostRemoteCtrlCmdInfo", nullptr},
    {"GetMatrixRemoteCtrlCmdInfo", nullptr},   {"GetXVRRemoteCtrlCmdInfo", nullptr},
    {"ConvertToolsSelectorA", ConvertToolsSelectorA},        {"ConvertToolsSelectorB", ConvertToolsSelectorB},
    {"GetMatrixRemoteCtrlCmdInfoEx", nullptr},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", ConvertBaseRemoteCtrlParam},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", nullptr},       {"ConvertSnapRemoteCtrlParam", nullptr},
    {"ConvertVCSRemoteCtrlParam", nullptr},       {"ConvertAlarmHostRemoteCtrlParam", nullptr},
    {"ConvertMatrixRemoteCtrlParam", nullptr},    {"ConvertXVRRemoteCtrlParam", nullptr},
    {"ConvertToolsConverterA", ConvertToolsConverterA},          {"ConvertToolsConverterB", ConvertToolsConverterB},
    {"ConvertMatrixRemoteCtrlParamEx", nullptr},
};
