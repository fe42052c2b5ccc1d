#include "module/player/HardPlayerDLinker.h"

#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

const char* const kNames[HARD_PLAYER_FUNC_COUNT] = {
#define HARD_PLAYER_FUNC_TEXT(name) #name,
    HARD_PLAYER_FUNC_NAMES(HARD_PLAYER_FUNC_TEXT)
#undef HARD_PLAYER_FUNC_TEXT
};

HARD_PLAYER_FUNCS g_funcs = {};

// The binding record: made on first use, so that a load from any static
// initialiser finds it ready.
struct HardPlayerLinker {
    HardPlayerLinker() { XRT_MutexCreate(&lock, 0); }
    ~HardPlayerLinker() { XRT_MutexDestroy(&lock); }
    XRT_MUTEX_T lock;
    std::atomic<int32_t> refCount{0};
    void* library = nullptr;
};

HardPlayerLinker& GetHardPlayerLinker()
{
    static HardPlayerLinker linker;
    return linker;
}

}  // namespace

HARD_PLAYER_FUNCS* GetHardPlayerFuncs() { return &g_funcs; }

const char* HardPlayerFuncName(int index)
{
    return index >= 0 && index < HARD_PLAYER_FUNC_COUNT ? kNames[index] : nullptr;
}

int LoadHardPlayerFuncs(void** libraryHandle)
{
    if (libraryHandle == nullptr || *libraryHandle == nullptr) {
        return -1;
    }
    for (int i = 0; i < HARD_PLAYER_FUNC_COUNT; ++i) {
        g_funcs.entries[i].store(XRT_GetProcAddress(*libraryHandle, kNames[i]), std::memory_order_release);
    }
    return 0;
}

int HardPlayerLoadLib()
{
    HardPlayerLinker& linker = GetHardPlayerLinker();
    XRT_MutexLock(&linker.lock);
    if (linker.refCount.load() == 0) {
        linker.library = GetGlobalCtrl()->LoadComponentLib(COMPONENT_BOXLINK);
        if (linker.library != nullptr) {
            LoadHardPlayerFuncs(&linker.library);
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load Boxlink failed[syserr: %d]", errno);
        }
    }
    bool loaded = linker.library != nullptr;
    if (loaded) {
        linker.refCount.fetch_add(1);
    }
    XRT_MutexUnlock(&linker.lock);
    return loaded ? 0 : -1;
}

int HardPlayerUnloadLib()
{
    HardPlayerLinker& linker = GetHardPlayerLinker();
    XRT_MutexLock(&linker.lock);
    if (linker.refCount.load() > 0 && linker.refCount.fetch_sub(1) == 1) {
        for (int i = 0; i < HARD_PLAYER_FUNC_COUNT; ++i) {
            g_funcs.entries[i].store(nullptr, std::memory_order_release);
        }
        if (linker.library != nullptr) {
            XRT_FreeLibrary(linker.library);
            linker.library = nullptr;
        }
    }
    XRT_MutexUnlock(&linker.lock);
    return 0;
}

int32_t HardPlayerRefCount() { return GetHardPlayerLinker().refCount.load(); }
