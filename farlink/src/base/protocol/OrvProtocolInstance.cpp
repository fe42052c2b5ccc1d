// Kind 0 link: opening, sending, the synchronous reply reads' helpers, socket
// helpers and the close sequence. The receive loop is in OrvProtocolRecv.cpp.
#include "base/protocol/OrvProtocolInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkLocalBind.h"
#include "base/protocol/RealRecv.h"
#include "base/protocol/WireHeads.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtTimeScale.h"

namespace {

const uint32_t kHeadAreaSize = 1024;

// Keeps the low 32 bits of the address, so that the argument fits the %#x of the log formats on a
// 64-bit build too.
unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Sends all of buf within ms (-1: no limit); the bytes sent. A send that the
// socket takes at once needs no wait. With piece > 0 the time is per piece of
// that many bytes: each piece's clock starts when the one before it went out.
int SendAll(XRT_SOCKET_T s, const void* buf, uint32_t len, int32_t ms, uint32_t piece = 0)
{
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    uint32_t sent = 0;
    uint32_t start = XRT_GetTickCount();
    // The offset at which the present piece ends. Without a piece size, or with one not below len,
    // the whole buffer is one piece and the clock is not started again.
    uint32_t boundary = piece == 0 || piece >= len ? len : piece;
    while (sent < len) {
        // MSG_DONTWAIT leaves all waiting to the poll below, so the limit holds on a blocking
        // socket too. MSG_NOSIGNAL makes a connection closed by the peer an EPIPE error instead of
        // a SIGPIPE that would end the process.
        ssize_t n = send(s, p + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            if (sent >= boundary && sent < len) {
                // One send may pass several ends. With len 2500 and piece 1000, a send that brings
                // sent to 2100 moves boundary from 1000 to 2000 and then to 2500, since the 500
                // left are no full piece. Comparing what is left, instead of adding first, keeps
                // boundary from going past len.
                while (boundary <= sent) {
                    boundary = len - boundary > piece ? boundary + piece : len;
                }
                start = XRT_GetTickCount();
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Only a full socket buffer is worth waiting for; anything else ends the loop, and the
        // caller learns of it from the short count.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            break;
        }
        int wait = -1;
        if (ms >= 0) {
            // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0
            // and a present tick of 0x10 give 32. With ms 0 the first full buffer ends the send.
            uint32_t elapsed = XRT_GetTickCount() - start;
            if (elapsed >= static_cast<uint32_t>(ms)) {
                break;
            }
            wait = xrt::ScaledPollMs(static_cast<uint32_t>(ms) - elapsed);
        }
        pollfd pfd{s, POLLOUT, 0};
        // A poll that times out is not told apart from one that finds room: the loop tries send
        // once more, and if the buffer is still full the elapsed check ends it. An error state on
        // the socket wakes the poll too and then shows in that send.
        if (poll(&pfd, 1, wait) < 0 && errno != EINTR) {
            break;
        }
    }
    return static_cast<int>(sent);
}

}  // namespace

// The pool is built at the first call; C++ lets just one thread build a local static while others
// wait.
CMemPool& IOrvProtocolInstance::Pool()
{
    // 16 objects a chunk, 10240 at most.
    static CMemPool pool(sizeof(IOrvProtocolInstance), 16, 10240);
    return pool;
}

// A new link has no socket and bCloseSocket is 0. CloseSocket and a failed socket creation set
// that flag, and while it is set BeginSocketUse turns callers away.
IOrvProtocolInstance::IOrvProtocolInstance()
    : m_CommandSocket(XRT_INVALID_SOCKET),
      m_bIPv6(0),
      m_hRecvThread(nullptr),
      m_bStopThread(0),
      m_fnRecvData(nullptr),
      m_pUserData(nullptr),
      m_struLinkParam(),
      m_bEnableCallBack(1),
      m_bSuspendRequest(0),
      m_bSuspended(0),
      m_bSuspendEnabled(1),
      m_dwSuspendPoll(5),
      bCloseSocket(0),
      m_bStreamMode(kModeLengthPrefixed),
      m_dwRecvError(0),
      m_dwRecvStart(0),
      m_dwRecvGot(0),
      m_dwMsgLen(0),
      m_wLocalPort(0),
      m_HeadArea(),
      m_pRecvBuf(nullptr),
      m_dwRecvBufSize(0),
      m_dwPartLen(0),
      m_dwDeliverLen(0),
      m_pBigMsg(nullptr),
      m_bNeedLength(1),
      m_LengthArea(),
      m_pReplyBuf(nullptr),
      m_SmallRecvArea(),
      m_nInSocket(0),
      m_recvThreadId(pthread_t()),
      m_bThreadRunning(0),
      m_bDetached(0),
      m_bReleaseOnExit(0),
      m_bPortFromPool(0),
      m_dwStreamTimeoutSet(0),
      m_nStreamBlocking(-1)
{
    XRT_MutexCreate(&m_lock, 0);
}

IOrvProtocolInstance::~IOrvProtocolInstance()
{
    // The receive buffer can be the array inside the object, which must not go to free; only a
    // separate heap block may.
    if (m_pRecvBuf != nullptr && m_pRecvBuf != m_SmallRecvArea) {
        std::free(m_pRecvBuf);
    }
    m_pRecvBuf = nullptr;
    // After CloseSocket the port is already 0 and this does nothing; it matters for a link
    // destroyed with its port still held.
    ReleasePooledPort();
    std::free(m_pBigMsg);
    m_pBigMsg = nullptr;
    XRT_MutexDestroy(&m_lock);
}

// The link mode tells which pool the port goes back to, so it must still be the mode the port was
// taken with. Setting the port to 0 makes a second call do nothing, so no port is given back
// twice.
void IOrvProtocolInstance::ReleasePooledPort()
{
    if (m_wLocalPort != 0) {
        if (m_struLinkParam.dwLinkMode == 0) {
            GetGlobalCtrl()->ReleaseTcpPort(m_wLocalPort);
        } else {
            GetGlobalCtrl()->ReleaseUdpPort(m_wLocalPort);
        }
        m_wLocalPort = 0;
    }
}

// Returns the descriptor and keeps CloseSocket from closing it until EndSocketUse. A negative
// result holds nothing, so EndSocketUse must follow a valid descriptor exactly once and must not
// follow a negative one.
XRT_SOCKET_T IOrvProtocolInstance::BeginSocketUse()
{
    // Counting comes before the flag is read, while CloseSocket sets the flag before it reads the
    // count. So either this call sees the flag and backs out, or the close sees the count and
    // waits. The other way round, a close could slip in between and the caller would use a
    // descriptor number that the system may have given to something else.
    m_nInSocket.fetch_add(1);
    if (bCloseSocket.load() != 0) {
        m_nInSocket.fetch_sub(1);
        return XRT_INVALID_SOCKET;
    }
    XRT_SOCKET_T s = m_CommandSocket.load();
    if (s < 0) {
        m_nInSocket.fetch_sub(1);
    }
    return s;
}

void IOrvProtocolInstance::EndSocketUse()
{
    m_nInSocket.fetch_sub(1);
}

// Reads through DoRealRecvEx with the socket held for the whole call, and passes its result on.
// Without a socket the result is 9, and got, if given, is 0.
int IOrvProtocolInstance::Recv(void* buf, uint32_t wanted, uint32_t* got, uint32_t timeoutMs, bool waitFirst)
{
    if (got != nullptr) {
        *got = 0;
    }
    XRT_SOCKET_T s = BeginSocketUse();
    if (s < 0) {
        // Closed under the caller: as a lost connection.
        if (bCloseSocket.load() == 0) {
            // Set only while the link is not marked closed; a read cut off by the link's own close
            // leaves the last error as it was.
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
        }
        return 9;
    }
    int rc = DoRealRecvEx(s, buf, wanted, got, timeoutMs, &bCloseSocket, this, waitFirst);
    EndSocketUse();
    return rc;
}

int IOrvProtocolInstance::SetLinkParam(LINK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // The caller's structure is copied, so later changes such as the local address read back after
    // connecting stay in the link. The device address decides m_bIPv6, from which CreateSocket
    // takes the family.
    m_struLinkParam = *param;
    m_bIPv6 = m_struLinkParam.struDevAddr.family == XRT_AF_INET6 ? 1 : 0;
    return 0;
}

// Opens by link mode: 0 is a TCP connection, 1 and 3 are connected datagram sockets, 2 is a
// multicast receiver. A link that already has a socket is refused, since storing a second one
// would lose the first descriptor.
int IOrvProtocolInstance::OpenConnection(LINK_PARAM* param)
{
    if (param == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (m_CommandSocket.load() != XRT_INVALID_SOCKET) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[IOrvProtocolInstance::OpenConnection] this=%#x, socket=%d, LastError=%d",
                    Ptr(this), m_CommandSocket.load(), 12);
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    // Has to come before the defaults: they are filled into the link's copy and need m_bIPv6. The
    // result can be ignored because a null param, its one failure, was ruled out above.
    SetLinkParam(param);
    FillLinkOpenDefaults(&m_struLinkParam, m_bIPv6 != 0);
    switch (m_struLinkParam.dwLinkMode) {
    case 0:
    case 1:
    case 3:
        return OpenStreamOrDatagram();
    case 2:
        return CreateMCastConnection();
    default:
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
}

// Mode 0 gives a stream socket, the other modes a datagram socket. Once stored in m_CommandSocket
// the descriptor belongs to the link, and a caller that fails later gives it up through
// CloseSocket.
int IOrvProtocolInstance::CreateSocket()
{
    int family = m_bIPv6 != 0 ? XRT_AF_INET6 : XRT_AF_INET;
    int type = m_struLinkParam.dwLinkMode == 0 ? SOCK_STREAM : SOCK_DGRAM;
    int protocol = type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
    XRT_SOCKET_T s = XRT_CreateSocket(family, type, protocol);
    if (s < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::CreateSocket]this=%#x, [%s:%d] CreateSocket FAILED, sock_family=%d, protocol=%d, sys_err=%d",
                    Ptr(this), XRT_GetAddrStringStatic(&m_struLinkParam.struDevAddr),
                    XRT_GetAddrPort(&m_struLinkParam.struDevAddr), family, protocol, errno);
        SetLastErrorNumber(FLK_ERR_CREATE_SOCKET);
        return -1;
    }
    // Address reuse has an effect at bind time, so it is set before CheckEnableBind or the
    // multicast bind runs.
    XRT_SetReuseAddr(s, 1);
    m_CommandSocket.store(s);
    return 0;
}

int IOrvProtocolInstance::CheckEnableBind()
{
    int family = m_bIPv6 != 0 ? XRT_AF_INET6 : XRT_AF_INET;
    uint32_t mode = m_struLinkParam.dwLinkMode;
    XRT_ADDR_T local;
    // A negative result is passed on as failure. 0 means there is nothing to bind and counts as
    // success. A positive one means local holds the address to bind.
    int r = PrepareLocalBind(m_struLinkParam.struLocalAddr, family, mode == 0, mode == 1 || mode == 2, &m_wLocalPort, &local);
    if (r <= 0) {
        return r;
    }
    if (XRT_Bind(m_CommandSocket.load(), &local) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::CheckEnableBind] this=%#x, socket=%d, bind socket FAILED, sys_err=%d", Ptr(this),
                    m_CommandSocket.load(), errno);
        // A port already noted in m_wLocalPort is not given back here; the caller's CloseSocket
        // does that.
        SetLastErrorNumber(FLK_ERR_BIND_SOCKET);
        return -1;
    }
    return 0;
}

int IOrvProtocolInstance::OpenStreamOrDatagram()
{
    if (CreateSocket() != 0) {
        // There is no descriptor to close, but the flag makes a later StopLinkInConnection return
        // at once.
        bCloseSocket.store(1);
        return -1;
    }
    XRT_SOCKET_T s = m_CommandSocket.load();
    bool tcp = m_struLinkParam.dwLinkMode == 0;
    if (tcp) {
        uint32_t environment = 0;
        GetGlobalCtrl()->GetNetworkEnvironment(&environment);
        // The value 1 leaves Nagle's algorithm on, which gathers small writes; with other values
        // small requests go out without that delay.
        if (environment != 1) {
            XRT_SetNoDelay(s, 1);
        }
        // An abortive close: a stopped link leaves nothing in TIME_WAIT.
        XRT_LingerOn(s, 0);
    }
    if (CheckEnableBind() != 0) {
        // The error of the failed bind is kept across the close and set again, so the caller sees
        // why opening failed whatever the close leaves behind.
        uint32_t error = GetLastErrorNumber();
        CloseSocket();
        SetLastErrorNumber(error);
        return -1;
    }
    // A push link over TCP ends here with its socket created and bound if asked, but not
    // connected.
    if (tcp && m_struLinkParam.byPushLink != 0) {
        return 0;
    }
    const XRT_ADDR_T* dev = &m_struLinkParam.struDevAddr;
    char devText[64];
    XRT_GetAddrString(dev, devText, sizeof devText);
    // Datagram sockets are connected as well: SendAll uses send, which names no address and so
    // needs a fixed peer.
    if (XRT_ConnectWithTimeOut(s, dev, static_cast<int32_t>(m_struLinkParam.dwConnectTimeout)) != 0) {
        // Logged before CloseSocket, whose system calls could overwrite errno.
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Private connect %s:%d sock=%d this=%#x cmd=%#x sys_err=%d", devText,
                    XRT_GetAddrPort(dev), s, Ptr(this), m_struLinkParam.dwCommand, errno);
        CloseSocket();
        SetLastErrorNumber(FLK_ERR_NETWORK_CONNECT);
        return -1;
    }
    // Without the bind flag, the local address the system chose while connecting is read back.
    // FillHeadFields later puts it into request heads as the client's address.
    if (!LinkBindFlagSet()) {
        XRT_GetSockAddr(s, &m_struLinkParam.struLocalAddr, nullptr);
    }
    if (m_struLinkParam.dwCommand != kCmdKeepAlive) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Private connect %s:%d sock=%d this=%#x cmd=%#x port=%d", devText,
                    XRT_GetAddrPort(dev), s, Ptr(this), m_struLinkParam.dwCommand,
                    XRT_GetAddrPort(&m_struLinkParam.struLocalAddr));
    }
    return 0;
}

// Binds to the wildcard address with the local address's port, then joins the group on the local
// address. Binding to the interface address itself would, on Linux, keep out datagrams sent to the
// group address.
int IOrvProtocolInstance::CreateMCastConnection()
{
    if (CreateSocket() != 0) {
        bCloseSocket.store(1);
        return -1;
    }
    XRT_SOCKET_T s = m_CommandSocket.load();
    const XRT_ADDR_T& localAddr = m_struLinkParam.struLocalAddr;
    const XRT_ADDR_T& group = m_struLinkParam.struMultiAddr;
    XRT_ADDR_T any;
    std::memset(&any, 0, sizeof any);
    // The wildcard takes its family from the local address, while CreateSocket went by the device
    // address, so the two families have to agree for the bind to work.
    if (localAddr.family == XRT_AF_INET6) {
        static const uint8_t kAny[16] = {};
        XRT_MakeAddr6(kAny, XRT_GetAddrPort(&localAddr), &any);
    } else {
        XRT_MakeAddrByInt(0, XRT_GetAddrPort(&localAddr), &any);
    }
    char groupText[64];
    char localText[64];
    XRT_GetAddrString(&group, groupText, sizeof groupText);
    XRT_GetAddrString(&localAddr, localText, sizeof localText);
    if (XRT_Bind(s, &any) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::CreateMCastConnection]this=%#x, socket=%d, bind[%s, %d] before join multi-cast group failed, sys_err=%d",
                    Ptr(this), s, localText, XRT_GetAddrPort(&localAddr), errno);
        CloseSocket();
        SetLastErrorNumber(FLK_ERR_BIND_SOCKET);
        return -1;
    }
    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                "[IOrvProtocolInstance::CreateMCastConnection]this=%#x, socket=%d, join multi-cast group[%s, %d] [%s %d]",
                Ptr(this), s, groupText, XRT_GetAddrPort(&group), localText, XRT_GetAddrPort(&localAddr));
    if (XRT_JoinMulticastGroup(s, &localAddr, &group) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::CreateMCastConnection]this=%#x, socket=%d, join multi-cast group[%s, %d] failed, sys_err=%d",
                    Ptr(this), s, groupText, XRT_GetAddrPort(&group), errno);
        CloseSocket();
        SetLastErrorNumber(FLK_ERR_JOIN_MULTICAST);
        return -1;
    }
    return 0;
}

// Order matters here: the flag stops new users, the shutdown wakes those already waiting, the
// count shows when they have left, and only then is the descriptor closed. A thread between
// BeginSocketUse and EndSocketUse must not call this, as it would wait for itself forever.
void IOrvProtocolInstance::CloseSocket()
{
    bCloseSocket.store(1);
    XRT_SOCKET_T s = m_CommandSocket.load();
    if (s >= 0) {
        XRT_Shutdown(s, SHUT_RDWR);
        XRT_Sleep(5);
        // The shutdown has woken every wait on the socket; the descriptor goes
        // only when no call is inside it any more.
        while (m_nInSocket.load() > 0) {
            XRT_Sleep(1);
        }
        // Cleared before the close, so nobody can load a number that the system is already free to
        // hand out again.
        m_CommandSocket.store(XRT_INVALID_SOCKET);
        XRT_CloseSocket(s, 0);
    }
    // The port goes back after the descriptor is closed, so that the next link to get it does not
    // find it still bound. It also runs when there was no socket.
    ReleasePooledPort();
}

int IOrvProtocolInstance::StopLinkInConnection()
{
    // A link already closed, or whose socket could not be created, has nothing to stop, so
    // repeated stops succeed.
    if (bCloseSocket.load() != 0) {
        return 0;
    }
    XRT_SOCKET_T s = m_CommandSocket.load();
    // The group is left while the descriptor is still open; after CloseSocket there would be
    // nothing to leave it with.
    if (m_struLinkParam.dwLinkMode == 2 && s >= 0) {
        XRT_LeaveMulticastGroup(s, &m_struLinkParam.struLocalAddr, &m_struLinkParam.struMultiAddr);
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "StopLinkInConnection sock=%d this=%#x, command=%#x", s, Ptr(this),
                m_struLinkParam.dwCommand);
    CloseSocket();
    return 0;
}

int IOrvProtocolInstance::CloseConnection()
{
    return StopLinkInConnection();
}

// Collects what the login and command heads need. The zero fill makes fields not set below go out
// as 0. The client address comes from the global control when the bind flag is set, otherwise from
// the link's own local address.
void IOrvProtocolInstance::FillHeadFields(uint32_t command, REQ_HEAD_FIELDS* f)
{
    std::memset(f, 0, sizeof *f);
    GlobalCtrl* g = GetGlobalCtrl();
    f->dwDevVersion = m_struLinkParam.dwDevVersion;
    f->byLinkFlag = m_struLinkParam.byLinkFlag;
    f->dwUserID = m_struLinkParam.dwUserID;
    f->dwLoginWord = m_struLinkParam.dwLoginWord;
    f->bIPv6 = m_bIPv6;
    if (LinkBindFlagSet()) {
        if (command == kCmdLogin || command == kCmdLoginCipher) {
            g->GetLocalIP();
        }
        g->GetValidIPv4Addr(&f->dwClientIPv4);
        g->GetValidIPv6Addr(f->byClientIPv6);
    } else {
        // The address structure holds the IPv4 address in network byte order; the field takes it
        // in host order.
        f->dwClientIPv4 = XRT_Ntohl(m_struLinkParam.struLocalAddr.ip4);
        std::memcpy(f->byClientIPv6, m_struLinkParam.struLocalAddr.ip6, 16);
    }
    g->GetLocalMAC(f->byMac);
}

// Picks the head by kind: push head for a push link, login head for the two login commands,
// command head for the rest. Head and body are joined in one buffer, so that a datagram link sends
// them as one datagram.
int IOrvProtocolInstance::SendHeaderWithoutRecv(uint32_t command, SEND_BUF* send)
{
    // A null send or a null pBuf means no body, whatever len says.
    uint32_t bodyLen = send != nullptr && send->pBuf != nullptr ? send->len : 0;
    REQ_HEAD_FIELDS fields;
    uint8_t head[kMaxRequestHead];
    uint32_t headLen;
    if (m_struLinkParam.byPushLink != 0) {
        headLen = WritePushReqHead(head, command, bodyLen);
    } else {
        FillHeadFields(command, &fields);
        if (command == kCmdLogin || command == kCmdLoginCipher) {
            headLen = WriteLoginReqHead(head, command, bodyLen, fields);
        } else {
            headLen = WriteCmdReqHead(head, command, bodyLen, fields);
        }
    }
    // Added in 64 bits: a head of 32 bytes and a body of 0xFFFFFFF0 would wrap to 16 in 32 bits
    // and pass the check. The limit keeps the total within the int that SendAll returns.
    uint64_t total = static_cast<uint64_t>(headLen) + bodyLen;
    if (total > 0x7FFFFFFF) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    // Each send composes its message apart: two threads may send on one link
    // (a stream link's control commands and its keep-alive).
    uint8_t area[kHeadAreaSize];
    uint8_t* out = area;
    uint8_t* allocated = nullptr;
    // A message of up to 1024 bytes is composed on the stack, a longer one on the heap; allocated
    // stays null in the first case, and freeing null does nothing.
    if (total > kHeadAreaSize) {
        allocated = static_cast<uint8_t*>(std::malloc(total));
        if (allocated == nullptr) {
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        out = allocated;
    }
    std::memcpy(out, head, headLen);
    if (bodyLen != 0) {
        std::memcpy(out + headLen, send->pBuf, bodyLen);
    }
    // Stays -1 if the link has no usable socket. No total equals that, so the case ends in the
    // failure path below.
    int sent = -1;
    // The use is counted before the send lock is taken, so a close also waits for a send still
    // queued for the lock.
    XRT_SOCKET_T s = BeginSocketUse();
    if (s >= 0) {
        // One message at a time on the wire.
        std::lock_guard<std::mutex> g(m_sendLock);
        sent = SendAll(s, out, static_cast<uint32_t>(total), static_cast<int32_t>(m_dwRecvTimeout.load()));
        EndSocketUse();
    }
    // Runs after a failed send as well, and before the free. Unlike a plain memset, explicit_bzero
    // is not dropped by the optimizer when the buffer is not read again.
    if (command == kCmdLogin || command == kCmdLoginCipher) {
        // The login body carries credentials: no copy outlives the send.
        explicit_bzero(out, static_cast<size_t>(total));
    }
    std::free(allocated);
    // A short count is a failure too, though part of the message may already be on the wire.
    if (sent != static_cast<int>(total)) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::SendHeaderWithoutRecv]XRT_Send failed, sys_err=%d, cmd=%#x, this=%#x, socket=%d",
                    errno, command, Ptr(this), s);
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    return 0;
}

int IOrvProtocolInstance::SendCommandWithRecv(uint32_t command, SEND_BUF* send, RECV_BUF* recv)
{
    // Checked before sending, so that no request goes out whose reply would have nowhere to go.
    if (recv == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (SendHeaderWithoutRecv(command, send) != 0) {
        return -1;
    }
    return DoReplyRecv(recv);
}

// Empty content is a success that touches neither the socket nor dwSent. The time-out covers the
// whole content, and a negative one means no limit.
int IOrvProtocolInstance::SendContentWithoutRecv(SEND_BUF* send, int32_t timeoutMs)
{
    if (send == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (send->pBuf == nullptr || send->len == 0) {
        return 0;
    }
    return SendPaced(send, timeoutMs, 0);
}

// The whole content under the send lock, ms per piece of piece bytes (0: one piece).
int IOrvProtocolInstance::SendPaced(SEND_BUF* send, int32_t ms, uint32_t piece)
{
    XRT_SOCKET_T s = BeginSocketUse();
    if (s < 0) {
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    int sent = -1;
    {
        std::lock_guard<std::mutex> g(m_sendLock);
        sent = SendAll(s, send->pBuf, send->len, ms, piece);
    }
    EndSocketUse();
    // Set on a partial send too, so after a failure the caller can tell how much went out. Without
    // a socket the method has returned earlier and dwSent keeps its old value.
    send->dwSent = sent > 0 ? static_cast<uint32_t>(sent) : 0;
    if (sent != static_cast<int>(send->len)) {
        const XRT_ADDR_T* dev = &m_struLinkParam.struDevAddr;
        char devText[64];
        XRT_GetAddrString(dev, devText, sizeof devText);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::SendContentWithoutRecv] socket=%d, send content to[%d, %s, %d] failed, sys_err=%d, this=%#x",
                    s, static_cast<int>(send->len), devText, XRT_GetAddrPort(dev), errno, Ptr(this));
        SetLastErrorNumber(FLK_ERR_NETWORK_SEND);
        return -1;
    }
    return 0;
}

// On a stream link the pieces only set the clock: 3000 bytes with a piece of 1000 and pieceMs of
// 200 allow 200 ms for each 1000 bytes, not for all of them. Datagram links and null or empty
// input go to the base class.
int IOrvProtocolInstance::SendContentInPieces(SEND_BUF* send, uint32_t piece, int32_t pieceMs)
{
    // Only a stream socket can take the pieces in one go: datagrams are the pieces.
    if (m_struLinkParam.dwLinkMode != 0 || send == nullptr || send->pBuf == nullptr || send->len == 0 ||
        piece == 0) {
        return ICommandInterface::SendContentInPieces(send, piece, pieceMs);
    }
    return SendPaced(send, pieceMs, piece);
}

// Sends without a time limit, then reads the reply: dwValue 5 selects an HTTP reply, other values
// a length-prefixed one. Empty content counts as sent, so the call goes straight on to reading.
int IOrvProtocolInstance::SendContentWithRecv(SEND_BUF* send, RECV_BUF* recv)
{
    if (recv == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    if (SendContentWithoutRecv(send, -1) != 0) {
        return -1;
    }
    return recv->dwValue == 5 ? RecvHttpReply(recv) : RecvLengthPrefixedReply(recv);
}

int IOrvProtocolInstance::ScaleSocketBuffers(uint32_t sendBy, uint32_t recvBy, bool divide)
{
    // The use is held over both reading and setting the sizes, so the descriptor cannot be closed
    // in between.
    XRT_SOCKET_T s = BeginSocketUse();
    if (s < 0) {
        SetLastErrorNumber(FLK_ERR_ORDER);
        return -1;
    }
    const int rc = ScaleSocketBufferSizes(s, sendBy, recvBy, divide);
    EndSocketUse();
    return rc;
}

int IOrvProtocolInstance::EnableCallBack(uint32_t on)
{
    m_bEnableCallBack.store(on);
    return 0;
}

int IOrvProtocolInstance::SetDevVersion(uint32_t version)
{
    // Takes effect in heads composed from now on, through FillHeadFields.
    m_struLinkParam.dwDevVersion = version;
    return 0;
}

int IOrvProtocolInstance::FreeRecvBuffer()
{
    std::free(m_pReplyBuf);
    // Cleared so that a second call frees null and does nothing.
    m_pReplyBuf = nullptr;
    return 0;
}

// Takes over an open socket in place of OpenConnection: no defaults are filled in and nothing is
// bound or connected. With a null param it fails before the socket is stored, so sock stays the
// caller's. After that the link holds it, even if setting the callback fails.
int IOrvProtocolInstance::AttachSocketAndRecv(LINK_PARAM* param, int32_t sock, LINK_RECV_CALLBACK callback, void* user)
{
    if (SetLinkParam(param) != 0) {
        return -1;
    }
    m_CommandSocket.store(sock);
    return SetRecvDataCallBack(callback, user);
}

// Reads and drops whole length-prefixed messages until the socket reports nothing waiting. The
// stream must stand at the start of a message, or body bytes would be taken for a length. The
// socket use is held throughout, so each way out after this needs EndSocketUse.
int IOrvProtocolInstance::AbandonDataInSocketBuffer()
{
    XRT_SOCKET_T s = BeginSocketUse();
    if (s < 0) {
        return -1;
    }
    int waiting = 0;
    // Data that is still on its way gets 20 ms to arrive before the first look.
    if (XRT_Ioctl(s, FIONREAD, &waiting) != 0 || waiting <= 0) {
        XRT_Sleep(20);
    }
    int abandoned = 0;
    int counted = 0;
    int rc = 0;
    uint8_t drop[4096];
    while (rc == 0) {
        if (XRT_Ioctl(s, FIONREAD, &waiting) != 0 || waiting <= 0) {
            break;
        }
        counted = waiting;
        // counted is what was waiting at the start of the round and may end below zero, because a
        // message is read to its end even if only part had arrived. With 100 waiting and messages
        // of 60 and 70 bytes, it goes to 40 and then to -30.
        while (counted > 0) {
            uint8_t lengthWord[4];
            if (DoRealRecvEx(s, lengthWord, 4, nullptr, m_dwRecvTimeout.load(), &bCloseSocket, this) != 0) {
                rc = -1;
                break;
            }
            uint32_t length = (static_cast<uint32_t>(lengthWord[0]) << 24) | (static_cast<uint32_t>(lengthWord[1]) << 16) |
                              (static_cast<uint32_t>(lengthWord[2]) << 8) | lengthWord[3];
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                        "[IOrvProtocolInstance::AbandonDataInSocketBuffer] this=%#x, socket=%d, abandon data_len[%d] with all_len[%d]",
                        Ptr(this), s, static_cast<int>(length), counted);
            // The length counts its own four bytes, so 4 or less leaves no body, and the largest
            // one taken is 32772. After a length outside this range the next message start is
            // unknown, so the method gives up; what it has read stays consumed.
            if (length <= 4 || length - 4 > 0x8000) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::AbandonDataInSocketBuffer] get invalid data length[%d], this=%#x, socket=%d",
                            static_cast<int>(length), Ptr(this), s);
                EndSocketUse();
                return -1;
            }
            uint32_t body = length - 4;
            if (static_cast<uint32_t>(counted) < length) {
                XRT_Sleep(2);
            }
            uint32_t left = body;
            // The body is dropped in pieces of up to 4096 bytes: 10000 bytes go as 4096, 4096 and
            // 1808. A failed read ends this loop and the outer ones through rc.
            while (left > 0 && rc == 0) {
                uint32_t n = left < sizeof drop ? left : sizeof drop;
                if (DoRealRecvEx(s, drop, n, nullptr, m_dwRecvTimeout.load(), &bCloseSocket, this) != 0) {
                    rc = -1;
                }
                left -= n;
            }
            abandoned += static_cast<int>(length);
            counted -= static_cast<int>(length);
        }
        if (rc == 0 && counted <= 0) {
            WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                        "[IOrvProtocolInstance::AbandonDataInSocketBuffer] wait for another loop_len[%d], this=%#x, socket=%d",
                        counted, Ptr(this), s);
            counted = 0;
            // A short pause lets more data come in before the outer loop asks again whether
            // anything is waiting.
            XRT_Sleep(2);
        }
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                "[IOrvProtocolInstance::AbandonDataInSocketBuffer] abandon data_len[%d], loop break with nRet[%d], this=%#x, socket=%d",
                abandoned, rc, Ptr(this), s);
    EndSocketUse();
    return rc == 0 && counted <= 0 ? 0 : -1;
}
