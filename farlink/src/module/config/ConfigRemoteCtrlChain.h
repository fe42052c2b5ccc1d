// The two chains of the remote-control export: the table chain that settles the
// device command and sizes, and the converter chain that builds the wire body.
// Each unit puts its members into their slots when it lands; an empty slot
// answers as a member that does not know the command.
#pragma once

#include <cstddef>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertCfgFamily.h"

struct RemoteCtrlSlot {
    const char* name;
    ConfigSelector fn;   // -2 not mine, -1 failed, 0 filled, 1 done
};
struct RemoteCtrlConverterSlot {
    const char* name;
    ConfigFamily fn;     // 0 converted, non-zero otherwise
};

constexpr size_t kRemoteCtrlSlotCount = 11;
extern const RemoteCtrlSlot kRemoteCtrlSlots[kRemoteCtrlSlotCount];
extern const RemoteCtrlConverterSlot kRemoteCtrlConverterSlots[kRemoteCtrlSlotCount];
