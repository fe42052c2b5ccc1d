// Link kind 1: live view and playback over RTSP, carried by a Relaytap session.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/mempool/MemPool.h"
#include "base/protocol/CommandInterface.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"

// Presents one Relaytap session as a link of the common command interface. Calls arrive from two
// sides: the owner's through the overrides, and Relaytap's through the static callbacks on its own
// threads, which is why the state flags are atomic and the class carries locks. The overrides with
// inline bodies do no work and refuse with a fixed negative code. Bytes of transport 1 are
// gathered in a buffer until whole frames can be delivered.
class IRtspProtocolInstance : public ICommandInterface {
public:
    static IRtspProtocolInstance* Create();
    static void Destroy(IRtspProtocolInstance* link);

    IRtspProtocolInstance();
    ~IRtspProtocolInstance() override;

    int OpenConnection(LINK_PARAM* param) override;
    int SendCommandWithRecv(uint32_t command, SEND_BUF* send, RECV_BUF* recv) override;
    int SetLinkParam(LINK_PARAM* param) override;
    int SendHeaderWithoutRecv(uint32_t, SEND_BUF*) override { return -2; }
    int SendContentWithRecv(SEND_BUF*, RECV_BUF*) override { return -2; }
    int SendContentWithoutRecv(SEND_BUF*, int32_t) override { return -2; }
    int SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user) override;
    int StopLinkInConnection() override;
    int CloseConnection() override;
    int ResizeSocketBuffer(uint32_t, uint32_t) override { return -2; }
    int ShrinkSocketBuffer(uint32_t, uint32_t) override { return -2; }
    int SetRecvTimeout(uint32_t) override { return -2; }
    // ShellExecuteCommand::CreateCommandInstance calls this before the open and does not look at
    // the result, so the refusal does not stop a short command on this link.
    int SetCommandTimeout(uint32_t) override { return -2; }
    int AbandonDataInSocketBuffer() override { return -2; }
    int SuspendRecv(uint32_t resume) override;
    int EnableCallBack(uint32_t on) override;
    int AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback, void* user) override;
    // This and FreeRecvBuffer refuse with -1 where the other inline overrides give -2, so a caller
    // must not test for -2 alone.
    int SetDevVersion(uint32_t) override { return -1; }
    int FreeRecvBuffer() override { return -1; }

    static int TransportOf(uint32_t linkMode);
    int Transport() const { return m_nTransport; }
    int Session() const { return m_nSession; }

    // Relaytap's callbacks, on its threads.
    static int MsgCallBack(int session, int type, void* info, int value, const char* text, int* textLen);
    // CTransUnitMgr::CreateSession passes Relaytap a null third argument, so the session number is
    // what ties the data to a link here.
    static int DataCallBack(int session, int dataType, int track, const char* data, int len);

    // The transport code of the link mode, and the reassembly buffer for transport 1.
    int SetupTransport(uint32_t linkMode);
    // Transport 1: appends and delivers the complete frames held (exposed for tests).
    void ProcTcpData(const uint8_t* data, uint32_t len);
    uint32_t HeldBytes() const { return m_dwTcpHeld; }

private:
    // A copy would share the session number and the raw buffer pointer, and would duplicate a
    // semaphore and mutexes that may be in use.
    IRtspProtocolInstance(const IRtspProtocolInstance&) = delete;
    IRtspProtocolInstance& operator=(const IRtspProtocolInstance&) = delete;

    static CMemPool& Pool();
    int TakePorts();
    void ReturnPorts();
    int OnMessage(int type, void* info, const char* text, int* textLen);
    int OnData(const char* data, int len);
    void ParkWhileSuspended();
    int Deliver(const void* data, uint32_t len, uint32_t error);

    // Zero can be a valid session: CTransUnitMgr::CreateSession counts any result from 0 up as
    // live and returns -1 when it cannot reach Relaytap.
    int m_nSession;
    int m_nTransport;
    LINK_PARAM m_struLinkParam;
    LINK_RECV_CALLBACK m_fnRecvData;
    void* m_pUserData;
    std::atomic<uint32_t> m_bEnableCallBack;
    std::atomic<uint32_t> m_bStopped;
    XRT_SEM_T m_describeSem;
    uint8_t m_StreamHeader[40];
    uint32_t m_dwHeaderLen;
    XRT_MUTEX_T m_dataLock;
    std::atomic<uint32_t> m_bSuspendRequest;
    std::atomic<uint32_t> m_bSuspended;
    std::atomic<uint32_t> m_bSuspendEnabled;
    XRT_MUTEX_T m_lock;
    uint32_t m_dwSuspendPoll;
    uint8_t* m_pTcpBuf;
    uint32_t m_dwTcpHeld;
    std::atomic<uint32_t> m_bSsrcFilter;
    std::atomic<uint32_t> m_dwSsrc1;
    std::atomic<uint32_t> m_dwSsrc2;
    char m_szSdp[2048];
    uint32_t m_dwSdpLen;
    char m_szRedirect[1024];
    uint16_t m_wCtrlTcpPort;
    uint16_t m_wTcpPort1;
    uint16_t m_wTcpPort2;
    uint16_t m_wUdpPort1;
    uint16_t m_wUdpPort2;
};

void RegisterRtspLinkKindFunctions();
