// The selector chain in its fixed order. Each area of the configuration
// conversion puts its selector into its slot when it lands; an empty slot
// answers as a selector that does not know the command.
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigSelectors.h"
#include "module/config/alarmhost/ConvertNetAlarmHost.h"
#include "module/config/xvr/XvrCfg.h"
#include "module/config/vca/ConvertVcaParam.h"
#include "module/config/matrix/MatrixCmdTable.h"
#include "module/config/matrix/SubSystemCfg.h"
#include "module/config/vcs/VCSCmdTable.h"
#include "module/config/camera/IpcCfg.h"
#include "module/config/misc/MiscCfg.h"
#include "module/config/snap/SnapCfg.h"

// Each entry pairs a selector function with its own name as text. Nothing ties the string to the
// pointer, so change both together. GetCfgCmdInfoDefault is the last entry listed, so a new
// selector belongs in front of it. The array takes its size from kSelectorSlotCount and not from
// this list: more entries than the count will not compile, while fewer leave the tail slots
// value-initialised without any message. Whoever adds or removes an entry therefore has to look at
// the count as well.
const SelectorSlot kSelectorSlots[kSelectorSlotCount] = {
    {"GetCfgCmdInfo147", GetCfgCmdInfo147},     {"GetCfgCmdInfo1048", GetCfgCmdInfo1048},    {"GetCfgCmdInfo130", GetCfgCmdInfo130},
    {"GetCfgCmdInfo1020", GetCfgCmdInfo1020},    {"GetCfgCmdInfo292", GetCfgCmdInfo292},     {"GetCfgCmdInfo294", GetCfgCmdInfo294},
    {"GetCfgCmdInfo122", GetCfgCmdInfo122},     {"GetCfgCmdInfo140", GetCfgCmdInfo140},     {"GetCfgCmdInfo120", GetCfgCmdInfo120},
    {"GetCfgCmdInfo142", GetCfgCmdInfo142},     {"GetCfgCmdInfo124", GetCfgCmdInfo124},     {"GetCfgCmdInfo116", GetCfgCmdInfo116},
    {"GetCfgCmdInfo114", GetCfgCmdInfo114},     {"GetCfgCmdInfo126", GetCfgCmdInfo126},     {"GetCfgCmdInfo106", GetCfgCmdInfo106},
    {"GetCfgCmdInfo108", GetCfgCmdInfo108}, {"GetCfgCmdInfo104", GetCfgCmdInfo104}, {"GetCfgCmdInfo226", GetCfgCmdInfo226},
    {"GetCfgCmdInfo110", GetCfgCmdInfo110},     {"GetCfgCmdInfo112", GetCfgCmdInfo112},     {"GetCfgCmdInfo230", GetCfgCmdInfo230},
    {"GetCfgCmdInfo1058", GetCfgCmdInfo1058},    {"GetCfgCmdInfo100", GetCfgCmdInfo100},     {"GetCfgCmdInfo128", GetCfgCmdInfo128},
    {"GetCfgCmdInfo1056", GetCfgCmdInfo1056},    {"GetCfgCmdInfo1054", GetCfgCmdInfo1054},    {"GetCfgCmdInfo1052", GetCfgCmdInfo1052},
    {"GetCfgCmdInfo1050", GetCfgCmdInfo1050},    {"GetCfgCmdInfo118", GetCfgCmdInfo118},     {"GetCfgCmdInfo224", GetCfgCmdInfo224},
    {"GetCfgCmdInfo102", GetCfgCmdInfo102},     {"GetCfgCmdInfo228", GetCfgCmdInfo228},     {"GetCfgCmdInfo222", GetCfgCmdInfo222},
    {"GetMiscCfgCmdInfo", GetMiscCfgCmdInfo},    {"GetIPCParamCmdInfo", GetIPCParamCmdInfo},   {"GetCfgCmdInfo3248", GetCfgCmdInfo3248},
    {"GetCfg1102CmdInfo", GetCfg1102CmdInfo},    {"GetCfgCmdInfo9036", GetCfgCmdInfo9036},    {"GetCfgCmdInfo10001", GetCfgCmdInfo10001},
    {"GetCfgCmdInfo3203", GetCfgCmdInfo3203},    {"GetCfgCmdInfo3201", GetCfgCmdInfo3201},    {"GetMatrixParamCmdInfo", GetMatrixParamCmdInfo},
    {"GetVcaParamCmdInfo", GetVcaParamCmdInfo},   {"GetSnapParamCmdInfo", GetSnapParamCmdInfo},  {"GetAlarmHostCmdInfo", GetAlarmHostCmdInfo},
    {"GetCfgCmdInfo1112", GetCfgCmdInfo1112},    {"GetCfgCmdInfo1134", GetCfgCmdInfo1134},    {"GetCfgCmdInfo1240", GetCfgCmdInfo1240},
    {"GetCfgCmdInfo1097", GetCfgCmdInfo1097},    {"GetCfgCmdInfo6001", GetCfgCmdInfo6001},    {"GetCfgCmdInfo6005", GetCfgCmdInfo6005},
    {"GetCfgCmdInfo6008", GetCfgCmdInfo6008},    {"GetCfgCmdInfo6009", GetCfgCmdInfo6009},    {"GetCfgCmdInfo6012", GetCfgCmdInfo6012},
    {"GetCfgCmdInfo6013", GetCfgCmdInfo6013},    {"GetCfgCmdInfo6201", GetCfgCmdInfo6201},    {"GetCfgCmdInfo6100", GetCfgCmdInfo6100},
    {"GetCfgCmdInfo6102", GetCfgCmdInfo6102},    {"GetCfgCmdInfo6101", GetCfgCmdInfo6101},    {"GetCfgCmdInfo6017", GetCfgCmdInfo6017},
    {"GetCfgCmdInfo6021", GetCfgCmdInfo6021},    {"GetCfgCmdInfo6019", GetCfgCmdInfo6019},    {"GetCfgCmdInfo1018", GetCfgCmdInfo1018},
    {"GetVCSParamCmdInfo", GetVCSParamCmdInfo},   {"GetCfgCmdInfo3017", GetCfgCmdInfo3017},    {"GetCfgCmdInfo1733", GetCfgCmdInfo1733},
    {"GetCfgCmdInfo5027", GetCfgCmdInfo5027},    {"GetCfgCmdInfo6105", GetCfgCmdInfo6105},    {"GetXVRCmdInfo6214", GetXVRCmdInfo6214},
    {"GetXVRCmdInfo6218", GetXVRCmdInfo6218},    {"GetCfgCmdInfo6401", GetCfgCmdInfo6401},    {"GetCfgCmdInfo5105", GetCfgCmdInfo5105},
    {"GetCfgCmdInfo5103", GetCfgCmdInfo5103},    {"GetCfgCmdInfo5102", GetCfgCmdInfo5102},    {"GetCfgCmdInfo5106", GetCfgCmdInfo5106},
    {"GetCfgCmdInfo6168", GetCfgCmdInfo6168},    {"GetCfgCmdInfo2070", GetCfgCmdInfo2070},    {"GetMatrixBatchCmdInfo", GetMatrixBatchCmdInfo},
    {"GetCfgCmdInfoDefault", GetCfgCmdInfoDefault},
};
