// The package upgrade engine's slots over the module framework; reads run
// under the slot lock, so a concurrent close cannot destroy the session under them.
#include "base/globalcontrol/LastError.h"
#include "module/transfer/UnPackUpgradeSession.h"

namespace {

// The static g_loader sets up the module and then the session pool when the program or library
// loads, and its destructor takes them down in reverse order.
struct UnpackUpgradeModuleLoader {
    UnpackUpgradeModuleLoader()
    {
        CUnpackUpgradeModule::InitModule();
        CUnPackUpgradeSession::CreatePool(ModuleParams::UnpackUpgrade.chunk, ModuleParams::UnpackUpgrade.poolMax);
    }
    ~UnpackUpgradeModuleLoader()
    {
        CUnPackUpgradeSession::DestroyPool();
        CUnpackUpgradeModule::FiniModule();
    }
} g_loader;

// Common path of the getters: call runs with a live session or not at all, and its result is
// passed through.
template <class F>
int OnSession(int32_t index, F&& call)
{
    // Comes before the lock, since the index also selects the slot lock.
    if (CUnpackUpgradeModule::CheckInitAndIndex(index) != 0) {
        return -1;
    }
    XRT_MutexLock(CUnpackUpgradeModule::SlotLock(index));
    CUnPackUpgradeSession* session = CUnpackUpgradeModule::GetSession(index);
    int rc = -1;
    // A valid index whose slot holds no session is reported as a call out of order.
    if (session == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(session);
    }
    XRT_MutexUnlock(CUnpackUpgradeModule::SlotLock(index));
    return rc;
}

} // namespace

int CUnpackUpgradeEngine::Init() { return CUnpackUpgradeModule::EngineInit(); }

// Nothing to release here; the pool and the module go with g_loader.
int CUnpackUpgradeEngine::Fini() { return 0; }

int CUnpackUpgradeEngine::Upgrade(int32_t user, const char* path, int32_t* handleOut)
{
    if (handleOut == nullptr || path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The session is initialised before it is started, as StartUpgrade needs its semaphores. The
    // second lambda copies the path pointer, not the text; StartUpgrade copies the text into
    // m_path.
    return CUnpackUpgradeModule::StartInitialisedSession(
        user, handleOut, [](CUnPackUpgradeSession* s, int32_t index) { return s->InitSession(index); },
        [=](CUnPackUpgradeSession* s, int32_t) { return s->StartUpgrade(user, path); });
}

int CUnpackUpgradeEngine::CloseUpgradeHandle(int32_t handle) { return CUnpackUpgradeModule::ModuleStop(handle); }

int CUnpackUpgradeEngine::GetUpgradeState(int32_t handle, int32_t* state)
{
    return OnSession(handle, [state](CUnPackUpgradeSession* s) { return s->GetUpgradeState(state); });
}

int CUnpackUpgradeEngine::GetUpgradeProgress(int32_t handle, int32_t* progress)
{
    return OnSession(handle, [progress](CUnPackUpgradeSession* s) { return s->GetUpgradeProgress(progress); });
}

int CUnpackUpgradeEngine::GetUpgradeStep(int32_t handle, int32_t* step, int32_t* subProgress)
{
    return OnSession(handle, [=](CUnPackUpgradeSession* s) { return s->GetUpgradeStep(step, subProgress); });
}
