// The passive decode engine's slots over the module framework. SendData runs
// under the slot lock, so a stop waits for it; the status is read without it.
#include "base/globalcontrol/LastError.h"
#include "module/matrix/PassiveDecodeSession.h"

namespace {

// The global object ties the module to the life of the program: set up during static
// initialisation, torn down at exit. The pool is destroyed before the module, the reverse of the
// order in which they were made.
struct PassiveDecodeModuleLoader {
    PassiveDecodeModuleLoader()
    {
        CPassiveDecodeModule::InitModule();
        CPassiveDecodeSession::CreatePool(ModuleParams::PassiveDecode.chunk, ModuleParams::PassiveDecode.poolMax);
    }
    ~PassiveDecodeModuleLoader()
    {
        CPassiveDecodeSession::DestroyPool();
        CPassiveDecodeModule::FiniModule();
    }
} g_loader;

} // namespace

int CPassiveDecodeEngine::Init() { return EngineInit(); }

int CPassiveDecodeEngine::Fini() { return 0; }

int CPassiveDecodeEngine::StartPassiveDecode(int32_t user, uint32_t channel, const FLK_PASSIVEDECODE_PARAM* param,
                                             int32_t* handle)
{
    // InitSession copies from param without testing it, so null has to be stopped here.
    if (param == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
        user, handle,
        [&](CPassiveDecodeSession* s, int32_t index) { return s->InitSession(index, user, channel, param); },
        [](CPassiveDecodeSession* s, int32_t) { return s->Start(); });
}

int CPassiveDecodeEngine::StopPassiveDecode(int32_t handle) { return ModuleStop(handle); }

int CPassiveDecodeEngine::SendData(int32_t handle, const void* buffer, uint32_t length)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(SlotLock(handle));
    CPassiveDecodeSession* s = GetSession(handle);
    int rc = -1;
    // A slot without a user counts as not started, even if it holds a session object.
    if (s == nullptr || SlotUser(handle) == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        // This call can wait two seconds or more for the device, and the slot lock stays held
        // meanwhile.
        rc = s->SendData(buffer, length);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

// The result -1 covers a bad handle, an empty slot and a session whose own status is -1.
int32_t CPassiveDecodeEngine::GetPassiveDecodeStatus(int32_t handle)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    CPassiveDecodeSession* s = GetSession(handle);
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    return s->GetPassiveDecodeStatus();
}

CPassiveDecodeEngine* GetPassiveDecodeEngineInstance()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race.
    static CPassiveDecodeEngine s_engine;
    return &s_engine;
}
