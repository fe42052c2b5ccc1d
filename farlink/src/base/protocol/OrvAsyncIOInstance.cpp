// Kind 3 link: opening, posted sends, the reply read and the close sequence.
// The receive completions are in OrvAsyncIORecv.cpp.
#include "base/protocol/OrvAsyncIOInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/LinkLocalBind.h"
#include "base/globalcontrol/LastError.h"
#include "base/mempool/BoostMemPool.h"
#include "base/protocol/ProtocolAsyncIOManager.h"
#include "base/protocol/StatusToError.h"
#include "base/protocol/WireBytes.h"
#include "base/protocol/WireHeads.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtTimeScale.h"

namespace {

// 256 KiB. The constructor records only this size in m_dwRecvBufSize and leaves m_pRecvBuf null.
const uint32_t kRecvBufSize = 0x40000;
// A reply body the link allocates itself is bounded as the private link's is.
const uint32_t kMaxReplyBody = 0x300000;
// 30 MiB against the usual 3 MiB. SendCommandWithRecv applies it to two commands, and only when
// the caller gave no buffer of its own.
const uint32_t kMaxReplyBodyLarge = 0x1E00000;

// Keeps the low 32 bits of the address, which is enough to tell links apart in the log. The result
// can't be turned back into a pointer on a 64-bit build.
unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

// The pool is a function-local static, so it is built on the first call, and the language makes
// that first call thread-safe. The limit works out at 10240 / 16 = 640 chunks.
CMemPool& IOrvAsyncIOInstance::Pool()
{
    // 16 objects a chunk, 10240 at most.
    static CMemPool pool(sizeof(IOrvAsyncIOInstance), 16, 10240);
    return pool;
}

// The object is built in place inside a pool block, so it has to be given back through Destroy and
// never with delete. Returns null when the pool has no block to give.
IOrvAsyncIOInstance* IOrvAsyncIOInstance::Create()
{
    void* block = Pool().Alloc(sizeof(IOrvAsyncIOInstance));
    if (block == nullptr) {
        return nullptr;
    }
    return new (block) IOrvAsyncIOInstance;
}

void IOrvAsyncIOInstance::Destroy(IOrvAsyncIOInstance* link)
{
    if (link != nullptr) {
        LetGo(link);
    }
}

void IOrvAsyncIOInstance::LetGo(IOrvAsyncIOInstance* link)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last hold. With
    // the owner's hold and one pending receive the count is 2: Destroy brings it to 1 and returns,
    // and the receive's completion then frees the object.
    if (link->m_nHolds.fetch_sub(1) != 1) {
        return;
    }
    // The memory belongs to the pool, so the destructor is called by hand and the block is
    // returned separately. The link must not be touched after this.
    link->~IOrvAsyncIOInstance();
    Pool().Free(link, sizeof(IOrvAsyncIOInstance));
}

// m_nHolds starts at 1, the owner's hold. The reply semaphore stays null until a link is opened or
// a socket attached, and WaitReply fails while it is null.
IOrvAsyncIOInstance::IOrvAsyncIOInstance()
    : m_CommandSocket(XRT_INVALID_SOCKET),
      m_hAsyncIO(nullptr),
      m_fnRecvData(nullptr),
      m_pUserData(nullptr),
      m_struLinkParam(),
      m_bEnableCallBack(1),
      m_recvOp(),
      m_replyOp(),
      m_bReceiving(0),
      m_hReplySem(nullptr),
      m_bClosed(0),
      m_nHolds(1),
      m_bIPv6(0),
      m_pRecvBuf(nullptr),
      m_dwRecvBufSize(kRecvBufSize),
      m_dwHeld(0),
      m_pBigPacket(nullptr),
      m_dwBigFill(0),
      m_dwBigUnits(0),
      m_dwPacketLen(0),
      m_bNeedLength(1),
      m_wLocalPort(0),
      m_bPortFromPool(0),
      m_bStop(0),
      m_ReplyHead(),
      m_dwReplyWanted(0),
      m_dwReplyError(0),
      m_bSending(false),
      m_pSendHead(nullptr),
      m_pSendTail(nullptr)
{
    XRT_MutexCreate(&m_sockLock, 0);
    XRT_MutexCreate(&m_sendLock, 0);
    XRT_MutexCreate(&m_sendQueueLock, 0);
}

// Runs without any lock, since LetGo gets here only once no operation or owner holds the link. The
// mutexes go last, after everything they guard.
IOrvAsyncIOInstance::~IOrvAsyncIOInstance()
{
    while (m_pSendHead != nullptr) {
        SendOp* op = m_pSendHead;
        m_pSendHead = op->next;
        FreeSendOp(op);
    }
    ReleaseBigPacket();
    ReleasePooledPort();
    if (m_hReplySem != nullptr) {
        XRT_SemDestroy(&m_hReplySem);
    }
    std::free(m_pRecvBuf);
    XRT_MutexDestroy(&m_sendQueueLock);
    XRT_MutexDestroy(&m_sendLock);
    XRT_MutexDestroy(&m_sockLock);
}

void IOrvAsyncIOInstance::ReleaseBigPacket()
{
    if (m_pBigPacket != nullptr) {
        BoostMemPool& pool = GetBoostMemPool();
        // The pool needs the same unit count the block was taken with, so m_dwBigUnits is cleared
        // only after the free.
        pool.OrderedFree(m_pBigPacket, m_dwBigUnits);
        m_pBigPacket = nullptr;
        m_dwBigUnits = 0;
        m_dwBigFill = 0;
    }
}

void IOrvAsyncIOInstance::ReleasePooledPort()
{
    // Port 0 means none is held. The port is zeroed after its release, so CloseConnection followed
    // by the destructor gives it back only once.
    if (m_wLocalPort != 0) {
        // The link mode chooses the pool the port returns to, so m_struLinkParam must still hold
        // the mode the port was taken under.
        if (m_struLinkParam.dwLinkMode == 0) {
            GetGlobalCtrl()->ReleaseTcpPort(m_wLocalPort);
        } else {
            GetGlobalCtrl()->ReleaseUdpPort(m_wLocalPort);
        }
        m_wLocalPort = 0;
    }
}

int IOrvAsyncIOInstance::SetLinkParam(LINK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    m_struLinkParam = *param;
    // The device address alone decides the family; CreateSocket and BindLocal both follow this
    // flag.
    m_bIPv6 = m_struLinkParam.struDevAddr.family == XRT_AF_INET6 ? 1 : 0;
    return 0;
}

int IOrvAsyncIOInstance::CreateSocket(int type)
{
    int family = m_bIPv6 != 0 ? XRT_AF_INET6 : XRT_AF_INET;
    int protocol = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
    XRT_SOCKET_T s = XRT_CreateSocket(family, type, protocol);
    if (s < 0) {
        SetLastErrorNumber(FLK_ERR_CREATE_SOCKET);
        return -1;
    }
    XRT_SetReuseAddr(s, 1);
    m_CommandSocket.store(s);
    return 0;
}

// PrepareLocalBind has three outcomes: negative is a failure, 0 means there is nothing to bind and
// counts as success, and a positive result means the address in local is to be bound. If the bind
// then fails, m_wLocalPort stays set and OpenConnection's cleanup returns it.
int IOrvAsyncIOInstance::BindLocal()
{
    int family = m_bIPv6 != 0 ? XRT_AF_INET6 : XRT_AF_INET;
    uint32_t mode = m_struLinkParam.dwLinkMode;
    XRT_ADDR_T local;
    int r = PrepareLocalBind(m_struLinkParam.struLocalAddr, family, mode == 0, mode != 0, &m_wLocalPort, &local);
    if (r <= 0) {
        return r;
    }
    if (XRT_Bind(m_CommandSocket.load(), &local) != 0) {
        SetLastErrorNumber(FLK_ERR_BIND_SOCKET);
        return -1;
    }
    return 0;
}

int IOrvAsyncIOInstance::BindToQueue()
{
    XRT_ASYNCIO_QUEUE_T q = GetAsyncIOQueue();
    if (q == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "BindInstanceToAsyncIO failed!m_hAsyncIO is null");
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    if (XRT_AsyncIO_BindIOHandleToQueue(m_CommandSocket.load(), q) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "XRT_AsyncIO_BindIOHandleToQueue failed!");
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Stored only after the bind succeeded, because CloseSocketLocked takes a non-null queue as
    // the sign that the socket has to be unbound from it.
    m_hAsyncIO.store(q);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "BindInstanceToAsyncIO success");
    return 0;
}

int IOrvAsyncIOInstance::OpenConnection(LINK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // A link that already has a socket is refused, since CreateSocket would overwrite the
    // descriptor and nobody could close the old one.
    if (m_CommandSocket.load() != XRT_INVALID_SOCKET) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Created before the socket so that a failure here leaves nothing to undo. A semaphore that
    // already exists is kept.
    if (m_hReplySem == nullptr && XRT_SemCreate(&m_hReplySem, 0) != 0) {
        m_hReplySem = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    SetLinkParam(param);
    // Must follow SetLinkParam, which copies the parameters and sets the m_bIPv6 flag passed here.
    // The defaults go into the link's own copy, so the caller's structure is unchanged.
    FillLinkOpenDefaults(&m_struLinkParam, m_bIPv6 != 0);
    uint32_t mode = m_struLinkParam.dwLinkMode;
    int rc = 0;
    // Modes 0 to 3 are accepted: 0 opens a stream socket, 2 joins a multicast group, and 1 and 3
    // use a datagram socket with the ordinary bind and connect.
    if (mode > 3) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        rc = -1;
    } else if (CreateSocket(mode == 0 ? SOCK_STREAM : SOCK_DGRAM) != 0) {
        rc = -1;
    } else if (mode == 2) {
        XRT_SOCKET_T s = m_CommandSocket.load();
        // Bound to the group's port on every address: bound to a unicast
        // address, Linux would deliver no group datagram to the socket.
        XRT_ADDR_T any;
        std::memset(&any, 0, sizeof any);
        const XRT_ADDR_T& localAddr = m_struLinkParam.struLocalAddr;
        if (localAddr.family == XRT_AF_INET6) {
            static const uint8_t kAny[16] = {};
            XRT_MakeAddr6(kAny, XRT_GetAddrPort(&localAddr), &any);
        } else {
            XRT_MakeAddrByInt(0, XRT_GetAddrPort(&localAddr), &any);
        }
        if (XRT_Bind(s, &any) != 0) {
            SetLastErrorNumber(FLK_ERR_BIND_SOCKET);
            rc = -1;
        } else if (XRT_JoinMulticastGroup(s, &localAddr, &m_struLinkParam.struMultiAddr) != 0) {
            SetLastErrorNumber(FLK_ERR_JOIN_MULTICAST);
            rc = -1;
        }
    } else {
        XRT_SOCKET_T s = m_CommandSocket.load();
        if (mode == 0) {
            uint32_t environment = 0;
            GetGlobalCtrl()->GetNetworkEnvironment(&environment);
            if (environment != 1) {
                XRT_SetNoDelay(s, 1);
            }
            XRT_LingerOn(s, 0);
        }
        // The bind has to come before the connect, or the system would choose the local port
        // itself. A push link stops after this step and is not connected.
        if (BindLocal() != 0) {
            rc = -1;
        } else if (m_struLinkParam.byPushLink == 0) {
            const XRT_ADDR_T* dev = &m_struLinkParam.struDevAddr;
            char devText[64];
            XRT_GetAddrString(dev, devText, sizeof devText);
            if (XRT_ConnectWithTimeOut(s, dev, static_cast<int32_t>(m_struLinkParam.dwConnectTimeout)) != 0) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "private async[0x%x] connect[%s:%d] cmd[0x%x] syserr=%d", Ptr(this),
                            devText, XRT_GetAddrPort(dev), m_struLinkParam.dwCommand, errno);
                SetLastErrorNumber(FLK_ERR_NETWORK_CONNECT);
                rc = -1;
            } else {
                // Without a configured local address, the one the system chose is read back after
                // the connect. BuildHead later writes it into each command head as the client's
                // address.
                if (!LinkBindFlagSet()) {
                    XRT_GetSockAddr(s, &m_struLinkParam.struLocalAddr, nullptr);
                }
                if (m_struLinkParam.dwCommand != kCmdKeepAlive) {
                    XRT_ADDR_T local;
                    XRT_GetSockAddr(s, &local, nullptr);
                    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "private async[0x%x] connect[%s:%d] cmd[0x%x] sock=%d port=%d",
                                Ptr(this), devText, XRT_GetAddrPort(dev), m_struLinkParam.dwCommand, s,
                                XRT_GetAddrPort(&local));
                }
            }
        }
    }
    // No operation has been posted and the socket is not on the queue yet, so it can be closed
    // directly with nothing to wait for. The error number is saved first because the cleanup calls
    // may overwrite it.
    if (rc != 0) {
        uint32_t error = GetLastErrorNumber();
        XRT_SOCKET_T s = m_CommandSocket.exchange(XRT_INVALID_SOCKET);
        if (s >= 0) {
            XRT_CloseSocket(s, 0);
        }
        ReleasePooledPort();
        XRT_SemDestroy(&m_hReplySem);
        m_hReplySem = nullptr;
        SetLastErrorNumber(error);
        return -1;
    }
    // From here on failure goes through CloseConnection, which also returns the port and destroys
    // the semaphore.
    if (BindToQueue() != 0) {
        uint32_t error = GetLastErrorNumber();
        CloseConnection();
        SetLastErrorNumber(error);
        return -1;
    }
    return 0;
}

// Takes over a socket that is already open. If it fails before the descriptor is stored, the
// socket is still the caller's; if binding to the queue fails, CloseConnection has already closed
// it.
int IOrvAsyncIOInstance::AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback, void* user)
{
    if (SetLinkParam(param) != 0) {
        return -1;
    }
    if (sock < 0) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_hReplySem == nullptr && XRT_SemCreate(&m_hReplySem, 0) != 0) {
        m_hReplySem = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    m_CommandSocket.store(sock);
    if (BindToQueue() != 0) {
        uint32_t error = GetLastErrorNumber();
        CloseConnection();
        SetLastErrorNumber(error);
        return -1;
    }
    return SetRecvDataCallBack(callback, user);
}

// The command and login heads as the private link writes them, except that byte 6
// stays zero and no command has a fixed total.
uint32_t IOrvAsyncIOInstance::BuildHead(uint32_t command, uint32_t bodyLen, uint8_t* out)
{
    // Clears the full 1024 bytes whatever the head's length, so out must be at least that large.
    std::memset(out, 0, 1024);
    if (m_struLinkParam.byPushLink != 0) {
        return WritePushReqHead(out, command, bodyLen);
    }
    REQ_HEAD_FIELDS f;
    std::memset(&f, 0, sizeof f);
    GlobalCtrl* g = GetGlobalCtrl();
    f.dwDevVersion = m_struLinkParam.dwDevVersion;
    f.dwUserID = m_struLinkParam.dwUserID;
    f.dwLoginWord = m_struLinkParam.dwLoginWord;
    f.bIPv6 = m_bIPv6;
    // With the bind flag set the client addresses come from the global settings; otherwise they
    // come from the local address OpenConnection recorded.
    if (LinkBindFlagSet()) {
        g->GetValidIPv4Addr(&f.dwClientIPv4);
        g->GetValidIPv6Addr(f.byClientIPv6);
    } else {
        f.dwClientIPv4 = XRT_Ntohl(m_struLinkParam.struLocalAddr.ip4);
        std::memcpy(f.byClientIPv6, m_struLinkParam.struLocalAddr.ip6, 16);
    }
    g->GetLocalMAC(f.byMac);
    if (command == kCmdLogin || command == kCmdLoginCipher) {
        return WriteLoginReqHead(out, command, bodyLen, f);
    }
    uint32_t len = WriteCmdReqHead(out, command, bodyLen, f);
    // Done after WriteCmdReqHead so that it replaces whatever length that wrote. The field counts
    // head and body together: a 32-byte head with a 100-byte body would give 132.
    wire::PutBe32(out, len + bodyLen);
    out[6] = 0;
    return len;
}

void IOrvAsyncIOInstance::FreeSendOp(SendOp* op)
{
    // explicit_bzero is used because a compiler may drop a plain memset on memory that is about to
    // be freed. The flag is set for the login commands.
    if (op->wipe) {
        explicit_bzero(op->data, op->len);
    }
    std::free(op);
}

// Posts a send taken from the queue; false when nothing was posted.
bool IOrvAsyncIOInstance::StartSend(SendOp* op)
{
    bool posted = false;
    // The check and the post share the socket lock with CloseSocketLocked. Without it the
    // descriptor could be closed in between, and its number reused, so the bytes would go out on
    // another connection. On false the caller still owns op and its hold.
    XRT_MutexLock(&m_sockLock);
    XRT_SOCKET_T s = m_CommandSocket.load();
    if (s >= 0 && m_bClosed.load() == 0 && m_bStop.load() == 0) {
        posted = XRT_AsyncIO_SendEx(s, op->data, op->len, &op->io, &OnComplete) == 0;
    }
    XRT_MutexUnlock(&m_sockLock);
    if (!posted) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "XRT_AsyncIO_Send. Ptr=%x, Socket=%d, SysError:%d", Ptr(this), s, errno);
    }
    return posted;
}

// One send of a link is on the socket at a time: two sends in flight on one
// socket could interleave their bytes. The others wait here, counted as
// outstanding, and the completion of each starts the next.
int IOrvAsyncIOInstance::PostSend(uint8_t* data, uint32_t len, bool wipe)
{
    // The bytes sit directly behind the structure in one block, so a single free releases both.
    // The data is copied, so the caller may reuse or wipe its buffer once this returns; a result
    // of 0 means queued or posted, not yet sent.
    SendOp* op = static_cast<SendOp*>(std::malloc(sizeof(SendOp) + len));
    if (op == nullptr) {
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    op->io.type = kOpSend;
    op->io.owner = this;
    op->io.buf = op->data;
    op->io.wanted = len;
    op->len = len;
    op->wipe = wipe;
    op->next = nullptr;
    std::memcpy(op->data, data, len);
    if (Halted() || m_CommandSocket.load() < 0) {
        FreeSendOp(op);
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    // The hold is taken before the send can be seen by anyone else, since its completion may run
    // on a worker before this method returns. Queued sends carry one too, so WaitOutstanding waits
    // for them.
    m_nHolds.fetch_add(1);
    XRT_MutexLock(&m_sendQueueLock);
    bool start = !m_bSending;
    if (start) {
        m_bSending = true;
    } else if (m_pSendTail != nullptr) {
        // With A on the socket, B becomes both head and tail. C is then linked behind B, and the
        // sends go out in the order A, B, C.
        m_pSendTail->next = op;
        m_pSendTail = op;
    } else {
        m_pSendHead = m_pSendTail = op;
    }
    XRT_MutexUnlock(&m_sendQueueLock);
    // Called after the queue lock is released, so the queue lock and the socket lock are never
    // held together here.
    if (start && !StartSend(op)) {
        XRT_MutexLock(&m_sendQueueLock);
        m_bSending = false;
        XRT_MutexUnlock(&m_sendQueueLock);
        FreeSendOp(op);
        m_nHolds.fetch_sub(1);  // never the last: the caller's link is held
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    return 0;
}

// On the completion of a send: the next waiting send goes out, or, once the
// link is halted or a post fails, every waiting one is dropped.
void IOrvAsyncIOInstance::OnSendDone()
{
    for (;;) {
        XRT_MutexLock(&m_sendQueueLock);
        SendOp* next = m_pSendHead;
        if (next != nullptr) {
            // m_bSending stays set while the next send is taken, so a PostSend on another thread
            // queues behind it instead of starting a second send.
            m_pSendHead = next->next;
            if (m_pSendHead == nullptr) {
                m_pSendTail = nullptr;
            }
        } else {
            // Cleared under the same lock that found the queue empty. A concurrent PostSend
            // therefore either had its send queued in time to be seen here, or finds the link idle
            // and starts its own.
            m_bSending = false;
        }
        XRT_MutexUnlock(&m_sendQueueLock);
        if (next == nullptr) {
            return;
        }
        // A dropped send leads to another pass. With B and C waiting on a halted link, B is freed,
        // then C, and the third pass finds the queue empty and clears m_bSending.
        if (!Halted() && StartSend(next)) {
            return;
        }
        FreeSendOp(next);
        m_nHolds.fetch_sub(1);  // never the last: the running send completion holds one
    }
}

int IOrvAsyncIOInstance::SendHeaderWithoutRecv(uint32_t command, SEND_BUF* send)
{
    uint32_t bodyLen = send != nullptr && send->pBuf != nullptr ? send->len : 0;
    // Leaves room for a head of up to 1024 bytes, so the sum of both lengths stays within
    // 0x7FFFFFFF and can't wrap.
    if (bodyLen > 0x7FFFFFFF - 1024) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Held from building the head until the message is queued, so messages from several threads
    // are built and queued one at a time.
    XRT_MutexLock(&m_sendLock);
    uint8_t area[1024];
    uint32_t headLen = BuildHead(command, bodyLen, area);
    uint32_t total = headLen + bodyLen;
    uint8_t* out = area;
    uint8_t* allocated = nullptr;
    // Head and body go out as one send. Small messages fit the stack area; a 2000-byte body, for
    // example, needs a heap block, into which only the real head bytes are copied.
    if (total > sizeof area) {
        allocated = static_cast<uint8_t*>(std::malloc(total));
        if (allocated == nullptr) {
            XRT_MutexUnlock(&m_sendLock);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        std::memcpy(allocated, area, headLen);
        out = allocated;
    }
    if (bodyLen != 0) {
        std::memcpy(out + headLen, send->pBuf, bodyLen);
    }
    bool login = command == kCmdLogin || command == kCmdLoginCipher;
    // The login flag makes PostSend mark its own copy for wiping as well, which FreeSendOp does
    // when that copy is released.
    int rc = PostSend(out, total, login);
    if (login) {
        // The login body carries credentials: no copy outlives its use.
        explicit_bzero(out, total);
    }
    std::free(allocated);
    XRT_MutexUnlock(&m_sendLock);
    return rc;
}

int IOrvAsyncIOInstance::SendContentWithoutRecv(SEND_BUF* send, int32_t)
{
    if (send == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (send->pBuf == nullptr || send->len == 0) {
        return 0;
    }
    XRT_MutexLock(&m_sendLock);
    int rc = PostSend(static_cast<uint8_t*>(send->pBuf), send->len, false);
    XRT_MutexUnlock(&m_sendLock);
    // Reports what was accepted for sending. A later failure on the socket does not change it.
    send->dwSent = rc == 0 ? send->len : 0;
    return rc;
}

int IOrvAsyncIOInstance::SendContentWithRecv(SEND_BUF*, RECV_BUF*)
{
    // Sets no last error and touches neither buffer; callers must tell -2 from the -1 of a failed
    // operation.
    return -2;
}

int IOrvAsyncIOInstance::WaitReply(uint32_t timeoutMs)
{
    if (m_hReplySem == nullptr) {
        return -1;
    }
    return XRT_SemTimedWait(&m_hReplySem, static_cast<int32_t>(timeoutMs));
}

int IOrvAsyncIOInstance::SendCommandWithRecv(uint32_t command, SEND_BUF* send, RECV_BUF* recv)
{
    if (recv == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Any failure to send is reported as a network send error, whatever PostSend or the allocation
    // had set.
    if (SendHeaderWithoutRecv(command, send) != 0) {
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    // A command timeout set on the link overrides the one in recv; if both are 0, 5000 ms applies.
    // It covers head and body together.
    uint32_t timeout = m_dwCommandTimeout.load();
    if (timeout == 0) {
        timeout = recv->dwTimeout != 0 ? recv->dwTimeout : 5000;
    }
    uint32_t start = XRT_GetTickCount();
    // Both fields are set before the receive is posted, because its completion may run on a worker
    // before PostRecv returns.
    m_dwReplyWanted.store(16);
    m_dwReplyError.store(0);
    if (PostRecv(kOpReply, m_ReplyHead, 16) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Recv command failed!");
        SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
        return -1;
    }
    if (WaitReply(timeout) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Recv dvr command timeout! But this(%x) is async, so must be closed.",
                    Ptr(this));
        // The pending receive can't be left behind, as it would take the bytes of a later reply.
        // Stopping the link makes it complete with an error, and the wait ensures it is done; the
        // link can't be used for another command afterwards.
        StopLinkInConnection();
        WaitOutstanding();
        SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
        return -1;
    }
    // The wait also ends when the receive fails, so success is judged by the count: anything above
    // 0 means bytes are still missing.
    if (m_dwReplyWanted.load() != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Recv command failed!");
        SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
        return -1;
    }
    recv->dwRecvLen = 16;
    // The total includes the 16-byte head. Bytes 00 00 00 30 read big-endian give 48, so a 32-byte
    // body follows. Only this field depends on bHostOrder; status and value are always big-endian.
    uint32_t total = recv->bHostOrder != 0 ? wire::GetLe32(m_ReplyHead) : wire::GetBe32(m_ReplyHead);
    if (total < 16) {
        // A total that does not cover its own head is not a reply of this protocol.
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    uint32_t status = wire::GetBe32(m_ReplyHead + 8);
    recv->nDvrStatus = status;
    recv->dwValue = wire::GetBe32(m_ReplyHead + 12);
    ConvertCommandStatusToErrorCode(status);
    uint32_t bodyLen = total - 16;
    if (bodyLen != 0) {
        // The error number set so far is saved here and restored once the body has arrived, so
        // that reading the body does not change what the caller sees.
        uint32_t error = GetLastErrorNumber();
        uint8_t* allocated = nullptr;
        if (recv->pBuf != nullptr) {
            if (recv->len < bodyLen) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] DoRealContentRecv no enough ,need length[%u] length[%d]",
                            m_CommandSocket.load(), bodyLen, static_cast<int>(recv->len));
                SetLastErrorNumber(FLK_ERR_BUFFER_TOO_SMALL);
                return -1;
            }
        } else {
            uint32_t bound = command == 0x20A00 || command == 0x111908 ? kMaxReplyBodyLarge : kMaxReplyBody;
            allocated = bodyLen <= bound ? static_cast<uint8_t*>(std::malloc(bodyLen)) : nullptr;
            if (allocated == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[%d] ContentRecv alloc memory[%u] failed", m_CommandSocket.load(),
                            bodyLen);
                SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
                return -1;
            }
        }
        uint8_t* target = allocated != nullptr ? allocated : static_cast<uint8_t*>(recv->pBuf);
        // The body gets only the time the head left over: with 5000 ms allowed and 1200 ms used,
        // 3800 remain. The unsigned subtraction stays right when the tick counter wraps, and an
        // overrun gives 0 instead of a huge wait.
        uint32_t elapsed = XRT_GetTickCount() - start;
        uint32_t left = elapsed < timeout ? timeout - elapsed : 0;
        m_dwReplyWanted.store(bodyLen);
        bool posted = PostRecv(kOpReply, target, bodyLen) == 0;
        bool timedOut = posted && WaitReply(left) != 0;
        if (timedOut) {
            WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__, "Recv reply content timeout!");
            // The receive still owns the buffer: it ends with the stopped link.
            StopLinkInConnection();
            WaitOutstanding();
        }
        if (!posted || timedOut || m_dwReplyWanted.load() != 0) {
            if (!timedOut) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Recv reply content failed!");
            }
            // Frees only a buffer made here; it is null when the caller supplied one, and free
            // ignores null.
            std::free(allocated);
            SetLastErrorNumber(timedOut ? 10 : 9);
            return -1;
        }
        if (allocated != nullptr) {
            // Ownership passes to the caller, who has to release the block with free.
            recv->pBuf = allocated;
            recv->len = bodyLen;
        }
        recv->dwRecvLen = bodyLen;
        SetLastErrorNumber(error);
    }
    // Only status 1 counts as success. For other statuses the result is -1, yet recv still holds
    // the status, the value and any body.
    return status == 1 ? 0 : -1;
}

int IOrvAsyncIOInstance::SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user)
{
    // Clearing both waits first, so completions still running during the wait see the old
    // callback. A receive that stays pending keeps the caller here, so the link should be stopped
    // beforehand.
    if (callback == nullptr && user == nullptr) {
        WaitOutstanding();
    }
    m_fnRecvData.store(callback);
    m_pUserData.store(user);
    return 0;
}

void IOrvAsyncIOInstance::WaitOutstanding()
{
    // Beside the owner's hold, the one of the completion the caller may be inside.
    int32_t own = InOwnCompletion() ? 2 : 1;
    // Polls every 5 ms. Inside one of the link's own completions the limit is 2, because that
    // completion's hold is released only after it returns and waiting for it would never end.
    while (m_nHolds.load() > own) {
        XRT_Sleep(5);
    }
}

// With the socket lock held: unbinds and closes; pending operations complete
// with an error.
void IOrvAsyncIOInstance::CloseSocketLocked()
{
    // The exchange hands the descriptor to one caller only, so stopping and then closing the link
    // closes the socket once.
    XRT_SOCKET_T s = m_CommandSocket.exchange(XRT_INVALID_SOCKET);
    if (s < 0) {
        return;
    }
    // The unbind comes before the close, while the descriptor still refers to this socket.
    XRT_ASYNCIO_QUEUE_T q = m_hAsyncIO.exchange(nullptr);
    if (q != nullptr) {
        XRT_AsyncIO_UnBindIOHandleEx(s, q);
    }
    XRT_CloseSocket(s, 0);
}

int IOrvAsyncIOInstance::StopLinkInConnection()
{
    // Set before taking the lock, so that Halted turns true at once and new sends are refused.
    // This method does not wait for pending operations, and the port and semaphore stay until
    // CloseConnection.
    m_bStop.store(1);
    XRT_MutexLock(&m_sockLock);
    if (m_bClosed.load() == 0) {
        XRT_SOCKET_T s = m_CommandSocket.load();
        // The group has to be left while the socket is still open. Unlike in CloseConnection, a
        // failure here does not prevent the close.
        if (m_struLinkParam.dwLinkMode == 2 && s >= 0) {
            XRT_LeaveMulticastGroup(s, &m_struLinkParam.struLocalAddr, &m_struLinkParam.struMultiAddr);
        }
        CloseSocketLocked();
    }
    XRT_MutexUnlock(&m_sockLock);
    return 0;
}

int IOrvAsyncIOInstance::CloseConnection()
{
    XRT_MutexLock(&m_sockLock);
    XRT_SOCKET_T s = m_CommandSocket.load();
    // If leaving the group fails, the method returns with the socket open and m_bClosed unset, so
    // the close can be tried again. After StopLinkInConnection the socket is already invalid and
    // this step is skipped.
    if (m_struLinkParam.dwLinkMode == 2 && s >= 0 &&
        XRT_LeaveMulticastGroup(s, &m_struLinkParam.struLocalAddr, &m_struLinkParam.struMultiAddr) != 0) {
        XRT_MutexUnlock(&m_sockLock);
        return -1;
    }
    m_bClosed.store(1);
    CloseSocketLocked();
    XRT_MutexUnlock(&m_sockLock);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "CloseConnection m_CommandSocket[%d] m_bEnableCallBack[%d]!", s,
                static_cast<int>(m_bEnableCallBack.load()));
    // Pending operations must end before the semaphore is destroyed, since a reply may still be
    // completing. The port goes back only after the socket is closed, when another link can bind
    // it.
    WaitOutstanding();
    ReleasePooledPort();
    if (m_hReplySem != nullptr) {
        XRT_SemDestroy(&m_hReplySem);
        m_hReplySem = nullptr;
    }
    return 0;
}

int IOrvAsyncIOInstance::ScaleSocketBuffers(uint32_t sendBy, uint32_t recvBy, bool divide)
{
    // The lock keeps the socket from being closed while its buffers are resized.
    XRT_MutexLock(&m_sockLock);
    XRT_SOCKET_T s = m_CommandSocket.load();
    if (s < 0) {
        XRT_MutexUnlock(&m_sockLock);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const int rc = ScaleSocketBufferSizes(s, sendBy, recvBy, divide);
    XRT_MutexUnlock(&m_sockLock);
    return rc;
}

int IOrvAsyncIOInstance::AbandonDataInSocketBuffer()
{
    return -2;
}

int IOrvAsyncIOInstance::EnableCallBack(uint32_t on)
{
    // Logs the old value, as the new one is stored only afterwards.
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "EnableCallBack m_CommandSocket[%d] m_bEnableCallBack[%d]!",
                m_CommandSocket.load(), static_cast<int>(m_bEnableCallBack.load()));
    m_bEnableCallBack.store(on);
    return 0;
}
