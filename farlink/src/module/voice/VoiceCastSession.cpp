/*
 * Runs one member of a broadcast: it learns the device's encoding, opens the link and sends queued
 * audio from its own thread. InitSession has to come first, as it allocates the frame and the ring
 * that InputCastData fills. InputCastData puts a 4-byte head before the payload, queues both and
 * posts m_dataQueued; SendOneFrame takes them out again under the same m_sendLock. RecvData
 * watches the link and signals m_stopSem when it is lost.
 */
#include "module/voice/VoiceCastSession.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "Intervox.h"
#include "base/baseengine/DeviceJobLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/voice/VoiceAudioType.h"

namespace {

// The 4-byte head plus up to 576 payload bytes, the MPEG2 frame size in VoiceTypeFormat.
constexpr uint32_t kFrameSize = 580;
constexpr uint32_t kThreadStack = 256 * 1024;

void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The member type of a reported device code on each path.
uint32_t MemberTypeOf(uint8_t talkMode, bool answered, uint32_t code)
{
    // The two paths return numbers from different sets, VOICE_AUDIO codes here and INTERVOX types
    // below, matching what each capture passes to Distribute.
    if (talkMode != 0) {
        return answered ? (code == 1 || code == 2 || code == 6 ? code : 0) : 0;
    }
    if (!answered) {
        return INTERVOX_TYPE_G7221;
    }
    switch (code) {
    case VOICE_AUDIO_G711U: return INTERVOX_TYPE_ULAW;
    case VOICE_AUDIO_G711A: return INTERVOX_TYPE_ALAW;
    case VOICE_AUDIO_MPEG2: return INTERVOX_TYPE_MP2;
    case VOICE_AUDIO_G726: return INTERVOX_TYPE_G726;
    case VOICE_AUDIO_AAC: return INTERVOX_TYPE_AAC32K;
    default: return INTERVOX_TYPE_G7221;
    }
}

}  // namespace

int CVoiceCastSession::InitSession(int32_t index, int32_t user, uint32_t command, uint32_t channel)
{
    m_index = index;
    m_userId = user;
    m_channel = channel;
    m_command = ChooseVoiceCommand(command, GetUserCtrl()->GetDevVersionByIndex(user));
    // The nothrow form turns a failed allocation into an error code; plain new would throw past
    // the null check.
    m_frame.reset(new (std::nothrow) uint8_t[kFrameSize]());
    if (!m_frame) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicecast [%d] alloc [%u] failed!", index, kFrameSize);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_ring.reset(new (std::nothrow) CVoiceCastRing());
    if (!m_ring) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, " Voicecast [%d] alloc sendbuf[%u] failed!", index,
                    CVoiceCastRing::kSize);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return CreateSems();
}

int CVoiceCastSession::LinkToDvr()
{
    if (m_link.load() >= 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    uint8_t query[36] = {};
    PutBe32(query, m_channel);
    uint8_t reply[8] = {};
    uint32_t got = 0;
    // A failed query doesn't stop the member: it falls back to the wideband default. At least one
    // byte must have come back, since reply[0] is the encoding.
    const bool answered =
        SimpleCommandToDvr(m_userId, kVoiceCmdAudioType, query, sizeof query, 0, reply, sizeof reply, &got, 0, 1) == 0 &&
        got >= 1;
    m_memberType = MemberTypeOf(m_talkMode, answered, reply[0]);
    uint8_t body[4];
    PutBe32(body, m_channel);
    uint8_t answer[16] = {};
    DEVICE_JOB_LINK job =
        DeviceJob(m_userId, m_index, m_command, body, sizeof body, &CVoiceCastSession::RecvData, this);
    job.quietOpen = 1;
    job.replyBody = answer;
    job.replyRoom = sizeof answer;
    job.closeLink = [this] { CloseLink(); };
    if (OpenDeviceJobLink(job, &m_link) != 0) {
        return -1;
    }
    SuspendRecvInConnection(m_link, 1);
    return 0;
}

int CVoiceCastSession::StartAudioCast(uint8_t talkMode)
{
    m_talkMode = talkMode;
    // The time-out limit is set before the link exists: the link's receive
    // thread reads it from its first report on.
    uint32_t environment = 0;
    GetGlobalCtrl()->GetNetworkEnvironment(&environment);
    const uint32_t perReceive = environment != 0 ? 15000 : 5000;
    // With a wait time of 30000 the limit is 6 time-outs of 5000, or 2 of 15000. A wait shorter
    // than one receive gives 0, and then the first time-out ends the link.
    m_timeoutLimit = GetGlobalCtrl()->GetNetworkWaitTime() / perReceive;
    if (LinkToDvr() != 0) {
        return -1;
    }
    SetRecvTimeoutInConnection(m_link, perReceive);
    // Set before the thread exists: CastThread clears it on exit, and a later store here could
    // overwrite that and leave a dead thread marked as running.
    m_threadRunning.store(true, std::memory_order_release);
    m_thread = XRT_Thread_Create(&CVoiceCastSession::CastThreadEntry, this, kThreadStack, 0);
    if (m_thread == nullptr) {
        m_threadRunning.store(false);
        CloseLink();
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicecast [%d] audio cast create AudioCastThread failed[syserr: %d]",
                    m_index, errno);
        return -1;
    }
    GetUserCtrl()->IncModuleSession(ModuleParams::VoiceCast.id, m_userId);
    // Tells Stop that the session was counted, so a start that failed earlier isn't subtracted.
    m_moduleLinkAdded = true;
    return 0;
}

int CVoiceCastSession::InputCastData(const uint8_t* data, uint32_t length)
{
    if (length + 4 > kFrameSize) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        std::memset(m_frame.get(), 0, kFrameSize);
        // On the own path a G.711 block of 320 bytes is two wire frames of 160, so the head is 2;
        // the 80-byte G.722 and G.726 blocks are one. On the Intervox path it is 1, except for
        // AAC, whose head carries the payload length in bytes.
        uint32_t head = 1;
        if (m_talkMode != 0) {
            head = m_memberType == VOICE_AUDIO_G711U || m_memberType == VOICE_AUDIO_G711A ? 2 : 1;
        } else if (m_memberType == INTERVOX_TYPE_AAC32K) {
            head = length;
        }
        PutBe32(m_frame.get(), head);
        std::memcpy(m_frame.get() + 4, data, length);
        m_frameLength = length + 4;
        // Nothing is queued once the send thread has ended, as nobody would drain the ring.
        if (m_threadRunning.load(std::memory_order_acquire)) {
            m_ring->Write(m_frame.get(), m_frameLength);
        }
    }
    // Posted after the lock is released, so the woken thread doesn't run straight into it.
    XRT_SemPost(&m_dataQueued);
    return 0;
}

int CVoiceCastSession::SendOneFrame()
{
    // The frame is copied out so that the send runs without m_sendLock; a slow link then doesn't
    // block InputCastData and, through it, the capture thread.
    uint8_t buf[kFrameSize];
    uint32_t length;
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        // The last queued frame's length says how much to take: 84 bytes for an 80-byte payload.
        length = m_frameLength;
        if (!m_ring->Read(buf, length)) {
            return 0;
        }
    }
    return SendOnLink(buf, length);
}

uint32_t CVoiceCastSession::CastThreadEntry(void* self)
{
    static_cast<CVoiceCastSession*>(self)->CastThread();
    return 0;
}

void CVoiceCastSession::CastThread()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Voicecast [%d] send audio data thread start!", m_index);
    SendUntilStopped([this] { return SendOneFrame(); }, "Voicecast [%d] send audio data error!");
    // Cleared before the loss is reported, so InputCastData has already stopped queueing by then.
    m_threadRunning.store(false, std::memory_order_release);
    ReportLostLink();
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Voicecast [%d] send audio data thread exit!", m_index);
}

// Called with each event of the link: status 0 is data, whose content is ignored, 10 is a receive
// time-out, and any other value ends the link at once. It returns 0 to carry on and -1 when the
// link is finished.
int32_t CVoiceCastSession::RecvData(void* user, void* /*data*/, uint32_t /*length*/, uint32_t status)
{
    auto* s = static_cast<CVoiceCastSession*>(user);
    if (status == 0) {
        // Unlike a talk, a member's count is cleared by data.
        s->m_timeouts = 0;
        return 0;
    }
    if (status == 10) {
        ++s->m_timeouts;
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicecast [%d] recv timeout [%d]!", s->m_index,
                    static_cast<int>(s->m_timeouts));
        // With a limit of 6, five time-outs in a row are tolerated and the sixth ends the link.
        if (s->m_timeouts < s->m_timeoutLimit) {
            return 0;
        }
        ResizeSocketBufferInConnection(s->m_link, 2, 0);
    } else {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Voicecast [%d] recv error!", s->m_index);
    }
    // The link is marked dead before the semaphore is posted, so whoever wakes on it finds the new
    // state.
    s->m_linkAlive.exchange(0);
    XRT_SemPost(&s->m_stopSem);
    return -1;
}

int CVoiceCastSession::Stop()
{
    StopSending(&m_thread);
    // The flag makes the decrement match the increment in StartAudioCast exactly once, even if
    // Stop is called again.
    if (m_moduleLinkAdded) {
        GetUserCtrl()->DecModuleSession(ModuleParams::VoiceCast.id, m_userId);
        m_moduleLinkAdded = false;
    }
    return 0;
}

// Belongs after Stop and after the member has left distribution, because InputCastData posts one
// of these semaphores and writes into m_frame.
int CVoiceCastSession::Fini()
{
    DestroySems();
    m_frame.reset();
    return 0;
}
