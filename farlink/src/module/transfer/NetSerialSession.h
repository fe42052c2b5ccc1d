// Transparent serial channel (module 4): bytes the application sends go to a
// serial port of the device in packets of at most 1024 bytes; bytes from the
// port come back through a data callback. The alarm-host channel and the
// algorithm-debug channel differ only in the start command and callback form.
// A send thread writes the packets and relinks after a loss.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const uint32_t kSerialStartCommand = 0x30600;
const uint32_t kAlgoDebugStartCommand = 0x30602;
const uint32_t kAlarmHostSerialStartCommand = 0x30603;

const uint32_t kSerialPacketMax = 1024;
const uint32_t kSerialPacketHead = 8;
const uint32_t kSerialPayloadMax = kSerialPacketMax - kSerialPacketHead;

const uint32_t kSerialLost = 0x8004;
const uint32_t kSerialReconnecting = 0x8007;
const uint32_t kSerialReconnected = 0x8008;

// Data callback (serial and algorithm-debug channels).
typedef void (*SERIAL_DATA_CALLBACK)(int32_t handle, char* data, uint32_t length, void* user);
// Alarm-host data callback: the port word and 0 (status 20) or 1 (status 57).
typedef void (*ALARMHOST_SERIAL_DATA_CALLBACK)(int32_t handle, int32_t port, int32_t flag, char* data,
                                               uint32_t length, void* user);

// The start record the exports fill; it lives in memory only.
struct SERIAL_START_PARAM {
    int32_t user = -1;
    uint32_t serialType = 0;  // or the alarm host's serial port type
    uint32_t command = 0;
    SERIAL_DATA_CALLBACK dataCallBack = nullptr;
    void* dataUser = nullptr;
    uint32_t res1 = 0;
    void* alarmHostUser = nullptr;
    ALARMHOST_SERIAL_DATA_CALLBACK alarmHostCallBack = nullptr;
};

// The request to a push-mode device: serial type, the session index (low 16
// bits), two zero bytes.
const uint32_t kSerialPushRequestSize = 8;
void BuildSerialPushRequest(uint32_t serialType, int32_t index, uint8_t* out8);
// Packet i (0-based) of a send of `length` bytes: [length + 8][channel][payload].
// The packet length, or 0 when the send has no such packet.
uint32_t BuildSerialPacket(uint32_t channel, const uint8_t* data, uint32_t length, uint32_t i, uint8_t* out1024);

// Hands one device message of a channel to its callback by the start record's
// form. True when the message resets the channel's time-out count. Messages
// shorter than their head are dropped.
bool DeliverSerialMessage(const SERIAL_START_PARAM& record, int32_t handle, const uint8_t* m, uint32_t length);

class CNetSerialSession : public CBaseSession<CNetSerialSession>, public CPooledSession<CNetSerialSession> {
public:
    CNetSerialSession() = default;
    ~CNetSerialSession() override;
    int32_t GetUserID() override { return m_record.user; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index);
    int SerialStart(int32_t index, const SERIAL_START_PARAM* record);
    int SerialStartForPush(int32_t user, int32_t socket);
    int SerialSend(int32_t channel, const void* data, uint32_t length);

    static int32_t SerialRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    // One send: the caller's bytes copied, so that a send that outlives
    // SerialSend's wait reads only its own buffer.
    struct SendJob {
        uint64_t id = 0;
        int32_t channel = 0;
        std::vector<uint8_t> data;
    };

    int StartSerial();
    int OpenSerialLink();
    int Relink();
    int DoSendData(const SendJob& job);
    void RunSendThread();
    static uint32_t SerialSendThread(void* self);
    int32_t OnReceive(const uint8_t* m, uint32_t length, uint32_t code);
    void RaiseException(uint32_t type);

    std::atomic<int32_t> m_link{-1};
    std::atomic<int32_t> m_index{-1};
    std::atomic<int32_t> m_stop{0};
    std::atomic<uint32_t> m_ticks{0};
    std::atomic<uint32_t> m_tickLimit{0};
    SERIAL_START_PARAM m_record;
    XRT_THREAD_T m_thread = nullptr;
    XRT_SEM_T m_stopSem = nullptr;
    XRT_SEM_T m_sendSem = nullptr;
    XRT_SEM_T m_semSendFini = nullptr;
    XRT_MUTEX_T m_sendLock;
    bool m_sendLockMade = false;
    // The pending job and the outcome of the last finished one.
    std::mutex m_jobLock;
    std::shared_ptr<const SendJob> m_pending;
    uint64_t m_nextJob = 0;
    uint64_t m_doneJob = 0;
    bool m_bSendFalg = false;
    std::atomic<int32_t> m_relinking{0};
    int32_t m_pushSocket = -1;
    uint8_t m_pushMode = 0;
    bool m_moduleLinkAdded = false;
};

using CNetSerialModule =
    CBaseModule<CNetSerialSession, ModuleParams::Serial.id, CNetSerialSession, ModuleParams::Serial.cap>;

class CNetSerialInterface {
public:
    virtual ~CNetSerialInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int SerialStart(const SERIAL_START_PARAM* record, int32_t* handle) = 0;
    virtual int SerialStop(int32_t handle) = 0;
    virtual int SerialSend(int32_t handle, int32_t channel, const void* data, uint32_t length) = 0;
    virtual int SerialStartForPush(int32_t user, int32_t handle, int32_t socket) = 0;
};

class CNetSerialEngine : public CNetSerialInterface, public CNetSerialModule {
public:
    int Init() override;
    int Fini() override;
    int SerialStart(const SERIAL_START_PARAM* record, int32_t* handle) override;
    int SerialStop(int32_t handle) override;
    int SerialSend(int32_t handle, int32_t channel, const void* data, uint32_t length) override;
    int SerialStartForPush(int32_t user, int32_t handle, int32_t socket) override;
};

CNetSerialEngine* GetNetSerialEngineInstance();
