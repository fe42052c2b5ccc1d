// The passive transcode engine's slots over the module framework. Input runs
// under the slot lock, so a stop waits for a block in progress.
#include "base/globalcontrol/LastError.h"
#include "module/matrix/PassiveTransSession.h"

namespace {

// A static object ties the module and the session pool to the program's lifetime: the module is
// set up before the pool, and the destructor undoes both in reverse order.
struct PassiveTransModuleLoader {
    PassiveTransModuleLoader()
    {
        CPassiveTransModule::InitModule();
        CPassiveTransSession::CreatePool(ModuleParams::PassiveTrans.chunk, ModuleParams::PassiveTrans.poolMax);
    }
    ~PassiveTransModuleLoader()
    {
        CPassiveTransSession::DestroyPool();
        CPassiveTransModule::FiniModule();
    }
} g_loader;

} // namespace

int CPassiveTransEngine::Init() { return EngineInit(); }

// Releases nothing; the teardown is left to the loader's destructor.
int CPassiveTransEngine::Fini() { return 0; }

int CPassiveTransEngine::StartPassiveTransCode(const PASSIVE_TRANS_START* start, int32_t* handle)
{
    if (start == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // InitSession creates the semaphores and the block buffer that Start and its threads rely on,
    // so it is passed as the earlier of the two steps.
    return StartInitialisedSession(
        start->user, handle, [](CPassiveTransSession* s, int32_t) { return s->InitSession(); },
        [start](CPassiveTransSession* s, int32_t index) { return s->Start(index, start); });
}

int CPassiveTransEngine::StopPassiveTransCode(int32_t handle) { return ModuleStop(handle); }

int CPassiveTransEngine::TransCodeInputData(int32_t handle, const void* buffer, uint32_t length)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // The session has one staging buffer and one completion semaphore, so two inputs on a handle
    // must not overlap; the lock keeps them in turn.
    XRT_MutexLock(SlotLock(handle));
    CPassiveTransSession* s = GetSession(handle);
    int rc = -1;
    if (s == nullptr || SlotUser(handle) == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = s->TransCodeInputData(buffer, length);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

int32_t CPassiveTransEngine::GetPassiveTransChanNum(int32_t handle)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    CPassiveTransSession* s = GetSession(handle);
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    return s->GetPassiveTransChanNum();
}

CPassiveTransEngine* GetPassiveTransEngineInstance()
{
    // Built on the first call; later calls get the same engine.
    static CPassiveTransEngine s_engine;
    return &s_engine;
}
