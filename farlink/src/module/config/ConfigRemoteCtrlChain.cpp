#include "module/config/ConfigRemoteCtrlChain.h"

#include "module/config/matrix/MatrixCmdTable.h"
#include "module/config/vcs/VCSRemoteCtrl.h"

const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount] = {
    {"GetBaseRemoteCtrlCmdInfo", nullptr},     {"GetVcaRemoteCtrlCmdInfo", nullptr},
    {"GetIPCRemoteCtrlCmdInfo", nullptr},      {"GetSnapRemoteCtrlCmdInfo", nullptr},
    {"GetVCSRemoteCtrlCmdInfo", GetVCSRemoteCtrlCmdInfo},      {"GetAlarmHostRemoteCtrlCmdInfo", nullptr},
    {"GetMatrixRemoteCtrlCmdInfo", GetMatrixRemoteCtrlCmdInfo},   {"GetXVRRemoteCtrlCmdInfo", nullptr},
    {"ConvertToolsSelectorA", nullptr},        {"ConvertToolsSelectorB", nullptr},
    {"GetMatrixRemoteCtrlCmdInfoEx", GetMatrixRemoteCtrlCmdInfoEx},
};

const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount] = {
    {"ConvertBaseRemoteCtrlParam", nullptr},      {"ConvertVcaRemoteCtrlParam", nullptr},
    {"ConvertIPCRemoteCtrlParam", nullptr},       {"ConvertSnapRemoteCtrlParam", nullptr},
    {"ConvertVCSRemoteCtrlParam", ConvertVCSRemoteCtrlParam},       {"ConvertAlarmHostRemoteCtrlParam", nullptr},
    {"ConvertMatrixRemoteCtrlParam", ConvertMatrixRemoteCtrlParam},    {"ConvertXVRRemoteCtrlParam", nullptr},
    {"ConvertToolsConverterA", nullptr},          {"ConvertToolsConverterB", nullptr},
    {"ConvertMatrixRemoteCtrlParamEx", ConvertMatrixRemoteCtrlParamEx},
};
