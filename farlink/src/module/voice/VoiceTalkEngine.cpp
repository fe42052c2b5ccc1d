// The voice-talk engine's operations over the module framework: the start
// with its session, and the calls on a running talk, each made under the
// talk's slot lock so that a concurrent stop cannot destroy it meanwhile.
#include "base/globalcontrol/LastError.h"
#include "module/voice/VoiceTalkSession.h"

namespace {

// The module's static initialisers: its table and its session pool.
struct VoiceTalkModuleLoader {
    VoiceTalkModuleLoader()
    {
        CVoiceTalkModule::InitModule();
        CVoiceTalkSession::CreatePool(ModuleParams::VoiceTalk.chunk, ModuleParams::VoiceTalk.poolMax);
    }
    ~VoiceTalkModuleLoader()
    {
        CVoiceTalkSession::DestroyPool();
        CVoiceTalkModule::FiniModule();
    }
} g_loader;

template <class F>
int OnSession(int32_t index, F&& call)
{
    if (CVoiceTalkModule::CheckInitAndIndex(index) != 0) {
        return -1;
    }
    XRT_MutexLock(CVoiceTalkModule::SlotLock(index));
    CVoiceTalkSession* session = CVoiceTalkModule::GetSession(index);
    int rc = -1;
    if (session == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
    } else {
        rc = call(session);
    }
    XRT_MutexUnlock(CVoiceTalkModule::SlotLock(index));
    return rc;
}

}  // namespace

int VoiceTalkEngineInit() { return CVoiceTalkModule::EngineInit(); }

int VoiceTalkEngineFini() { return 0; }

int StartVoiceCom(const VOICE_TALK_PARAM* param, int32_t* indexOut)
{
    if (indexOut == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (CVoiceTalkModule::CheckEngineInitState() != 0) {
        return -1;
    }
    const int32_t user = param != nullptr ? param->lUserID : -1;
    return CVoiceTalkModule::StartSession(
        user, indexOut, [param](CVoiceTalkSession* s, int32_t index) { return s->InitSession(index, param); },
        [](CVoiceTalkSession* s, int32_t) { return s->StartVoiceTalk(); });
}

int StopVoiceCom(int32_t index) { return CVoiceTalkModule::ModuleStop(index); }

int SetVoiceComClientVolume(int32_t index, uint32_t volume)
{
    return OnSession(index, [volume](CVoiceTalkSession* s) { return s->SetVolume(volume); });
}

int VoiceComSendData(int32_t index, const void* data, uint32_t length)
{
    return OnSession(index, [data, length](CVoiceTalkSession* s) { return s->SendData(data, length); });
}

int SetVoiceDataCallBack(int32_t index, const VOICE_TALK_PARAM* param)
{
    return OnSession(index, [param](CVoiceTalkSession* s) { return s->SetDataCallBack(param); });
}
