// The inquest upload engine's slots over the module framework; the getters
// read atomics without the slot lock.
#include "base/globalcontrol/LastError.h"
#include "module/inquest/InquestUploadSession.h"

namespace {

// The static object ties the module and its session pool to the program's lifetime: the module is
// set up before the pool, and the destructor undoes them in reverse.
struct InquestUploadModuleLoader {
    InquestUploadModuleLoader()
    {
        CInquestUploadModule::InitModule();
        CInquestUploadSession::CreatePool(ModuleParams::InquestUpload.chunk, ModuleParams::InquestUpload.poolMax);
    }
    ~InquestUploadModuleLoader()
    {
        CInquestUploadSession::DestroyPool();
        CInquestUploadModule::FiniModule();
    }
} g_loader;

// The handle is checked before it is used to look up a slot. A valid handle whose slot holds no
// session gives FLK_ERR_ORDER, and callers need only test for null.
CInquestUploadSession* Checked(int32_t handle)
{
    if (CInquestUploadModule::CheckInitAndIndex(handle) != 0) {
        return nullptr;
    }
    CInquestUploadSession* s = CInquestUploadModule::GetSession(handle);
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    return s;
}

} // namespace

int CInquestUploadEngine::Init() { return EngineInit(); }

int CInquestUploadEngine::Fini() { return 0; }

int CInquestUploadEngine::UploadFile(int32_t user, const char* path, int32_t* handle, uint8_t room, uint32_t command,
                                     const void* input, uint32_t inputSize, void* output, uint32_t outputSize)
{
    // Only path and handle are checked here; input, output and their sizes go to the session as
    // given.
    if (path == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The second lambda captures by reference, so it must run before this call returns.
    return StartInitialisedSession(
        user, handle, [](CInquestUploadSession* s, int32_t index) { return s->InitSession(index); },
        [&](CInquestUploadSession* s, int32_t) {
            return s->UploadFile(user, path, room, command, input, inputSize, output, outputSize);
        });
}

int CInquestUploadEngine::UploadClose(int32_t handle) { return ModuleStop(handle); }

int CInquestUploadEngine::GetUploadState(int32_t handle, int32_t* state)
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CInquestUploadSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    *state = s->GetState();
    return 0;
}

int CInquestUploadEngine::GetUploadProgress(int32_t handle, int32_t* progress)
{
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CInquestUploadSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    // A progress of 100 is held back until the state says finished, so an application that polls
    // only the progress does not close early. With all bytes counted but the state not yet
    // finished it reads 99, while 57 is returned as it is.
    const int32_t p = s->GetProgress();
    *progress = p == 100 && s->GetState() != INQUEST_UPLOAD_FINISHED ? 99 : p;
    return 0;
}

CInquestUploadEngine* GetInquestUploadEngineInstance()
{
    static CInquestUploadEngine s_engine;
    return &s_engine;
}
