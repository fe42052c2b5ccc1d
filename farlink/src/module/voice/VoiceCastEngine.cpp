// The broadcast engine: the one capture of the process (own wave input as
// owner 512 of the audio input, or six Intervox pairs), each block encoded
// once per format and copied to every active member of that format, and the
// members' table. The capture thread hands a frame to a member only under
// the member's slot lock, which its removal holds too.
#include <atomic>
#include <cstring>
#include <mutex>

#include "Intervox.h"
#include "base/codec/CodecWrapper.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/sdklog/SdkLog.h"
#include "base/wave/CWaveIn.h"
#include "module/intervox/IntercomInterface.h"
#include "module/voice/AudioMonopolize.h"
#include "module/voice/VoiceAudioType.h"
#include "module/voice/VoiceCastSession.h"

namespace {

constexpr uint32_t kCap = ModuleParams::VoiceCast.cap;
// 40 ms of 16 kHz, 16-bit mono: 640 samples of 2 bytes. The encoders' buffer sizes in
// OnCaptureData follow from it.
constexpr uint32_t kBlockBytes = 1280;

// The state of the one capture. The lock serialises start and stop only; the capture callbacks
// don't take it, which is why the fields that change while they may run, the user callback and the
// active flags, are atomics.
struct CastEngine {
    std::mutex lock;  // start and stop of the capture
    bool capturing = false;
    // Non-zero selects the own wave path, 0 the Intervox path. It is read once and also handed to
    // each member, so capture and members agree on which set of type numbers is in use.
    uint8_t talkMode = 0;
    CWaveIn* waveIn = nullptr;
    intptr_t g722Encoder = 0;
    // The handle the encoder is released by; g726Encoder, filled in by the same init call, is what
    // encoding uses. The two are cleared together.
    intptr_t g726Block = 0;
    void* g726Encoder = nullptr;
    // True from a start until the first block is encoded, so that a new capture doesn't continue
    // from old codec state.
    bool g726Reset = false;
    std::atomic<VOICE_CAST_CALLBACK> callback{nullptr};
    std::atomic<void*> callbackUser{nullptr};
    IntercomInterface* intercom = nullptr;
    uint32_t cardCount = 0;
    int32_t capPorts[6] = {-1, -1, -1, -1, -1, -1};
    int32_t playPorts[6] = {-1, -1, -1, -1, -1, -1};
    // Registered by address as each port's user pointer, so the array has to outlive the
    // registrations; OnIntercomData reads its type back from here.
    int32_t portTypes[6] = {1, 2, 3, 4, 5, 6};
    // Set after a member has started and cleared before it is stopped, which lets Distribute pass
    // over unused slots without locking them.
    std::atomic<uint8_t> active[kCap] = {};
};

CastEngine& Engine()
{
    static CastEngine e;
    return e;
}

// Ties the member table and the session pool to the lifetime of a static object; the pool is
// created after the table and destroyed before it.
struct VoiceCastModuleLoader {
    VoiceCastModuleLoader()
    {
        CVoiceCastModule::InitModule();
        CVoiceCastSession::CreatePool(ModuleParams::VoiceCast.chunk, ModuleParams::VoiceCast.poolMax);
    }
    ~VoiceCastModuleLoader()
    {
        CVoiceCastSession::DestroyPool();
        CVoiceCastModule::FiniModule();
    }
} g_loader;

// Hands a frame to every active member with a running send thread of the type.
void Distribute(uint32_t type, const uint8_t* data, uint32_t length)
{
    CastEngine& e = Engine();
    for (uint32_t i = 0; i < kCap; ++i) {
        // A cheap look without the lock. It can be out of date by the time the slot lock is held,
        // so the flag is tested again there.
        if (e.active[i].load(std::memory_order_acquire) == 0) {
            continue;
        }
        XRT_MutexLock(CVoiceCastModule::SlotLock(static_cast<int32_t>(i)));
        CVoiceCastSession* m = CVoiceCastModule::GetSession(static_cast<int32_t>(i));
        // The session pointer and its type are used only under the slot lock; a member removed
        // since the first look fails here instead of being touched.
        if (e.active[i].load(std::memory_order_acquire) != 0 && m != nullptr && m->Sending() &&
            m->MemberType() == type) {
            m->InputCastData(data, length);
        }
        XRT_MutexUnlock(CVoiceCastModule::SlotLock(static_cast<int32_t>(i)));
    }
}

// Own path: the user callback gets the raw PCM, then the block is encoded once in each of four
// formats, however many members there are, and each result goes to the members of that type.
void OnCaptureData(uint8_t* data, uint32_t length, uintptr_t)
{
    CastEngine& e = Engine();
    VOICE_CAST_CALLBACK cb = e.callback.load();
    // Comes before the length check, so the user also sees a block of odd length that is then
    // dropped for the members.
    if (cb != nullptr) {
        cb(reinterpret_cast<const char*>(data), length, e.callbackUser.load());
    }
    if (length != kBlockBytes) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CastAudio [%d] Wave in data length error! Data length:%d\n", 0,
                    static_cast<int>(length));
        return;
    }
    int16_t block[kBlockBytes / 2];
    std::memcpy(block, data, kBlockBytes);
    // Every second sample, as the devices' 8 kHz formats take it.
    int16_t narrow[kBlockBytes / 4];
    for (uint32_t i = 0; i < kBlockBytes / 4; ++i) {
        narrow[i] = block[2 * i];
    }
    uint8_t ulaw[320] = {}, alaw[320] = {}, wide[80] = {}, g726[80] = {};
    // Each call starts 160 samples and 160 output bytes after the last, so two calls turn the 320
    // narrow samples into 320 bytes, one per sample.
    CodecEncodeG711Frame(0, narrow, ulaw);
    CodecEncodeG711Frame(0, narrow + 160, ulaw + 160);
    CodecEncodeG711Frame(1, narrow, alaw);
    CodecEncodeG711Frame(1, narrow + 160, alaw + 160);
    // Takes the full 16 kHz block: 40 ms at 16000 bit/s is 80 bytes.
    CodecEncodeG722Frame(e.g722Encoder, reinterpret_cast<const uint8_t*>(block), wide);
    // 320 narrow samples become 80 bytes, 2 bits per sample.
    G726_ENC_PROC proc{narrow, g726, 0, e.g726Reset ? 1u : 0u};
    CodecEncodeG726Frame(e.g726Encoder, &proc);
    e.g726Reset = false;
    // On this path MemberTypeOf yields only these four types, so MPEG2 and AAC devices are served
    // as G.722 members.
    Distribute(VOICE_AUDIO_G711U, ulaw, 320);
    Distribute(VOICE_AUDIO_G711A, alaw, 320);
    Distribute(VOICE_AUDIO_G722, wide, 80);
    Distribute(VOICE_AUDIO_G726, g726, 80);
}

// Intervox path: data arrives per port in the type that user points to, so nothing is encoded
// here. The user callback gets the data of every port that delivers, while a member gets only its
// own type.
void OnIntercomData(INTERVOX_DATA* data, void* user)
{
    CastEngine& e = Engine();
    const int32_t type = *static_cast<const int32_t*>(user);
    VOICE_CAST_CALLBACK cb = e.callback.load();
    if (cb != nullptr) {
        cb(static_cast<const char*>(data->pData), data->nLength, e.callbackUser.load());
    }
    Distribute(static_cast<uint32_t>(type), static_cast<const uint8_t*>(data->pData), data->nLength);
}

// Also clears up a half-finished start, as each part is tested before release and reset after it.
// The wave input goes first because its callback uses the encoders.
void ReleaseOwnCapture(CastEngine& e)
{
    if (e.waveIn != nullptr) {
        WaveIn_Destroy(e.waveIn);
        e.waveIn = nullptr;
    }
    if (e.g722Encoder != 0) {
        CodecReleaseG722Encoder(e.g722Encoder);
        e.g722Encoder = 0;
    }
    if (e.g726Block != 0) {
        CodecReleaseG726Encoder(e.g726Block);
        e.g726Block = 0;
        e.g726Encoder = nullptr;
    }
}

int StartOwnCapture(CastEngine& e)
{
    if (EnterAudioIn(kAudioInBroadcastOwner) != 0) {
        return -1;
    }
    // Both encoders exist before the wave input is created, since OnCaptureData may use them from
    // the first block on.
    e.g722Encoder = CodecInitG722Encoder();
    e.g726Block = CodecInitG726Encoder(&e.g726Encoder);
    e.g726Reset = true;
    const WAVE_FORMAT format{1, 1, 16000, 32000, 2, 16, 0};
    if (e.g722Encoder != 0 && e.g726Block != 0) {
        e.waveIn = WaveIn_Create(&format, kBlockBytes, &OnCaptureData, 0);
    }
    // Covers all failures at once: if either encoder is missing, the wave input was never created.
    if (e.waveIn == nullptr) {
        // Saved because the cleanup calls may set an error of their own, and the caller should see
        // the cause of the failed start.
        const uint32_t error = GetLastErrorNumber();
        ReleaseOwnCapture(e);
        LeaveAudioIn(kAudioInBroadcastOwner);
        SetLastErrorNumber(error);
        return -1;
    }
    return 0;
}

const char* const kRegisterFailure[6] = {
    "Rigister  AUDIO_TYPE_PCM_S16Kout data CB Failed! err[%d]",   "Rigister  AUDIO_TYPE_G711U_S8K data CB Failed! err[%d]",
    "Rigister  AUDIO_TYPE_G722_S16K out data CB Failed! err[%d]", "Rigister  AUDIO_TYPE_G726_S8K Kout data CB Failed! err[%d]",
    "Rigister  AUDIO_TYPE_MPEG2_S16K out data CB Failed! err[%d]", "Rigister  AUDIO_TYPE_AAC_S32K out data CB Failed! err[%d]",
};

// Usable after a partial start: a pair is stopped only if both its ports are valid, and resetting
// them to -1 keeps a later start from seeing old numbers.
void StopIntercom(CastEngine& e)
{
    if (e.intercom == nullptr) {
        return;
    }
    for (int i = 0; i < 6; ++i) {
        if (e.capPorts[i] >= 0 && e.playPorts[i] >= 0) {
            e.intercom->Stop(e.capPorts[i], e.playPorts[i]);
        }
        e.capPorts[i] = e.playPorts[i] = -1;
    }
    DestroyIntercomInterface(e.intercom);
    e.intercom = nullptr;
}

int StartIntercomCapture(CastEngine& e)
{
    if (e.intercom == nullptr) {
        e.intercom = CreateIntercomInterface();
        if (e.intercom == nullptr) {
            SetLastErrorNumber(FLK_ERR_LOAD_INTERCOM);
            return -1;
        }
    }
    uint8_t card[INTERVOX_CARD_INFO_SIZE] = {};
    if (e.intercom->GetSoundCardInfo(&e.cardCount, card) != 0) {
        StopIntercom(e);
        return -1;
    }
    for (int i = 0; i < 6; ++i) {
        // A failed pair is logged and the loop goes on, whereas a failed registration below takes
        // the whole start down.
        if (e.intercom->CreateHandles(&e.capPorts[i], &e.playPorts[i], card) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create Capture Handle Failed! m_iCapPort[%d], m_iPlayPort[%d],i[%d]",
                        e.capPorts[i], e.playPorts[i], i);
        }
    }
    // All six callbacks are registered before any pair is started, so a failure here leaves no
    // port running.
    for (int i = 0; i < 6; ++i) {
        if (e.intercom->RegisterOutputDataCallBack(e.capPorts[i], i + 1, &OnIntercomData, &e.portTypes[i]) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, kRegisterFailure[i],
                        static_cast<int>(GetLastErrorNumber()));
            StopIntercom(e);
            return -1;
        }
    }
    for (int i = 0; i < 6; ++i) {
        e.intercom->OpenStream(e.playPorts[i], i + 1);
        e.intercom->Start(e.capPorts[i], e.playPorts[i]);
    }
    return 0;
}

}  // namespace

int VoiceCastEngineInit()
{
    CastEngine& e = Engine();
    static std::once_flag once;
    // The talk mode as it is when the module is first used.
    std::call_once(once, [&e] { e.talkMode = GetGlobalCtrl()->GetTalkAudioTypeSwitch(); });
    return CVoiceCastModule::EngineInit();
}

int ClientAudioStart(VOICE_CAST_CALLBACK callback, void* user)
{
    if (CVoiceCastModule::CheckEngineInitState() != 0) {
        return -1;
    }
    CastEngine& e = Engine();
    std::lock_guard<std::mutex> g(e.lock);
    if (e.capturing && e.talkMode == 0) {
        // A second start on the Intervox path: the capture runs already.
        e.callbackUser.store(user);
        e.callback.store(callback);
        return 0;
    }
    // Stored before the capture starts, because data may arrive before the start returns. The user
    // value goes first: a capture thread that reads the new callback then also reads the user that
    // belongs to it.
    e.callbackUser.store(user);
    e.callback.store(callback);
    if ((e.talkMode != 0 ? StartOwnCapture(e) : StartIntercomCapture(e)) != 0) {
        e.callback.store(nullptr);
        return -1;
    }
    e.capturing = true;
    return 0;
}

int DelDVR_V30(int32_t index)
{
    if (CVoiceCastModule::CheckInitAndIndex(index) != 0) {
        return -1;
    }
    // Cleared before the stop so that Distribute no longer picks this slot while the session is
    // being taken down.
    Engine().active[index].store(0, std::memory_order_release);
    return CVoiceCastModule::ModuleStop(index);
}

int ClientAudioStop()
{
    if (CVoiceCastModule::CheckEngineInitState() != 0) {
        return -1;
    }
    CastEngine& e = Engine();
    {
        // The scope ends before the members are removed, so e.lock isn't held while their sessions
        // stop.
        std::lock_guard<std::mutex> g(e.lock);
        if (e.capturing) {
            if (e.talkMode != 0) {
                ReleaseOwnCapture(e);
                LeaveAudioIn(kAudioInBroadcastOwner);
            } else {
                StopIntercom(e);
            }
            e.capturing = false;
        }
        e.callback.store(nullptr);
    }
    // Stopping the capture also ends the broadcast for its members; a new start begins with none
    // of them and they have to be added again.
    for (int32_t i = 0; i < static_cast<int32_t>(kCap); ++i) {
        if (CVoiceCastModule::GetSession(i) != nullptr) {
            DelDVR_V30(i);
        }
    }
    return 0;
}

int AddDVR(int32_t user, uint32_t command, uint32_t channel, int32_t* indexOut)
{
    if (CVoiceCastModule::CheckEngineInitState() != 0) {
        return -1;
    }
    const uint8_t talkMode = Engine().talkMode;
    int32_t index = -1;
    // StartSession gets the two stages as callbacks: InitSession prepares the buffers for the
    // chosen slot, StartAudioCast opens the device link and the send thread.
    const int rc = CVoiceCastModule::StartSession(
        user, &index,
        [=](CVoiceCastSession* s, int32_t slot) { return s->InitSession(slot, user, command, channel); },
        [=](CVoiceCastSession* s, int32_t) { return s->StartAudioCast(talkMode); });
    if (rc != 0) {
        return -1;
    }
    // Set only now, when the session is complete, so no frame reaches a member that is still
    // starting.
    Engine().active[index].store(1, std::memory_order_release);
    if (indexOut != nullptr) {
        *indexOut = index;
    }
    return 0;
}

int DelDVR(int32_t user)
{
    if (CVoiceCastModule::CheckEngineInitState() != 0) {
        return -1;
    }
    if (user < 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // A user may hold several slots, for example one per channel; the flags of all of them are
    // cleared before the sessions are closed.
    for (int32_t i = 0; i < static_cast<int32_t>(kCap); ++i) {
        if (CVoiceCastModule::SlotUser(i) == user) {
            Engine().active[i].store(0, std::memory_order_release);
        }
    }
    return CVoiceCastModule::ForceCloseSessions(user);
}
