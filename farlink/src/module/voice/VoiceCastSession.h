// Voice broadcast (module 10): one local capture for the process, sent to up
// to 100 device voice channels (members), each with its own link, ring and
// send thread. Every capture block is encoded once per format.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "module/voice/VoiceSender.h"
#include "module/voice/VoiceSendRing.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

class CVoiceCastSession : public CBaseSession<CVoiceCastSession>,
                          public CPooledSession<CVoiceCastSession>,
                          private CVoiceSender {
public:
    ~CVoiceCastSession() override { Fini(); }
    int32_t GetUserID() override { return m_userId; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index, int32_t user, uint32_t command, uint32_t channel);
    int StartAudioCast(uint8_t talkMode);
    // Frames one encoded block and queues it; -1 when it does not fit 580 bytes.
    int InputCastData(const uint8_t* data, uint32_t length);

    // Own path: the device code (0, 1, 2, 6); Intervox path: the Intervox type 1 to 6.
    uint32_t MemberType() const { return m_memberType; }
    bool Sending() const { return m_threadRunning.load(std::memory_order_acquire); }
    uint32_t Command() const { return m_command; }

private:
    int LinkToDvr();
    int SendOneFrame();
    void CastThread();
    static uint32_t CastThreadEntry(void* self);
    static int32_t RecvData(void* user, void* data, uint32_t length, uint32_t status);

    uint32_t m_channel = 0;
    uint32_t m_command = 0;
    uint8_t m_talkMode = 0;
    std::unique_ptr<uint8_t[]> m_frame;  // 580 bytes
    uint32_t m_frameLength = 0;
    XRT_THREAD_T m_thread = nullptr;
    std::mutex m_sendLock;
    std::atomic<bool> m_threadRunning{false};
    uint32_t m_timeouts = 0;
    uint32_t m_timeoutLimit = 6;
    std::unique_ptr<CVoiceCastRing> m_ring;
    uint32_t m_memberType = 0;
    bool m_moduleLinkAdded = false;
};

using CVoiceCastModule =
    CBaseModule<CVoiceCastSession, ModuleParams::VoiceCast.id, CVoiceCastSession, ModuleParams::VoiceCast.cap>;

// (data, length, user value), on the capture thread.
typedef void (*VOICE_CAST_CALLBACK)(const char* data, uint32_t length, void* user);

// The engine's operations (slots 3 to 7); 0 or -1 with the last error.
int VoiceCastEngineInit();
int ClientAudioStart(VOICE_CAST_CALLBACK callback, void* user);
int ClientAudioStop();
int AddDVR(int32_t user, uint32_t command, uint32_t channel, int32_t* indexOut);
int DelDVR(int32_t user);
int DelDVR_V30(int32_t index);
