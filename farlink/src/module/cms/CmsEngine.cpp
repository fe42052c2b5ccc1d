/*
 * Starts, stops and serves the heart link sessions, and gives the rest of the SDK one function for
 * sending a command to a push user. That function, SendForUser, first checks that the handle
 * belongs to the user and then goes through SendCommandUseHeartLink to the session. Calls that use
 * a session here hold its slot lock from fetching the pointer until they are done with it.
 */
#include "module/cms/CmsEngine.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"

namespace {

using CmsModule = CBaseModule<CCmsSession, ModuleParams::Cms.id, CCmsSession, ModuleParams::Cms.cap>;

// A handle that is not this user's heart link (none started, or a stale one)
// must not carry the command to another device.
int SendForUser(int32_t user, int32_t handle, SHORT_CMD_REQ* request)
{
    CCmsEngine* e = GetCmsEngineInstance();
    if (e->HandleUser(handle) != user) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    return e->SendCommandUseHeartLink(handle, request);
}

struct InitCmsModule {
    // The sender is installed last and removed first, so that no command can arrive through it
    // before the module and the session pool exist or after they are gone.
    InitCmsModule()
    {
        CmsModule::InitModule();
        CCmsSession::CreatePool(ModuleParams::Cms.chunk, ModuleParams::Cms.poolMax);
        SetHeartLinkSender(&SendForUser);
    }
    ~InitCmsModule()
    {
        SetHeartLinkSender(nullptr);
        CCmsSession::DestroyPool();
        CmsModule::FiniModule();
    }
} g_initCmsModule;

}  // namespace

int CCmsEngine::Init() { return EngineInit(); }

int CCmsEngine::Fini() { return 0; }

int CCmsEngine::StartCmsWork(int32_t user, int32_t* handle, int32_t socket, uint16_t heartbeatTime, uint8_t overtimes)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    *handle = -1;
    if (CheckEngineInitState() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "userid[%d] StartCmsWork CheckEngineInitState failed", user);
        return -1;
    }
    return StartSession(
        user, handle,
        [&](CCmsSession* s, int32_t index) {
            // The handle is already known as index here, before the caller has it, so the log can
            // tie the two together.
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d] StartCmsWork in user[%d]", index, user);
            return s->InitSession(index, user, socket, heartbeatTime, overtimes);
        },
        [](CCmsSession* s, int32_t) { return s->StartCms(); });
}

int CCmsEngine::StopCmsWork(int32_t handle) { return ModuleStop(handle); }

int CCmsEngine::SendCommandUseHeartLink(int32_t handle, SHORT_CMD_REQ* request)
{
    if (CheckSessionIndex(handle) != 0 || PointerIsValid(handle) != 0) {
        return -1;
    }
    // One command per device at a time: the slot lock is held until its answer.
    XRT_MutexLock(SlotLock(handle));
    // Fetched only under the lock, because the session may have been stopped between the checks
    // above and this point. While a command waits for its answer, GetCmsHeartParam on the same
    // handle waits as well.
    CCmsSession* s = GetSession(handle);
    int rc = -1;
    if (s == nullptr || SlotUser(handle) == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = s->SendCommandUseHeartLink(request);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

int CCmsEngine::GetCmsHeartParam(int32_t handle, uint16_t* heartbeatTime, uint8_t* overtimes)
{
    if (heartbeatTime == nullptr || overtimes == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckSessionIndex(handle) != 0 || PointerIsValid(handle) != 0) {
        return -1;
    }
    // Under the slot lock, so that a stop cannot free the session while it is read.
    XRT_MutexLock(SlotLock(handle));
    CCmsSession* s = GetSession(handle);
    if (s != nullptr) {
        s->GetHeartParam(heartbeatTime, overtimes);
    } else {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    XRT_MutexUnlock(SlotLock(handle));
    // The pointer is only compared with null here; after the unlock the session may be gone and
    // must not be read.
    return s != nullptr ? 0 : -1;
}

// Does its own range check so that a bad handle just yields -1, with no last error set. It takes
// no lock, so the result is a snapshot; SendCommandUseHeartLink checks the slot again under the
// lock.
int32_t CCmsEngine::HandleUser(int32_t handle)
{
    if (handle < 0 || handle >= static_cast<int32_t>(ModuleParams::Cms.cap)) {
        return -1;
    }
    return SlotUser(handle);
}

CCmsEngine* GetCmsEngineInstance()
{
    static CCmsEngine s_engine;
    return &s_engine;
}
