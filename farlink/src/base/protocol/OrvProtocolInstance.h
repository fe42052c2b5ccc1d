// Link kind 0: the private device protocol on one blocking socket (TCP, connected
// UDP or multicast), with a receive thread of its own that hands arriving data to
// the owner's callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "base/mempool/MemPool.h"
#include "base/protocol/CommandInterface.h"
#include "base/protocol/OrvLinkSettings.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSocket.h"

class IOrvProtocolInstance : public IOrvLinkSettings {
public:
    IOrvProtocolInstance();
    ~IOrvProtocolInstance() override;

    int OpenConnection(LINK_PARAM* param) override;
    int SendCommandWithRecv(uint32_t command, SEND_BUF* send, RECV_BUF* recv) override;
    int SetLinkParam(LINK_PARAM* param) override;
    int SendHeaderWithoutRecv(uint32_t command, SEND_BUF* send) override;
    int SendContentWithRecv(SEND_BUF* send, RECV_BUF* recv) override;
    int SendContentWithoutRecv(SEND_BUF* send, int32_t timeoutMs) override;
    int SendContentInPieces(SEND_BUF* send, uint32_t piece, int32_t pieceMs) override;
    int SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user) override;
    int StopLinkInConnection() override;
    int CloseConnection() override;
    int AbandonDataInSocketBuffer() override;
    int SuspendRecv(uint32_t resume) override;
    int EnableCallBack(uint32_t on) override;
    int AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback, void* user) override;
    int SetDevVersion(uint32_t version) override;
    int FreeRecvBuffer() override;

    // Called by the kind's destroy. A loop stopped from its own callback may still
    // be on its way out: then the thread gives the object back when it ends, and
    // this returns true.
    bool DeferRelease();

    static CMemPool& Pool();
    // A block from the pool, constructed; null when the pool or the heap refuses.
    static IOrvProtocolInstance* Create();
    // Destroys and gives the block back.
    static void Destroy(IOrvProtocolInstance* link);

private:
    IOrvProtocolInstance(const IOrvProtocolInstance&) = delete;
    IOrvProtocolInstance& operator=(const IOrvProtocolInstance&) = delete;

    enum RecvMode { kModeLengthPrefixed = 0, kModeStream = 1, kModePush = 2 };

    static uint32_t RecvThreadEntry(void* self);
    void RecvThreadFunc();
    int DoRealStreamRecvInFollow();
    int DoRealCommonRecvInFollow();
    int DoRealPushRecvInFollow();
    int Deliver(void* data, uint32_t len, uint32_t error);
    int DoReplyRecv(RECV_BUF* recv);
    int DoRealContentRecv(RECV_BUF* recv, uint32_t bodyLen, uint32_t timeoutMs);
    int RecvLengthPrefixedReply(RECV_BUF* recv);
    int RecvHttpReply(RECV_BUF* recv);
    int CreateSocket();
    int CheckEnableBind();
    int CreateMCastConnection();
    int OpenStreamOrDatagram();
    void CloseSocket();
    void ReleasePooledPort();
    int ScaleSocketBuffers(uint32_t sendBy, uint32_t recvBy, bool divide) override;
    void FillHeadFields(uint32_t command, struct REQ_HEAD_FIELDS* fields);
    // The socket for one system call, or -1 while closing; EndSocketUse after it.
    int SendPaced(SEND_BUF* send, int32_t ms, uint32_t piece);
    XRT_SOCKET_T BeginSocketUse();
    void EndSocketUse();
    int Recv(void* buf, uint32_t wanted, uint32_t* got, uint32_t timeoutMs, bool waitFirst = false);
    uint32_t LoopTimeout() const;
    bool OnRecvThread() const;
    void Trace() const {}

    std::atomic<int32_t> m_CommandSocket;
    uint32_t m_bIPv6;
    XRT_THREAD_T m_hRecvThread;
    std::atomic<uint32_t> m_bStopThread;
    LINK_RECV_CALLBACK m_fnRecvData;
    void* m_pUserData;
    LINK_PARAM m_struLinkParam;
    std::atomic<uint32_t> m_bEnableCallBack;
    std::atomic<uint32_t> m_bSuspendRequest;
    std::atomic<uint32_t> m_bSuspended;
    std::atomic<uint32_t> m_bSuspendEnabled;
    XRT_MUTEX_T m_lock;
    uint32_t m_dwSuspendPoll;
    std::atomic<uint32_t> bCloseSocket;
    uint32_t m_bStreamMode;
    uint32_t m_dwRecvError;
    uint32_t m_dwRecvStart;
    uint32_t m_dwRecvGot;
    uint32_t m_dwMsgLen;
    uint16_t m_wLocalPort;
    uint8_t m_HeadArea[1024];
    std::mutex m_sendLock;  // whole messages, one at a time
    uint8_t* m_pRecvBuf;
    uint32_t m_dwRecvBufSize;
    uint32_t m_dwPartLen;
    uint32_t m_dwDeliverLen;
    uint8_t* m_pBigMsg;
    uint32_t m_bNeedLength;
    uint8_t m_LengthArea[4];
    uint8_t* m_pReplyBuf;
    // The small receive mode's own area: the owner builds request heads in the head
    // area while the loop may be reading.
    uint8_t m_SmallRecvArea[1024];
    // System calls on the socket in flight; the close waits for them before the
    // descriptor is given up, so no call ever reaches a reused number.
    std::atomic<int32_t> m_nInSocket;
    std::atomic<pthread_t> m_recvThreadId;
    std::atomic<uint32_t> m_bThreadRunning;
    std::atomic<uint32_t> m_bDetached;       // the loop was stopped from its own callback
    std::atomic<uint32_t> m_bReleaseOnExit;  // 1 release asked, 2 detached thread done
    uint32_t m_bPortFromPool;
    uint32_t m_dwStreamTimeoutSet;  // the receive time-out the stream step gave the socket
    int32_t m_nStreamBlocking;      // -1 not known yet, else whether the socket blocks
};
