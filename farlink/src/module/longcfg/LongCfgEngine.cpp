/*
 * Turns calls on a user and handle into calls on the session that owns the slot. The three start
 * methods share StartOn, which has the module set a session up and then run the start step; they
 * differ in which callback they pass. Reading, sending and asking for the state go through
 * OnSession, which finds the session and calls it while the slot lock is held. Module and block
 * pool are set up when the library loads and taken down by the same static object.
 */
#include "module/longcfg/LongCfgEngine.h"

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"

namespace {

// The static initialiser: the table and the block pool when the library loads.
struct LongCfgModuleLoader {
    LongCfgModuleLoader() { InitLongCfgModule(); }
    // Undoes InitLongCfgModule in reverse: first the module with its sessions, then the block
    // pool.
    ~LongCfgModuleLoader()
    {
        CLongCfgModule::FiniModule();
        CLongCfgSession::DestroyPool();
    }
} g_loader;

// The module gets two steps, InitSession with the slot index and then the caller's start. A null
// handle is refused before any session is taken, since the new handle could not be returned.
template <class Start>
int StartOn(int32_t user, int32_t* handle, Start&& start)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return CLongCfgModule::StartInitialisedSession(
        user, handle, [](CLongCfgSession* s, int32_t index) { return s->InitSession(index); }, start);
}

// Returns -1 for a bad handle or an empty slot, otherwise whatever the call returns.
template <class F>
int OnSession(int32_t handle, F&& call)
{
    if (CLongCfgModule::CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // The session is looked up after the lock is taken and not used after it is released, so the
    // pointer must not be kept by the call.
    XRT_MutexLock(CLongCfgModule::SlotLock(handle));
    CLongCfgSession* s = CLongCfgModule::GetSession(handle);
    int rc = -1;
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(s);
    }
    XRT_MutexUnlock(CLongCfgModule::SlotLock(handle));
    return rc;
}

}  // namespace

void InitLongCfgModule()
{
    CLongCfgModule::InitModule();
    CLongCfgSession::CreatePool(ModuleParams::LongCfg.chunk, ModuleParams::LongCfg.poolMax);
}

int ForceCloseLongCfgSessions(int32_t user) { return CLongCfgModule::ForceCloseSessions(user); }

CLongCfgEngine* GetLongCfgEngineInstance()
{
    static CLongCfgEngine engine;
    return &engine;
}

int CLongCfgEngine::Init() { return CLongCfgModule::EngineInit(); }

// Nothing to do here, as the loader's destructor takes the module and the pool down.
int CLongCfgEngine::Fini() { return 0; }

int CLongCfgEngine::StartRemoteConfig(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                      LONGCFG_DATA_CALLBACK callback, void* userData, int32_t* handle)
{
    // The arguments are captured by value; cond is still the caller's pointer, not a copy of what
    // it points to.
    return StartOn(user, handle, [=](CLongCfgSession* s, int32_t) {
        return s->LongCfgStart(user, command, cond, condLen, callback, nullptr, userData);
    });
}

int CLongCfgEngine::StartStateLongCfg(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                      LONGCFG_STATE_CALLBACK callback, void* userData, int32_t* handle)
{
    return StartOn(user, handle, [=](CLongCfgSession* s, int32_t) {
        return s->StateStart(user, command, cond, condLen, callback, userData);
    });
}

int CLongCfgEngine::StartHandleLongCfg(int32_t user, uint32_t command, const void* cond, uint32_t condLen,
                                       LONGCFG_HANDLE_CALLBACK callback, void* userData, int32_t* handle)
{
    // The data callback is null here, so Report does nothing for such a session and only
    // ReportHandle reaches the caller.
    return StartOn(user, handle, [=](CLongCfgSession* s, int32_t) {
        return s->LongCfgStart(user, command, cond, condLen, nullptr, callback, userData);
    });
}

int CLongCfgEngine::GetNextRemoteConfig(int32_t handle, void* buffer, uint32_t length, int32_t* code)
{
    return OnSession(handle, [&](CLongCfgSession* s) { return s->GetNextRemoteConfig(buffer, length, code); });
}

int CLongCfgEngine::CloseLongCfg(int32_t handle)
{
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "CLongCfgEngine::CloseLongCfg[%d]", handle);
    return CLongCfgModule::ModuleStop(handle);
}

int CLongCfgEngine::GetRemoteConfigState(int32_t handle, uint32_t* state)
{
    // The slot is checked before the pointer, so a closed handle with a null state gives
    // FLK_ERR_ORDER, not FLK_ERR_PARAMETER.
    return OnSession(handle, [&](CLongCfgSession* s) {
        if (state == nullptr) {
            SetLastErrorNumber(FLK_ERR_PARAMETER);
            return -1;
        }
        *state = s->GetState();
        return 0;
    });
}

int CLongCfgEngine::SendRemoteConfig(int32_t handle, uint32_t type, const void* buffer, uint32_t length)
{
    return OnSession(handle, [&](CLongCfgSession* s) { return s->SerialSend(type, buffer, length); });
}

int CLongCfgEngine::Start3GLongCfg(int32_t user, int32_t handle, int32_t socket)
{
    if (CLongCfgModule::CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(CLongCfgModule::SlotLock(handle));
    CLongCfgSession* s = CLongCfgModule::GetSession(handle);
    int rc = -1;
    // A slot whose user is -1 is treated like an empty one.
    if (s == nullptr || CLongCfgModule::SlotUser(handle) == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else if (s->Attach3GLink(user, socket) == 0) {
        rc = 0;
    } else {
        // A failed attach ends the session: it runs Stop (its count goes) and Fini.
        const uint32_t error = GetLastErrorNumber();
        CLongCfgModule::CrashSessionByIndex(handle);
        // Ending the session may change the last error, so the reason the attach failed is put
        // back.
        SetLastErrorNumber(error);
    }
    XRT_MutexUnlock(CLongCfgModule::SlotLock(handle));
    return rc;
}
