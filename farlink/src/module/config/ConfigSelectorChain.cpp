// The selector chain in its fixed order. Each area of the configuration
// conversion puts its selector into its slot when it lands; an empty slot
// answers as a selector that does not know the command.
#include "module/config/ConfigBaseFun.h"

const SelectorSlot kSelectorSlots[kSelectorSlotCount] = {
    {"GetCfgCmdInfo147", nullptr},     {"GetCfgCmdInfo1048", nullptr},    {"GetCfgCmdInfo130", nullptr},
    {"GetCfgCmdInfo1020", nullptr},    {"GetCfgCmdInfo292", nullptr},     {"GetCfgCmdInfo294", nullptr},
    {"GetCfgCmdInfo122", nullptr},     {"GetCfgCmdInfo140", nullptr},     {"GetCfgCmdInfo120", nullptr},
    {"GetCfgCmdInfo142", nullptr},     {"GetCfgCmdInfo124", nullptr},     {"GetCfgCmdInfo116", nullptr},
    {"GetCfgCmdInfo114", nullptr},     {"GetCfgCmdInfo126", nullptr},     {"GetCfgCmdInfo106", GetCfgCmdInfo106},
    {"GetCfgCmdInfo108", GetCfgCmdInfo108}, {"GetCfgCmdInfo104", GetCfgCmdInfo104}, {"GetCfgCmdInfo226", nullptr},
    {"GetCfgCmdInfo110", nullptr},     {"GetCfgCmdInfo112", nullptr},     {"GetCfgCmdInfo230", nullptr},
    {"GetCfgCmdInfo1058", nullptr},    {"GetCfgCmdInfo100", nullptr},     {"GetCfgCmdInfo128", nullptr},
    {"GetCfgCmdInfo1056", nullptr},    {"GetCfgCmdInfo1054", nullptr},    {"GetCfgCmdInfo1052", nullptr},
    {"GetCfgCmdInfo1050", nullptr},    {"GetCfgCmdInfo118", nullptr},     {"GetCfgCmdInfo224", nullptr},
    {"GetCfgCmdInfo102", nullptr},     {"GetCfgCmdInfo228", nullptr},     {"GetCfgCmdInfo222", nullptr},
    {"GetMiscCfgCmdInfo", nullptr},    {"GetIPCParamCmdInfo", nullptr},   {"GetCfgCmdInfo3248", nullptr},
    {"GetCfg1102CmdInfo", nullptr},    {"GetCfgCmdInfo9036", nullptr},    {"GetCfgCmdInfo10001", nullptr},
    {"GetCfgCmdInfo3203", nullptr},    {"GetCfgCmdInfo3201", nullptr},    {"GetMatrixParamCmdInfo", nullptr},
    {"GetVcaParamCmdInfo", nullptr},   {"GetSnapParamCmdInfo", nullptr},  {"GetAlarmHostCmdInfo", nullptr},
    {"GetCfgCmdInfo1112", nullptr},    {"GetCfgCmdInfo1134", nullptr},    {"GetCfgCmdInfo1240", nullptr},
    {"GetCfgCmdInfo1097", nullptr},    {"GetCfgCmdInfo6001", nullptr},    {"GetCfgCmdInfo6005", nullptr},
    {"GetCfgCmdInfo6008", nullptr},    {"GetCfgCmdInfo6009", nullptr},    {"GetCfgCmdInfo6012", nullptr},
    {"GetCfgCmdInfo6013", nullptr},    {"GetCfgCmdInfo6201", nullptr},    {"GetCfgCmdInfo6100", nullptr},
    {"GetCfgCmdInfo6102", nullptr},    {"GetCfgCmdInfo6101", nullptr},    {"GetCfgCmdInfo6017", nullptr},
    {"GetCfgCmdInfo6021", nullptr},    {"GetCfgCmdInfo6019", nullptr},    {"GetCfgCmdInfo1018", nullptr},
    {"GetVCSParamCmdInfo", nullptr},   {"GetCfgCmdInfo3017", nullptr},    {"GetCfgCmdInfo1733", nullptr},
    {"GetCfgCmdInfo5027", nullptr},    {"GetCfgCmdInfo6105", nullptr},    {"GetXVRCmdInfo6214", nullptr},
    {"GetXVRCmdInfo6218", nullptr},    {"GetCfgCmdInfo6401", nullptr},    {"GetCfgCmdInfo5105", nullptr},
    {"GetCfgCmdInfo5103", nullptr},    {"GetCfgCmdInfo5102", nullptr},    {"GetCfgCmdInfo5106", nullptr},
    {"GetCfgCmdInfo6168", nullptr},    {"GetCfgCmdInfo2070", nullptr},    {"GetMatrixBatchCmdInfo", nullptr},
    {"GetCfgCmdInfoDefault", GetCfgCmdInfoDefault},
};
