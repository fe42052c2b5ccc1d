/*
 * Carries a two-way voice talk between a device link and either local sound hardware or the user's
 * callbacks. InitSession must come first, then StartVoiceTalk opens the link, the audio and the
 * send thread. Captured audio runs through OnWaveInData and SendData into m_ring, from where
 * SendOneFrame puts it on the link. Device audio enters at RecvAudioData and is reassembled for
 * PlayDeviceAudio or handed to a callback. With m_talkMode 0 the intercom interface does the
 * coding; other values use the codecs and wave devices opened here. Stop must end the thread
 * before Fini frees what it uses.
 */
#include "module/voice/VoiceTalkSession.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/baseengine/DeviceJobLink.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/wave/CWaveIn.h"
#include "base/wave/CWaveOut.h"
#include "module/intervox/IntercomInterface.h"
#include "module/voice/AudioMonopolize.h"

namespace {

constexpr uint32_t kAssemblySize = 10240;
// Holds the 4-byte head and up to 1020 bytes of audio.
constexpr uint32_t kFrameSize = 1024;
constexpr uint32_t kSendThreadStack = 256 * 1024;

// Writes the high byte first whatever the host's byte order, so 160 becomes 00 00 00 A0.
void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBe32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The device frame size the reassembly cuts for a type; 0: the whole payload; -1: dropped.
int64_t AssemblyFrameSize(uint32_t type)
{
    switch (type) {
    case VOICE_AUDIO_G722:
    case VOICE_AUDIO_G726: return 80;
    case VOICE_AUDIO_G711U:
    case VOICE_AUDIO_G711A: return 160;
    case VOICE_AUDIO_MPEG2: return 576;
    case VOICE_AUDIO_AAC: return 0;
    default: return -1;
    }
}

}  // namespace

CVoiceTalkSession::CVoiceTalkSession() = default;

CVoiceTalkSession::~CVoiceTalkSession() { Fini(); }

// On a failed allocation the buffers already made stay with the session until Fini releases them.
int CVoiceTalkSession::InitSession(int32_t index, const VOICE_TALK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_index = index;
    m_userId = param->lUserID;
    m_localAudio = param->bLocalAudio;
    m_channel = param->dwChannel;
    m_unencoded.store(param->bUnencoded);
    m_deviceSocket = param->iSocket;
    m_deviceInitiated = param->byDeviceInitiated;
    // Outside the table, a device-initiated talk's code is taken as 0, as a reported one is.
    m_audioType = VoiceAudioTypeFromCode(param->byAudioType);
    m_talkMode = GetGlobalCtrl()->GetTalkAudioTypeSwitch();
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        // A talk with a given command, or one the device began, uses the plain callback. Any other
        // talk uses the V30 callback and has its command chosen from the device version. Only one
        // of the two slots is filled here, and DeliverEither relies on that to find the right one.
        if (param->dwCommand != 0 || param->byDeviceInitiated != 0) {
            m_plainCallback = param->fnCallback;
            m_plainUser = param->pUser;
            m_command = param->dwCommand;
        } else {
            m_v30Callback = param->fnCallback;
            m_v30User = param->pUser;
            m_command = ChooseVoiceCommand(0, GetUserCtrl()->GetDevVersionByIndex(m_userId));
        }
    }
    m_frame.reset(new (std::nothrow) uint8_t[kFrameSize]);
    if (!m_frame) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, " Voicetalk [%d] alloc sendbuf[%u] failed!", index, kFrameSize);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_assembly.reset(new (std::nothrow) uint8_t[kAssemblySize]);
    m_ring.reset(new (std::nothrow) CVoiceSendRing());
    if (!m_assembly || !m_ring) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicetalk [%d] alloc [%u] failed!", index, kAssemblySize);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return CreateSems();
}

int CVoiceTalkSession::LinkToDvr()
{
    // Only a talk begun on this side asks the device for its audio type; a device-initiated one
    // keeps the type InitSession took from the parameters. If the query fails or returns no byte,
    // G.722 is assumed and the start goes on.
    if (m_deviceInitiated == 0) {
        uint8_t query[36] = {};
        PutBe32(query, m_channel);
        uint8_t reply[8] = {};
        uint32_t got = 0;
        if (SimpleCommandToDvr(m_userId, kVoiceCmdAudioType, query, sizeof query, 0, reply, sizeof reply, &got, 0, 1) ==
                0 &&
            got >= 1) {
            m_audioType = VoiceAudioTypeFromCode(reply[0]);
            if (m_audioType == VOICE_AUDIO_AAC) {
                m_aacSubType = reply[1];
            }
        } else {
            m_audioType = VOICE_AUDIO_G722;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Voicetalk [%d] Device audio stream type:%d!", m_index,
                    static_cast<int>(m_audioType));
    }
    uint8_t body[4];
    PutBe32(body, m_channel);
    uint8_t reply[16] = {};
    DEVICE_JOB_LINK job =
        DeviceJob(m_userId, m_index, m_command, body, sizeof body, &CVoiceTalkSession::RecvAudioData, this);
    job.pushSocket = m_deviceSocket;
    job.attach = m_deviceInitiated != 0 ? 1 : 0;
    job.quietOpen = 1;
    job.replyBody = reply;
    job.replyRoom = sizeof reply;
    // Lets the link opening undo its work through CloseLink, which takes m_linkLock and resets
    // m_link to -1.
    job.closeLink = [this] { CloseLink(); };
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    m_timeouts = 0;
    SuspendRecvInConnection(m_link, 1);
    return 0;
}

// The link comes first because its reply settles m_audioType, on which the codecs and block sizes
// of the audio depend. Each later failure closes what was opened before it.
int CVoiceTalkSession::StartVoiceTalk()
{
    if (LinkToDvr() != 0) {
        return -1;
    }
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    const uint32_t perReceive = environment != 0 ? 15000 : 5000;
    SetRecvTimeoutInConnection(m_link, perReceive);
    // The total wait is turned into a count of receive time-outs: a wait time of 30000 gives 6 at
    // 5000 ms each, or 2 at 15000 ms. A wait shorter than one receive gives 0, and then the first
    // time-out already ends the talk.
    m_timeoutLimit = GetGlobalCtrl()->GetNetworkWaitTime() / perReceive;
    if (m_localAudio != 0 && OpenAudio() != 0) {
        // Kept aside because the clean-up calls below may set an error of their own, and the
        // caller needs the one that stopped the start.
        const uint32_t error = GetLastErrorNumber();
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicetalk [%d] Open audio failed!", m_index);
        CloseAudio();
        CloseLink();
        SetLastErrorNumber(error);
        return -1;
    }
    // The release store pairs with the acquire load in PlayDeviceAudio: a receive callback that
    // sees true also sees the codecs and handles opened above.
    m_audioReady.store(true, std::memory_order_release);
    // Set before the thread exists, because the thread clears it when it exits. Setting it
    // afterwards could overwrite that and leave SendData filling a ring nobody reads.
    m_sending.store(true);
    m_sendThread = XRT_Thread_Create(&CVoiceTalkSession::SendThreadEntry, this, kSendThreadStack, 0);
    if (m_sendThread == nullptr) {
        m_sending.store(false);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicetalk [%d] Send audio thread create failed[syserr: %d]!",
                    m_index, errno);
        CloseAudio();
        CloseLink();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::VoiceTalk.id, m_userId);
    // Remembers that the user's session count was raised, so that Stop lowers it only for a talk
    // that got this far.
    m_moduleLinkAdded = true;
    return 0;
}

int CVoiceTalkSession::OpenAudio() { return m_talkMode == 0 ? OpenIntercom() : OpenOwnAudio(); }

// A failure at any step returns with the interface and its ports as they are; StartVoiceTalk then
// calls CloseAudio, which stops and destroys them. The callbacks are registered before Start so
// that the first block already has a receiver.
int CVoiceTalkSession::OpenIntercom()
{
    if (m_intercom == nullptr) {
        m_intercom = CreateIntercomInterface();
        if (m_intercom == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] voice create intercom interface failed", m_index);
            SetLastErrorNumber(FLK_ERR_LOAD_INTERCOM);
            return -1;
        }
    }
    uint8_t card[INTERVOX_CARD_INFO_SIZE] = {};
    if (m_intercom->GetSoundCardInfo(&m_cardCount, card) != 0) {
        return -1;
    }
    if (m_intercom->CreateHandles(&m_capPort, &m_playPort, card) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create Capture Handle Failed! m_iCapPort[%d], m_iPlayPort[%d]",
                    m_capPort, m_playPort);
        return -1;
    }
    const int32_t type = VoiceTalkIntervoxType(m_audioType, m_aacSubType);
    if (m_intercom->RegisterOutputDataCallBack(m_capPort, type, &CVoiceTalkSession::IntercomEncoded, this) != 0 ||
        m_intercom->RegisterCaptureDataCallBack(m_capPort, &CVoiceTalkSession::IntercomPcm, this) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Rigister out data CB Failed! m_iCapPort[%d], Audio Type[%d]",
                    m_capPort, type);
        return -1;
    }
    if (m_intercom->RegisterDecodeDataCallBack(m_playPort, &CVoiceTalkSession::IntercomDecoded, this) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Rigister decode data CB Failed! m_iPlayPort[%d]", m_playPort);
        return -1;
    }
    if (m_intercom->OpenStream(m_playPort, type) != 0) {
        return -1;
    }
    return m_intercom->Start(m_capPort, m_playPort);
}

int CVoiceTalkSession::OpenOwnAudio()
{
    const VOICE_TYPE_FORMAT f = VoiceTypeFormat(m_audioType);
    // 16-bit mono PCM: two bytes per sample, so a rate of 8000 gives 16000 bytes per second.
    m_format = WAVE_FORMAT{1, 1, f.sampleRate, f.sampleRate * 2, 2, 16, 0};
    if (EnterAudioIn(m_index) != 0) {
        return -1;
    }
    // Recorded at once, so that CloseAudio gives the capture back even when a later step here
    // fails.
    m_audioInHeld = true;
    // The codecs exist before the first captured block can reach them.
    if (m_audioType == VOICE_AUDIO_G722) {
        m_g722Encoder = CodecInitG722Encoder();
        m_g722Decoder = CodecInitG722Decoder(16000);
        if (m_g722Encoder == 0 || m_g722Decoder == 0) {
            return -1;
        }
    } else if (m_audioType == VOICE_AUDIO_G726) {
        // Makes the first G.726 frame in each direction start from a fresh codec state.
        m_g726EncoderReset = true;
        m_g726DecoderReset = true;
        m_g726EncoderBlock = CodecInitG726Encoder(&m_g726Encoder);
        m_g726DecoderBlock = CodecInitG726Decoder(&m_g726Decoder);
        if (m_g726EncoderBlock == 0 || m_g726DecoderBlock == 0) {
            return -1;
        }
    }
    m_waveOut = WaveOut_Create(&m_format, f.blockBytes);
    if (m_waveOut == nullptr) {
        return -1;
    }
    // Capture is opened last, since its callback may run as soon as it exists and uses the format
    // and codecs set up above.
    m_waveIn = WaveIn_Create(&m_format, f.blockBytes, &CVoiceTalkSession::WaveInCallback,
                             reinterpret_cast<uintptr_t>(this));
    return m_waveIn != nullptr ? 0 : -1;
}

// Also cleans up after a half-finished open: each handle is tested before its release and cleared
// after it, so steps never reached are skipped and a second call finds nothing to do.
void CVoiceTalkSession::CloseAudio()
{
    // Cleared before anything is released, so that device audio arriving from now on is dropped at
    // the top of PlayDeviceAudio.
    m_audioReady.store(false, std::memory_order_release);
    if (m_talkMode == 0) {
        if (m_intercom != nullptr) {
            if (m_intercom->Stop(m_capPort, m_playPort) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Stop Audio Intercom Failed, Cap Port[%d] m_iPlayPort[%d]",
                            m_capPort, m_playPort);
            }
            DestroyIntercomInterface(m_intercom);
            m_intercom = nullptr;
        }
    } else {
        // Capture first: no block reaches a released codec.
        if (m_waveIn != nullptr) {
            WaveIn_Destroy(m_waveIn);
            m_waveIn = nullptr;
        }
        if (m_waveOut != nullptr) {
            WaveOut_Destroy(m_waveOut);
            m_waveOut = nullptr;
        }
        if (m_g722Encoder != 0) {
            CodecReleaseG722Encoder(m_g722Encoder);
            m_g722Encoder = 0;
        }
        if (m_g722Decoder != 0) {
            CodecReleaseG722Decoder(m_g722Decoder);
            m_g722Decoder = 0;
        }
        if (m_g726EncoderBlock != 0) {
            CodecReleaseG726Encoder(m_g726EncoderBlock);
            m_g726EncoderBlock = 0;
            m_g726Encoder = nullptr;
        }
        if (m_g726DecoderBlock != 0) {
            CodecReleaseG726Decoder(m_g726DecoderBlock);
            m_g726DecoderBlock = 0;
            m_g726Decoder = nullptr;
        }
    }
    // Given back only after the capture device is gone, so the next holder does not meet one still
    // open here.
    if (m_audioInHeld) {
        LeaveAudioIn(m_index);
        m_audioInHeld = false;
    }
}

void CVoiceTalkSession::Deliver(bool v30, const void* data, uint32_t length, uint8_t audioFlag)
{
    VOICE_DATA_CALLBACK cb;
    void* user;
    {
        // The callback and its user value are copied as a pair under the lock, so SetDataCallBack
        // cannot mix an old one with a new one. The call itself is made without the lock, so a
        // callback may change the callbacks without blocking on m_callbackLock.
        std::lock_guard<std::mutex> g(m_callbackLock);
        cb = v30 ? m_v30Callback : m_plainCallback;
        user = v30 ? m_v30User : m_plainUser;
    }
    if (cb != nullptr) {
        cb(m_index, static_cast<const char*>(data), length, audioFlag, user);
    }
}

// The V30 callback is preferred, and the plain one is used only when no V30 callback is set.
void CVoiceTalkSession::DeliverEither(const void* data, uint32_t length, uint8_t audioFlag)
{
    bool v30;
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        v30 = m_v30Callback != nullptr;
    }
    Deliver(v30, data, length, audioFlag);
}

void CVoiceTalkSession::WaveInCallback(uint8_t* data, uint32_t length, uintptr_t user)
{
    reinterpret_cast<CVoiceTalkSession*>(user)->OnWaveInData(data, length, true);
}

void CVoiceTalkSession::IntercomEncoded(INTERVOX_DATA* data, void* user)
{
    static_cast<CVoiceTalkSession*>(user)->OnWaveInData(static_cast<const uint8_t*>(data->pData), data->nLength, false);
}

void CVoiceTalkSession::IntercomPcm(INTERVOX_DATA* data, void* user)
{
    static_cast<CVoiceTalkSession*>(user)->OnWaveInData(static_cast<const uint8_t*>(data->pData), data->nLength, true);
}

void CVoiceTalkSession::IntercomDecoded(INTERVOX_DATA* data, void* user)
{
    static_cast<CVoiceTalkSession*>(user)->PlayDeviceAudio(static_cast<const uint8_t*>(data->pData), data->nLength,
                                                            true);
}

// Takes captured audio from both sound paths. isPcm tells raw samples from data the intercom has
// already encoded; the wave device delivers only raw samples. Callbacks made from here carry audio
// flag 0, those for device audio carry 1.
void CVoiceTalkSession::OnWaveInData(const uint8_t* data, uint32_t length, bool isPcm)
{
    const bool unencoded = m_unencoded.load() != 0;
    // The intercom hands over captured sound in both forms, through IntercomPcm and
    // IntercomEncoded. The encoded form goes to the device in either setting; m_unencoded only
    // decides which form the callback gets. Without it PCM is ignored here, otherwise one sound
    // would be delivered twice.
    if (m_talkMode == 0) {
        if (!unencoded) {
            if (!isPcm) {
                DeliverEither(data, length, 0);
                SendData(data, length);
            }
        } else if (isPcm) {
            Deliver(true, data, length, 0);
        } else {
            SendData(data, length);
        }
        return;
    }
    // One block holds the PCM of one coded frame: 320 bytes are 160 samples and give 160 bytes of
    // G.711, 640 give 80 bytes of G.726, and 1280 give 80 bytes of G.722.
    if (length != 1280 && length != 320 && length != 640) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicetalk [%d] Wave in data length error! Data length:%d\n",
                    m_index, static_cast<int>(length));
        return;
    }
    uint8_t code[160];
    uint32_t n = 0;
    const int16_t* pcm = reinterpret_cast<const int16_t*>(data);
    switch (m_audioType) {
    case VOICE_AUDIO_G711U:
    case VOICE_AUDIO_G711A:
        if (CodecEncodeG711Frame(m_audioType == VOICE_AUDIO_G711A ? 1 : 0, pcm, code) != 1) {
            return;
        }
        n = 160;
        break;
    case VOICE_AUDIO_G726: {
        G726_ENC_PROC proc{pcm, code, 0, m_g726EncoderReset ? 1u : 0u};
        if (CodecEncodeG726Frame(m_g726Encoder, &proc) != 1) {
            return;
        }
        // Cleared only after a successful encode, so a failed first frame leaves the reset due for
        // the next one.
        m_g726EncoderReset = false;
        n = 80;
        break;
    }
    case VOICE_AUDIO_MPEG2:
    case VOICE_AUDIO_AAC:
        // No codec of our own: capture runs, nothing is sent.
        return;
    default:
        if (CodecEncodeG722Frame(m_g722Encoder, data, code) != 1) {
            return;
        }
        n = 80;
        break;
    }
    if (unencoded) {
        Deliver(true, data, length, 0);
    } else {
        DeliverEither(code, n, 0);
    }
    SendData(code, n);
}

// Called from the capture callbacks and from the user's own send call, so m_sendLock guards the
// shared m_frame as well as the ring. A return of 0 means the data was accepted, not that it has
// been sent.
int CVoiceTalkSession::SendData(const void* data, uint32_t length)
{
    if (data == nullptr || length + 4 > kFrameSize) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        std::memset(m_frame.get(), 0, kFrameSize);
        // AAC frames vary in size, so the head carries the length, and SendOneFrame needs it to
        // find the end of the frame in the ring. The other types carry a fixed 1. For example, 200
        // bytes of AAC get the head 00 00 00 C8 and take 204 bytes in the ring.
        if (m_audioType == VOICE_AUDIO_AAC) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "AAC Voicetalk Data length:%d\n", static_cast<int>(length));
            PutBe32(m_frame.get(), length);
        } else {
            PutBe32(m_frame.get(), 1);
        }
        std::memcpy(m_frame.get() + 4, data, length);
        m_frameLength = length + 4;
        // Before the send thread is started and after it has ended, frames are left out of the
        // ring, since nothing would take them.
        if (m_sending.load()) {
            m_ring->Write(m_frame.get(), m_frameLength);
        }
    }
    XRT_SemPost(&m_dataQueued);
    return 0;
}

// Each queue post leads to one call, but there can be more posts than frames, because a full ring
// replaces its newest bytes and SendData posts even when it queues nothing. Finding no frame
// therefore returns 0; -1 would end the send loop as a failed link.
int CVoiceTalkSession::SendOneFrame()
{
    uint8_t buf[kFrameSize] = {};
    uint32_t length = 0;
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        if (m_audioType == VOICE_AUDIO_AAC) {
            if (!m_ring->Read(buf, 4)) {
                return 0;
            }
            const uint32_t payload = GetBe32(buf);
            if (payload + 4 > kFrameSize || !m_ring->Read(buf + 4, payload)) {
                return 0;
            }
            length = payload + 4;
        } else {
            const uint32_t want = VoiceTypeFormat(m_audioType).frameBytes + 4;
            if (!m_ring->Read(buf, want)) {
                return 0;
            }
            length = m_frameLength;
        }
    }
    // The frame was copied to a local buffer so that the send runs without m_sendLock; a slow
    // network then does not hold up the capture thread in SendData.
    return SendOnLink(buf, length);
}

uint32_t CVoiceTalkSession::SendThreadEntry(void* self)
{
    static_cast<CVoiceTalkSession*>(self)->SendAudioThread();
    return 0;
}

void CVoiceTalkSession::SendAudioThread()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Voicetalk [%d] Send audio data thread start!", m_index);
    SendUntilStopped([this] { return SendOneFrame(); }, "Voicetalk [%d] Send audio data error!");
    // From here SendData stops filling the ring, whether the loop ended by a stop or by a failure.
    m_sending.store(false);
    ReportLostLink();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Voicetalk [%d] Send audio data thread exit!", m_index);
}

// The link's receive callback: status 0 brings data, 10 is a receive time-out, and any other value
// is taken as a broken link.
int32_t CVoiceTalkSession::RecvAudioData(void* user, void* data, uint32_t length, uint32_t status)
{
    auto* s = static_cast<CVoiceTalkSession*>(user);
    if (status == 0) {
        return s->ProcessDeviceAudio(static_cast<const uint8_t*>(data), length);
    }
    if (status == 10) {
        // Data between the time-outs does not clear the count.
        ++s->m_timeouts;
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicetalk [%d] Recv audio data time out:%d\n", s->m_index,
                    static_cast<int>(s->m_timeouts.load()));
        // With a limit of 6, the first five time-outs let the talk go on and the sixth gives the
        // link up.
        if (s->m_timeouts.load() < s->m_timeoutLimit.load()) {
            return 0;
        }
        // Cleared before the semaphore is posted, because the post wakes the send thread out of
        // its loop and ReportLostLink then checks this flag. The close and the user's message are
        // left to that thread instead of being made inside the link's own callback.
        s->m_linkAlive.exchange(0);
        ResizeSocketBufferInConnection(s->m_link, 2, 0);
        XRT_SemPost(&s->m_stopSem);
        return -1;
    }
    s->m_linkAlive.exchange(0);
    XRT_SemPost(&s->m_stopSem);
    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicetalk [%d] Recv audio data error!", s->m_index);
    return -1;
}

int CVoiceTalkSession::ProcessDeviceAudio(const uint8_t* data, uint32_t length)
{
    uint32_t n = 0;
    const uint8_t* payload = VoiceDevicePayload(m_command, data, length, &n);
    if (payload == nullptr) {
        return 0;
    }
    // With local audio the payload is cut into codec frames and played, and PlayDeviceAudio makes
    // the callbacks. Without it the coded data goes straight to the callback.
    if (m_localAudio != 0) {
        const int64_t frame = AssemblyFrameSize(m_audioType);
        if (frame >= 0) {
            AssembleDeviceAudio(payload, n, frame == 0 ? n : static_cast<uint32_t>(frame));
        }
        return 0;
    }
    if (m_audioType == VOICE_AUDIO_G711U || m_audioType == VOICE_AUDIO_G711A) {
        // G.711 is handed out in frames of 160 bytes, so a payload of 320 makes two callbacks; a
        // rest shorter than 160 is not delivered.
        for (uint32_t at = 0; at + 160 <= n; at += 160) {
            DeliverEither(payload + at, 160, 1);
        }
    } else {
        DeliverEither(payload, n, 1);
    }
    return 0;
}

// Payload borders need not match frame borders, so the bytes after the last whole frame wait in
// m_assembly for the next payload. With 30 bytes held and 250 arriving, a frame size of 160 plays
// one frame and keeps 120.
void CVoiceTalkSession::AssembleDeviceAudio(const uint8_t* payload, uint32_t length, uint32_t frameSize)
{
    // A payload that does not fit is dropped whole and the bytes already held stay. A frame size
    // of 0, which an empty AAC payload would give, must not reach the loop below, as it would
    // never advance.
    if (m_assemblyFill + length > kAssemblySize || frameSize == 0) {
        return;
    }
    std::memcpy(m_assembly.get() + m_assemblyFill, payload, length);
    m_assemblyFill += length;
    uint32_t at = 0;
    for (; at + frameSize <= m_assemblyFill; at += frameSize) {
        PlayDeviceAudio(m_assembly.get() + at, frameSize, false);
    }
    // The source and target may overlap, hence memmove.
    std::memmove(m_assembly.get(), m_assembly.get() + at, m_assemblyFill - at);
    m_assemblyFill -= at;
}

// On the intercom path this runs for both forms of the sound: first with the coded frame from the
// reassembly, then with PCM when the intercom calls IntercomDecoded. On the other path it sees
// only coded frames and decodes them itself.
int CVoiceTalkSession::PlayDeviceAudio(const uint8_t* frame, uint32_t size, bool isDecoded)
{
    if (!m_audioReady.load(std::memory_order_acquire)) {
        return 0;  // came before the talk opened its audio
    }
    const bool unencoded = m_unencoded.load() != 0;
    bool haveV30;
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        haveV30 = m_v30Callback != nullptr;
    }
    if (m_talkMode == 0) {
        // The V30 callback gets the one form that m_unencoded selects. The plain callback only
        // ever gets coded frames, and none on this path while m_unencoded is set.
        if (haveV30 && (unencoded == isDecoded)) {
            Deliver(true, frame, size, 1);
        } else if (!haveV30 && !unencoded && !isDecoded) {
            Deliver(false, frame, size, 1);
        }
        // Only coded frames are fed to the intercom; decoded sound came out of it and must not go
        // back in.
        if (!isDecoded && m_intercom != nullptr) {
            return m_intercom->InputStreamData(m_playPort, frame, size);
        }
        return 0;
    }
    // Sized for the largest decoded frame: 80 bytes of G.722 become 1280 bytes of PCM, against 640
    // for G.726 and 320 for G.711.
    uint8_t pcm[1280];
    uint32_t pcmBytes = 0;
    switch (m_audioType) {
    case VOICE_AUDIO_G722:
        if (size != 80 || CodecDecodeG722Frame(m_g722Decoder, frame, pcm) != 1) {
            return -1;
        }
        pcmBytes = 1280;
        break;
    case VOICE_AUDIO_G711U:
    case VOICE_AUDIO_G711A:
        if (size != 160 ||
            CodecDecodeG711Frame(m_audioType == VOICE_AUDIO_G711A ? 1 : 0, frame, reinterpret_cast<int16_t*>(pcm)) != 1) {
            return -1;
        }
        pcmBytes = 320;
        break;
    case VOICE_AUDIO_G726: {
        G726_DEC_PROC proc{};
        proc.pInput = frame;
        proc.pOutput = reinterpret_cast<int16_t*>(pcm);
        proc.nInputLen = size;
        proc.nReset = m_g726DecoderReset ? 1u : 0u;
        if (CodecDecodeG726Frame(m_g726Decoder, &proc) != 1) {
            return -1;
        }
        m_g726DecoderReset = false;
        pcmBytes = 640;
        break;
    }
    default:
        return 0;
    }
    // Unlike on the intercom path, the plain callback gets the coded frame here even when
    // m_unencoded is set.
    if (haveV30) {
        Deliver(true, unencoded ? static_cast<const void*>(pcm) : frame, unencoded ? pcmBytes : size, 1);
    } else {
        Deliver(false, frame, size, 1);
    }
    if (m_waveOut != nullptr) {
        WaveOut_InputData(m_waveOut, pcm, pcmBytes);
    }
    return 0;
}

int CVoiceTalkSession::SetVolume(uint32_t volume)
{
    if (m_talkMode == 0) {
        if (m_intercom == nullptr) {
            SetLastErrorNumber(FLK_ERR_ORDER);
            return -1;
        }
        // The low 16 bits are scaled to the range 0 to 1, so 0x8000 gives about 0.5.
        return m_intercom->SetVolume(m_playPort, static_cast<float>(volume & 0xFFFF) / 65535.0f);
    }
    if (m_waveOut == nullptr) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const uint32_t v = volume & 0xFFFF;
    // The same level goes into both halves of the word: 0x8000 becomes 0x80008000.
    return WaveOut_SetVolume(m_waveOut, v | (v << 16));
}

// Replaces only the V30 callback. On a talk begun with the plain one, the new callback takes
// precedence in DeliverEither, and setting it to null brings the plain one back.
int CVoiceTalkSession::SetDataCallBack(const VOICE_TALK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_unencoded.store(param->bUnencoded);
    m_v30Callback = param->fnCallback;
    m_v30User = param->pUser;
    return 0;
}

int CVoiceTalkSession::Stop()
{
    // Comes before CloseAudio, so link delivery has been told to stop and the send thread has
    // ended by the time the codecs and the intercom are released.
    StopSending(&m_sendThread);
    if (m_localAudio != 0) {
        CloseAudio();
    }
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::VoiceTalk.id, m_userId);
        m_moduleLinkAdded = false;
    }
    return 0;
}

// Stop must have ended the send thread first, as that thread waits on these semaphores and reads
// the ring. The destructor calls this again, and by then the pointers are null, so nothing is
// released twice.
int CVoiceTalkSession::Fini()
{
    DestroySems();
    m_frame.reset();
    m_assembly.reset();
    m_ring.reset();
    return 0;
}
