// The firmware upgrade engine's slots over the module framework; reads and the
// push-mode steps run under the slot lock, so a concurrent close cannot destroy
// the session under them.
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/transfer/NetUpgradeSession.h"

namespace {

// Ties the module and the session pool to one file-scope object, so both are set up during static
// initialisation and no engine slot has to do it. The pool is created after the module and
// destroyed before it.
struct NetUpgradeModuleLoader {
    NetUpgradeModuleLoader()
    {
        CNetUpgradeModule::InitModule();
        CNetUpgradeSession::CreatePool(ModuleParams::Upgrade.chunk, ModuleParams::Upgrade.poolMax);
    }
    ~NetUpgradeModuleLoader()
    {
        CNetUpgradeSession::DestroyPool();
        CNetUpgradeModule::FiniModule();
    }
} g_loader;

// Shared path of the slots that only need a live session. The session is looked up and used within
// one hold of the slot lock; a valid index without a session gives FLK_ERR_ORDER. The callable's
// result is returned as it is, and a failure leaves the session in place, unlike in
// Upgrade3GStart.
template <class F>
int OnSession(int32_t index, F&& call)
{
    if (CNetUpgradeModule::CheckInitAndIndex(index) != 0) {
        return -1;
    }
    XRT_MutexLock(CNetUpgradeModule::SlotLock(index));
    CNetUpgradeSession* session = CNetUpgradeModule::GetSession(index);
    int rc = -1;
    if (session == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(session);
    }
    XRT_MutexUnlock(CNetUpgradeModule::SlotLock(index));
    return rc;
}

} // namespace

int CNetUpgradeEngine::Init() { return CNetUpgradeModule::EngineInit(); }

// Nothing is undone here: the module and the pool stay until g_loader is destroyed.
int CNetUpgradeEngine::Fini() { return 0; }

int CNetUpgradeEngine::Upgrade(int32_t user, uint32_t type, const char* path, int32_t* handleOut, const void* extra,
                               uint32_t extraSize)
{
    if (handleOut == nullptr || path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // InitSession comes first because the send thread that StartUpgrade may start waits on the
    // semaphores. For a push-mode device the handle is returned before a data link exists:
    // Upgrade3GStart must then supply the socket, and AllowUpgradeSend releases the data.
    return CNetUpgradeModule::StartInitialisedSession(
        user, handleOut, [](CNetUpgradeSession* s, int32_t index) { return s->InitSession(index); },
        [=](CNetUpgradeSession* s, int32_t) { return s->StartUpgrade(user, type, path, extra, extraSize); });
}

int CNetUpgradeEngine::CloseUpgradeHandle(int32_t handle) { return CNetUpgradeModule::ModuleStop(handle); }

int CNetUpgradeEngine::Upgrade3GStart(int32_t user, int32_t handle, int32_t socket, uint32_t* continueOut)
{
    if (CNetUpgradeModule::CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(CNetUpgradeModule::SlotLock(handle));
    CNetUpgradeSession* session = CNetUpgradeModule::GetSession(handle);
    int rc = -1;
    if (session == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else if (session->Upgrade3GStart(user, socket, continueOut) != 0) {
        // Kept because the teardown below can change the last error, while the caller needs the
        // reason of the failed start.
        const uint32_t error = GetLastErrorNumber();
        // Stopped first: a session may already run its send thread, which must
        // not outlive it. A slot whose start still runs is left to that start.
        if (CNetUpgradeModule::CrashSessionByIndex(handle) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] Upgrade3GStart failed on a session still starting",
                        handle);
        }
        SetLastErrorNumber(error);
    } else {
        rc = 0;
    }
    XRT_MutexUnlock(CNetUpgradeModule::SlotLock(handle));
    return rc;
}

int CNetUpgradeEngine::AllowUpgradeSend(int32_t handle)
{
    return OnSession(handle, [](CNetUpgradeSession* s) { return s->AllowSend(); });
}

int CNetUpgradeEngine::GetUpgradeState(int32_t handle, int32_t* state)
{
    return OnSession(handle, [state](CNetUpgradeSession* s) { return s->GetUpgradeState(state); });
}

int CNetUpgradeEngine::GetUpgradeProgress(int32_t handle, int32_t* progress)
{
    return OnSession(handle, [progress](CNetUpgradeSession* s) { return s->GetUpgradeProgress(progress); });
}

int CNetUpgradeEngine::GetUpgradeStep(int32_t handle, int32_t* step, int32_t* subProgress)
{
    return OnSession(handle, [=](CNetUpgradeSession* s) { return s->GetUpgradeStep(step, subProgress); });
}
