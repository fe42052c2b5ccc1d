// The picture engine's slots over the module framework. The getters and the
// callback setter read or write the session without the slot lock, as they
// touch only atomics and the callback's own lock.
#include "base/globalcontrol/LastError.h"
#include "module/screenpic/PicUploadSession.h"

namespace {

// Ties the module and its session pool to the lifetime of a static object: the pool is made after
// InitModule and destroyed before FiniModule, so it exists only while the module is up.
struct PicUploadModuleLoader {
    PicUploadModuleLoader()
    {
        CPicUploadModule::InitModule();
        CPicUploadSession::CreatePool(ModuleParams::PicUpload.chunk, ModuleParams::PicUpload.poolMax);
    }
    ~PicUploadModuleLoader()
    {
        CPicUploadSession::DestroyPool();
        CPicUploadModule::FiniModule();
    }
} g_loader;

// Finds the session of a handle for the getters and the callback setter. An accepted index without
// a session is a call out of order and sets FLK_ERR_ORDER; when the first check fails, this
// function adds no error of its own.
CPicUploadSession* Checked(int32_t handle)
{
    if (CPicUploadModule::CheckInitAndIndex(handle) != 0) {
        return nullptr;
    }
    CPicUploadSession* s = CPicUploadModule::GetSession(handle);
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    return s;
}

} // namespace

int CPicUploadEngine::Init() { return EngineInit(); }

// Tears nothing down; the pool and the module go with g_loader.
int CPicUploadEngine::Fini() { return 0; }

int CPicUploadEngine::PicUpload(int32_t user, const char* path, const uint8_t* request80, int32_t* handle)
{
    if (path == nullptr || request80 == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The start step captures this call's arguments by reference, so it has to run before
    // StartInitialisedSession returns.
    return StartInitialisedSession(
        user, handle, [](CPicUploadSession* s, int32_t index) { return s->InitUpload(index); },
        [&](CPicUploadSession* s, int32_t) { return s->StartUpload(user, path, request80); });
}

// Shares ModuleStop with StopPicPreview, as the session's Stop skips whatever parts a job did not
// start.
int CPicUploadEngine::CloseUploadHandle(int32_t handle) { return ModuleStop(handle); }

int CPicUploadEngine::GetPicUploadProgress(int32_t handle, int32_t* progress)
{
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CPicUploadSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    *progress = s->GetProgress();
    return 0;
}

int CPicUploadEngine::GetPicUploadState(int32_t handle, int32_t* state)
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    CPicUploadSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    *state = s->GetState();
    return 0;
}

// A null callback is accepted: pictures are then dropped until SetPicViewDataCallBack supplies
// one.
int CPicUploadEngine::StartPicPreview(int32_t user, const uint8_t* request56, PIC_VIEW_DATA_CALLBACK callback,
                                      void* userData, int32_t* handle)
{
    if (request56 == nullptr || handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
        user, handle, [](CPicUploadSession* s, int32_t index) { return s->InitPreview(index); },
        [&](CPicUploadSession* s, int32_t) { return s->StartPicPreview(user, request56, callback, userData); });
}

int CPicUploadEngine::StopPicPreview(int32_t handle) { return ModuleStop(handle); }

int CPicUploadEngine::SetPicViewDataCallBack(int32_t handle, PIC_VIEW_DATA_CALLBACK callback, void* userData)
{
    CPicUploadSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    s->SetDataCallBack(callback, userData);
    return 0;
}

// Takes no callback, so pictures that arrive before SetPicViewDataCallBack is called are dropped.
// The socket is passed on to the session's link job.
int CPicUploadEngine::PicViewStartForPush(int32_t user, int32_t* handle, int32_t socket)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartInitialisedSession(
        user, handle, [](CPicUploadSession* s, int32_t index) { return s->InitPreview(index); },
        [&](CPicUploadSession* s, int32_t) { return s->PicViewStartForPush(user, socket); });
}

CPicUploadEngine* GetPicUploadEngineInstance()
{
    // Built on the first call, once even when threads race for it.
    static CPicUploadEngine s_engine;
    return &s_engine;
}
