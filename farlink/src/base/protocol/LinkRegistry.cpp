#include "base/protocol/LinkRegistry.h"

#include <atomic>
#include <cerrno>
#include <new>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/CommandInterface.h"
#include "base/protocol/LinkCallbackScope.h"
#include "base/protocol/LinkKinds.h"
#include "base/sdklog/SdkLog.h"
#include "xrt/XrtBase.h"

namespace {

unsigned Ptr(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// One registered link and the calls inside it. Everything but `link` and `bucket`
// is guarded by the lock of the bucket the link was registered in.
struct LinkHold {
    ICommandInterface* link;
    uint32_t bucket;
    int32_t uses;
    bool unregistered;
    bool stopping;    // a stop or close runs under the entry lock
    bool closeAfter;  // a close asked from the link's own callback meanwhile
};

struct Bucket {
    XRT_MUTEX_T lock;
    uint32_t count;
    LinkHold* entries[kLinkBucketEntries];
    // Entry locks, made on first use of their entry and kept.
    XRT_MUTEX_T* entryLocks[kLinkBucketEntries];
};

class CLinkRegistry {
public:
    CLinkRegistry() : m_cursor(0)
    {
        for (Bucket& b : m_buckets) {
            XRT_MutexCreate(&b.lock, 0);
            b.count = 0;
            for (uint32_t i = 0; i < kLinkBucketEntries; ++i) {
                b.entries[i] = nullptr;
                b.entryLocks[i] = nullptr;
            }
        }
    }

    ~CLinkRegistry()
    {
        for (Bucket& b : m_buckets) {
            for (XRT_MUTEX_T*& m : b.entryLocks) {
                if (m != nullptr) {
                    XRT_MutexDestroy(m);
                    delete m;
                    m = nullptr;
                }
            }
            XRT_MutexDestroy(&b.lock);
        }
    }

    // Registers; the index, or -1 when every bucket is full.
    int32_t Add(ICommandInterface* link)
    {
        LinkHold* hold = new (std::nothrow) LinkHold{link, 0, 0, false, false, false};
        if (hold == nullptr) {
            return -1;
        }
        for (uint32_t tries = 0; tries < kLinkBuckets; ++tries) {
            uint32_t b = (m_cursor.fetch_add(1) + 1) % kLinkBuckets;
            Bucket& bucket = m_buckets[b];
            XRT_MutexLock(&bucket.lock);
            if (bucket.count >= kLinkBucketEntries) {
                XRT_MutexUnlock(&bucket.lock);
                continue;
            }
            uint32_t e = 0;
            while (bucket.entries[e] != nullptr) {
                ++e;
            }
            hold->bucket = b;
            bucket.entries[e] = hold;
            ++bucket.count;
            if (bucket.entryLocks[e] == nullptr) {
                bucket.entryLocks[e] = new XRT_MUTEX_T;
                XRT_MutexCreate(bucket.entryLocks[e], 0);
            }
            XRT_MutexUnlock(&bucket.lock);
            return static_cast<int32_t>(b * kLinkBucketEntries + e);
        }
        delete hold;
        return -1;
    }

    // The registered link of the index with one use taken, or null with error 17.
    LinkHold* Acquire(int32_t index)
    {
        uint32_t b = static_cast<uint32_t>(index) / kLinkBucketEntries;
        uint32_t e = static_cast<uint32_t>(index) % kLinkBucketEntries;
        LinkHold* hold = nullptr;
        if (index >= 0 && b < kLinkBuckets) {
            Bucket& bucket = m_buckets[b];
            XRT_MutexLock(&bucket.lock);
            hold = bucket.entries[e];
            if (hold != nullptr) {
                ++hold->uses;
            }
            XRT_MutexUnlock(&bucket.lock);
        }
        if (hold == nullptr) {
            if (index != -1) {
                WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "cmd %x col %d row %d", static_cast<unsigned>(index),
                            static_cast<int>(index & 0xFFF), static_cast<int>(index >> 12));
            }
            SetLastErrorNumber(FLK_ERR_PARAMETER);
        }
        return hold;
    }

    // Gives a use back; the last use of an unregistered link releases it.
    void Release(LinkHold* hold)
    {
        Bucket& bucket = m_buckets[hold->bucket];
        XRT_MutexLock(&bucket.lock);
        bool last = --hold->uses == 0 && hold->unregistered;
        XRT_MutexUnlock(&bucket.lock);
        if (last) {
            uint32_t error = GetLastErrorNumber();
            ReleaseLinkInstance(hold->link);
            SetLastErrorNumber(error);
            delete hold;
        }
    }

    void Unregister(int32_t index, LinkHold* hold)
    {
        uint32_t e = static_cast<uint32_t>(index) % kLinkBucketEntries;
        Bucket& bucket = m_buckets[hold->bucket];
        XRT_MutexLock(&bucket.lock);
        if (!hold->unregistered && bucket.entries[e] == hold) {
            bucket.entries[e] = nullptr;
            --bucket.count;
            hold->unregistered = true;
        }
        XRT_MutexUnlock(&bucket.lock);
    }

    // Called with the entry lock held: false when the link was closed meanwhile.
    bool BeginStop(LinkHold* hold)
    {
        Bucket& bucket = m_buckets[hold->bucket];
        XRT_MutexLock(&bucket.lock);
        bool open = !hold->unregistered;
        hold->stopping = open;
        XRT_MutexUnlock(&bucket.lock);
        return open;
    }

    // Still under the entry lock: true when a close was handed over meanwhile and
    // is now the caller's to do; otherwise the stop is over.
    bool EndStop(LinkHold* hold, bool closed)
    {
        Bucket& bucket = m_buckets[hold->bucket];
        XRT_MutexLock(&bucket.lock);
        bool more = !closed && hold->closeAfter;
        hold->closeAfter = false;
        hold->stopping = more;
        XRT_MutexUnlock(&bucket.lock);
        return more;
    }

    // From the link's own callback, while the entry lock is taken: when a stop or
    // close of this link holds it, that one takes over (a close included) and this
    // returns true.
    bool HandOver(LinkHold* hold, bool close)
    {
        Bucket& bucket = m_buckets[hold->bucket];
        XRT_MutexLock(&bucket.lock);
        bool taken = hold->stopping && !hold->unregistered;
        if (taken && close) {
            hold->closeAfter = true;
        }
        XRT_MutexUnlock(&bucket.lock);
        return taken;
    }

    XRT_MUTEX_T* EntryLock(int32_t index)
    {
        uint32_t b = static_cast<uint32_t>(index) / kLinkBucketEntries;
        uint32_t e = static_cast<uint32_t>(index) % kLinkBucketEntries;
        XRT_MutexLock(&m_buckets[b].lock);
        XRT_MUTEX_T* m = m_buckets[b].entryLocks[e];
        XRT_MutexUnlock(&m_buckets[b].lock);
        return m;
    }

    uint32_t Count()
    {
        uint32_t n = 0;
        for (Bucket& b : m_buckets) {
            XRT_MutexLock(&b.lock);
            n += b.count;
            XRT_MutexUnlock(&b.lock);
        }
        return n;
    }

private:
    Bucket m_buckets[kLinkBuckets];
    std::atomic<uint32_t> m_cursor;
};

CLinkRegistry& Registry()
{
    static CLinkRegistry* s_registry = new CLinkRegistry;  // outlives every static user
    return *s_registry;
}

// Holds the index's link for one call.
class CLinkUse {
public:
    explicit CLinkUse(int32_t index) : m_hold(Registry().Acquire(index)) {}
    ~CLinkUse()
    {
        if (m_hold != nullptr) {
            Registry().Release(m_hold);
        }
    }
    ICommandInterface* Link() const { return m_hold != nullptr ? m_hold->link : nullptr; }
    LinkHold* Hold() const { return m_hold; }

private:
    CLinkUse(const CLinkUse&) = delete;
    CLinkUse& operator=(const CLinkUse&) = delete;
    LinkHold* m_hold;
};

}  // namespace

int OpenCommandConnection(LINK_PARAM* param, LINK_RECV_CALLBACK callback, void* user, int32_t* index)
{
    if (param == nullptr || index == nullptr) {
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    ICommandInterface* link = CreateLinkInstanceByCommand(param);
    if (link == nullptr) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "CreateCommandInstance. cmd=%#x sys_err=%d", param->dwCommand, errno);
        SetLastErrorNumber(FLK_ERR_ALLOC_RESOURCE);
        return -1;
    }
    link->SetCommandTimeout(GetGlobalCtrl()->GetCommandTimeout(param->dwCommand));
    bool push = param->byPushLink != 0 && param->dwLinkMode != 1;
    int rc;
    if (push) {
        rc = link->AttachSocketAndRecv(param, param->iSocket, callback, user);
    } else {
        rc = link->OpenConnection(param);
        if (rc == 0 && link->SetRecvDataCallBack(callback, user) != 0) {
            WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "OpenCommandConnection faild ptr=%#x id=%d", Ptr(link), -1);
            uint32_t error = GetLastErrorNumber();
            link->CloseConnection();
            SetLastErrorNumber(error);
            rc = -1;
        }
    }
    if (rc != 0) {
        uint32_t error = GetLastErrorNumber();
        ReleaseLinkInstance(link);
        SetLastErrorNumber(error);
        return -1;
    }
    int32_t id = Registry().Add(link);
    if (id < 0) {
        WriteSdkLog(SDK_LOG_ERR, __FILE__, __LINE__, "over the max command array!");
        link->EnableCallBack(0);
        link->StopLinkInConnection();
        link->SetRecvDataCallBack(nullptr, nullptr);
        link->CloseConnection();
        ReleaseLinkInstance(link);
        return -1;
    }
    *index = id;
    if (!push) {
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "OpenCommandConnection ptr=%#x id=%d", Ptr(link), id);
    }
    return 0;
}

namespace {

// Stop, and for close the rest, under the entry lock. A call that waits inside
// the link is woken by the stop and fails with the link's error. From inside the
// link's own callback the entry lock is never waited for: a stop or close on
// another thread may hold it while it waits for this very thread to end, and then
// that one finishes the work, a close asked from here included.
int StopOrClose(int32_t index, bool close)
{
    CLinkUse use(index);
    ICommandInterface* link = use.Link();
    if (link == nullptr) {
        return -1;
    }
    LinkHold* hold = use.Hold();
    XRT_MUTEX_T* entryLock = Registry().EntryLock(index);
    if (CLinkCallbackScope::InCallbackOf(link)) {
        while (XRT_MutexTryLock(entryLock) != 0) {
            if (Registry().HandOver(hold, close)) {
                return 0;
            }
            XRT_Sleep(1);
        }
    } else {
        XRT_MutexLock(entryLock);
    }
    if (!Registry().BeginStop(hold)) {
        // Closed while this call waited for the entry lock.
        XRT_MutexUnlock(entryLock);
        SetLastErrorNumber(FLK_ERR_PARAMETER);
        return -1;
    }
    bool closing = close;
    for (;;) {
        link->EnableCallBack(0);
        WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__,
                    closing ? "[CloseCommandConnection] this=%#x, cmd_id=%#x" : "[StopLinkInConnection] this=%#x, cmd_id=%#x",
                    Ptr(link), static_cast<unsigned>(index));
        link->StopLinkInConnection();
        link->SetRecvDataCallBack(nullptr, nullptr);
        if (closing) {
            link->CloseConnection();
            Registry().Unregister(index, hold);
        }
        if (!Registry().EndStop(hold, closing)) {
            break;
        }
        closing = true;
    }
    XRT_MutexUnlock(entryLock);
    return 0;
}

}  // namespace

int StopLinkInConnection(int32_t index)
{
    return StopOrClose(index, false);
}

int CloseCommandConnection(int32_t index)
{
    return StopOrClose(index, true);
}

#define FORWARD_TO_LINK(index, call)          \
    CLinkUse use(index);                      \
    ICommandInterface* link = use.Link();     \
    if (link == nullptr) {                    \
        return -1;                            \
    }                                         \
    return link->call

int SendCommandWithRecv(int32_t index, uint32_t command, SEND_BUF* send, RECV_BUF* recv)
{
    CLinkUse use(index);
    ICommandInterface* link = use.Link();
    if (link == nullptr) {
        return -1;
    }
    WriteSdkLog(SDK_LOG_INF, __FILE__, __LINE__, "[SendCommandWithRecv] this=%#x, cmd_id=%#x, cmd=%#x", Ptr(link),
                static_cast<unsigned>(index), command);
    return link->SendCommandWithRecv(command, send, recv);
}

int SetLinkParamInConnection(int32_t index, LINK_PARAM* param)
{
    FORWARD_TO_LINK(index, SetLinkParam(param));
}

int SendHeaderWithoutRecvInConnection(int32_t index, uint32_t command, SEND_BUF* send)
{
    FORWARD_TO_LINK(index, SendHeaderWithoutRecv(command, send));
}

int SendContentWithRecvInConnection(int32_t index, SEND_BUF* send, RECV_BUF* recv)
{
    FORWARD_TO_LINK(index, SendContentWithRecv(send, recv));
}

int SendContentWithoutRecvInConnection(int32_t index, SEND_BUF* send, int32_t timeoutMs)
{
    FORWARD_TO_LINK(index, SendContentWithoutRecv(send, timeoutMs));
}

int SendContentInPiecesInConnection(int32_t index, SEND_BUF* send, uint32_t piece, int32_t pieceMs)
{
    FORWARD_TO_LINK(index, SendContentInPieces(send, piece, pieceMs));
}

int ResizeSocketBufferInConnection(int32_t index, uint32_t sendFactor, uint32_t recvFactor)
{
    FORWARD_TO_LINK(index, ResizeSocketBuffer(sendFactor, recvFactor));
}

int ShrinkSocketBufferInConnection(int32_t index, uint32_t sendDivisor, uint32_t recvDivisor)
{
    FORWARD_TO_LINK(index, ShrinkSocketBuffer(sendDivisor, recvDivisor));
}

int SetRecvTimeoutInConnection(int32_t index, uint32_t ms)
{
    FORWARD_TO_LINK(index, SetRecvTimeout(ms));
}

int AbandonDataInConnection(int32_t index)
{
    FORWARD_TO_LINK(index, AbandonDataInSocketBuffer());
}

int SuspendRecvInConnection(int32_t index, uint32_t resume)
{
    FORWARD_TO_LINK(index, SuspendRecv(resume));
}

int EnableCallBackInConnection(int32_t index, uint32_t on)
{
    FORWARD_TO_LINK(index, EnableCallBack(on));
}

int SetDevVersionInConnection(int32_t index, uint32_t version)
{
    FORWARD_TO_LINK(index, SetDevVersion(version));
}

int FreeRecvBufferInConnection(int32_t index)
{
    FORWARD_TO_LINK(index, FreeRecvBuffer());
}

uint32_t RegisteredLinkCount()
{
    return Registry().Count();
}
