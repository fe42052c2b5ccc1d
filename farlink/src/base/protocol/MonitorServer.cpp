/*
 * Runs listeners that take pushed messages from peers over TCP or UDP. StartMonitorServer binds a
 * socket, starts one thread for it and files the server in a process-wide table whose slot number
 * is the handle; StopMonitorServer looks it up there, ends the thread and frees the server. In TCP
 * mode the listen thread accepts connections and passes each one through a set of handed-over
 * records to a thread pool, where one message is read and given to the caller's callback. In UDP
 * mode the single thread answers one kind of request itself and uses no callback. An atomic stop
 * flag is what the loops watch to end.
 */
#include "base/protocol/MonitorServer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/globalcontrol/PushHead.h"
#include "base/mempool/MemPool.h"
#include "base/protocol/WireBytes.h"
#include "base/protocol/WireHeads.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"
#include "xrt/XrtTimeScale.h"

namespace {

const uint32_t kExceptionListenFull = 0x8022;
const uint32_t kExceptionListenHandOver = 0x8023;
// Bytes of buffer each TCP connection gets up front; a longer message goes to a malloc block
// instead.
const uint32_t kThreadArea = 102400;
// Upper limit for a length-prefixed message, its four length bytes included. The push limit below
// counts the content alone, without the head.
const uint32_t kMaxMessage = 0x600000;
const uint32_t kMaxPushContent = 0x300000;
const uint32_t kUdpDatagram = 1024;
const uint32_t kCmdUdpPushRequest = 0x111420;

CMemPool& ServerPool()
{
    static CMemPool pool(sizeof(MonitorServer), 10, 20);
    return pool;
}

CMemPool& MessInfoPool()
{
    static CMemPool pool(sizeof(MonitorServer::MessInfo), 100, kMaxMessInfoInUse);
    return pool;
}

// Records handed out and not yet freed, over all servers of the process. The listen threads
// compare it with kMaxMessInfoInUse before they accept.
std::atomic<uint32_t> g_messInUse{0};

// The lock guards the count and both arrays, and is held only for short lookups and updates. An
// entry lock serializes stops of one slot; it is made when the slot is first filled and kept
// afterwards, so a stop may wait on it without the table lock.
struct ServerTable {
    XRT_MUTEX_T lock;
    uint32_t count = 0;
    MonitorServer* servers[kMonitorServerMax] = {};
    XRT_MUTEX_T* entryLocks[kMonitorServerMax] = {};
    ServerTable() { XRT_MutexCreate(&lock, 0); }
};

ServerTable& Table()
{
    static ServerTable* s_table = new ServerTable;  // outlives every static user
    return *s_table;
}

MonitorServer::MessInfo* AllocMessInfo()
{
    void* p = MessInfoPool().Alloc(sizeof(MonitorServer::MessInfo));
    if (p == nullptr) {
        return nullptr;
    }
    g_messInUse.fetch_add(1);
    // The pool returns raw memory, so the record is constructed in place.
    return new (p) MonitorServer::MessInfo();
}

void FreeMessInfo(MonitorServer::MessInfo* info)
{
    MessInfoPool().Free(info, sizeof(MonitorServer::MessInfo));
    g_messInUse.fetch_sub(1);
}

// The server sits in pool memory, so its destructor is called by hand before the block goes back.
// Call it only after WindDown, when no thread uses the object any more.
void ReleaseServer(MonitorServer* s)
{
    s->~MonitorServer();
    ServerPool().Free(s, sizeof(MonitorServer));
}

// Ends the server's thread and socket: the shutdown wakes the thread's wait, and
// the descriptor goes only once the thread is gone.
void WindDown(MonitorServer* s)
{
    // The flag is set before the shutdown, so that a thread woken by it finds the stop already
    // asked for. With no socket and no thread, as after a failed socket creation, the whole
    // function does nothing.
    s->m_bStop.store(1);
    XRT_SOCKET_T sock = s->m_socket.load();
    if (sock >= 0) {
        XRT_Shutdown(sock, SHUT_RDWR);
    }
    if (s->m_hThread != nullptr) {
        XRT_Thread_Wait(s->m_hThread);
        s->m_hThread = nullptr;
    }
    // The exchange leaves the invalid value behind, so the descriptor is closed once even if this
    // ran again.
    sock = s->m_socket.exchange(XRT_INVALID_SOCKET);
    if (sock >= 0) {
        XRT_CloseSocket(sock, 0);
    }
}

// Exactly n bytes within timeoutMs: 0, or 9 (socket error or stop), 10 (time-out)
// or 73 (peer closed). The wait is cut into slices so that a stop is seen.
int ReadExact(XRT_SOCKET_T sock, uint8_t* p, uint32_t n, uint32_t timeoutMs, const std::atomic<uint32_t>& stop)
{
    // One deadline covers all n bytes, so a peer that sends a byte now and then can't stretch the
    // wait.
    int64_t deadline = xrt::ScaledMonotonicUs() / 1000 + timeoutMs;
    uint32_t have = 0;
    while (have < n) {
        if (stop.load() != 0) {
            return 9;
        }
        // Reading comes before the time check: bytes that have already arrived are taken even when
        // the deadline has passed. MSG_DONTWAIT keeps the waiting in the poll below, where it is
        // bounded.
        ssize_t r = recv(sock, p + have, n - have, MSG_DONTWAIT);
        if (r > 0) {
            have += static_cast<uint32_t>(r);
            continue;
        }
        if (r == 0) {
            return 73;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return 9;
        }
        int64_t left = deadline - xrt::ScaledMonotonicUs() / 1000;
        if (left <= 0) {
            return 10;
        }
        pollfd pfd{sock, POLLIN, 0};
        // With 5000 ms left this asks for 100 ms, with 30 ms left for 30. The result of poll isn't
        // needed, as the next recv shows data, close or error.
        poll(&pfd, 1, xrt::ScaledPollMs(left < 100 ? left : 100));
    }
    return 0;
}

}  // namespace

uint32_t MessInfoInUse()
{
    return g_messInUse.load();
}

MonitorServer::MonitorServer()
    : m_bUdp(0),
      m_struLocalAddr(),
      m_fnCallback(nullptr),
      m_pUser(nullptr),
      m_bHostOrder(0),
      m_dwCallerWord(0),
      m_socket(XRT_INVALID_SOCKET),
      m_bStop(0),
      m_hThread(nullptr)
{
}

MonitorServer::~MonitorServer() {}

// Returns 0 and fills the handle only when socket, thread and table slot are all in place. Each
// later failure just sets an error number and falls through to one common cleanup.
int StartMonitorServer(XRT_ADDR_T* localAddr, MONITOR_CALLBACK callback, void* user, int32_t udp, int32_t* handle,
                       int32_t hostOrder, uintptr_t callerWord)
{
    if (localAddr == nullptr || handle == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "StartMonitorServer failed, pMonitorAddr is null");
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    void* block = ServerPool().Alloc(sizeof(MonitorServer));
    if (block == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "StartMonitorServer alloc MonitorServer failed");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    // Everything the thread reads, the socket included, is set before the thread is created
    // further down; keep new fields above that point.
    MonitorServer* s = new (block) MonitorServer;
    s->m_bUdp = udp != 0 ? 1 : 0;
    s->m_struLocalAddr = *localAddr;
    s->m_fnCallback = callback;
    s->m_pUser = user;
    s->m_bHostOrder = hostOrder != 0 ? 1 : 0;
    s->m_dwCallerWord = callerWord;

    // Any family other than IPv6 is treated as IPv4.
    int family = localAddr->family == XRT_AF_INET6 ? XRT_AF_INET6 : XRT_AF_INET;
    XRT_SOCKET_T sock = XRT_CreateSocket(family, s->m_bUdp != 0 ? SOCK_DGRAM : SOCK_STREAM, 0);
    uint32_t error = 0;
    if (sock < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "XRT_CreateSocket failed, [syserr: %d]", errno);
        error = 44;
    } else {
        s->m_socket.store(sock);
        // Must come before the bind: it lets a restarted server take a port that still has old
        // connections in TIME_WAIT.
        XRT_SetReuseAddr(sock, 1);
        if (XRT_Bind(sock, localAddr) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "XRT_Bind[%d] failed[syserr: %d]", sock, errno);
            error = 72;
        } else if (s->m_bUdp != 0) {
            s->m_hThread = XRT_Thread_Create(&MonitorServer::UDPServerMessProc, s, 256 * 1024, 0);
            if (s->m_hThread == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create UDPServerMessProc Thread failed[syserr: %d]", errno);
                error = 41;
            }
        } else if (XRT_Listen(sock, 0x7FFFFFF) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Listen[%d] failed[syserr: %d]", sock, errno);
            error = 75;
        } else {
            s->m_hThread = XRT_Thread_Create(&MonitorServer::ListenProc, s, 256 * 1024, 0);
            if (s->m_hThread == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Create Listen[%d]Proc Thread failed[syserr: %d]", sock, errno);
                error = 41;
            }
        }
    }
    int32_t entry = -1;
    if (error == 0) {
        // The first free slot becomes the handle. A missing entry lock is created here, under the
        // table lock, so a filled slot has its lock by the time a stop can see it.
        ServerTable& t = Table();
        XRT_MutexLock(&t.lock);
        for (uint32_t i = 0; i < kMonitorServerMax; ++i) {
            if (t.servers[i] == nullptr) {
                if (t.entryLocks[i] == nullptr) {
                    t.entryLocks[i] = new (std::nothrow) XRT_MUTEX_T;
                    if (t.entryLocks[i] == nullptr) {
                        break;
                    }
                    XRT_MutexCreate(t.entryLocks[i], 0);
                }
                t.servers[i] = s;
                ++t.count;
                entry = static_cast<int32_t>(i);
                break;
            }
        }
        XRT_MutexUnlock(&t.lock);
        if (entry < 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "over the max command array!");
            error = 41;
        }
    }
    if (error != 0) {
        // The thread may already be running here, when no table slot was found, so it is ended
        // before the object is freed.
        WindDown(s);
        ReleaseServer(s);
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "StartMonitorServer failed");
        SetLastErrorNumber(error);
        return -1;
    }
    *handle = entry;
    return 0;
}

// Waits until the server's thread has ended, which for TCP includes the connections being served.
// Error and -1 come back for a handle out of range or a slot that is empty.
int StopMonitorServer(int32_t handle)
{
    ServerTable& t = Table();
    XRT_MUTEX_T* entryLock = nullptr;
    if (handle >= 0 && static_cast<uint32_t>(handle) < kMonitorServerMax) {
        XRT_MutexLock(&t.lock);
        entryLock = t.entryLocks[handle];
        XRT_MutexUnlock(&t.lock);
    }
    MonitorServer* s = nullptr;
    // The entry lock is taken first and the table lock inside it; keep that order. The slot is
    // read only after the wait, so of two stops for one handle the second finds it empty and fails
    // instead of freeing the server again.
    if (entryLock != nullptr) {
        XRT_MutexLock(entryLock);
        XRT_MutexLock(&t.lock);
        s = t.servers[handle];
        XRT_MutexUnlock(&t.lock);
        if (s == nullptr) {
            XRT_MutexUnlock(entryLock);
        }
    }
    if (s == nullptr) {
        if (handle != -1) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "cmd %x col %d row %d", static_cast<unsigned>(handle),
                        static_cast<int>(handle & 0xFFF), static_cast<int>(handle >> 12));
        }
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    int rc = 0;
    if (s->m_socket.load() >= 0) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Listen stop notice thread to exit");
        WindDown(s);
    } else {
        SetLastErrorNumber(FLK_ERR_ORDER);
        rc = -1;
    }
    // The slot is emptied only now, after the thread has ended, so its number can't go to a new
    // server while the old one still runs. The table lock isn't held during the wind-down, which
    // leaves other slots free to start and stop.
    XRT_MutexLock(&t.lock);
    t.servers[handle] = nullptr;
    --t.count;
    XRT_MutexUnlock(&t.lock);
    XRT_MutexUnlock(entryLock);
    ReleaseServer(s);
    return rc;
}

uint32_t MonitorServer::ListenProc(void* self)
{
    static_cast<MonitorServer*>(self)->RunListen();
    return 0;
}

uint32_t MonitorServer::UDPServerMessProc(void* self)
{
    static_cast<MonitorServer*>(self)->RunUdp();
    return 0;
}

// Records the connection as waiting for a pool thread. Whoever takes it out of the set owns its
// socket and memory from then on.
void MonitorServer::Handed(MessInfo* info)
{
    std::lock_guard<std::mutex> g(m_handedLock);
    m_handed.insert(info);
}

bool MonitorServer::Begin(MessInfo* info)
{
    std::lock_guard<std::mutex> g(m_handedLock);
    // The erase succeeds for one caller only, which settles who goes on with the connection.
    return m_handed.erase(info) != 0;
}

void MonitorServer::CloseNotBegun()
{
    std::vector<MessInfo*> left;
    {
        // The set is emptied under the lock, while the closing and freeing happen outside it.
        std::lock_guard<std::mutex> g(m_handedLock);
        left.assign(m_handed.begin(), m_handed.end());
        m_handed.clear();
    }
    for (MessInfo* info : left) {
        XRT_CloseSocket(info->sock, 0);
        FreeMessInfo(info);
    }
}

void MonitorServer::RunListen()
{
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "Listen Proc get Addr[%#p]", static_cast<void*>(this));
    XRT_THREADPOOL_FLEX_T* pool = XRT_ThreadPoolFlex_Create(512, 60000, &MonitorServer::TCPServerMessProcEntry, 512 * 1024);
    if (pool == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "Listen failed, error when creating thread pool in xrt");
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return;
    }
    // The number stays valid for the whole loop, because WindDown closes the socket only after
    // this thread has ended.
    XRT_SOCKET_T listenSock = m_socket.load();
    while (m_bStop.load() == 0) {
        uint32_t inUse = g_messInUse.load();
        // At the limit nothing is accepted: new connections stay in the system's listen queue
        // while the loop reports the state and tries again.
        if (inUse >= kMaxMessInfoInUse) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "private listen max messinfo number, mess number = %d",
                        static_cast<int>(inUse));
            MsgCallBack_ExceptionMessage(kExceptionListenFull, -1, -1, 0);
            XRT_Sleep(1);
            continue;
        }
        pollfd pfd{listenSock, POLLIN, 0};
        // There is no time limit, so only a connection, a signal or the shutdown from WindDown
        // ends this wait.
        int rc = poll(&pfd, 1, -1);
        if (rc < 0 || m_bStop.load() != 0) {
            continue;
        }
        XRT_ADDR_T peer;
        std::memset(&peer, 0, sizeof peer);
        XRT_SOCKET_T sock = XRT_Accept(listenSock, &peer, -1);
        if (sock < 0) {
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
                // Out of descriptors and the like: the next try waits a moment.
                XRT_Sleep(1);
            }
            continue;
        }
        MessInfo* info = AllocMessInfo();
        if (info == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "private listen alloc messinfo failed");
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            MsgCallBack_ExceptionMessage(kExceptionListenHandOver, -1, -1, 0);
            XRT_CloseSocket(sock, 0);
            continue;
        }
        info->server = this;
        info->sock = sock;
        info->peer = peer;
        // This has to precede the hand-over to the pool: a pool thread may start before the Work
        // call returns, and it would drop a connection it doesn't find in the set.
        Handed(info);
        if (XRT_ThreadPoolFlex_Work(pool, info) != 0) {
            // Saved at once, since the close and the calls after it may change errno before it is
            // logged.
            int sysErr = errno;
            Begin(info);
            XRT_CloseSocket(sock, 0);
            FreeMessInfo(info);
            MsgCallBack_ExceptionMessage(kExceptionListenHandOver, -1, -1, 0);
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "Listen Proc XRT_ThreadPoolFlex_Work failed,system error is[%d] alarmnum=%d", sysErr,
                        static_cast<int>(g_messInUse.load()));
        }
    }
    // Running connections end first (they see the stop flag), then what the
    // pool had not begun is closed: no callback comes after this thread ends.
    XRT_ThreadPoolFlex_Destroy(pool);
    CloseNotBegun();
}

void MonitorServer::TCPServerMessProcEntry(void* value)
{
    MessInfo* info = static_cast<MessInfo*>(value);
    MonitorServer* s = info->server;
    if (!s->Begin(info)) {
        return;
    }
    // The record is copied and freed before any reading starts. The in-use count therefore covers
    // connections waiting for a pool thread, not those being served.
    MessInfo copy = *info;
    FreeMessInfo(info);
    s->TCPServerMessProc(copy);
}

// Serves one connection up to its first real message. The first four bytes choose the form: the
// push magic means a push head with content, anything else is the total length of a plain message.
// Keep-alive-like short forms are skipped and the loop reads on.
void MonitorServer::TCPServerMessProc(const MessInfo& info)
{
    XRT_SOCKET_T sock = info.sock;
    XRT_ADDR_T peer = info.peer;
    XRT_LingerOn(sock, 0);
    // The buffer lives on the heap through the vector, not on the pool thread's stack.
    std::vector<uint8_t> areaStore(kThreadArea);
    uint8_t* area = areaStore.data();
    uint8_t* heap = nullptr;
    uint32_t heapSize = 0;
    uint32_t error = 0;
    bool readFailed = false;
    bool handedOver = false;
    uint32_t timeout = GetGlobalCtrl()->GetRecvTimeOut();
    // Only failures in here set readFailed, and so only they lead to the error callback at the
    // end. A bad length, a version mismatch or a failed allocation just closes the connection.
    // Each call gets the full time-out anew.
    auto read = [&](uint8_t* p, uint32_t n) {
        int rc = ReadExact(sock, p, n, timeout, m_bStop);
        if (rc != 0) {
            error = static_cast<uint32_t>(rc);
            readFailed = true;
            return false;
        }
        return true;
    };
    while (m_bStop.load() == 0) {
        uint8_t first[8];
        if (!read(first, 4)) {
            break;
        }
        if (!IsPushMagic(first)) {
            uint32_t len;
            if (m_bHostOrder != 0) {
                std::memcpy(&len, first, 4);
            } else {
                len = wire::GetBe32(first);
            }
            // The length counts its own four bytes. The bytes 00 00 00 10 in network order give
            // 16, so 12 more are read; a value below 4 would make that subtraction wrap.
            if (len < 4 || len > kMaxMessage) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "TCPServerMessProc fatal head data error[%d]", static_cast<int>(len));
                error = 9;
                break;
            }
            uint8_t* buf = area;
            if (len > kThreadArea) {
                // The block is kept between passes and grows only when too small: after a skipped
                // message of 200000 bytes, one of 150000 reuses it. A failed malloc sets the size
                // to 0, matching the null pointer.
                if (heapSize < len) {
                    std::free(heap);
                    heap = static_cast<uint8_t*>(std::malloc(len));
                    heapSize = heap != nullptr ? len : 0;
                }
                if (heap == nullptr) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "TCPServerMessProc alloc memory[%d] failed[syserr: %d]",
                                static_cast<int>(len), errno);
                    error = 41;
                    break;
                }
                buf = heap;
            }
            std::memcpy(buf, first, 4);
            if (len > 4 && !read(buf + 4, len - 4)) {
                break;
            }
            // Messages with these marks are consumed without a callback, and the connection stays
            // open for the next one. The length test keeps buf[6] within the bytes received.
            if (len >= 7 && buf[4] == 0xFF && (buf[6] == 2 || buf[6] == 18 || buf[6] == 172)) {
                continue;
            }
            if (m_fnCallback != nullptr) {
                // The buffer is valid only during the call, and the socket is closed below once
                // the callback returns, so an answer must be sent from inside it. The last
                // argument is 0 here and 1 for a push message.
                m_fnCallback(&peer, m_pUser, reinterpret_cast<char*>(buf), len, 0, sock, 0);
            }
            break;
        }
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "g_sMagic > sBufferUsed");
        if (!read(first + 4, 4)) {
            break;
        }
        uint8_t version = first[4];
        uint32_t headLen = first[5];
        // Version 2 takes any head length that holds the eight bytes read.
        bool formOk = (version == 1 && headLen == kPushHeadOld) || (version == 3 && headLen == kPushHeadV3) ||
                      (version == 2 && headLen >= 8);
        if (!formOk) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[MonitorServer::TCPServerMessProc] version mismatch, struPushHead.byVersion =%d, struPushHead.byHeadLength = %d",
                        version, static_cast<int>(headLen));
            error = 6;
            break;
        }
        // The head length comes from a single byte, so 255 is the most that is ever stored here.
        uint8_t head[256];
        std::memcpy(head, first, 8);
        if (headLen > 8 && !read(head + 8, headLen - 8)) {
            break;
        }
        // The last four bytes of the head hold the content length, whatever the head's size.
        uint32_t content = wire::GetBe32(head + headLen - 4);
        if (content < 4 || content > kMaxPushContent) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "518-TCPServerMessProc fatal head data error[%d]",
                        static_cast<int>(content));
            error = 9;
            break;
        }
        // At most 255 + 3145728 = 3145983, so the sum can't overflow. Head and content are placed
        // back to back and reach the callback as one block.
        uint32_t total = headLen + content;
        uint8_t* buf = area;
        if (total > kThreadArea) {
            if (heapSize < total) {
                std::free(heap);
                heap = static_cast<uint8_t*>(std::malloc(total));
                heapSize = heap != nullptr ? total : 0;
            }
            if (heap == nullptr) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "518-TCPServerMessProc alloc memory[%d] failed[syserr: %d]",
                            static_cast<int>(total), errno);
                error = 41;
                break;
            }
            buf = heap;
        }
        std::memcpy(buf, head, headLen);
        if (!read(buf + headLen, content)) {
            break;
        }
        // From here the callback owns the socket and has to close it; the common exit below leaves
        // it alone. Without a callback it is closed right here.
        handedOver = true;
        if (m_fnCallback != nullptr) {
            m_fnCallback(&peer, m_pUser, reinterpret_cast<char*>(buf), total, 0, sock, 1);
        } else {
            XRT_CloseSocket(sock, 0);
        }
        break;
    }
    // The error call below passes the fixed area with length 0, so the block is no longer needed.
    // The error number is set before that call, and is 0 after a message that went through.
    std::free(heap);
    SetLastErrorNumber(error);
    // The error call comes before the close, so that the socket number it
    // carries still names this connection.
    if (readFailed && m_fnCallback != nullptr && m_bStop.load() == 0) {
        m_fnCallback(&peer, m_pUser, reinterpret_cast<char*>(area), 0, error, sock, 0);
    }
    if (!handedOver) {
        XRT_CloseSocket(sock, 0);
    }
}

void MonitorServer::RunUdp()
{
    XRT_SOCKET_T sock = m_socket.load();
    uint8_t buf[kUdpDatagram];
    while (m_bStop.load() == 0) {
        pollfd pfd{sock, POLLIN, 0};
        // The limited wait lets the loop look at the stop flag again even if nothing arrives.
        int rc = poll(&pfd, 1, xrt::ScaledPollMs(5000));
        if (rc <= 0 || m_bStop.load() != 0) {
            continue;
        }
        XRT_ADDR_T from;
        std::memset(&from, 0, sizeof from);
        int n = XRT_RecvFrom(sock, buf, sizeof buf, &from);
        // The size test also drops a failed receive, whose result is negative, and ensures the
        // magic is compared with received bytes only.
        if (n < 4 || !IsPushMagic(buf)) {
            continue;
        }
        uint8_t head[kPushHeadSize];
        if (ConvertPushHead(buf, static_cast<uint32_t>(n), head) != 0) {
            continue;
        }
        if (wire::GetBe32(head + 8) != kCmdUdpPushRequest) {
            continue;
        }
        // The answer is the converted request head followed by a 28-byte record with the sender's
        // own address. Clearing it first leaves zeros in the fields that aren't filled.
        uint8_t answer[kPushHeadSize + 28];
        std::memset(answer, 0, sizeof answer);
        std::memcpy(answer, head, kPushHeadSize);
        answer[4] = 3;
        answer[5] = kPushHeadSize;
        answer[7] |= 0x80;
        wire::PutBe32(answer + 16, 1);
        // Record layout: IPv4 address in bytes 0 to 3, IPv6 address in 4 to 19, port in 24 and 25.
        // Only the address of the sender's family is filled, and the port is copied in the byte
        // order it is stored in.
        uint8_t* rec = answer + kPushHeadSize;
        if (from.family == XRT_AF_INET6) {
            std::memcpy(rec + 4, from.ip6, 16);
        } else {
            std::memcpy(rec, &from.ip4, 4);
        }
        std::memcpy(rec + 24, &from.port, 2);
        XRT_SendTo(sock, answer, sizeof answer, &from);
    }
}
