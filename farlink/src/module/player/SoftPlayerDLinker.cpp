#include "module/player/SoftPlayerDLinker.h"

#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

const char* const kNames[SOFT_PLAYER_FUNC_COUNT] = {
#define SOFT_PLAYER_FUNC_TEXT(name) #name,
    SOFT_PLAYER_FUNC_NAMES(SOFT_PLAYER_FUNC_TEXT)
#undef SOFT_PLAYER_FUNC_TEXT
};

SOFT_PLAYER_FUNCS g_funcs = {};

// The binding record: made on first use, so that a load from any static
// initialiser finds it ready.
struct SoftPlayerLinker {
    SoftPlayerLinker() { XRT_MutexCreate(&lock, 0); }
    ~SoftPlayerLinker() { XRT_MutexDestroy(&lock); }
    XRT_MUTEX_T lock;
    std::atomic<int32_t> refCount{0};
    void* library = nullptr;
};

SoftPlayerLinker& GetSoftPlayerLinker()
{
    static SoftPlayerLinker linker;
    return linker;
}

}  // namespace

SOFT_PLAYER_FUNCS* GetSoftPlayerFuncs() { return &g_funcs; }

const char* SoftPlayerFuncName(int index)
{
    return index >= 0 && index < SOFT_PLAYER_FUNC_COUNT ? kNames[index] : nullptr;
}

int LoadSoftPlayerFuncs(void** libraryHandle)
{
    if (libraryHandle == nullptr || *libraryHandle == nullptr) {
        return -1;
    }
    for (int i = 0; i < SOFT_PLAYER_FUNC_COUNT; ++i) {
        g_funcs.entries[i].store(XRT_GetProcAddress(*libraryHandle, kNames[i]), std::memory_order_release);
    }
    return 0;
}

int SoftPlayerLoadLib()
{
    SoftPlayerLinker& linker = GetSoftPlayerLinker();
    XRT_MutexLock(&linker.lock);
    if (linker.refCount.load() == 0) {
        linker.library = GetGlobalCtrl()->LoadComponentLib(COMPONENT_VIDCORE);
        if (linker.library != nullptr) {
            LoadSoftPlayerFuncs(&linker.library);
        } else {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load Vidcore failed[syserr: %d]", errno);
        }
    }
    bool loaded = linker.library != nullptr;
    if (loaded) {
        linker.refCount.fetch_add(1);
    }
    XRT_MutexUnlock(&linker.lock);
    return loaded ? 0 : -1;
}

int SoftPlayerUnloadLib()
{
    SoftPlayerLinker& linker = GetSoftPlayerLinker();
    XRT_MutexLock(&linker.lock);
    if (linker.refCount.load() > 0 && linker.refCount.fetch_sub(1) == 1) {
        for (int i = 0; i < SOFT_PLAYER_FUNC_COUNT; ++i) {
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

int32_t SoftPlayerRefCount() { return GetSoftPlayerLinker().refCount.load(); }
