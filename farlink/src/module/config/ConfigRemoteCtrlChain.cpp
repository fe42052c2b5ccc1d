#include "module/config/ConfigRemoteCtrlChain.h"

#include "module/config/matrix/MatrixCmdTable.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", nullptr},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", nullptr},      {"GetSnapRemoteCtrlCmdInfo", nullptr},
    {"GetVCSRemoteCtrlCmdInfo", nullptr},      {"GetAlarmHostRemoteCtrlCmdInfo", nullptr},
    {"GetMatrixRemoteCtrlCmdInfo", GetMatrixRemoteCtrlCmdInfo},   {"GetXVRRemoteCtrlCmdInfo", nullptr},
    {"ConvertToolsSelectorA", nullptr},        {"ConvertToolsSelectorB", nullptr},
    {"GetMatrixRemoteCtrlCmdInfoEx", GetMatrixRemoteCtrlCmdInfoEx},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", nullptr},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", nullptr},       {"ConvertSnapRemoteCtrlParam", nullptr},
    {"ConvertVCSRemoteCtrlParam", nullptr},       {"ConvertAlarmHostRemoteCtrlParam", nullptr},
    {"ConvertMatrixRemoteCtrlParam", ConvertMatrixRemoteCtrlParam},    {"ConvertXVRRemoteCtrlParam", nullptr},
    {"ConvertToolsConverterA", nullptr},          {"ConvertToolsConverterB", nullptr},
    {"ConvertMatrixRemoteCtrlParamEx", ConvertMatrixRemoteCtrlParamEx},
};
