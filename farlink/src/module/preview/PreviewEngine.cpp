/*
 * Turns a preview handle into a session and carries out the request on it. On the usual path
 * Checked validates the handle and finds the session, and the session does the work itself or runs
 * an operation on its player through WithPlayer. New previews go through StartSession, which hands
 * a session and its index to a lambda. Pushed streams that share a port are sorted by a router,
 * which picks the session from the stream id in the packet. Sound calls depend on the global audio
 * mode, and card calls refuse a soft player.
 */
#include "module/preview/PreviewEngine.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "module/preview/PreviewPortTable.h"
#include "module/preview/VideoEffect.h"

namespace {

// Defined before g_loader, so it is built before the module's table and pool and destroyed after
// them.
CNetPreviewEngine g_engine;

// The module's static initialisers: its table and its session pool.
struct PreviewModuleLoader {
    PreviewModuleLoader()
    {
        CNetPreviewModule::InitModule();
        CNetPreviewSession::CreatePool(ModuleParams::Preview.chunk, ModuleParams::Preview.poolMax);
    }
    ~PreviewModuleLoader()
    {
        CNetPreviewSession::DestroyPool();
        CNetPreviewModule::FiniModule();
    }
} g_loader;

// The session of a checked handle, or null with the framework's error.
CNetPreviewSession* Checked(int32_t handle)
{
    if (CNetPreviewModule::CheckInitAndIndex(handle) != 0) {
        return nullptr;
    }
    return CNetPreviewModule::GetSession(handle);
}

// CheckAudioShareMode answers 0 for shared sound, so 0 gives true here.
bool SharedSound()
{
    return GetGlobalCtrl()->CheckAudioShareMode() == 0;
}

// Keeps 0 and -2 and folds other results into -1, so a caller can still tell -2 apart: 5 becomes
// -1, -2 stays -2.
int Result(int rc)
{
    return rc == 0 ? 0 : (rc == -2 ? -2 : -1);
}

} // namespace

CNetPreviewEngine* GetNetPreviewEngineInstance()
{
    return &g_engine;
}

int ForceClosePreviewSessions(int32_t user)
{
    return CNetPreviewModule::ForceCloseSessions(user);
}

// Maps the drawing port back to its session, since the callback is given a port and not a preview
// handle. When no session is found, nothing is drawn.
void PreviewDrawCallBack(int32_t port, void* surface, void*)
{
    const int32_t handle = PreviewPortSession(port);
    CNetPreviewSession* s = CNetPreviewModule::GetSession(handle);
    if (s != nullptr) {
        s->Draw(surface);
    }
}

// Fails with FLK_ERR_PARAMETER when there is no place for the handle, and with FLK_ERR_ORDER while
// the module's use count is 0. A null para is not refused here: it goes on to StartSession as user
// -1.
int CNetPreviewEngine::PreviewStart(const PREVIEW_PARA* para, int32_t* handle)
{
    if (handle == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (UseCount() == 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]PreviewStart err[%d]", -1, 12);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const int32_t user = para != nullptr ? para->lUserID : -1;
    const int rc = StartSession(user, handle, [&](CNetPreviewSession* s, int32_t index) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Preview Session=%d channel[%d], UserID[%d]", index,
                    para != nullptr ? para->lChannel : -1, user);
        const int r = s->PreviewStart(index, para);
        if (r != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d]PreviewStart failed, UserID[%d]", index, user);
        }
        return r;
    });
    if (rc != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "PreviewStart failed return, UserID[%d]", user);
    }
    return rc;
}

// Starts a pushed preview, or with bRestart starts an existing one again. On a restart, handle is
// an input that names the session and keeps its value; otherwise it is passed to StartSession for
// the new one. Both paths run the same lambda, so a restart enters the router too.
int CNetPreviewEngine::Preview3GStart(const PREVIEW_PUSH_PARA* push, int32_t* handle)
{
    if (handle == nullptr || push == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (UseCount() == 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    PUSH_MODE_PARAM config{};
    GetGlobalCtrl()->GetPushModeParam(&config);
    const bool sharedPort = config.byRecordMode == 1;
    auto start = [&](CNetPreviewSession* s, int32_t index) {
        LINK_RECV_CALLBACK shared = nullptr;
        if (push->nLinkMode == 1) {
            // Tested before Set enters this session. An empty router frees the shared callback
            // again, and the next session on a shared port takes it. If A and then B start with
            // link mode 1 on a shared port, A gets PushModeDataRouter and B gets null, while the
            // router can still find B by its stream id.
            if (!m_router.AnyInUse()) {
                m_routerFree = true;
            }
            m_router.Set(index, push->dwStreamId);
            if (sharedPort && m_routerFree) {
                m_routerFree = false;
                shared = &CNetPreviewEngine::PushModeDataRouter;
            }
        }
        return s->Preview3GStart(index, push, shared, sharedPort ? 1 : 0);
    };
    if (push->bRestart) {
        if (CNetPreviewModule::CheckSessionIndex(*handle) != 0 || CNetPreviewModule::PointerIsValid(*handle) != 0) {
            return -1;
        }
        CNetPreviewSession* s = CNetPreviewModule::GetSession(*handle);
        if (start(s, *handle) != 0) {
            return -1;
        }
        return 0;
    }
    return StartSession(push->lUserID, handle, start);
}

// Receives shared-port packets for the sessions in the router. The first argument is ignored, as
// the session comes from the stream id in the packet itself. A packet with a nonzero status, no
// data or no matching session is dropped, and the return value is 0 in every case.
int32_t CNetPreviewEngine::PushModeDataRouter(void*, void* data, uint32_t length, uint32_t status)
{
    if (status != 0 || data == nullptr) {
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const int32_t index = g_engine.m_router.Find(PushPacketStreamId(p, length));
    CNetPreviewSession* s = CNetPreviewModule::GetSession(index);
    if (s == nullptr) {
        return 0;
    }
    // Pending headers go first, ahead of the packet that is then saved and delivered. Type 2 marks
    // stream data, as in RmxlDataCallBack.
    s->GiveHeadersPending();
    s->SaveRealStream(p, length);
    s->DataToCallBack(2, p, length);
    return 0;
}

int CNetPreviewEngine::PreviewStop(int32_t handle)
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[%d]PreviewStop begin", handle);
    // Leaves the router first, so that shared-port packets stop finding this session before
    // ModuleStop takes it down.
    m_router.Clear(handle);
    return ModuleStop(handle);
}

// The levels come in the order brightness, contrast, saturation, hue. A null output pointer is
// skipped, so a caller can ask for a single value.
int CNetPreviewEngine::GetVideoEffect(int32_t handle, uint32_t* brightness, uint32_t* contrast, uint32_t* saturation,
                                      uint32_t* hue)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    uint8_t levels[4] = {};
    if (s->GetVideoEffect(levels) != 0) {
        return -1;
    }
    uint32_t* out[4] = {brightness, contrast, saturation, hue};
    for (int i = 0; i < 4; ++i) {
        if (out[i] != nullptr) {
            *out[i] = levels[i];
        }
    }
    return 0;
}

int CNetPreviewEngine::SetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast, uint32_t saturation,
                                      uint32_t hue)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    const uint32_t in[4] = {brightness, contrast, saturation, hue};
    uint8_t levels[4];
    for (int i = 0; i < 4; ++i) {
        // Clamps before narrowing: 300 becomes 255, where the bare cast would keep the low byte
        // and give 44.
        levels[i] = static_cast<uint8_t>(in[i] > 255 ? 255 : in[i]);
    }
    return s->SetVideoEffect(levels);
}

int CNetPreviewEngine::SetRealDataCallBack(int32_t handle, PREVIEW_DATA_CALLBACK fn, uintptr_t user)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->SetRealDataCallBack(fn, user) : -1;
}

int CNetPreviewEngine::GetUserIDAndChannel(int32_t handle, int32_t* user, int32_t* channel)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->GetUserIDAndChannel(user, channel) : -1;
}

int CNetPreviewEngine::SendPTZCommand(int32_t handle, uint32_t command, const uint8_t* data, uint32_t length)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->SendPTZCommand(command, data, length) : -1;
}

int CNetPreviewEngine::SaveRealData(int32_t handle, const char* file, uint32_t type)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->SaveRealData(file, type) : -1;
}

int CNetPreviewEngine::StopSaveRealData(int32_t handle)
{
    if (CheckInitAndIndex(handle) != 0) {
        return -1;
    }
    // Held from the lookup to the end of the stop, so code that takes the slot lock cannot remove
    // the session in between.
    XRT_MutexLock(SlotLock(handle));
    CNetPreviewSession* s = GetSession(handle);
    int rc = -1;
    if (s != nullptr) {
        rc = s->StopSaveRealData();
    } else {
        SetLastErrorNumber(FLK_ERR_ORDER);
    }
    XRT_MutexUnlock(SlotLock(handle));
    return rc;
}

// Reads the time from the player's GetSpecialData, packed into one 32-bit word, and unpacks it
// into six values. The handle is checked before the pointer, so a bad handle decides the error
// when both are wrong.
int CNetPreviewEngine::GetRealPlayOsdTime(int32_t handle, uint32_t time[6])
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    if (time == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return s->WithPlayer([&](IPlayerInterface* p) {
        const int packed = p->GetSpecialData();
        // As -1 means failure, the word 0xFFFFFFFF cannot be told from an error.
        if (packed == -1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] GetSpecialData failed", handle);
            return -1;
        }
        UnpackOsdTime(static_cast<uint32_t>(packed), time);
        return 0;
    });
}

int CNetPreviewEngine::RealPlayPause(int32_t handle)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->RealPlayPause() : -1;
}

int CNetPreviewEngine::RealPlayRestart(int32_t handle, const PREVIEW_DISPLAY* display)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->RealPlayRestart(display) : -1;
}

int CNetPreviewEngine::SetPlayerBufNumber(int32_t handle, uint32_t n)
{
    CNetPreviewSession* s = Checked(handle);
    // Lets a -2 from the session reach the caller; ThrowBFrame does the same.
    return s != nullptr ? Result(s->SetPlayerBufNumber(n)) : -1;
}

int CNetPreviewEngine::ThrowBFrame(int32_t handle, uint32_t n)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? Result(s->ThrowBFrame(n)) : -1;
}

// Plays sound while the global mode is not shared; in shared mode it fails with FLK_ERR_AUDIO_MODE
// and OpenSoundShare takes its place. The mode is tested inside the operation, so a refusal by
// WithPlayer itself comes first.
int CNetPreviewEngine::OpenSound(int32_t handle)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    return s->WithPlayer([](IPlayerInterface* p) {
        if (SharedSound()) {
            SetLastErrorNumber(FLK_ERR_AUDIO_MODE);
            return -1;
        }
        return p->PlaySound();
    });
}

int CNetPreviewEngine::OpenSoundShare(int32_t handle)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    return s->WithPlayer([](IPlayerInterface* p) {
        if (!SharedSound()) {
            SetLastErrorNumber(FLK_ERR_AUDIO_MODE);
            return -1;
        }
        return p->PlaySoundShare();
    });
}

// Closing is bound to the mode too: sound opened with OpenSound can be closed here while the mode
// is still unshared, and CloseSoundShare needs shared mode.
int CNetPreviewEngine::CloseSound(int32_t handle)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    return s->WithPlayer([](IPlayerInterface* p) {
        if (SharedSound()) {
            SetLastErrorNumber(FLK_ERR_AUDIO_MODE);
            return -1;
        }
        return p->StopSound();
    });
}

int CNetPreviewEngine::CloseSoundShare(int32_t handle)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    return s->WithPlayer([](IPlayerInterface* p) {
        if (!SharedSound()) {
            SetLastErrorNumber(FLK_ERR_AUDIO_MODE);
            return -1;
        }
        return p->StopSoundShare();
    });
}

int CNetPreviewEngine::Volume(int32_t handle, uint16_t volume)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->WithPlayer([&](IPlayerInterface* p) { return p->SetVolume(volume); }) : -1;
}

// Gives the player's port, which is a different number from the preview handle; PreviewPortSession
// maps it back.
int CNetPreviewEngine::GetRealPlayerIndex(int32_t handle, int32_t* port)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    if (port == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return s->WithPlayer([&](IPlayerInterface* p) { return p->GetPort(port); });
}

int CNetPreviewEngine::SetStandardDataCallBack(int32_t handle, PREVIEW_DATA_CALLBACK fn, uintptr_t user)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->SetStandardDataCallBack(fn, user) : -1;
}

int CNetPreviewEngine::CapturePicture(int32_t handle, const char* file)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->CapturePicture(file) : -1;
}

int CNetPreviewEngine::CapturePictureBlock(int32_t handle, const char* file)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->CapturePictureBlock(file) : -1;
}

int CNetPreviewEngine::RigisterDrawFun(int32_t handle, PREVIEW_DRAW_CALLBACK fn, uintptr_t user)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->RigisterDrawFun(fn, user) : -1;
}

namespace {
// The card-only slots: a soft player counts as none.
template <class Op>
int OnCard(int32_t handle, Op op)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    // The -2 sets a soft player apart from an ordinary failure, which gives -1. The operation does
    // not run.
    if (!s->IsCard()) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -2;
    }
    return s->WithPlayer(op);
}
} // namespace

int CNetPreviewEngine::ResetPara_Card(int32_t handle, void* value)
{
    return OnCard(handle, [&](IPlayerInterface* p) { return p->SetDisplayPara(value); });
}

int CNetPreviewEngine::CapturePicture_Card(int32_t handle, const char* file)
{
    return OnCard(handle, [&](IPlayerInterface* p) -> int {
        int32_t width = 0, height = 0;
        // Both sides must be positive, or the size below would be 0 or, from a negative side, wrap
        // to a huge value.
        if (p->GetPictureSize(&width, &height) != 0 || width <= 0 || height <= 0) {
            SetLastErrorNumber(FLK_ERR_BOXLINK_CALL_FAIL);
            return -1;
        }
        // YV12 holds a full luma plane and two quarter-size chroma planes: 704 x 576 gives 405504
        // * 3 / 2 = 608256 bytes.
        const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3 / 2;
        std::vector<char> picture(size);
        if (p->GetYV12Image(picture.data(), size) != 0) {
            return -1;
        }
        return p->ConvertToBmpFile(picture.data(), static_cast<int32_t>(size), width, height, 0, file);
    });
}

int CNetPreviewEngine::GetChanHandle_Card(int32_t handle, int32_t* channelHandle)
{
    const int rc = OnCard(handle, [&](IPlayerInterface* p) { return p->GetChanHandle(channelHandle); });
    // A soft player is reported here as -1 like other failures; the last error set by OnCard still
    // tells the cause.
    return rc == -2 ? -1 : rc;
}

int CNetPreviewEngine::AudioPreview_Card(int32_t handle, int32_t on)
{
    return OnCard(handle, [&](IPlayerInterface* p) { return p->SetAudioPreview(on); });
}

// The FEC calls are open to soft players as well, since they skip OnCard's test.
int CNetPreviewEngine::FEC_Enable(int32_t handle, int32_t enable)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_Enable(enable); }) : -1;
}

// The number the player writes to subPort is what the other FEC calls take to name their target.
int CNetPreviewEngine::FEC_GetPort(int32_t handle, int32_t placement, int32_t correction, int32_t* subPort)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr
               ? s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_GetPort(placement, correction, subPort); })
               : -1;
}

int CNetPreviewEngine::FEC_DelPort(int32_t handle, int32_t subPort)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_DelPort(subPort); }) : -1;
}

int CNetPreviewEngine::FEC_GetParam(int32_t handle, int32_t subPort, void* param)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_GetParam(subPort, param); });
}

int CNetPreviewEngine::FEC_SetParam(int32_t handle, int32_t subPort, void* param)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_SetParam(subPort, param); });
}

int CNetPreviewEngine::FEC_SetWnd(int32_t handle, int32_t subPort, uintptr_t window)
{
    CNetPreviewSession* s = Checked(handle);
    if (s == nullptr) {
        return -1;
    }
    // A zero window is refused, so this call cannot serve to detach a sub-port from its window.
    if (window == 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    return s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_SetWnd(subPort, window); });
}

// The soft player has a single field for the FEC callback and one for its user value, not a pair
// per sub-port.
int CNetPreviewEngine::FEC_SetCallBack(int32_t handle, int32_t subPort, PLAYER_FEC_CALLBACK fn, void* user)
{
    CNetPreviewSession* s = Checked(handle);
    return s != nullptr ? s->WithPlayer([&](IPlayerInterface* p) { return p->FEC_SetCallBack(subPort, fn, user); })
                        : -1;
}
