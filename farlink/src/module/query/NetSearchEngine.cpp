/*
 * Routes each search call by its kind to the recording table or the log table. A start runs in two
 * steps, storing the parameters and then going to the network; later calls on a handle go through
 * OnSession, which holds the slot lock while the session works. Closing is left to the module
 * tables.
 */
#include "module/query/NetSearchEngine.h"

#include <cstring>

#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

void InitNetSearchFileModule() { CNetSearchFileModule::InitModule(); }
void InitNetSearchModule() { CNetSearchLogModule::InitModule(); }

// The static initialisers of both tables; sessions come from the heap.
struct NetSearchModuleLoader {
    // g_loader is a static object, so both tables are set up during static initialisation and torn
    // down at exit.
    NetSearchModuleLoader()
    {
        InitNetSearchFileModule();
        InitNetSearchModule();
    }
    ~NetSearchModuleLoader()
    {
        CNetSearchFileModule::FiniModule();
        CNetSearchLogModule::FiniModule();
    }
} g_loader;

// Starts a session in the table of Module. The first callback stores the search's parameters, the
// second prepares the marks and sends the request. The order matters: PushMode, PrepareSearch and
// both ways of sending use what SetSearchParam has stored.
template <class Module, class Impl>
int StartOn(int32_t user, uint32_t moduleId, const SEARCH_START_INFO* info, int32_t* handle)
{
    return Module::StartInitialisedSession(
        user, handle,
        [user, info](Impl* s, int32_t index) {
            return s->SetSearchParam(user, index, info->dwCommand, info->pCondition, info->dwCondLen);
        },
        [user, moduleId](Impl* s, int32_t) {
            USER_LOGIN_DATA d;
            std::memset(&d, 0, sizeof d);
            // The login data is fetched only to see that the user can still be found; its content
            // is not used here.
            if (GetUserCtrl()->GetUserDataByIndex(user, &d) != 0 || s->PrepareSearch() != 0) {
                return -1;
            }
            const int rc = s->PushMode() ? s->SendByShortCommand() : s->ConnectAndSend();
            if (rc != 0) {
                return -1;
            }
            // A push-mode start is counted too: its stop releases it like any other.
            GetUserCtrl()->IncModuleSession(moduleId, user);
            // Set only once the user's count has gone up, so that StopSearch lowers it exactly for
            // the starts that raised it.
            s->MarkModuleLinkAdded();
            return 0;
        });
}

// Runs call on the session of a handle and returns its result, or -1 for a bad handle or an empty
// slot.
template <class Module, class F>
int OnSession(int32_t handle, F&& call)
{
    if (Module::CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // The session is looked up under the lock, since the slot may have been emptied after the
    // index check. The lock is held through the whole call, including FindNext's short waits on
    // the marks.
    XRT_MutexLock(Module::SlotLock(handle));
    CNetSearchBase* s = Module::GetSession(handle);
    int rc = -1;
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(s);
    }
    XRT_MutexUnlock(Module::SlotLock(handle));
    return rc;
}

bool KnownKind(uint32_t kind) { return kind == kSearchKindFile || kind == kSearchKindLog; }

}  // namespace

int CNetSearchEngine::Init(uint32_t kind)
{
    if (kind == kSearchKindFile) {
        return CNetSearchFileModule::EngineInit();
    }
    if (kind == kSearchKindLog) {
        return CNetSearchLogModule::EngineInit();
    }
    return -1;
}

// Releases nothing; the tables stay until g_loader is destroyed.
int CNetSearchEngine::Fini(uint32_t kind) { return KnownKind(kind) ? 0 : -1; }

int CNetSearchEngine::FindStart(int32_t user, uint32_t kind, const SEARCH_START_INFO* info, int32_t* handle)
{
    if (GetUserCtrl()->CheckUserIndex(user) != 0) {
        return -1;
    }
    // An unknown kind fails without setting an error number here, unlike the null pointers below.
    if (!KnownKind(kind)) {
        return -1;
    }
    if (info == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (kind == kSearchKindFile) {
        return StartOn<CNetSearchFileModule, CNetSearchFile>(user, ModuleParams::SearchFile.id, info, handle);
    }
    return StartOn<CNetSearchLogModule, CNetSearchLog>(user, ModuleParams::SearchLog.id, info, handle);
}

int CNetSearchEngine::FindClose(int32_t handle, uint32_t kind)
{
    if (kind == kSearchKindFile) {
        return CNetSearchFileModule::ModuleStop(handle);
    }
    if (kind == kSearchKindLog) {
        return CNetSearchLogModule::ModuleStop(handle);
    }
    return -1;
}

int CNetSearchEngine::FindNext(int32_t handle, uint32_t kind, void* record, uint32_t size, int32_t* code)
{
    auto call = [&](CNetSearchBase* s) { return s->GetNextRecord(record, size, code); };
    if (kind == kSearchKindFile) {
        return OnSession<CNetSearchFileModule>(handle, call);
    }
    if (kind == kSearchKindLog) {
        return OnSession<CNetSearchLogModule>(handle, call);
    }
    return -1;
}

int CNetSearchEngine::FindNextFile_V40(int32_t handle, uint32_t kind, void* record, uint32_t size, int32_t* code)
{
    if (kind == kSearchKindFile) {
        return OnSession<CNetSearchFileModule>(
            handle, [&](CNetSearchBase* s) { return s->GetNextRecordV40(record, size, code); });
    }
    // Log searches have no separate V40 record, so this gives the same result as FindNext.
    if (kind == kSearchKindLog) {
        return OnSession<CNetSearchLogModule>(
            handle, [&](CNetSearchBase* s) { return s->GetNextRecord(record, size, code); });
    }
    return -1;
}

int CNetSearchEngine::Start3GSearch(int32_t user, int32_t handle, uint32_t kind, int32_t socket)
{
    auto call = [&](CNetSearchBase* s) { return s->AttachPushLink(user, socket); };
    if (kind == kSearchKindFile) {
        return OnSession<CNetSearchFileModule>(handle, call);
    }
    if (kind == kSearchKindLog) {
        return OnSession<CNetSearchLogModule>(handle, call);
    }
    // An unknown kind is answered with 0 here, while the other operations return -1 for it.
    return 0;
}

CNetSearchEngine* GetNetSearchEngineInstance()
{
    // Created on the first call; the language makes that initialisation happen once even with
    // several threads.
    static CNetSearchEngine engine;
    return &engine;
}

int ForceCloseNetSearchFileSessions(int32_t user) { return CNetSearchFileModule::ForceCloseSessions(user); }

int ForceCloseNetSearchSessions(int32_t user) { return CNetSearchLogModule::ForceCloseSessions(user); }
