// The download engine's operations over the module framework; the reads run
// under the slot lock so that a concurrent stop cannot destroy the session.
#include "base/globalcontrol/LastError.h"
#include "module/download/DownloadSession.h"

namespace {

// The static object ties the module's life to the library's: the module is initialised before the
// pool is made, and teardown runs in reverse.
struct DownloadModuleLoader {
    DownloadModuleLoader()
    {
        CDownloadModule::InitModule();
        CDownloadSession::CreatePool(ModuleParams::Download.chunk, ModuleParams::Download.poolMax);
    }
    ~DownloadModuleLoader()
    {
        CDownloadSession::DestroyPool();
        CDownloadModule::FiniModule();
    }
} g_loader;

// Runs call on the session while holding its slot lock. The index is checked first, since it
// selects the lock; an empty slot gives the order error. The callable must not return by
// exception, as the unlock is a plain call.
template <class F>
int OnSession(int32_t index, F&& call)
{
    if (CDownloadModule::CheckInitAndIndex(index) != 0) {
        return -1;
    }
    XRT_MutexLock(CDownloadModule::SlotLock(index));
    CDownloadSession* session = CDownloadModule::GetSession(index);
    int rc = -1;
    if (session == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(session);
    }
    XRT_MutexUnlock(CDownloadModule::SlotLock(index));
    return rc;
}

} // namespace

int DownloadEngineInit() { return CDownloadModule::EngineInit(); }

// Nothing to undo here; the loader's destructor releases the pool and the module.
int DownloadEngineFini() { return 0; }

int StartDownload(int32_t user, uint32_t type, const void* condition, uint32_t conditionLength, const char* path,
                  int32_t* indexOut)
{
    if (indexOut == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The capture copies the pointers, not the data, so condition and path must stay valid until
    // DownloadStart has run.
    return CDownloadModule::StartInitialisedSession(user, indexOut, [=](CDownloadSession* s, int32_t index) {
        return s->DownloadStart(index, user, type, condition, conditionLength, path);
    });
}

int StopDownload(int32_t index) { return CDownloadModule::ModuleStop(index); }

int GetDownloadProgress(int32_t index, uint32_t* percent)
{
    return OnSession(index, [percent](CDownloadSession* s) { return s->GetProgress(percent); });
}

int GetDownloadState(int32_t index, uint32_t* state)
{
    return OnSession(index, [state](CDownloadSession* s) { return s->GetState(state); });
}
