// The version words, the SDK state counts, the SDK's fixed maxima and the
// player's capabilities.
#include "ExportFrame.h"
#include "base/globalcontrol/ModuleRegistry.h"
#include "module/player/SoftDecodePlayer.h"

using namespace flkexport;

namespace {

// The module counted by each SDK_STATE word after the user count; -1 is the
// listen module's own count.
const int32_t kStateModules[] = {0, 1, 7, 6, 2, 3, 4, 5, 8, 10, -1, 12, 13, 14};

const uint32_t kAbility[12] = {2048, 512, 512, 1024, 512, 512, 512, 512, 512, 512, 100, 10};

}  // namespace

extern "C" {

// Neither version function clears the last error.
uint32_t FLK_GetSDKVersion(void)
{
    if (!Started()) {
        return 0xFFFFFFFFu;
    }
    uint32_t word = GetGlobalCtrl()->GetSDKVersion();
    return ((word >> 24) << 16) | ((word >> 16) & 0xFFu);
}

uint32_t FLK_GetSDKBuildVersion(void)
{
    if (!Started()) {
        return 0xFFFFFFFFu;
    }
    return GetGlobalCtrl()->GetSDKVersion();
}

int32_t FLK_GetSDKState(SDK_STATE* pSDKState)
{
    if (!Started()) {
        return FALSE;
    }
    if (pSDKState == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    std::memset(pSDKState, 0, sizeof *pSDKState);
    uint32_t users = 0;
    GetUserCtrl()->GetUserNum(&users);
    uint32_t* words = &pSDKState->dwTotalLoginNum;
    words[0] = users;
    for (size_t i = 0; i < sizeof kStateModules / sizeof kStateModules[0]; ++i) {
        int32_t id = kStateModules[i];
        int32_t n = id < 0 ? GetExtraModuleRef() : GetModuleRef(static_cast<uint32_t>(id));
        words[i + 1] = static_cast<uint32_t>(n);
    }
    return Succeed(TRUE);
}

int32_t FLK_GetSDKAbility(SDK_ABILITY* pSDKAbility)
{
    if (!Started()) {
        return FALSE;
    }
    if (pSDKAbility == nullptr) {
        return Fail(FLK_ERR_PARAMETER, FALSE);
    }
    static_assert(sizeof kAbility == sizeof(SDK_ABILITY), "twelve words");
    std::memcpy(pSDKAbility, kAbility, sizeof kAbility);
    return Succeed(TRUE);
}

// Vidcore's capability bits, asked without loading it: a player or the
// DirectDraw device must hold it. A library that reports none has them all.
int32_t FLK_IsSupport(void)
{
    if (!Started()) {
        return -1;
    }
    int32_t caps = 0;
    if (SoftPlayerIsSupport(&caps) != 0) {
        return -1;
    }
    return Succeed(caps == 0 ? 511 : caps);
}

}  // extern "C"
