// The heartbeat link of a push-mode user (module 18): the connection the device
// logged in on, kept for the user's lifetime. It answers the device's keep-alive,
// logout and alarm packets, reports silence, and carries the application's
// commands one at a time, matched to their answers by sequence and command.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/baseengine/BaseSession.h"
#include "base/baseengine/SessionPool.h"
#include "base/protocol/LinkRecords.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

const uint32_t kCmsRecvBufferSize = 0x200000;
const uint32_t kCmsSendBufferSize = 1024;

class CCmsSession : public CBaseSession<CCmsSession>, public CPooledSession<CCmsSession> {
public:
    ~CCmsSession() override;
    int32_t GetUserID() override { return m_user; }
    int Stop() override { return StopCms(); }
    int Fini() override;

    int InitSession(int32_t index, int32_t user, int32_t socket, uint16_t heartbeatTime, uint8_t overtimes);
    int StartCms();
    int StopCms();
    int SendCommandUseHeartLink(SHORT_CMD_REQ* request);
    void GetHeartParam(uint16_t* heartbeatTime, uint8_t* overtimes) const;
    uint32_t PeriodMs() const { return m_periodMs; }

    static int32_t CmsRecvCallBack(void* self, void* data, uint32_t length, uint32_t status);
    // Appends received bytes and handles every complete packet; -1 when they were dropped.
    int ProcessCmsData(const uint8_t* data, uint32_t length);

private:
    int OpenHeartLink();
    void ProcessCmsRecv(const uint8_t* packet, uint32_t headLength, const uint8_t* head, uint32_t contentLength);
    void ProcessAnswer(const uint8_t* packet, uint32_t headLength, const uint8_t* head, uint32_t contentLength);
    int SendResponse(const uint8_t* packet, uint32_t headLength, uint32_t command);
    void ProcessRecvException();
    void ReportLogout();
    void ProcessPushAlarm(const uint8_t* packet, uint32_t length);
    void ProcessPushAlarmEx(const uint8_t* packet, uint32_t length);
    int SendOnLink(const uint8_t* bytes, uint32_t length);

    int32_t m_index = -1;
    int32_t m_user = -1;
    std::atomic<int32_t> m_link{-1};
    std::atomic<int32_t> m_nTimeOutCounter{0};
    XRT_SEM_T m_semExit = nullptr;
    std::atomic<uint8_t> m_bCmsStop{0};
    int32_t m_socket = -1;
    uint8_t m_sendBuf[kCmsSendBufferSize] = {};
    uint16_t m_wHeartbeatTime = 15;
    uint8_t m_byOvertimes = 3;
    std::atomic<uint8_t> m_exceptionReported{0};
    std::atomic<int32_t> m_lostPeriods{0};
    uint32_t m_periodMs = 20000;
    bool m_moduleLinkAdded = false;
    bool m_registered = false;

    // The command waiting for its answer; the receive thread hands an answer over
    // only while this names its sequence and command.
    XRT_MUTEX_T m_pendLock;
    bool m_pendLockMade = false;
    uint32_t m_nSequence = 0;
    bool m_pending = false;
    uint32_t m_pendingCommand = 0;
    bool m_answerReady = false;
    uint32_t m_answerStatus = 0;
    std::vector<uint8_t> m_answer;

    // Answers from the receive thread and commands from the application share the socket.
    XRT_MUTEX_T m_sendLock;

    uint8_t* m_recvBuf = nullptr;
    uint32_t m_nWritePos = 0;
};
