// The exports that the configuration engine's older-device roads call again,
// registered when the library loads. A family that is not built yet leaves
// its entries null, and the roads that need them fail with error 23.
#include "FarlinkApi.h"
#include "module/config/ConfigReentry.h"

namespace {

struct RegisterOnLoad {
    RegisterOnLoad()
    {
        ConfigReentry entries{};
        entries.GetPTZCruise = &FLK_GetPTZCruise;
        entries.GetLastError = &FLK_GetLastError;
        RegisterConfigReentry(&entries);
    }
} g_registerOnLoad;

}  // namespace
