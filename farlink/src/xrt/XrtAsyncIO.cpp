/*
 * Carries out socket and file operations on worker threads. A call fills an Op record and starts
 * it on the completion port of the queue its handle is bound to; for a socket the port reports
 * readiness, and a worker then makes the real system call, waits again on EAGAIN, or hands the
 * result to the callback. File operations are posted straight to a worker. A queue must exist and
 * the handle must be bound to it before an operation can start. The queue and handle maps are
 * shared under g_queueLock, the record pool under g_poolLock.
 */
#include "xrt/XrtAsyncIOCore.h"

#include "xrt/XrtFile.h"
#include "xrt/XrtInternal.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xrt {
namespace aio {

namespace {

constexpr int32_t kMinPreMem = 100000;

// Queue map: port handle to queue record, and the handles bound to each.
// Every operation looks its handle up here; only binding, closing and queue
// life change the maps.
std::shared_mutex g_queueLock;
// Keyed by the address of the queue's port, which is also the handle that callers receive.
std::map<XRT_ASYNCIO_QUEUE_T, Queue*> g_queues;
// Shared ownership lets a running operation keep its entry after the handle has been taken out of
// the map.
std::unordered_map<int, std::shared_ptr<Bound>> g_bound;

// Record pool and the count of live first-form queues.
std::mutex g_poolLock;
// When this falls back to zero, DestroyQueue frees the preallocated records.
int g_liveQueues = 0;
// Null means records come from the heap. Otherwise g_free holds pointers into this block, so the
// two must be dropped together.
Op* g_preBlock = nullptr;
std::deque<Op*> g_free;

uint32_t SysError(int e) { return static_cast<uint32_t>(cport::ErrorFromErrno(e)); }

// Runs on a worker thread after Leave, so a callback may close its own handle without being
// counted as a user of it.
void Complete(Op* op, uint32_t a, uint32_t b)
{
    if (op->queue->second)
        DispatchSecond(op, a, b);
    else if (op->fn)
        op->fn(a, b, op->user);
}

// Waits for the socket again after EAGAIN; false (with *err) when it is gone.
bool Rearm(Queue* q, Op* op, bool read, uint64_t seq, uint32_t* err)
{
    // Success and pending both count as waiting. From here on the port owns the record, so op must
    // not be touched after a true return.
    uint32_t rc = q->port.Rewait(op->fd, op, read, seq);
    if (rc == 0 || rc == cport::kErrIoPending)
        return true;
    *err = cport::kErrOperationAborted;
    return false;
}

// One step of a socket or file operation after its completion arrived.
// True when the operation is finished, with *err and *value set.
bool Advance(Queue* q, Op* op, const cport::Completion& c, uint32_t* err, uint32_t* value)
{
    *err = 0;
    *value = 0;
    // The wait itself failed, so no system call is made and the port's error goes to the callback.
    if (!c.ok) {
        *err = c.error;
        return true;
    }
    switch (op->kind) {
    case kOpRecv:
    case kOpRecvFrom: {
        // Readiness as it stood when the completion was queued, before the call.
        uint64_t seq = c.readySeq;
        sockaddr_storage ss{};
        socklen_t sl = sizeof ss;
        ssize_t n;
        do {
            n = op->kind == kOpRecv ? recv(op->fd, op->buf, op->len, MSG_DONTWAIT)
                                    : recvfrom(op->fd, op->buf, op->len, MSG_DONTWAIT,
                                               reinterpret_cast<sockaddr*>(&ss), &sl);
        } while (n < 0 && errno == EINTR);
        // Zero is a normal result: end of stream or an empty datagram, reported as error 0 with
        // value 0.
        if (n >= 0) {
            if (op->kind == kOpRecvFrom && op->addr)
                AddrFromSys(&ss, op->addr);
            // Less than asked of a stream socket took all it held: the next
            // receive waits for new data instead of meeting EAGAIN first.
            if (n > 0 && static_cast<uint32_t>(n) < op->len && op->bound && op->bound->stream)
                q->port.ClearReady(op->fd, true, seq);
            *value = static_cast<uint32_t>(n);
            return true;
        }
        // Rearm's result is inverted: waiting again means not finished, while a failed wait
        // finishes the operation as aborted.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return !Rearm(q, op, true, seq, err);
        *err = SysError(errno);
        return true;
    }
    case kOpSend:
    case kOpSendTo: {
        sockaddr_storage ss{};
        socklen_t sl = op->kind == kOpSendTo ? AddrToSys(&op->target, &ss) : 0;
        // A send completes whole, as an overlapped send does, unless it fails.
        // Readiness from before the first call is older still before a later one.
        uint64_t seq = c.readySeq;
        // The count lives in the record, so it survives a new wait. If 6000 of 10000 bytes go out
        // before EAGAIN, the next step sends 4000 from offset 6000. A zero length still enters the
        // loop once, to send an empty datagram.
        while (op->done < op->len || op->len == 0) {
            ssize_t n = op->kind == kOpSend
                            ? send(op->fd, op->buf + op->done, op->len - op->done, MSG_DONTWAIT | MSG_NOSIGNAL)
                            : sendto(op->fd, op->buf + op->done, op->len - op->done, MSG_DONTWAIT | MSG_NOSIGNAL,
                                     reinterpret_cast<sockaddr*>(&ss), sl);
            if (n >= 0) {
                op->done += static_cast<uint32_t>(n);
                // A datagram leaves in a single call, and a zero-length send would otherwise loop
                // for ever because done can't pass len.
                if (op->len == 0 || op->kind == kOpSendTo)
                    break;
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return !Rearm(q, op, false, seq, err);
            *err = SysError(errno);
            return true;
        }
        *value = op->done;
        return true;
    }
    case kOpConnect: {
        // Writable readiness also shows on a socket that is still connecting.
        uint64_t seq = q->port.ReadySeq(op->fd, false);
        pollfd p{op->fd, POLLOUT, 0};
        // A zero timeout makes this a check, not a wait: no event means the connection is still
        // being set up.
        if (poll(&p, 1, 0) == 0)
            return !Rearm(q, op, false, seq, err);
        int pending = 0;
        socklen_t plen = sizeof pending;
        // SO_ERROR holds the outcome of the connect: 0 when it succeeded, otherwise the errno
        // value of the failure.
        if (getsockopt(op->fd, SOL_SOCKET, SO_ERROR, &pending, &plen) != 0)
            pending = errno;
        if (pending != 0)
            *err = SysError(pending);
        return true;
    }
    case kOpAccept: {
        uint64_t seq = c.readySeq;
        sockaddr_storage peer{};
        socklen_t pl = sizeof peer;
        // accept4 has no flag for not waiting on the listener, so this relies on BindHandle having
        // made that socket non-blocking. Another accept may have taken the connection first.
        int s = accept4(op->fd, reinterpret_cast<sockaddr*>(&peer), &pl, SOCK_CLOEXEC);
        if (s < 0) {
            // An interrupted call or a peer that gave up says nothing bad about the listener, so
            // the operation waits for the next connection.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                return !Rearm(q, op, true, seq, err);
            *err = SysError(errno);
            return true;
        }
        // The connection takes the accept socket's number.
        if (dup3(s, op->acceptSock, O_CLOEXEC) < 0) {
            *err = SysError(errno);
            close(s);
            return true;
        }
        // After dup3 the connection is open under acceptSock as well; this drops the temporary
        // number and not the connection.
        close(s);
        // A non-null buffer must have room for 64 bytes: local address at 0, peer address at 32.
        // An IPv4 address takes 16 of its 32 bytes and an IPv6 one 28; the rest stay zero.
        if (op->buf) {
            sockaddr_storage local{};
            socklen_t ll = sizeof local;
            getsockname(op->acceptSock, reinterpret_cast<sockaddr*>(&local), &ll);
            std::memset(op->buf, 0, 64);
            std::memcpy(op->buf, &local, ll < 32 ? ll : 32);
            std::memcpy(op->buf + 32, &peer, pl < 32 ? pl : 32);
        }
        *value = static_cast<uint32_t>(op->acceptSock);
        return true;
    }
    case kOpWriteFile:
    case kOpReadFile: {
        // A write repeats until the whole length is out, while a read ends after its first
        // successful call, so a short read is reported as it is. Both move the file's own offset,
        // so two operations outstanding on one file take effect in the order the workers reach
        // them.
        while (op->done < op->len) {
            ssize_t n = op->kind == kOpWriteFile ? write(op->fd, op->buf + op->done, op->len - op->done)
                                                 : read(op->fd, op->buf + op->done, op->len - op->done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                *err = SysError(errno);
                return true;
            }
            if (n == 0)
                break;
            op->done += static_cast<uint32_t>(n);
            if (op->kind == kOpReadFile)
                break;
        }
        *value = op->done;
        return true;
    }
    default:
        *value = c.bytes;
        return true;
    }
}

// False when the handle is being closed: the operation ends as aborted.
bool Enter(Bound* b)
{
    // A record without an entry has no handle to guard.
    if (!b)
        return true;
    std::lock_guard<std::mutex> g(b->lock);
    if (b->closing)
        return false;
    // While busy is above zero the descriptor stays open, so its number can't be reused by another
    // file in the middle of a system call.
    ++b->busy;
    return true;
}

void Leave(Bound* b)
{
    if (!b)
        return;
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> g(b->lock);
        // The last worker out closes, but not before detached is set, since the port may still be
        // letting go of the descriptor. The closed flag keeps this and AsyncIOCloseBound from both
        // closing it.
        if (--b->busy == 0 && b->detached && !b->closed)
            closeNow = b->closed = true;
    }
    if (closeNow)
        close(b->fd);
}

// Drops one hold on the queue. With 4 workers the count starts at 5, the extra one belonging to
// StopWorkers, and whoever takes it from 1 to 0 frees the queue.
void LetGo(Queue* q)
{
    if (q->holders.fetch_sub(1) != 1)
        return;
    for (XRT_SEM_T& s : q->sems)
        XRT_SemDestroy(&s);
    delete q;
}

uint32_t WorkRoutine(void* param)
{
    Queue* q = static_cast<Queue*>(param);
    for (;;) {
        cport::Completion c;
        bool ok = q->port.GetQueued(&c, cport::kInfinite);
        // A wake-up without a record is logged and skipped; the loop is left through an exit
        // record alone.
        if (!c.overlapped) {
            XRT_OutputDebug("AysncIO_WorkRoutine_LocalGetQueuedCompletionStatus pIOData == NULL %d, errno = %d ,sockfd = %d\n",
                            ok ? 1 : 0, static_cast<int>(c.error), static_cast<int>(c.key));
            continue;
        }
        Op* op = static_cast<Op*>(c.overlapped);
        if (ok && op->kind == kOpExit) {
            // Fetched before FreeOp, because the index is stored in the record.
            XRT_SEM_T* sem = &q->sems[static_cast<size_t>(op->worker)];
            FreeOp(op);
            // Posted before LetGo, which may destroy the semaphore together with the queue.
            XRT_SemPost(sem);
            LetGo(q);
            return 0;
        }
        if (ok && op->kind == kOpPosted) {
            Complete(op, op->posted, c.bytes);
            FreeOp(op);
            continue;
        }
        uint32_t err = 0;
        uint32_t value = 0;
        bool finished;
        // A step that waits on its socket again hands the record back to the
        // port, where another worker may finish and free it at once: the
        // handle is held here, and the record is not read after the step.
        std::shared_ptr<Bound> bound = op->bound;
        if (Enter(bound.get())) {
            finished = Advance(q, op, c, &err, &value);
            Leave(bound.get());
        } else {
            err = cport::kErrOperationAborted;
            finished = true;
        }
        if (!finished)
            continue; // waits on its socket again
        // An accept that started and then failed gives up its accept socket, even one supplied by
        // the caller, who must not close it again.
        if (err != 0 && op->kind == kOpAccept && op->acceptSock >= 0) {
            close(op->acceptSock);
            op->acceptSock = -1;
        }
        // On error the callback gets value 0, even if a send had already passed on part of its
        // data.
        Complete(op, err, err != 0 ? 0 : value);
        FreeOp(op);
    }
}

// Posts one exit record per worker, waits for each (bounded) and lets go of
// the record. A worker stuck in a completion past the wait keeps the queue
// alive until it leaves, and the last one out frees it.
void StopWorkers(Queue* q, size_t started)
{
    // Must be set before the first exit record is posted, since a worker may take it and call
    // LetGo at once.
    q->holders.store(static_cast<int>(started) + 1);
    for (size_t i = 0; i < started; ++i) {
        // Taken from the heap directly, so an exhausted pool can't keep the workers from being
        // told to leave.
        Op* op = new Op;
        op->kind = kOpExit;
        op->queue = q;
        op->worker = static_cast<int32_t>(i);
        q->port.Post(0, 0, op);
    }
    bool timedOut = false;
    for (size_t i = 0; i < started; ++i) {
        // The first time-out ends the waiting for the remaining workers too, so several stuck ones
        // don't add up their delays.
        if (!timedOut && XRT_SemTimedWait(&q->sems[i], 3000) == 0) {
            XRT_Thread_Wait(q->threads[i]);
        } else {
            timedOut = true;
            XRT_Thread_Close(q->threads[i]);
        }
    }
    // After a time-out the workers still running free the record on their way out.
    LetGo(q);
}

} // namespace

Op* AllocOp()
{
    {
        std::lock_guard<std::mutex> g(g_poolLock);
        if (g_preBlock) {
            // With a preallocated block there is no fall-back to the heap: an empty list makes the
            // new operation fail.
            if (g_free.empty())
                return nullptr;
            Op* op = g_free.front();
            g_free.pop_front();
            *op = Op();
            // Set after the reset, which would clear it. FreeOp goes by this flag and not by the
            // current mode, so heap records made before the pool existed are still deleted.
            op->pooled = true;
            return op;
        }
    }
    return new (std::nothrow) Op;
}

void FreeOp(Op* op)
{
    // A pooled record can lie in the free list for long and would otherwise keep the handle's
    // entry alive.
    op->bound.reset();
    if (op->pooled) {
        std::lock_guard<std::mutex> g(g_poolLock);
        g_free.push_back(op);
        return;
    }
    delete op;
}

Queue* CreateQueue(int workers, bool second)
{
    Queue* q = new (std::nothrow) Queue;
    if (!q)
        return nullptr;
    if (!q->port.Valid()) {
        delete q;
        return nullptr;
    }
    q->workers = workers;
    q->second = second;
    q->threads.assign(static_cast<size_t>(workers), nullptr);
    q->sems.resize(static_cast<size_t>(workers));
    for (XRT_SEM_T& s : q->sems)
        XRT_SemCreate(&s, 1);
    for (int i = 0; i < workers; ++i) {
        // The semaphore is taken before its thread starts, so that a later wait on it succeeds
        // only after the exit record has been handled.
        XRT_SemWait(&q->sems[static_cast<size_t>(i)]);
        q->threads[static_cast<size_t>(i)] = XRT_Thread_Create(WorkRoutine, q, 0, 0);
        if (!q->threads[static_cast<size_t>(i)]) {
            XRT_SemPost(&q->sems[static_cast<size_t>(i)]);
            // Stops just the workers already running and lets go of the queue, so q must not be
            // deleted or used after this.
            StopWorkers(q, static_cast<size_t>(i));
            return nullptr;
        }
    }
    std::lock_guard<std::shared_mutex> g(g_queueLock);
    // Published last: a lookup can't find a queue whose workers are not all started.
    g_queues[&q->port] = q;
    return q;
}

// The lock is released on return and the pointer holds no reference, so the caller must not let
// the queue be destroyed while using it.
Queue* FindQueue(XRT_ASYNCIO_QUEUE_T handle)
{
    std::shared_lock<std::shared_mutex> g(g_queueLock);
    auto it = g_queues.find(handle);
    return it == g_queues.end() ? nullptr : it->second;
}

int DestroyQueue(XRT_ASYNCIO_QUEUE_T handle, bool second)
{
    Queue* q;
    {
        std::lock_guard<std::shared_mutex> g(g_queueLock);
        auto it = g_queues.find(handle);
        // A handle of the other form is refused, as is one already destroyed: the erase below lets
        // one of two competing calls through.
        if (!handle || it == g_queues.end() || it->second->second != second)
            return -1;
        q = it->second;
        g_queues.erase(it);
        // Takes away the bindings without closing the handles, which remain the caller's to close.
        for (auto b = g_bound.begin(); b != g_bound.end();)
            b = b->second->queue == q ? g_bound.erase(b) : std::next(b);
    }
    // Done outside g_queueLock, because callbacks still running may start operations, and those
    // need the lock for their lookup.
    StopWorkers(q, static_cast<size_t>(q->workers));
    if (!second) {
        std::lock_guard<std::mutex> g(g_poolLock);
        // The free list points into the block, so both go with the last first-form queue. Later
        // records come from the heap until XRT_AsyncIO_UsePreMem is called again.
        if (g_liveQueues > 0 && --g_liveQueues == 0 && g_preBlock) {
            g_free.clear();
            delete[] g_preBlock;
            g_preBlock = nullptr;
        }
    }
    // Success is 1 here, while binding and starting report it as 0.
    return 1;
}

int BindHandle(int handle, Queue* q)
{
    struct stat st {};
    if (fstat(handle, &st) != 0)
        return -1;
    int type = 0;
    // Sockets alone are set non-blocking and joined to the port. A regular file has no readiness
    // to wait for, so its entry merely records the queue, with stream false.
    if (S_ISSOCK(st.st_mode)) {
        socklen_t tl = sizeof type;
        if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &tl) != 0)
            type = 0;
        if (XRT_SetNonBlock(handle, 1) != 0)
            return -1;
        if (!q->port.Associate(handle, static_cast<uintptr_t>(handle)))
            return -1;
    }
    auto b = std::make_shared<Bound>();
    b->queue = q;
    b->fd = handle;
    b->stream = type == SOCK_STREAM;
    std::lock_guard<std::shared_mutex> g(g_queueLock);
    // Binding the same number again replaces the entry; operations already started keep the old
    // one.
    g_bound[handle] = b;
    return 0;
}

std::shared_ptr<Bound> BoundEntry(int handle)
{
    std::shared_lock<std::shared_mutex> g(g_queueLock);
    auto it = g_bound.find(handle);
    return it == g_bound.end() ? nullptr : it->second;
}

// On false the record still belongs to the caller, who must free it. On true a worker may already
// have completed and freed it, so it must not be read again.
bool Start(Queue* q, Op* op)
{
    op->queue = q;
    if (op->kind != kOpPosted && op->kind != kOpExit && !op->bound) {
        op->bound = BoundEntry(op->fd);
        // The handle must be bound, and to this very queue.
        if (!op->bound || op->bound->queue != q)
            return false;
    }
    switch (op->kind) {
    case kOpRecv:
    case kOpRecvFrom:
    case kOpAccept: {
        // Asks for readiness and passes no buffer; Advance fills it later on a worker. A listener
        // with a waiting connection counts as readable.
        uint32_t rc = q->port.RecvZero(op->fd, op);
        if (rc != 0 && rc != cport::kErrIoPending) {
            cport::SetLastError(rc);
            return false;
        }
        return true;
    }
    case kOpSend:
    case kOpSendTo:
    case kOpConnect: {
        // A connect in progress shows its end as writability, so it waits the same way as a send.
        uint32_t rc = q->port.SendZero(op->fd, op);
        if (rc != 0 && rc != cport::kErrIoPending) {
            cport::SetLastError(rc);
            return false;
        }
        return true;
    }
    default:
        // No waiting is needed: the worker that takes the record makes the file call itself.
        return q->port.Post(0, static_cast<uintptr_t>(op->fd), op);
    }
}

} // namespace aio

void AsyncIOFini()
{
    std::vector<std::pair<XRT_ASYNCIO_QUEUE_T, bool>> left;
    {
        // The handles are copied out first, because DestroyQueue takes this lock itself and erases
        // from the map being walked.
        std::lock_guard<std::shared_mutex> g(aio::g_queueLock);
        for (auto& kv : aio::g_queues)
            left.emplace_back(kv.first, kv.second->second);
    }
    for (auto& l : left)
        aio::DestroyQueue(l.first, l.second);
}

int AsyncIOCloseBound(int handle)
{
    std::shared_ptr<aio::Bound> b;
    {
        std::lock_guard<std::shared_mutex> g(aio::g_queueLock);
        auto it = aio::g_bound.find(handle);
        // The handle is not bound here and nothing has been closed; -2 sets this apart from a
        // failed close.
        if (it == aio::g_bound.end())
            return -2;
        b = it->second;
        aio::g_bound.erase(it);
    }
    {
        std::lock_guard<std::mutex> g(b->lock);
        // From now on Enter turns workers away, so busy can only fall.
        b->closing = true;
    }
    // Pending operations complete with "aborted"; the descriptor closes when
    // the last worker inside a system call on it has left.
    b->queue->port.Detach(handle);
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> g(b->lock);
        // Set after Detach has returned, which keeps Leave from closing the descriptor too early.
        // If a worker is still busy, 0 is returned now and that worker closes later.
        b->detached = true;
        if (b->busy == 0)
            closeNow = b->closed = true;
    }
    return closeNow ? close(handle) : 0;
}

} // namespace xrt

// ---- first form ----

using xrt::aio::Op;
using xrt::aio::Queue;

namespace {

// The handle's queue; with an operation, its entry goes into the record too,
// so the start does not look it up a second time.
Queue* QueueOf(int handle, Op* op = nullptr)
{
    std::shared_ptr<xrt::aio::Bound> b = xrt::aio::BoundEntry(handle);
    Queue* q = b ? b->queue : nullptr;
    if (op)
        op->bound = std::move(b);
    return q;
}

// Takes over the record whatever happens. On -1 it has been freed and the callback will not be
// called.
int StartOrFail(Queue* q, Op* op)
{
    if (!q || !xrt::aio::Start(q, op)) {
        // Closes the socket that XRT_AsyncIO_AcceptEx opened; one supplied by the caller stays
        // open when the start fails.
        if (op->kind == xrt::aio::kOpAccept && op->acceptSock >= 0 && op->ownAcceptSock)
            close(op->acceptSock);
        xrt::aio::FreeOp(op);
        return -1;
    }
    return 0;
}

Op* NewOp(const char* name, int32_t kind, int fd, void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn)
{
    Op* op = xrt::aio::AllocOp();
    if (!op) {
        XRT_OutputDebug("%s no memory\n", name);
        return nullptr;
    }
    op->kind = kind;
    op->fd = fd;
    // The pointer is stored and the data is not copied, so the buffer must stay valid until the
    // callback runs.
    op->buf = static_cast<char*>(buf);
    op->len = len;
    op->user = user;
    op->fn = fn;
    return op;
}

} // namespace

// With 8 processors this gives 18 workers.
XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueueEx() { return XRT_AsyncIO_CreateQueueExN(2 * XRT_GetCPUNumber() + 2); }

XRT_ASYNCIO_QUEUE_T XRT_AsyncIO_CreateQueueExN(int32_t workers)
{
    Queue* q = xrt::aio::CreateQueue(workers < 0 ? 0 : workers, false);
    if (!q)
        return nullptr;
    std::lock_guard<std::mutex> g(xrt::aio::g_poolLock);
    ++xrt::aio::g_liveQueues;
    return &q->port;
}

int XRT_AsyncIO_DestroyQueueEx(XRT_ASYNCIO_QUEUE_T queue) { return xrt::aio::DestroyQueue(queue, false); }

int XRT_AsyncIO_BindIOHandleToQueue(XRT_SOCKET_T sock, XRT_ASYNCIO_QUEUE_T queue)
{
    Queue* q = xrt::aio::FindQueue(queue);
    if (sock < 0 || !q || q->second)
        return -1;
    return xrt::aio::BindHandle(sock, q);
}

// Does nothing: a handle stays bound until it is closed or its queue is destroyed.
int XRT_AsyncIO_UnBindIOHandleEx(XRT_SOCKET_T, XRT_ASYNCIO_QUEUE_T) { return 0; }

int XRT_AsyncIO_SendEx(XRT_SOCKET_T sock, const void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn)
{
    if (sock < 0 || !fn) {
        XRT_OutputDebugString("XRT_AsyncIO_SendEx Invalid param\n");
        return -1;
    }
    Op* op = NewOp("XRT_AsyncIO_SendEx", xrt::aio::kOpSend, sock, const_cast<void*>(buf), len, user, fn);
    return op ? StartOrFail(QueueOf(sock, op), op) : -1;
}

int XRT_AsyncIO_RecvEx(XRT_SOCKET_T sock, void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn)
{
    if (sock < 0 || !fn)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_RecvEx", xrt::aio::kOpRecv, sock, buf, len, user, fn);
    return op ? StartOrFail(QueueOf(sock, op), op) : -1;
}

int XRT_AsyncIO_SendToEx(XRT_SOCKET_T sock, const void* buf, uint32_t len, void* user, const XRT_ADDR_T* addr,
                         XRT_ASYNCIO_FN fn)
{
    if (sock < 0 || !fn || !addr)
        return -1;
    // Has to come before the send, because the first sendto on an unbound socket makes the kernel
    // choose a port.
    xrt::OwnPortBeforeAutoBind(sock);
    Op* op = NewOp("XRT_AsyncIO_SendToEx", xrt::aio::kOpSendTo, sock, const_cast<void*>(buf), len, user, fn);
    if (!op)
        return -1;
    // Copied into the record, so the caller's address may go out of scope after the call.
    op->target = *addr;
    op->addrLen = addr->family == XRT_AF_INET ? 16 : 28;
    return StartOrFail(QueueOf(sock, op), op);
}

int XRT_AsyncIO_RecvFromEx(XRT_SOCKET_T sock, void* buf, uint32_t len, void* user, XRT_ADDR_T* addr,
                           XRT_ASYNCIO_FN fn)
{
    if (sock < 0 || !fn)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_RecvFromEx", xrt::aio::kOpRecvFrom, sock, buf, len, user, fn);
    if (!op)
        return -1;
    // Kept as a pointer and written by the worker before the callback, so it must live until then.
    op->addr = addr;
    return StartOrFail(QueueOf(sock, op), op);
}

int XRT_AsyncIO_Accept(XRT_SOCKET_T listenSock, void* out, XRT_SOCKET_T acceptSock, void* user, XRT_ASYNCIO_FN fn)
{
    if (listenSock < 0 || acceptSock < 0 || !fn)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_Accept", xrt::aio::kOpAccept, listenSock, out, 0, user, fn);
    if (!op)
        return -1;
    op->acceptSock = acceptSock;
    return StartOrFail(QueueOf(listenSock, op), op);
}

int XRT_AsyncIO_AcceptEx(XRT_SOCKET_T listenSock, void*, void* out, uint32_t, void* user, XRT_ASYNCIO_FN fn, void*)
{
    if (listenSock < 0 || !fn)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_AcceptEx", xrt::aio::kOpAccept, listenSock, out, 0, user, fn);
    if (!op)
        return -1;
    // Serves to reserve a descriptor number. dup3 later puts the accepted connection in its place,
    // so the IPv4 family does not limit the listener.
    op->acceptSock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (op->acceptSock < 0) {
        xrt::aio::FreeOp(op);
        return -1;
    }
    op->ownAcceptSock = true;
    return StartOrFail(QueueOf(listenSock, op), op);
}

int XRT_AsyncIO_ConnectEx(XRT_SOCKET_T sock, const XRT_ADDR_T* addr, void*, uint32_t, void* user, XRT_ASYNCIO_FN fn,
                          void*)
{
    if (sock < 0 || !addr || !fn)
        return -1;
    // The any-address names no peer (Linux would take it for the local host).
    if (xrt::AddrIsAny(addr)) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    // Checked before connecting, since binding is what made the socket non-blocking; an unbound
    // one could hold up the caller in connect.
    Queue* q = QueueOf(sock);
    if (!q)
        return -1;
    xrt::OwnPortBeforeAutoBind(sock);
    sockaddr_storage ss;
    socklen_t sl = xrt::AddrToSys(addr, &ss);
    // The connect is issued on the caller's thread and just its outcome is awaited. An immediate
    // success takes the same path, so fn is still called by a worker.
    if (connect(sock, reinterpret_cast<sockaddr*>(&ss), sl) != 0 && errno != EINPROGRESS)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_ConnectEx", xrt::aio::kOpConnect, sock, nullptr, 0, user, fn);
    if (!op)
        return -1;
    op->target = *addr;
    return StartOrFail(q, op);
}

int XRT_AsyncIO_WriteFileEx(XRT_FILE_T file, const void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn)
{
    if (file < 0 || !fn)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_WriteFileEx", xrt::aio::kOpWriteFile, file, const_cast<void*>(buf), len, user, fn);
    return op ? StartOrFail(QueueOf(file, op), op) : -1;
}

int XRT_AsyncIO_ReadFileEx(XRT_FILE_T file, void* buf, uint32_t len, void* user, XRT_ASYNCIO_FN fn)
{
    if (file < 0 || !fn)
        return -1;
    Op* op = NewOp("XRT_AsyncIO_ReadFileEx", xrt::aio::kOpReadFile, file, buf, len, user, fn);
    return op ? StartOrFail(QueueOf(file, op), op) : -1;
}

int XRT_AsyncIO_PostQueuedCompleteStatusEx(XRT_ASYNCIO_QUEUE_T queue, uintptr_t handle, uint32_t value,
                                           uint32_t bytes, void* user, XRT_ASYNCIO_FN fn)
{
    Queue* q = xrt::aio::FindQueue(queue);
    if (!q || q->second || !fn)
        return -1;
    // Reported as success, though nothing is posted and fn will not be called.
    if (handle == 0)
        return 0; // ignored
    Op* op = NewOp("XRT_AsyncIO_PostQueuedCompleteStatusEx", xrt::aio::kOpPosted, -1, nullptr, 0, user, fn);
    if (!op)
        return -1;
    op->posted = value;
    // Set by hand because this path bypasses Start, and Complete reads the queue from the record.
    op->queue = q;
    if (!q->port.Post(bytes, handle, op)) {
        xrt::aio::FreeOp(op);
        return -1;
    }
    return 0;
}

int XRT_AsyncIO_UsePreMem(int32_t count)
{
    std::lock_guard<std::mutex> g(xrt::aio::g_poolLock);
    // A second call changes nothing and succeeds; the size of the block is fixed until it is
    // freed.
    if (xrt::aio::g_preBlock)
        return 0;
    // Small requests are raised to the minimum: asking for 500 records gives 100000.
    if (count < xrt::aio::kMinPreMem) {
        XRT_OutputDebugString("XRT_AsyncIO_UsePreMem iIOCount< 10000, make it MALLOC_SIZE, Use Default\n");
        count = xrt::aio::kMinPreMem;
    }
    Op* block = new (std::nothrow) Op[static_cast<size_t>(count)];
    if (!block) {
        XRT_OutputDebugString("XRT_AsyncIO_UsePreMem malloc Err, Use Default\n");
        return -1;
    }
    xrt::aio::g_preBlock = block;
    for (int32_t i = 0; i < count; ++i)
        xrt::aio::g_free.push_back(&block[i]);
    return 0;
}

int XRT_AsyncIO_Reserved(void*, void*) { return 0; }

int XRT_AsyncIO_CheckArgs(const void* a, const void* b, const void* c) { return a && b && c ? 0 : -1; }
