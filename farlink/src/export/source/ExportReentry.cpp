// The PTZ exports that the configuration engine's older-device roads call
// again, registered when the library loads. Each unit adds its own entries to
// the set (units load in no fixed order); a family that is not built yet
// leaves its entries null, and the roads that need them fail with error 23.
#include "FarlinkApi.h"
#include "module/config/ConfigReentry.h"

namespace {

struct RegisterOnLoad {
    RegisterOnLoad()
    {
        ConfigReentry entries = GetConfigReentry();
        entries.GetPTZCruise = &FLK_GetPTZCruise;
        RegisterConfigReentry(&entries);
    }
} g_registerOnLoad;

}  // namespace
