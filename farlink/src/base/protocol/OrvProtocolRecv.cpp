// Kind 0 link: the receive thread with its three modes, the pause handshake with
// the owner, and the synchronous reply reads (reply head, length-prefixed, HTTP).
#include "base/protocol/OrvProtocolInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkCallbackScope.h"
#include "base/protocol/RealRecv.h"
#include "base/protocol/RecvSuspend.h"
#include "base/protocol/StatusToError.h"
#include "base/protocol/WireBytes.h"
#include "base/protocol/WireHeads.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtTimeScale.h"

namespace {

const uint32_t kRecvThreadStack = 0x40000;
// The two large receive buffers are 1 MiB and 256 KiB. RecvThreadFunc takes the first when the
// callback was set with a null user pointer, the second otherwise.
const uint32_t kLargeBufNoUser = 0x100000;
const uint32_t kLargeBufUser = 0x40000;
const uint32_t kSmallBuf = 1024;
// 3 MiB, the largest message the framed modes accept and the usual limit for a reply body
// allocated by DoRealContentRecv.
const uint32_t kMaxMessage = 0x300000;
// The check in DoReplyRecv refuses a body of this size or more, so the largest login body accepted
// is 102400 bytes.
const uint32_t kMaxLoginBody = 102401;
const uint32_t kMaxHttpReply = 2048;
const uint32_t kHttpWaitStep = 100;

// Keeps only the low 32 bits of a 64-bit address, which fits the %#x in the log texts. The result
// identifies an object in the log and cannot be turned back into a pointer.
unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// Commands whose data carries no framing for this link: RecvThreadFunc runs them in stream mode,
// where the bytes of one read go to the callback as they arrived.
bool IsStreamCommand(uint32_t c)
{
    return (c >= 0x30000 && c <= 0x30005) || c == 0x40538 || c == 0x11A012 || (c >= 0x130000 && c <= 0x130003);
}

// Chooses only the size of the standing buffer. A command not listed starts with the 1024-byte
// area and can still receive a longer message, because DoRealCommonRecvInFollow allocates a block
// for it.
bool IsLargeLengthPrefixed(uint32_t c)
{
    switch (c) {
    case 0x30101: case 0x30102: case 0x30110: case 0x30111: case 0x30123: case 0x30124:
    case 0x11127D: case 0x11127E: case 0x11610A: case 0x11A006:
        return true;
    default:
        return false;
    }
}

const uint32_t kCmdPushRecv = 0x111FFF;

// What remains of one time budget shared by several reads: with 5000 ms allowed and 1200 ms gone
// it gives 3800, and once the budget is spent it gives 0 instead of wrapping. The unsigned
// subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a present tick of
// 0x10 give 32.
uint32_t TimeLeft(uint32_t start, uint32_t timeoutMs)
{
    uint32_t elapsed = XRT_GetTickCount() - start;
    return elapsed < timeoutMs ? timeoutMs - elapsed : 0;
}

}  // namespace

IOrvProtocolInstance* IOrvProtocolInstance::Create()
{
    void* block = Pool().Alloc(sizeof(IOrvProtocolInstance));
    if (block == nullptr) {
        return nullptr;
    }
    return new (block) IOrvProtocolInstance;
}

void IOrvProtocolInstance::Destroy(IOrvProtocolInstance* link)
{
    if (link == nullptr) {
        return;
    }
    // The object was built by placement new in a pool block, so the destructor is called by hand
    // and the block goes back with the same size that Create asked for. A plain delete would hand
    // pool memory to the heap.
    link->~IOrvProtocolInstance();
    Pool().Free(link, sizeof(IOrvProtocolInstance));
}

// Tells whether the caller is inside this link's own callback. The running flag is tested first
// because the thread id means something only while the loop runs: RecvThreadEntry stores the id
// before it raises the flag.
bool IOrvProtocolInstance::OnRecvThread() const
{
    return m_bThreadRunning.load() != 0 && pthread_equal(m_recvThreadId.load(), pthread_self()) != 0;
}

bool IOrvProtocolInstance::DeferRelease()
{
    if (m_bDetached.load() == 0) {
        return false;
    }
    // The other half is the exchange(2) in RecvThreadEntry, and whichever side comes second
    // destroys the object. If the thread is already done, the old value is 2 and false leaves the
    // destruction to the caller. If the old value is 0, the thread will find the 1 and destroy the
    // object itself.
    return m_bReleaseOnExit.exchange(1) != 2;
}

uint32_t IOrvProtocolInstance::RecvThreadEntry(void* self)
{
    IOrvProtocolInstance* link = static_cast<IOrvProtocolInstance*>(self);
    link->m_recvThreadId.store(pthread_self());
    link->m_bThreadRunning.store(1);
    link->RecvThreadFunc();
    // Lowered before the release handshake, since the object may belong to the other side, or be
    // gone, once the exchange below has run.
    link->m_bThreadRunning.store(0);
    // Stopped from its own callback, nobody waits for this thread: the object goes
    // with it when its release was asked for meanwhile.
    if (link->m_bDetached.load() != 0 && link->m_bReleaseOnExit.exchange(2) == 1) {
        Destroy(link);
    }
    return 0;
}

// Stops the running loop first, if there is one, then starts a new one for a non-null callback. A
// null callback only stops. The callback and user pointer are replaced after the old loop has
// ended or has been told to stop, so two loops are not started side by side from here.
int IOrvProtocolInstance::SetRecvDataCallBack(LINK_RECV_CALLBACK callback, void* user)
{
    if (m_hRecvThread != nullptr) {
        // A paused loop sits in a wait that watches only the two suspend flags, not the stop flag.
        // Clearing them lets it out to see the stop; without this the wait for the thread below
        // could hang.
        m_bSuspendEnabled.store(0);
        m_bSuspendRequest.store(0);
        m_bStopThread.store(1);
        // A thread cannot wait for its own end, so a call from the callback must take the detached
        // path instead of XRT_Thread_Wait.
        if (OnRecvThread()) {
            if (callback != nullptr) {
                // A new loop cannot start while this one is still inside its callback.
                SetLastErrorNumber(FLK_ERR_ORDER);
                return -1;
            }
            // Called from the link's own callback: the thread ends after it returns.
            m_bDetached.store(1);
            XRT_Thread_Close(m_hRecvThread);
        } else {
            XRT_Thread_Wait(m_hRecvThread);
        }
        m_hRecvThread = nullptr;
    }
    if (callback == nullptr) {
        m_fnRecvData = nullptr;
        m_pUserData = nullptr;
        return 0;
    }
    // These fields and the flags below are set before the thread is created, because the new loop
    // reads them at once. A stop flag left at 1 would end it on its first test.
    m_fnRecvData = callback;
    m_pUserData = user;
    m_bSuspendEnabled.store(1);
    // The new loop starts paused: it finds the request set and parks before its first read, until
    // the request is cleared. The owner can so finish its own exchange on the socket without the
    // loop taking the reply.
    m_bSuspendRequest.store(1);
    m_bStopThread.store(0);
    m_hRecvThread = XRT_Thread_Create(&IOrvProtocolInstance::RecvThreadEntry, this, kRecvThreadStack, 0);
    if (m_hRecvThread == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::SetRecvDataCallBack] create RecvThreadFunc thread failed, socket=%d, this=%#x, sys_err=%d",
                    m_CommandSocket.load(), Ptr(this), errno);
        m_fnRecvData = nullptr;
        m_pUserData = nullptr;
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    return 0;
}

int IOrvProtocolInstance::SuspendRecv(uint32_t resume)
{
    // The loop's half of this handshake is in RecvThreadFunc: it raises m_bSuspended under m_lock
    // once it is between two reads, and polls the request flag every m_dwSuspendPoll.
    return SuspendRecvThread({&m_lock, &m_bSuspendRequest, &m_bSuspended, &m_bSuspendEnabled, m_dwSuspendPoll}, resume);
}

// A nonzero command time-out goes before the general receive time-out. It is read anew at each
// step, so a change takes effect from the next read on. The push mode does not use it and takes
// the general value directly.
uint32_t IOrvProtocolInstance::LoopTimeout() const
{
    uint32_t t = m_dwCommandTimeout.load();
    return t != 0 ? t : m_dwRecvTimeout.load();
}

// The steps pass both data and errors to the owner through here. While the link closes, or with
// callbacks off or unset, the data is dropped and 0 lets the loop go on; after a stop request -1
// is returned without a call. Otherwise the result is the callback's own.
int IOrvProtocolInstance::Deliver(void* data, uint32_t len, uint32_t error)
{
    if (bCloseSocket.load() != 0 || m_bEnableCallBack.load() == 0 || m_fnRecvData == nullptr) {
        return 0;
    }
    if (m_bStopThread.load() != 0) {
        return -1;
    }
    CLinkCallbackScope scope(this);
    return m_fnRecvData(m_pUserData, data, len, error);
}

// Body of the receive thread: picks the mode and buffer once from the link's command, then repeats
// one receive step after another until a stop, a close or a failed step. A command changed later
// has no effect on a loop already running.
void IOrvProtocolInstance::RecvThreadFunc()
{
    uint32_t command = m_struLinkParam.dwCommand;
    bool large = true;
    if (IsStreamCommand(command)) {
        m_bStreamMode = kModeStream;
    } else if (command == kCmdPushRecv) {
        m_bStreamMode = kModePush;
    } else {
        m_bStreamMode = kModeLengthPrefixed;
        large = IsLargeLengthPrefixed(command);
    }
    // The small area is a member of the object, not a heap block, and must not reach free.
    if (m_pRecvBuf != nullptr && m_pRecvBuf != m_SmallRecvArea) {
        std::free(m_pRecvBuf);
    }
    m_pRecvBuf = nullptr;
    m_dwRecvBufSize = 0;
    if (large) {
        uint32_t size = m_pUserData == nullptr ? kLargeBufNoUser : kLargeBufUser;
        m_pRecvBuf = static_cast<uint8_t*>(std::malloc(size));
        if (m_pRecvBuf == nullptr) {
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            // Without a buffer the loop cannot run, so the owner is told with error 41 and length
            // 0. The head area serves only as a non-null data pointer here.
            if (bCloseSocket.load() == 0 && m_bStopThread.load() == 0 && m_bEnableCallBack.load() != 0 &&
                m_fnRecvData != nullptr) {
                CLinkCallbackScope scope(this);
                m_fnRecvData(m_pUserData, m_HeadArea, 0, 41);
            }
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[IOrvProtocolInstance::RecvThreadFunc] alloc FAILED, this=%#x, socket=%d, sys_err=%d", Ptr(this),
                        m_CommandSocket.load(), errno);
            m_bSuspendEnabled.store(0);
            m_bSuspendRequest.store(0);
            return;
        }
        m_dwRecvBufSize = size;
    } else {
        m_pRecvBuf = m_SmallRecvArea;
        m_dwRecvBufSize = kSmallBuf;
    }
    // A new loop begins at a message boundary: a part length left by an earlier loop would make it
    // read the next prefix at the wrong offset.
    m_bNeedLength = 1;
    m_dwPartLen = 0;

    while (m_bStopThread.load() == 0) {
        if (bCloseSocket.load() != 0 || m_pRecvBuf == nullptr) {
            break;
        }
        int rc;
        // With no socket the step counts as failed, and the loop goes on only if the last error is
        // 10. The sleep keeps that case from spinning.
        if (m_CommandSocket.load() < 0) {
            XRT_Sleep(100);
            rc = -1;
        } else {
            // The pause is taken only here, between two steps, so the owner gets the socket while
            // no read of this loop is in progress. An unfinished length-prefixed message keeps its
            // state across the pause.
            if (m_bSuspendEnabled.load() != 0) {
                XRT_MutexLock(&m_lock);
                if (m_bSuspendRequest.load() != 0) {
                    m_bSuspended.store(1);
                    // The lock is released for the wait, so that another thread can take it while
                    // the loop is parked. It is taken again to lower m_bSuspended.
                    XRT_MutexUnlock(&m_lock);
                    while (m_bSuspendRequest.load() != 0 && m_bSuspendEnabled.load() != 0) {
                        XRT_Sleep(m_dwSuspendPoll);
                    }
                    XRT_MutexLock(&m_lock);
                    m_bSuspended.store(0);
                }
                XRT_MutexUnlock(&m_lock);
                // The pause may have ended because of a stop or a close, so both are tested again
                // before the socket is touched.
                if (m_bStopThread.load() != 0 || bCloseSocket.load() != 0) {
                    break;
                }
            }
            // An exception thrown by a callback would otherwise leave the thread function and end
            // the process; here it becomes a failed step.
            try {
                if (m_bStreamMode == kModeStream) {
                    rc = DoRealStreamRecvInFollow();
                } else if (m_bStreamMode == kModePush) {
                    rc = DoRealPushRecvInFollow();
                } else {
                    rc = DoRealCommonRecvInFollow();
                }
            } catch (...) {
                rc = -1;
            }
        }
        // 10 is the number the steps report for a time-out. A callback that returns nonzero on an
        // idle time-out therefore does not end the loop, while the same answer to error 9 or 73
        // does.
        if (rc != 0 && GetLastErrorNumber() != 10) {
            break;
        }
    }
    // No loop is left to answer a pause request, so the handshake is switched off on the way out.
    m_bSuspendEnabled.store(0);
    m_bSuspendRequest.store(0);
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[IOrvProtocolInstance::RecvThreadFunc] RecvThreadFunc EXIT, this=%#x, socket=%d",
                Ptr(this), m_CommandSocket.load());
}

// One read of whatever is there, up to the buffer size, passed on with its error number. The
// return value is the callback's, so a read error alone does not end the loop: the owner decides
// by what it returns.
int IOrvProtocolInstance::DoRealStreamRecvInFollow()
{
    uint32_t timeout = LoopTimeout();
    uint32_t error = 0;
    int got = 0;
    XRT_SOCKET_T s = BeginSocketUse();
    // A negative descriptor means that no use was begun, so EndSocketUse is skipped on this path.
    // The other path must reach it, because the close waits for the calls in flight.
    if (s < 0) {
        error = 9;
    } else {
        // A blocking socket waits inside the read, with the loop's time-out as its
        // receive time-out: one system call a step. Otherwise wait, then read.
        ssize_t n = -1;
        int rc = 1;
        // The socket's mode is asked for once and remembered, which saves a system call at each
        // step. If fcntl fails, the socket is treated as non-blocking and the poll path is used.
        if (m_nStreamBlocking < 0) {
            int flags = fcntl(s, F_GETFL);
            m_nStreamBlocking = flags >= 0 && (flags & O_NONBLOCK) == 0 ? 1 : 0;
        }
        bool blocking = m_nStreamBlocking == 1;
        if (blocking) {
            // The option stays with the socket, so it is set again only when the time-out differs
            // from the one last given. A scaled value of 1500 ms becomes 1 s and 500000 us.
            if (timeout != m_dwStreamTimeoutSet) {
                int ms = xrt::ScaledPollMs(timeout);
                timeval tv{ms / 1000, static_cast<suseconds_t>((ms % 1000) * 1000)};
                setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                m_dwStreamTimeoutSet = timeout;
            }
            do {
                n = recv(s, m_pRecvBuf, m_dwRecvBufSize, 0);
            } while (n < 0 && errno == EINTR);
            // On a blocking socket with a receive time-out, this errno means that the time ran
            // out. Setting rc to 0 makes it look like a poll time-out to the code below; otherwise
            // rc keeps its starting 1 and n is judged.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                rc = 0;
            }
        } else {
            pollfd pfd{s, POLLIN, 0};
            do {
                rc = poll(&pfd, 1, xrt::ScaledPollMs(timeout));
            } while (rc < 0 && errno == EINTR);
        }
        bool closing = bCloseSocket.load() != 0;
        if (rc < 0) {
            error = 9;
            if (!closing) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealStreamRecvInFollow] select return %d, this=%#x, socket=%d, timeout=%d, sys_err=%d",
                            rc, Ptr(this), s, static_cast<int>(timeout), errno);
            }
        } else if (rc == 0) {
            error = 10;
            if (!closing) {
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealStreamRecvInFollow] select timeout, this=%#x, socket=%d, timeout=%d, sys_err=%d",
                            Ptr(this), s, static_cast<int>(timeout), errno);
            }
        } else {
            if (!blocking) {
                do {
                    // Readiness reported by poll can be gone by the time of the read. MSG_DONTWAIT
                    // then returns at once, and the case is reported as time-out 10 instead of
                    // holding the thread.
                    n = recv(s, m_pRecvBuf, m_dwRecvBufSize, MSG_DONTWAIT);
                } while (n < 0 && errno == EINTR);
            }
            // Read again because a close may have started during the wait; it only silences the
            // log for errors that the close itself brings about.
            closing = bCloseSocket.load() != 0;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                error = 10;
            } else if (n < 0) {
                error = 9;
                if (!closing) {
                    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                                "[IOrvProtocolInstance::DoRealStreamRecvInFollow] recv return %d, socket=%d, this=%#x, timeout=%d, sys_err=%d",
                                static_cast<int>(n), s, Ptr(this), static_cast<int>(timeout), errno);
                }
            } else if (n == 0) {
                // On a TCP connection a read of 0 bytes means the peer has ended its side; it gets
                // its own number, 73, apart from 9 for a failed call.
                error = 73;
                if (!closing) {
                    WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                                "[IOrvProtocolInstance::DoRealStreamRecvInFollow] recv length is 0, socket=%d, this=%#x, timeout=%d, sys_err=%d",
                                s, Ptr(this), static_cast<int>(timeout), errno);
                }
            } else {
                got = static_cast<int>(n);
            }
        }
        EndSocketUse();
    }
    m_dwRecvGot = static_cast<uint32_t>(got);
    // Called on errors too, with length 0, so the owner also hears of time-outs and lost
    // connections.
    int result = Deliver(m_pRecvBuf, static_cast<uint32_t>(got), error);
    if (error != 0) {
        if (bCloseSocket.load() == 0) {
            SetLastErrorNumber(error);
        }
        // If the callback tolerates a dead socket, each read fails at once; the short sleep keeps
        // the thread from taking a whole processor.
        XRT_Sleep(5);
    }
    return result;
}

// Receives one message whose big-endian prefix counts itself. A time-out does not lose the place:
// m_bNeedLength, m_dwPartLen, m_dwMsgLen and m_pBigMsg carry it to the next step. With a prefix of
// 100 and 50 body bytes before the time-out, the callback gets 54 bytes with error 10; the next
// step reads the other 46 and delivers all 100.
int IOrvProtocolInstance::DoRealCommonRecvInFollow()
{
    uint32_t timeout = LoopTimeout();
    uint32_t start = XRT_GetTickCount();
    m_dwRecvStart = start;
    bool closing;
    uint32_t error = 0;
    m_dwDeliverLen = 0;
    uint8_t* target = m_pBigMsg != nullptr ? m_pBigMsg : m_pRecvBuf;

    bool haveLength = m_bNeedLength == 0;
    if (m_bNeedLength != 0) {
        uint32_t got = 0;
        // Goes on behind the prefix bytes already held: after a time-out with 2 of them, this
        // reads 2 more at offset 2.
        int rc = Recv(m_LengthArea + m_dwPartLen, 4 - m_dwPartLen, &got, timeout);
        closing = bCloseSocket.load() != 0;
        if (rc == 10) {
            m_dwPartLen += got;
            if (!closing) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealCommonRecvInFollow] receive time out, need recv data_len(=%u), this=%#x, socket=%d, LastError=%u",
                            4 - m_dwPartLen, Ptr(this), m_CommandSocket.load(), 10u);
            }
            error = 10;
        } else if (rc != 0) {
            m_bNeedLength = 1;
            m_dwPartLen = 0;
            error = static_cast<uint32_t>(rc);
        } else {
            uint32_t total = wire::GetBe32(m_LengthArea);
            m_dwMsgLen = total;
            m_dwPartLen = 0;
            // The prefix counts its own 4 bytes, so 4 or less leaves no content and is refused; it
            // also keeps the subtraction for the body from wrapping.
            if (total <= 4) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealCommonRecvInFollow] fatal head-packed data error, captured len=%u, this=%#x, socket=%d",
                            total, Ptr(this), m_CommandSocket.load());
                error = 9;
            } else if (total > m_dwRecvBufSize) {
                // The standing buffer is no limit, only this is. In the small mode a message of
                // 2000 bytes exceeds the 1024-byte area and gets a block of its own, while more
                // than 3 MiB is refused before anything is allocated.
                if (total > kMaxMessage) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                                "[IOrvProtocolInstance::DoRealCommonRecvInFollow] head-packed data ERROR, this=%#x, socket=%d, data_len=%u",
                                Ptr(this), m_CommandSocket.load(), total);
                    error = 41;
                } else {
                    m_pBigMsg = static_cast<uint8_t*>(std::malloc(total));
                    if (m_pBigMsg == nullptr) {
                        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                                    "[IOrvProtocolInstance::DoRealCommonRecvInFollow] alloc memory FAILED, this=%#x, socket=%d, len=%u, sys_err=%d",
                                    Ptr(this), m_CommandSocket.load(), total, errno);
                        error = 41;
                    } else {
                        target = m_pBigMsg;
                    }
                }
            }
            if (error == 0) {
                // The prefix belongs to the message the callback sees, so the body starts at
                // offset 4 and the part length counts these bytes.
                std::memcpy(target, m_LengthArea, 4);
                m_dwPartLen = 4;
                m_bNeedLength = 0;
                haveLength = true;
            }
        }
    }
    if (error == 0 && haveLength) {
        uint32_t total = m_dwMsgLen;
        uint32_t got = 0;
        // Prefix and body share one time-out, measured from the start of this step.
        int rc = Recv(target + m_dwPartLen, total - m_dwPartLen, &got, TimeLeft(start, timeout));
        closing = bCloseSocket.load() != 0;
        if (rc == 0) {
            // An earlier time-out may already have handed this same buffer to the callback, so the
            // prefix is written again before the whole message is delivered.
            wire::PutBe32(target, total);
            m_bNeedLength = 1;
            m_dwPartLen = 0;
            m_dwDeliverLen = total;
        } else if (rc == 10) {
            m_dwPartLen += got;
            if (!closing) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealCommonRecvInFollow] receive time out, need recv data_len(=%u) again, this=%#x, socket=%d, LastError=%u",
                            total - 4, Ptr(this), m_CommandSocket.load(), 10u);
            }
            error = 10;
            // The callback gets all that has been gathered so far, prefix included, marked with
            // error 10. The same bytes come again at the front of the next delivery.
            m_dwDeliverLen = m_dwPartLen;
        } else {
            if (!closing) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealCommonRecvInFollow] DoRealRecvEx FAILED, need recv data_len(=%u) again, this=%#x, socket=%d, LastError=%u",
                            total - 4, Ptr(this), m_CommandSocket.load(), static_cast<uint32_t>(rc));
            }
            error = static_cast<uint32_t>(rc);
            // Any failure other than a time-out gives the partial message up, and a later step
            // would begin with a new prefix.
            m_bNeedLength = 1;
            m_dwPartLen = 0;
            m_dwDeliverLen = 0;
        }
    }
    if (bCloseSocket.load() == 0) {
        // Also stores 0 after success, so the loop does not judge this step by an older number.
        SetLastErrorNumber(error);
    }
    int result = Deliver(target, m_dwDeliverLen, error);
    // The block is released only when no body is pending; freeing it after a time-out would lose
    // the part that the next step continues. The callback must copy what it wants to keep.
    if (m_bNeedLength != 0) {
        std::free(m_pBigMsg);
        m_pBigMsg = nullptr;
    }
    // After a good message the callback's answer is ignored. It counts only when an error was
    // delivered.
    if (error == 0) {
        return 0;
    }
    XRT_Sleep(5);
    return result;
}

// Receives a push message in stages: 4 bytes of magic, 4 more with version and head length, the
// rest of the head, then the content. All stages share one time-out. Head and content reach the
// callback as one block.
int IOrvProtocolInstance::DoRealPushRecvInFollow()
{
    uint32_t timeout = m_dwRecvTimeout.load();
    uint32_t start = XRT_GetTickCount();
    uint8_t head[kPushHeadMax];
    uint32_t error = 0;
    uint32_t headLen = 0;
    uint32_t contentLen = 0;
    uint8_t* message = nullptr;

    int rc = Recv(head, 4, nullptr, timeout);
    if (rc != 0) {
        if (bCloseSocket.load() == 0) {
            error = GetLastErrorNumber();
        }
    } else if (!IsPushMagic(head)) {
        // Four bytes without the magic are passed on as plain data and the callback's answer is
        // ignored; the next step looks for the magic in the bytes that follow.
        Deliver(head, 4, 0);
        return 0;
    } else {
        rc = Recv(head + 4, 4, nullptr, TimeLeft(start, timeout));
        headLen = 8;
        if (rc != 0) {
            if (bCloseSocket.load() == 0) {
                error = GetLastErrorNumber();
            }
        } else if (!PushHeadFormAccepted(head[4], head[5])) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[IOrvProtocolInstance::DoRealPushRecvInFollow] version mismatch, struPushHead.byVersion =%d, struPushHead.byHeadLength = %d",
                        head[4], head[5]);
            error = 6;
            SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        } else {
            headLen = head[5];
            // This relies on PushHeadFormAccepted admitting only head lengths from 8 to
            // kPushHeadMax: a smaller one would wrap the count and a larger one would run past the
            // array.
            rc = Recv(head + 8, headLen - 8, nullptr, TimeLeft(start, timeout));
            if (rc != 0) {
                if (bCloseSocket.load() == 0) {
                    error = GetLastErrorNumber();
                }
                // Only the first 8 bytes are known to have arrived, so only those are reported.
                headLen = 8;
            } else {
                // The content length is in the last 4 bytes of the head, wherever the head ends:
                // with a head of 16 bytes it is at offsets 12 to 15.
                contentLen = wire::GetBe32(head + headLen - 4);
                WriteSdkLog(SDK_LOG_DBG, __FILE__, __LINE__,
                            "[IOrvProtocolInstance::DoRealPushRecvInFollow] nContentLen[%d]struPushHead.byHeadLength[%d], this=%#x, socket=%d",
                            static_cast<int>(contentLen), static_cast<int>(headLen), Ptr(this), m_CommandSocket.load());
                if (contentLen > kMaxMessage) {
                    WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                                "[IOrvProtocolInstance::DoRealPushRecvInFollow] fatal head-packed data error captured[%u], this=%#x, socket=%d",
                                contentLen, Ptr(this), m_CommandSocket.load());
                    error = 9;
                    SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
                    contentLen = 0;
                } else if (contentLen != 0) {
                    // One block for both parts, since the callback takes a single pointer. The sum
                    // cannot overflow: the head length is one byte and the content is at most 3
                    // MiB.
                    message = static_cast<uint8_t*>(std::malloc(headLen + contentLen));
                    if (message == nullptr) {
                        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                                    "[IOrvProtocolInstance::DoRealPushRecvInFollow] alloc memory[%u] failed, this=%#x, socket=%d, sys_err=%d",
                                    headLen + contentLen, Ptr(this), m_CommandSocket.load(), errno);
                        error = 41;
                        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
                        contentLen = 0;
                    } else {
                        std::memcpy(message, head, headLen);
                    }
                }
                if (error == 0 && message != nullptr) {
                    rc = Recv(message + headLen, contentLen, nullptr, TimeLeft(start, timeout));
                    if (rc != 0 && bCloseSocket.load() == 0) {
                        error = GetLastErrorNumber();
                        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                                    "[IOrvProtocolInstance::DoRealPushRecvInFollow] DoRealRecvEx FAILED, need recv[%u] again, this=%#x, socket=%d, LastError=%u",
                                    contentLen, Ptr(this), m_CommandSocket.load(), error);
                    }
                }
            }
        }
    }
    int result = 0;
    if (bCloseSocket.load() == 0) {
        // Without content the message is the head alone, delivered from the stack; with content it
        // is the heap block freed below. Either way the data is valid only during the callback.
        uint8_t* data = message != nullptr ? message : head;
        uint32_t len = message != nullptr ? headLen + contentLen : headLen;
        result = Deliver(data, len, error);
    }
    std::free(message);
    if (error != 0) {
        XRT_Sleep(5);
        return result;
    }
    return 0;
}

// Reads a reply body into the caller's buffer, or into a new block when pBuf is null. After
// success such a block stays in recv->pBuf for the caller. Both callers in this file pass only
// nonzero lengths.
int IOrvProtocolInstance::DoRealContentRecv(RECV_BUF* recv, uint32_t bodyLen, uint32_t timeoutMs)
{
    // Set to the full body length before any check, so the caller learns the needed size from a
    // refusal and can tell a cut: with a 100-byte buffer, a body of 150 and cutting allowed, 100
    // bytes are read and 150 is reported.
    recv->dwRecvLen = bodyLen;
    uint32_t toRead = bodyLen;
    bool allocated = false;
    if (recv->pBuf != nullptr) {
        if (recv->len < bodyLen) {
            if (recv->bCutToBuffer == 0) {
                SetLastErrorNumber(FLK_ERR_BUFFER_TOO_SMALL);
                return -1;
            }
            toRead = recv->len;
        }
    } else {
        uint32_t command = m_struLinkParam.dwCommand;
        // The length comes from the peer, so it is bounded before the allocation: 30 MiB for these
        // two commands, 3 MiB for the others.
        uint32_t limit = command == 0x20A00 || command == 0x111908 ? 0x1E00000 : kMaxMessage;
        if (bodyLen > limit) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[IOrvProtocolInstance::DoRealContentRecv] alloc memory failed, len[%u] is too large, this=%#x, socket=%d",
                        bodyLen, Ptr(this), m_CommandSocket.load());
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        void* p = std::malloc(bodyLen);
        if (p == nullptr) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                        "[IOrvProtocolInstance::DoRealContentRecv] alloc memory failed, len=%u, this=%#x, socket=%d, sys_err=%d",
                        bodyLen, Ptr(this), m_CommandSocket.load(), errno);
            SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
            return -1;
        }
        recv->pBuf = p;
        recv->len = bodyLen;
        m_pReplyBuf = static_cast<uint8_t*>(p);
        allocated = true;
    }
    int rc = Recv(recv->pBuf, toRead, nullptr, timeoutMs);
    if (rc != 0) {
        // The caller's exchange failed: it hears why even while the link closes.
        SetLastErrorNumber(static_cast<uint32_t>(rc));
        // Only a block allocated here is freed, and both pointers to it are cleared so that it is
        // not freed again. A caller's own buffer is left in place.
        if (allocated) {
            std::free(recv->pBuf);
            recv->pBuf = nullptr;
            recv->len = 0;
            m_pReplyBuf = nullptr;
        }
        return -1;
    }
    return 0;
}

// Reads the fixed reply head, then the body its total announces. It returns 0 only for status 1;
// other statuses give -1 with recv filled in all the same, so a body allocated for such a reply
// still has to be released.
int IOrvProtocolInstance::DoReplyRecv(RECV_BUF* recv)
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t command = m_struLinkParam.dwCommand;
    // The first nonzero value wins: the one set for this command, then the caller's, then the
    // global one. Head and body share it.
    uint32_t timeout = g->GetCommandTimeout(command);
    if (timeout == 0) {
        timeout = recv->dwTimeout;
    }
    if (timeout == 0) {
        timeout = g->GetRecvTimeOut();
    }
    uint32_t start = XRT_GetTickCount();
    uint8_t head[kCmdReplyHead];
    // The request has just gone out: its reply cannot be waiting yet.
    int rc = Recv(head, kCmdReplyHead, nullptr, timeout, true);
    if (rc != 0) {
        SetLastErrorNumber(static_cast<uint32_t>(rc));
        return -1;
    }
    // Stands for a reply without a body. When there is one, DoRealContentRecv replaces it with the
    // body length alone, without the head.
    recv->dwRecvLen = kCmdReplyHead;
    CMD_REPLY_HEAD reply;
    ReadCmdReplyHead(head, recv->bHostOrder, &reply);
    if (reply.dwTotal < kCmdReplyHead) {
        // A total below the head's own length would wrap to a body of almost 4 GiB.
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::DoReplyRecv] wrong reply length=%u, this=%#x, socket=%d", reply.dwTotal, Ptr(this),
                    m_CommandSocket.load());
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    uint32_t bodyLen = reply.dwTotal - kCmdReplyHead;
    // Stored before the body is read, so the caller has the device's status even when the body
    // then fails.
    recv->nDvrStatus = reply.dwStatus;
    recv->dwValue = reply.dwValue;
    recv->dwRawWord = reply.dwRawWord;
    ConvertCommandStatusToErrorCode(reply.dwStatus);
    if ((command == kCmdLogin || command == kCmdLoginCipher) && bodyLen >= kMaxLoginBody) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "[IOrvProtocolInstance::DoReplyRecv] DoRealContentRecv length=%d, too long",
                    static_cast<int>(bodyLen));
        SetLastErrorNumber(FLK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // The body is read whatever the status, so an error reply's content is also taken off the
    // socket and handed over.
    if (bodyLen != 0 && DoRealContentRecv(recv, bodyLen, TimeLeft(start, timeout)) != 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__,
                    "[IOrvProtocolInstance::DoReplyRecv] DoRealContentRecv FAILED, this=%#x, socket=%d, length=%d", Ptr(this),
                    m_CommandSocket.load(), static_cast<int>(bodyLen));
        return -1;
    }
    if (reply.dwStatus == 1) {
        return 0;
    }
    // These two statuses fail like the others but are left out of the log.
    if (reply.dwStatus != 39 && reply.dwStatus != 100) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "private DoReplyRecv status[%d], this=%#x, sock=%d",
                    static_cast<int>(reply.dwStatus), Ptr(this), m_CommandSocket.load());
    }
    return -1;
}

// Reads one reply with a length word that counts itself, for the waiting caller. Unlike the loop's
// messages, the buffer gets only the body: a word of 20 means 16 bytes read and 16 in dwRecvLen. A
// word of 4 is a good, empty reply that leaves pBuf untouched.
int IOrvProtocolInstance::RecvLengthPrefixedReply(RECV_BUF* recv)
{
    uint32_t timeout = recv->dwTimeout != 0 ? recv->dwTimeout : GetGlobalCtrl()->GetRecvTimeOut();
    uint32_t start = XRT_GetTickCount();
    uint8_t lengthWord[4];
    int rc = Recv(lengthWord, 4, nullptr, timeout);
    if (rc != 0) {
        SetLastErrorNumber(static_cast<uint32_t>(rc));
        return -1;
    }
    uint32_t total;
    if (recv->bHostOrder != 0) {
        std::memcpy(&total, lengthWord, 4);
    } else {
        total = wire::GetBe32(lengthWord);
    }
    recv->dwRecvLen = 4;
    if (total < 4) {
        SetLastErrorNumber(FLK_ERR_VERSION_MISMATCH);
        return -1;
    }
    if (total == 4) {
        return 0;
    }
    return DoRealContentRecv(recv, total - 4, TimeLeft(start, timeout));
}

// Collects an HTTP reply in the caller's buffer until the blank line after the head, takes the
// body length from Content-Length and reads what is still missing. The result is head and body
// together, zero-terminated. A reply without a usable Content-Length is refused.
int IOrvProtocolInstance::RecvHttpReply(RECV_BUF* recv)
{
    if (recv->pBuf == nullptr || recv->len < 2) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    char* buf = static_cast<char*>(recv->pBuf);
    // The reply and its terminator must fit the caller's buffer and 2048 bytes.
    uint32_t capacity = recv->len - 1 < kMaxHttpReply ? recv->len - 1 : kMaxHttpReply;
    // The time-out becomes a number of empty 100 ms waits: 3000 ms gives 30. Waits that bring data
    // do not count, so a reply arriving slowly may take longer in all. Below 100 ms the number is
    // 0 and the first empty wait fails.
    uint32_t allowed = (recv->dwTimeout != 0 ? recv->dwTimeout : 3000) / kHttpWaitStep;
    uint32_t emptyWaits = 0;
    uint32_t pos = 0;
    const char* headEnd = nullptr;
    while (headEnd == nullptr) {
        // The space is used up and the head has still not ended.
        if (pos >= capacity) {
            SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
            return -1;
        }
        XRT_SOCKET_T s = BeginSocketUse();
        if (s < 0) {
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
            return -1;
        }
        pollfd pfd{s, POLLIN, 0};
        int rc = poll(&pfd, 1, xrt::ScaledPollMs(kHttpWaitStep));
        if (rc < 0 && errno != EINTR) {
            EndSocketUse();
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
            return -1;
        }
        if (rc <= 0) {
            EndSocketUse();
            if (++emptyWaits >= allowed) {
                SetLastErrorNumber(FLK_ERR_NETWORK_RECV_TIMEOUT);
                return -1;
            }
            continue;
        }
        ssize_t n = ::recv(s, buf + pos, capacity - pos, 0);
        EndSocketUse();
        if (n <= 0) {
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
            return -1;
        }
        pos += static_cast<uint32_t>(n);
        // The text search needs a terminator. pos is at most capacity, which is at most len - 1,
        // so this byte is inside the buffer.
        buf[pos] = '\0';
        // Searches from the start each time, so a blank line split between two reads is still
        // found.
        headEnd = std::strstr(buf, "\r\n\r\n");
    }
    uint32_t headLen = static_cast<uint32_t>(headEnd - buf) + 4;
    const char* field = std::strstr(buf, "Content-Length: ");
    // A match behind the head belongs to the body and does not count.
    if (field == nullptr || field >= headEnd) {
        SetLastErrorNumber(FLK_ERR_DDNS_INTERNAL);
        return -1;
    }
    const char* digits = field + std::strlen("Content-Length: ");
    const char* lineEnd = std::strstr(digits, "\r\n");
    if (lineEnd == nullptr) {
        SetLastErrorNumber(FLK_ERR_DDNS_INTERNAL);
        return -1;
    }
    // Digits only, up to seven of them, and not zero.
    size_t count = static_cast<size_t>(lineEnd - digits);
    uint32_t bodyLen = 0;
    // Seven digits give at most 9999999, so neither the sum in the loop nor the head length added
    // later can overflow 32 bits.
    if (count == 0 || count > 7) {
        SetLastErrorNumber(FLK_ERR_DDNS_INTERNAL);
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9') {
            SetLastErrorNumber(FLK_ERR_DDNS_INTERNAL);
            return -1;
        }
        bodyLen = bodyLen * 10 + static_cast<uint32_t>(digits[i] - '0');
    }
    if (bodyLen == 0) {
        SetLastErrorNumber(FLK_ERR_DDNS_INTERNAL);
        return -1;
    }
    uint32_t whole = headLen + bodyLen;
    // More bytes than head and body account for means the reply does not match its own length.
    if (pos > whole) {
        SetLastErrorNumber(FLK_ERR_DDNS_INTERNAL);
        return -1;
    }
    // With a head of 120 and a body of 400 the whole is 520; if 300 bytes came with the head, 220
    // are still to be read. When everything is already there, the terminator was set in the loop
    // above.
    if (pos < whole) {
        if (whole > capacity) {
            SetLastErrorNumber(FLK_ERR_NETWORK_DATA);
            return -1;
        }
        // The rest has a fixed 3000 ms, independent of the caller's time-out.
        if (Recv(buf + pos, whole - pos, nullptr, 3000) != 0) {
            SetLastErrorNumber(FLK_ERR_NETWORK_RECV);
            return -1;
        }
        buf[whole] = '\0';
    }
    // Counts head and body, without the terminator.
    recv->dwRecvLen = whole;
    return 0;
}
