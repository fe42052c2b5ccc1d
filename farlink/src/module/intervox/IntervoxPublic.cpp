/*
 * Loads the Intervox library for its first user, resolves its functions into one shared table and
 * frees it after the last user. IntervoxLoadLib and IntervoxUnloadLib pair up around a reference
 * count guarded by the linker's mutex, while callers read the table through INTERVOX_FN without
 * that lock and so must hold a reference.
 */
#include "module/intervox/IntervoxPublic.h"

#include <cerrno>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

// The names come from the same macro list as the index enum, so name i and entry i cannot drift
// apart.
const char* const kNames[INTERVOX_FUNC_COUNT] = {
#define INTERVOX_FUNC_TEXT(name) #name,
    INTERVOX_FUNC_NAMES(INTERVOX_FUNC_TEXT)
#undef INTERVOX_FUNC_TEXT
};

INTERVOX_FUNCS g_funcs = {};

void ClearFuncs()
{
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        g_funcs.entries[i].store(nullptr, std::memory_order_release);
    }
}

// The binding record, made on first use.
struct IntervoxLinker {
    IntervoxLinker() { XRT_MutexCreate(&lock, 0); }
    ~IntervoxLinker() { XRT_MutexDestroy(&lock); }
    XRT_MUTEX_T lock;
    volatile int32_t refCount = 0;
    void* library = nullptr;
};

IntervoxLinker& GetIntervoxLinker()
{
    static IntervoxLinker linker;
    return linker;
}

}  // namespace

INTERVOX_FUNCS* GetIntervoxFuncs() { return &g_funcs; }

const char* IntervoxFuncName(int index) { return index >= 0 && index < INTERVOX_FUNC_COUNT ? kNames[index] : nullptr; }

int LoadIntervoxFuncs(void** libraryHandle)
{
    if (libraryHandle == nullptr || *libraryHandle == nullptr) {
        return -1;
    }
    // The addresses are gathered here first, so a name missing halfway does not leave a
    // half-filled table.
    void* found[INTERVOX_FUNC_COUNT];
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        found[i] = XRT_GetProcAddress(*libraryHandle, kNames[i]);
        if (found[i] == nullptr) {
            // Every operation expects its entry: a library without one is not used.
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Intervox lacks %s", kNames[i]);
            ClearFuncs();
            return -1;
        }
    }
    for (int i = 0; i < INTERVOX_FUNC_COUNT; ++i) {
        g_funcs.entries[i].store(found[i], std::memory_order_release);
    }
    return 0;
}

int IntervoxLoadLib()
{
    IntervoxLinker& linker = GetIntervoxLinker();
    XRT_MutexLock(&linker.lock);
    if (linker.refCount == 0) {
        linker.library = GetGlobalCtrl()->LoadComponentLib(COMPONENT_INTERVOX);
        if (linker.library == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Load Intervox failed[syserr: %d]", errno);
        } else if (LoadIntervoxFuncs(&linker.library) != 0) {
            XRT_FreeLibrary(linker.library);
            linker.library = nullptr;
        }
    }
    const bool loaded = linker.library != nullptr;
    // The count rises after a successful load only, so a failure leaves it at 0 and the next call
    // tries again.
    if (loaded) {
        XRT_AtomicInc(&linker.refCount);
    }
    XRT_MutexUnlock(&linker.lock);
    return loaded ? 0 : -1;
}

int IntervoxUnloadLib()
{
    IntervoxLinker& linker = GetIntervoxLinker();
    XRT_MutexLock(&linker.lock);
    // An unload too many is ignored. From 2 the count just drops to 1; from 1 the table is emptied
    // before the library goes, so no entry points into freed code. The lock is held through the
    // pause, so a new load waits and then loads afresh.
    if (linker.refCount > 0 && XRT_AtomicDec(&linker.refCount) == 0) {
        ClearFuncs();
        // Intervox's own threads may still be leaving its callbacks.
        XRT_Sleep(100);
        if (linker.library != nullptr) {
            XRT_FreeLibrary(linker.library);
            linker.library = nullptr;
        }
    }
    XRT_MutexUnlock(&linker.lock);
    return 0;
}

int32_t IntervoxRefCount()
{
    IntervoxLinker& linker = GetIntervoxLinker();
    XRT_MutexLock(&linker.lock);
    const int32_t n = linker.refCount;
    XRT_MutexUnlock(&linker.lock);
    return n;
}
