// The serial channel engine's slots over the module framework. A send runs
// under the slot lock, so a stop of the same handle waits for it.
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/transfer/NetSerialSession.h"

namespace {

// The static g_loader ties the module and its session pool to program load and exit: its
// constructor sets up the module and then the pool, and its destructor undoes them in reverse
// order.
struct NetSerialModuleLoader {
    NetSerialModuleLoader()
    {
        CNetSerialModule::InitModule();
        CNetSerialSession::CreatePool(ModuleParams::Serial.chunk, ModuleParams::Serial.poolMax);
    }
    ~NetSerialModuleLoader()
    {
        CNetSerialSession::DestroyPool();
        CNetSerialModule::FiniModule();
    }
} g_loader;

} // namespace

int CNetSerialEngine::Init() { return EngineInit(); }

int CNetSerialEngine::Fini() { return 0; }

int CNetSerialEngine::SerialStart(const SERIAL_START_PARAM* record, int32_t* handle)
{
    if (handle == nullptr || record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckEngineInitState() != 0) {
        return -1;
    }
    // The start works on one snapshot of the caller's record. The second lambda holds it by
    // reference, so it has to run before StartSession returns.
    const SERIAL_START_PARAM copy = *record;
    return StartSession(
        copy.user, handle, [](CNetSerialSession* s, int32_t index) { return s->InitSession(index); },
        [&copy](CNetSerialSession* s, int32_t index) { return s->SerialStart(index, &copy); });
}

int CNetSerialEngine::SerialStop(int32_t handle) { return ModuleStop(handle); }

int CNetSerialEngine::SerialSend(int32_t handle, int32_t channel, const void* data, uint32_t length)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    XRT_MutexLock(SlotLock(handle));
    CNetSerialSession* s = GetSession(handle);
    int rc = -1;
    // Checked again because the engine may have been shut down while this call waited for the
    // lock. The empty branch leaves rc at -1.
    if (CheckEngineInitState() != 0) {
    } else if (s == nullptr || SlotUser(handle) == -1) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        // This can wait about 3.6 seconds for the send thread, and the slot lock is held all that
        // time.
        rc = s->SerialSend(channel, data, length);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

int CNetSerialEngine::SerialStartForPush(int32_t user, int32_t handle, int32_t socket)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // Keeps the session in its slot while the connect-back starts its link and thread.
    XRT_MutexLock(SlotLock(handle));
    CNetSerialSession* s = GetSession(handle);
    int rc = -1;
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        // A failure leaves the session for the application's stop.
        rc = s->SerialStartForPush(user, socket);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

CNetSerialEngine* GetNetSerialEngineInstance()
{
    static CNetSerialEngine s_engine;
    return &s_engine;
}
