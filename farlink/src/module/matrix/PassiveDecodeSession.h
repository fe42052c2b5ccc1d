// Passive decode (module 11): the application pushes its stream to a decode
// channel of a matrix decoder. The session opens a link to the channel, tells
// the device where the data comes from, announces and sends the blocks, follows
// the device's 16-byte status records, and links again after a loss.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/baseengine/BaseModule.h"
#include "base/baseengine/BaseSession.h"
#include "base/baseengine/ModuleTable.h"
#include "base/baseengine/SessionPool.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const uint32_t kPassiveDecodeStartCommand = 0x40538;
const uint32_t kPassiveDecodeStopCommand = 0x40539;
const uint32_t kPassiveDecodeLinkLost = 0x8012;
const uint32_t kPassiveDecodeBlockMax = 0x40000;  // a block must be shorter
const uint32_t kPassiveDecodeChunk = 10240;
const uint32_t kPassiveDecodeRecord = 16;
const uint32_t kPassiveDecodeAnnouncement = 20;
const uint32_t kPassiveDecodeRequestSize = 40;

// The application's record (in memory only).
struct FLK_PASSIVEDECODE_PARAM {
    uint16_t wTransport;  // 0 TCP link, 1 UDP link
    uint16_t wPort;
    char sIpV4[16];
    char sIpV6[128];
    uint8_t byDataMode;  // 2: every block waits for the device's request
    uint8_t byRes[3];
};

// Whole 16-byte status records out of a byte stream the link cuts anywhere: a
// record's first part is kept until the rest comes.
class CStatusRecordReader {
public:
    template <class OnStatus>
    void Feed(const uint8_t* data, uint32_t length, OnStatus&& onStatus)
    {
        uint32_t at = 0;
        if (m_tailLength > 0) {
            const uint32_t take = std::min(length, kPassiveDecodeRecord - m_tailLength);
            std::memcpy(m_tail + m_tailLength, data, take);
            m_tailLength += take;
            at = take;
            if (m_tailLength < kPassiveDecodeRecord) {
                return;
            }
            m_tailLength = 0;
            onStatus(Status(m_tail));
        }
        while (length - at >= kPassiveDecodeRecord) {
            onStatus(Status(data + at));
            at += kPassiveDecodeRecord;
        }
        m_tailLength = length - at;
        std::memcpy(m_tail, data + at, m_tailLength);
    }
    void Reset() { m_tailLength = 0; }
    uint32_t Pending() const { return m_tailLength; }

private:
    static uint32_t Status(const uint8_t* p)
    {
        return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    uint8_t m_tail[kPassiveDecodeRecord] = {};
    uint32_t m_tailLength = 0;
};

// The 36-byte link request block (wire form).
void BuildPassiveLinkBlock(const FLK_PASSIVEDECODE_PARAM& p, bool relink, uint8_t* out36);
// {20, length, 12 zero bytes}, network order.
void BuildPassiveAnnouncement(uint32_t length, uint8_t* out20);

class CPassiveDecodeSession : public CBaseSession<CPassiveDecodeSession>,
                              public CPooledSession<CPassiveDecodeSession> {
public:
    ~CPassiveDecodeSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override;
    int Fini() override;

    int InitSession(int32_t index, int32_t user, uint32_t channel, const FLK_PASSIVEDECODE_PARAM* param);
    int Start();
    int SendData(const void* buffer, uint32_t length);
    int32_t GetPassiveDecodeStatus() const;

    // The TCP link's stream of status records; a part of a record is kept for the next call.
    static int32_t PassiveDecodeRecvCallBack(void* self, void* data, uint32_t length, uint32_t code);

private:
    int LinkToDvr();
    int CreateUdpLink();
    void CloseLink();
    int RelinkToDvr();
    int CheckReLink();
    int ParseRecvExData(const uint8_t* body, uint32_t length);
    int DoSendPassiveCommand();
    // Sends the staged length of data in chunks. SendData hands the caller's
    // block itself: it is sent before SendData returns, so it needs no copy.
    int DoSendPassiveDecodeData(int32_t link, const uint8_t* data);
    static uint32_t PassiveDecodeThread(void* self);
    void RunThread();
    void ApplyRecord(uint32_t status);
    int32_t OnReceive(const uint8_t* data, uint32_t length, uint32_t code);

    std::atomic<int32_t> m_nTcpCommandIndex{-1};
    std::atomic<int32_t> m_udpLink{-1};
    int32_t m_index = -1;
    std::atomic<int32_t> m_nTimeDegree{0};
    XRT_THREAD_T m_thread = nullptr;
    XRT_SEM_T m_semExitThread = nullptr;
    XRT_SEM_T m_semNeedSendData = nullptr;
    int32_t m_user = -1;
    uint32_t m_channel = 0;
    uint8_t m_linkBlock[36] = {};
    FLK_PASSIVEDECODE_PARAM m_param = {};
    uint16_t m_port = 0;
    uint16_t m_transport = 0;
    std::atomic<uint32_t> m_errorCount{0};
    std::atomic<int32_t> m_relinkAllowed{0};
    std::atomic<int32_t> m_deviceStatus{-1};
    std::atomic<int32_t> m_paused{0};
    uint8_t m_noHandshake = 0;
    uint32_t m_staged = 0;
    // The redirect of a status-955 reply.
    char m_redirectIp[16] = {};
    uint16_t m_redirectPort = 0;
    int32_t m_redirectChannel = -1;
    int32_t m_redirectFlag = 0;
    // The records of the TCP link; a relink starts them afresh.
    std::mutex m_recordLock;
    CStatusRecordReader m_records;
    bool m_moduleLinkAdded = false;
};

using CPassiveDecodeModule = CBaseModule<CPassiveDecodeSession, ModuleParams::PassiveDecode.id, CPassiveDecodeSession,
                                         ModuleParams::PassiveDecode.cap>;

class CPassiveDecodeInterface {
public:
    virtual ~CPassiveDecodeInterface() {}
    virtual int Init() = 0;
    virtual int Fini() = 0;
    virtual int StartPassiveDecode(int32_t user, uint32_t channel, const FLK_PASSIVEDECODE_PARAM* param,
                                   int32_t* handle) = 0;
    virtual int StopPassiveDecode(int32_t handle) = 0;
    virtual int SendData(int32_t handle, const void* buffer, uint32_t length) = 0;
    virtual int32_t GetPassiveDecodeStatus(int32_t handle) = 0;
};

class CPassiveDecodeEngine : public CPassiveDecodeInterface, public CPassiveDecodeModule {
public:
    int Init() override;
    int Fini() override;
    int StartPassiveDecode(int32_t user, uint32_t channel, const FLK_PASSIVEDECODE_PARAM* param,
                           int32_t* handle) override;
    int StopPassiveDecode(int32_t handle) override;
    int SendData(int32_t handle, const void* buffer, uint32_t length) override;
    int32_t GetPassiveDecodeStatus(int32_t handle) override;
};

CPassiveDecodeEngine* GetPassiveDecodeEngineInstance();
