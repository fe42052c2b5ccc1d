// Link kind 3: the private device protocol without a thread per link. The socket
// is bound to the process's completion queue; every send and receive is a posted
// operation, and the queue's workers run the receive logic and the owner's callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/mempool/MemPool.h"
#include "base/protocol/CommandInterface.h"
#include "base/protocol/OrvLinkSettings.h"
#include "xrt/XrtAsyncIO.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtSocket.h"
#include "xrt/XrtSync.h"

class IOrvAsyncIOInstance : public IOrvLinkSettings {
public:
    IOrvAsyncIOInstance();
    ~IOrvAsyncIOInstance() override;

    int OpenConnection(LINK_PARAM* param) override;
    int SendCommandWithRecv(uint32_t command, SEND_BUF* send, RECV_BUF* recv) override;
    int SetLinkParam(LINK_PARAM* param) override;
    int SendHeaderWithoutRecv(uint32_t command, SEND_BUF* send) override;
    int SendContentWithRecv(SEND_BUF* send, RECV_BUF* recv) override;
    int SendContentWithoutRecv(SEND_BUF* send, int32_t timeoutMs) override;
    int SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user) override;
    int StopLinkInConnection() override;
    int CloseConnection() override;
    int AbandonDataInSocketBuffer() override;
    int SuspendRecv(uint32_t resume) override;
    int EnableCallBack(uint32_t on) override;
    int AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback, void* user) override;

    static CMemPool& Pool();
    static IOrvAsyncIOInstance* Create();
    // Gives back the owner's hold. The object goes when the last operation that
    // holds it has completed: at once when none is outstanding, else at the end of
    // that completion (one that runs the callback which released the link, say).
    static void Destroy(IOrvAsyncIOInstance* link);

    // Operations posted and not yet completed (for checks; while the owner holds it).
    int32_t Outstanding() const { return m_nHolds.load() - 1; }

    enum OpType { kOpReply = 0, kOpStream = 1, kOpPacket = 2, kOpSend = 3, kOpPush = 4, kOpOther = 5 };

    struct IoOp {
        uint32_t type;
        IOrvAsyncIOInstance* owner;
        uint8_t* buf;
        uint32_t wanted;
    };

private:
    IOrvAsyncIOInstance(const IOrvAsyncIOInstance&) = delete;
    IOrvAsyncIOInstance& operator=(const IOrvAsyncIOInstance&) = delete;

    // A send owns its bytes until it completes, so nothing the caller or a later
    // send does can touch bytes still on their way.
    struct SendOp {
        IoOp io;
        uint32_t len;
        bool wipe;
        SendOp* next;
        uint8_t data[1];
    };

    static void OnComplete(uint32_t error, uint32_t bytes, void* user);
    // Lets go of one hold; the last frees the object.
    static void LetGo(IOrvAsyncIOInstance* link);
    void OnReplyPart(uint32_t error, uint32_t bytes);
    void OnStream(uint32_t type, uint32_t error, uint32_t bytes);
    void OnPacket(uint32_t error, uint32_t bytes);
    // 0, or the error number that ends receiving.
    uint32_t TakePackets();
    uint32_t StartBigPacket();
    void ReleaseBigPacket();

    int PostRecv(uint32_t type, uint8_t* buf, uint32_t len);
    int PostSend(uint8_t* data, uint32_t len, bool wipe);
    bool StartSend(SendOp* op);
    void OnSendDone();
    static void FreeSendOp(SendOp* op);
    int WaitReply(uint32_t timeoutMs);
    void Deliver(void* data, uint32_t len, uint32_t error);
    // Until nothing is outstanding but the completion the caller may be inside.
    void WaitOutstanding();
    bool InOwnCompletion() const;
    bool Halted() const { return m_bClosed.load() != 0 || m_bStop.load() != 0; }

    int CreateSocket(int type);
    int BindLocal();
    int BindToQueue();
    void CloseSocketLocked();
    void ReleasePooledPort();
    int ScaleSocketBuffers(uint32_t sendBy, uint32_t recvBy, bool divide) override;
    uint32_t BuildHead(uint32_t command, uint32_t bodyLen, uint8_t* out);

    std::atomic<int32_t> m_CommandSocket;
    XRT_MUTEX_T m_sockLock;
    std::atomic<XRT_ASYNCIO_QUEUE_T> m_hAsyncIO;
    std::atomic<LINK_RECV_CALLBACK> m_fnRecvData;
    std::atomic<void*> m_pUserData;
    LINK_PARAM m_struLinkParam;
    std::atomic<uint32_t> m_bEnableCallBack;
    IoOp m_recvOp;
    IoOp m_replyOp;
    std::atomic<uint32_t> m_bReceiving;
    XRT_MUTEX_T m_sendLock;
    XRT_SEM_T m_hReplySem;
    std::atomic<uint32_t> m_bClosed;
    // The outstanding count and the object's life in one: one hold for the owner
    // until it destroys the link, and one for every operation from before it is
    // posted until after its completion's last touch of the object.
    std::atomic<int32_t> m_nHolds;
    uint32_t m_bIPv6;
    uint8_t* m_pRecvBuf;
    uint32_t m_dwRecvBufSize;
    uint32_t m_dwHeld;
    uint8_t* m_pBigPacket;
    uint32_t m_dwBigFill;
    uint32_t m_dwBigUnits;
    uint32_t m_dwPacketLen;
    uint32_t m_bNeedLength;
    uint16_t m_wLocalPort;
    uint32_t m_bPortFromPool;
    std::atomic<uint32_t> m_bStop;
    // The reply read: its head area, what it still wants and how it ended.
    uint8_t m_ReplyHead[16];
    std::atomic<uint32_t> m_dwReplyWanted;
    std::atomic<uint32_t> m_dwReplyError;
    // Sends waiting for the one on the socket, in order.
    XRT_MUTEX_T m_sendQueueLock;
    bool m_bSending;
    SendOp* m_pSendHead;
    SendOp* m_pSendTail;
};
