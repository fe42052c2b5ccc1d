// The alarm-host upgrade engine's slots over the module framework; reads run
// under the slot lock, so a concurrent close cannot destroy the session under them.
#include "base/globalcontrol/LastError.h"
#include "module/transfer/AlarmUpgradeSession.h"

namespace {

// The module is set up before the pool and torn down after it, so the pool exists only while the
// module does. As a namespace-scope object it does this at program load and exit.
struct AlarmUpgradeModuleLoader {
    AlarmUpgradeModuleLoader()
    {
        CAlarmUpgradeModule::InitModule();
        CAlarmUpgradeSession::CreatePool(ModuleParams::AlarmUpgrade.chunk, ModuleParams::AlarmUpgrade.poolMax);
    }
    ~AlarmUpgradeModuleLoader()
    {
        CAlarmUpgradeSession::DestroyPool();
        CAlarmUpgradeModule::FiniModule();
    }
} g_loader;

// Runs call on the session in a slot and passes its result on. The index is checked first because
// it selects the lock. The lock is held for the whole call, so call should be short.
template <class F>
int OnSession(int32_t index, F&& call)
{
    if (CAlarmUpgradeModule::CheckInitAndIndex(index) != 0) {
        return -1;
    }
    XRT_MutexLock(CAlarmUpgradeModule::SlotLock(index));
    CAlarmUpgradeSession* session = CAlarmUpgradeModule::GetSession(index);
    int rc = -1;
    // The index is in range but its slot holds no session, for example after a close.
    if (session == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(session);
    }
    XRT_MutexUnlock(CAlarmUpgradeModule::SlotLock(index));
    return rc;
}

} // namespace

int CAlarmUpgradeEngine::Init() { return CAlarmUpgradeModule::EngineInit(); }

// Nothing to release here; g_loader tears down the module and pool at exit.
int CAlarmUpgradeEngine::Fini() { return 0; }

int CAlarmUpgradeEngine::Upgrade(int32_t user, const char* path, int32_t* handleOut)
{
    if (handleOut == nullptr || path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The second lambda uses the handle only through the session, so its index argument stays
    // unnamed.
    return CAlarmUpgradeModule::StartInitialisedSession(
        user, handleOut, [](CAlarmUpgradeSession* s, int32_t index) { return s->InitSession(index); },
        [=](CAlarmUpgradeSession* s, int32_t) { return s->StartUpgrade(user, path); });
}

int CAlarmUpgradeEngine::CloseUpgradeHandle(int32_t handle) { return CAlarmUpgradeModule::ModuleStop(handle); }

int CAlarmUpgradeEngine::GetUpgradeState(int32_t handle, int32_t* state)
{
    return OnSession(handle, [state](CAlarmUpgradeSession* s) { return s->GetUpgradeState(state); });
}

int CAlarmUpgradeEngine::GetUpgradeProgress(int32_t handle, int32_t* progress)
{
    return OnSession(handle, [progress](CAlarmUpgradeSession* s) { return s->GetUpgradeProgress(progress); });
}
