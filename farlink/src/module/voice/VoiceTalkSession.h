// Voice talk (module 8): one talk is one session, two-way speech with one
// voice channel of a logged-in device. The audio goes through Intervox (talk
// mode 0) or through the SDK's own wave devices and speech codecs (talk mode
// 1), or is left to the application (no local audio: the "MR" forms).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "base/codec/CodecWrapper.h"
#include "base/wave/WaveFormat.h"
#include "module/voice/VoiceAudioType.h"
#include "module/voice/VoiceSender.h"
#include "module/voice/VoiceSendRing.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

class CWaveIn;
class CWaveOut;
class IntercomInterface;
struct INTERVOX_DATA;

// (talk handle, data, length, audio flag: 0 local audio, 1 device audio, user value)
typedef void (*VOICE_DATA_CALLBACK)(int32_t handle, const char* data, uint32_t length, uint8_t audioFlag, void* user);

// The start record, in memory: callback and user value are pointer-sized.
struct VOICE_TALK_PARAM {
    int32_t lUserID;
    uint32_t bLocalAudio;      // 1: the SDK captures and plays
    uint32_t dwCommand;        // 0x30500, or 0: by the device's version
    uint32_t dwChannel;        // 0-based
    uint32_t bUnencoded;       // 1: the V30 callback gets PCM
    VOICE_DATA_CALLBACK fnCallback;
    void* pUser;
    int32_t iSocket;           // a device-initiated connection
    uint8_t byDeviceInitiated;
    uint8_t byAudioType;       // of a device-initiated talk
    uint8_t byRes[2];
};

class CVoiceTalkSession : public CBaseSession<CVoiceTalkSession>,
                          public CPooledSession<CVoiceTalkSession>,
                          private CVoiceSender {
public:
    CVoiceTalkSession();
    ~CVoiceTalkSession() override;
    int32_t GetUserID() override { return m_userId; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index, const VOICE_TALK_PARAM* param);
    int StartVoiceTalk();
    int SetVolume(uint32_t volume);
    int SendData(const void* data, uint32_t length);
    int SetDataCallBack(const VOICE_TALK_PARAM* param);

    uint32_t Command() const { return m_command; }
    uint32_t AudioType() const { return m_audioType; }

private:
    int LinkToDvr();
    int OpenAudio();
    int OpenIntercom();
    int OpenOwnAudio();
    void CloseAudio();
    void OnWaveInData(const uint8_t* data, uint32_t length, bool isPcm);
    int ProcessDeviceAudio(const uint8_t* data, uint32_t length);
    void AssembleDeviceAudio(const uint8_t* payload, uint32_t length, uint32_t frameSize);
    int PlayDeviceAudio(const uint8_t* frame, uint32_t size, bool isDecoded);
    int SendOneFrame();
    void SendAudioThread();
    void Deliver(bool v30, const void* data, uint32_t length, uint8_t audioFlag);
    // The V30 callback when set, else the plain one.
    void DeliverEither(const void* data, uint32_t length, uint8_t audioFlag);

    static int32_t RecvAudioData(void* user, void* data, uint32_t length, uint32_t status);
    static void WaveInCallback(uint8_t* data, uint32_t length, uintptr_t user);
    static void IntercomEncoded(INTERVOX_DATA* data, void* user);
    static void IntercomPcm(INTERVOX_DATA* data, void* user);
    static void IntercomDecoded(INTERVOX_DATA* data, void* user);
    static uint32_t SendThreadEntry(void* self);

    uint32_t m_localAudio = 0;
    uint32_t m_command = 0;
    uint32_t m_channel = 0;
    std::atomic<uint32_t> m_unencoded{0};
    std::unique_ptr<uint8_t[]> m_assembly;  // 10240 bytes
    uint32_t m_assemblyFill = 0;
    std::unique_ptr<uint8_t[]> m_frame;     // 1024 bytes
    uint32_t m_frameLength = 0;
    std::unique_ptr<CVoiceSendRing> m_ring;
    XRT_THREAD_T m_sendThread = nullptr;
    // Frames go into the ring only while the send thread runs.
    std::atomic<bool> m_sending{false};
    bool m_moduleLinkAdded = false;
    WAVE_FORMAT m_format{};
    IntercomInterface* m_intercom = nullptr;
    CWaveIn* m_waveIn = nullptr;
    CWaveOut* m_waveOut = nullptr;
    intptr_t m_g722Encoder = 0;
    intptr_t m_g722Decoder = 0;
    intptr_t m_g726EncoderBlock = 0;
    void* m_g726Encoder = nullptr;
    intptr_t m_g726DecoderBlock = 0;
    void* m_g726Decoder = nullptr;
    bool m_g726DecoderReset = false;
    bool m_g726EncoderReset = false;
    bool m_audioInHeld = false;
    // Device audio reaches the audio objects only once they are open: the
    // link's receive side runs from the end of the link step on.
    std::atomic<bool> m_audioReady{false};
    int32_t m_capPort = -1;
    int32_t m_playPort = -1;
    // Each callback and its user value change together under the lock.
    std::mutex m_callbackLock;
    VOICE_DATA_CALLBACK m_plainCallback = nullptr;
    void* m_plainUser = nullptr;
    VOICE_DATA_CALLBACK m_v30Callback = nullptr;
    void* m_v30User = nullptr;
    uint32_t m_audioType = VOICE_AUDIO_G722;
    uint8_t m_aacSubType = 0;
    // Written by the start while the link's receive thread may already count.
    std::atomic<uint32_t> m_timeouts{0};
    std::atomic<uint32_t> m_timeoutLimit{6};
    std::mutex m_sendLock;
    int32_t m_deviceSocket = -1;
    uint8_t m_deviceInitiated = 0;
    uint8_t m_talkMode = 0;
    uint32_t m_cardCount = 0;
};

using CVoiceTalkModule =
    CBaseModule<CVoiceTalkSession, ModuleParams::VoiceTalk.id, CVoiceTalkSession, ModuleParams::VoiceTalk.cap>;

// The engine's operations (slots 3 to 7); 0 or -1 with the last error.
int VoiceTalkEngineInit();
int VoiceTalkEngineFini();
int StartVoiceCom(const VOICE_TALK_PARAM* param, int32_t* indexOut);
int StopVoiceCom(int32_t index);
int SetVoiceComClientVolume(int32_t index, uint32_t volume);
int VoiceComSendData(int32_t index, const void* data, uint32_t length);
int SetVoiceDataCallBack(int32_t index, const VOICE_TALK_PARAM* param);
