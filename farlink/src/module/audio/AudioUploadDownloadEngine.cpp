// The audio transfer engine's slots over the module framework. The getters
// read atomics and take no lock.
#include "base/globalcontrol/LastError.h"
#include "module/audio/AudioUploadDownloadSession.h"

namespace {

// The single global of this type ties set-up and tear-down to static construction and destruction,
// so the module and its session pool exist before any engine call made after static
// initialisation. The destructor undoes the steps in reverse order.
struct AudioModuleLoader {
    AudioModuleLoader()
    {
        CAudioUploadDownloadModule::InitModule();
        CAudioUploadDownloadSession::CreatePool(ModuleParams::AudioUploadDownload.chunk,
                                                ModuleParams::AudioUploadDownload.poolMax);
    }
    ~AudioModuleLoader()
    {
        CAudioUploadDownloadSession::DestroyPool();
        CAudioUploadDownloadModule::FiniModule();
    }
} g_loader;

// Common path of the four start methods. It hands the framework two steps, one that prepares a
// session with its index and one that runs the caller's start on it. The start callable is
// captured by reference, so it is valid only while this call runs and must not be stored.
template <class Start>
int StartAudio(int32_t user, int32_t* h, Start&& start)
{
    if (h == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return CAudioUploadDownloadModule::StartInitialisedSession(
        user, h, [](CAudioUploadDownloadSession* s, int32_t index) { return s->InitSession(index); },
        [&start](CAudioUploadDownloadSession* s, int32_t) { return start(s); });
}

} // namespace

int CAudioUploadDownloadEngine::Init() { return EngineInit(); }

int CAudioUploadDownloadEngine::Fini() { return 0; }

int CAudioUploadDownloadEngine::StartUploadAudio(int32_t user, uint32_t audioIndex, uint32_t type, const char* path,
                                                 int32_t* h)
{
    // The path is checked before StartAudio, so a null one is refused without asking the framework
    // for a session.
    if (path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartAudio(user, h, [&](CAudioUploadDownloadSession* s) {
        return s->StartUploadAudio(user, audioIndex, type, path);
    });
}

int CAudioUploadDownloadEngine::StartUploadFile(int32_t user, const FLK_AUDIO_UPLOAD_PARAM* record, int32_t* h)
{
    if (record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartAudio(user, h, [&](CAudioUploadDownloadSession* s) { return s->StartUploadFile(user, record); });
}

int CAudioUploadDownloadEngine::StartDownloadAudio(int32_t user, uint32_t audioIndex, const char* path, int32_t* h)
{
    if (path == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartAudio(user, h,
                      [&](CAudioUploadDownloadSession* s) { return s->StartDownloadAudio(user, audioIndex, path); });
}

int CAudioUploadDownloadEngine::StartDownloadFile(int32_t user, const FLK_AUDIO_DOWNLOAD_PARAM* record, int32_t* h)
{
    if (record == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return StartAudio(user, h, [&](CAudioUploadDownloadSession* s) { return s->StartDownloadFile(user, record); });
}

int CAudioUploadDownloadEngine::StopAudioOperate(int32_t h) { return ModuleStop(h); }

int CAudioUploadDownloadEngine::GetAudioProgress(int32_t h, int32_t* progress)
{
    if (progress == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // A failure here returns without setting an error number in this method, whereas a valid
    // handle with no session behind it is reported below as an order error. The output is written
    // only on success.
    if (CheckInitAndIndex(h) != 0) {
        return -1;
    }
    CAudioUploadDownloadSession* s = GetSession(h);
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    *progress = s->GetProgress();
    return 0;
}

int CAudioUploadDownloadEngine::GetAudioState(int32_t h, int32_t* state)
{
    if (state == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CheckInitAndIndex(h) != 0) {
        return -1;
    }
    CAudioUploadDownloadSession* s = GetSession(h);
    if (s == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    *state = s->GetState();
    return 0;
}

// The engine is built on the first call, and the language makes that construction happen once even
// with several threads. The function keeps ownership, so callers must not delete the pointer.
CAudioUploadDownloadEngine* GetAudioUploadDownloadEngineInstance()
{
    static CAudioUploadDownloadEngine s_engine;
    return &s_engine;
}
