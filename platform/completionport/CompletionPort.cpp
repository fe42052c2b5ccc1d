#include "CompletionPort.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_map>

namespace cport {

namespace {

// Socket to port, for the direct calls that are given only a socket.
std::mutex g_registryLock;
std::unordered_map<int, Port*> g_registry;

void RegisterSocket(int fd, Port* p)
{
    std::lock_guard<std::mutex> g(g_registryLock);
    g_registry[fd] = p;
}

void UnregisterSocket(int fd, Port* p)
{
    std::lock_guard<std::mutex> g(g_registryLock);
    auto it = g_registry.find(fd);
    if (it != g_registry.end() && it->second == p)
        g_registry.erase(it);
}

// A socket's event carries its descriptor and serial (never 0).
constexpr uint64_t kWakeData = 0;

uint64_t EventData(int fd, uint32_t serial) { return (static_cast<uint64_t>(serial) << 32) | static_cast<uint32_t>(fd); }
// Events gathered by one wait; they are taken in turn by the thread that
// gathered them.
constexpr int kEventBatch = 64;
// The watcher's tick, and the idle ticks after which it rests.
constexpr int kTickMs = 2;
constexpr int kMaxTickMs = 32;
constexpr int kRestTicks = 10;

// The port whose completion this thread is out with: what it queues itself
// needs no wake, as it comes back for it.
thread_local const Port* t_serving = nullptr;

} // namespace

Port::Port()
{
    epfd_ = epoll_create1(EPOLL_CLOEXEC);
    wakefd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epfd_ >= 0 && wakefd_ >= 0) {
        epoll_event ev{};
        // Edge-triggered: every write is one event for one sleeper, and the
        // count need never be read back.
        ev.events = EPOLLIN | EPOLLET;
        ev.data.u64 = kWakeData;
        if (epoll_ctl(epfd_, EPOLL_CTL_ADD, wakefd_, &ev) != 0) {
            close(wakefd_);
            wakefd_ = -1;
        }
    }
}

Port::~Port()
{
    for (Sock* s : socks_) {
        if (s) {
            UnregisterSocket(s->fd, this);
            delete s;
        }
    }
    socks_.clear();
    if (wakefd_ >= 0)
        close(wakefd_);
    if (epfd_ >= 0)
        close(epfd_);
}

Port::Sock* Port::FindLocked(int fd) const
{
    return fd >= 0 && static_cast<size_t>(fd) < socks_.size() ? socks_[static_cast<size_t>(fd)] : nullptr;
}

bool Port::Associate(int fd, uintptr_t key)
{
    std::unique_lock<std::mutex> g(lock_);
    if (!Valid() || fd < 0 || FindLocked(fd)) {
        SetLastError(kWsaInvalid);
        return false;
    }
    Sock* s = new Sock;
    s->fd = fd;
    s->key = key;
    s->serial = nextSerial_++;
    if (nextSerial_ == 0)
        nextSerial_ = 1;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.u64 = EventData(fd, s->serial);
    if (epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        SetLastError(ErrorFromErrno(errno));
        delete s;
        return false;
    }
    if (static_cast<size_t>(fd) >= socks_.size())
        socks_.resize(static_cast<size_t>(fd) + 1, nullptr);
    socks_[static_cast<size_t>(fd)] = s;
    g.unlock();
    // The registry lock is taken before a port's lock, never under it.
    RegisterSocket(fd, this);
    return true;
}

void Port::PushLocked(const Completion& c)
{
    queue_.push_back(c);
    // The polling thread takes what it gathers; a thread serving this port
    // comes back for what it queues itself, and while the watcher ticks it
    // takes what a blocking handler left. Anything else is handed on at once.
    if (gathering_ || (t_serving == this && watching_ && !watchResting_))
        return;
    NudgeLocked();
}

void Port::NudgeLocked()
{
    if (watching_) {
        watchNudged_ = true;
        watchCv_.notify_one();
    } else if (resting_ > 0) {
        restCv_.notify_one();
    } else if (polling_ && !wakeArmed_) {
        wakeArmed_ = true;
        uint64_t one = 1;
        ssize_t r = write(wakefd_, &one, sizeof one);
        (void)r;
    }
}

bool Port::Post(uint32_t bytes, uintptr_t key, Overlapped* ov)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!Valid())
        return false;
    Completion c;
    c.ok = true;
    c.bytes = bytes;
    c.key = key;
    c.overlapped = ov;
    PushLocked(c);
    return true;
}

uint32_t Port::PostZeroLocked(Sock* s, Overlapped* ov, bool read)
{
    Completion c;
    c.key = s->key;
    c.overlapped = ov;
    if (s->failed) {
        c.ok = false;
        c.error = kErrNetnameDeleted;
        PushLocked(c);
        return kErrIoPending;
    }
    // Keep the order of earlier operations that still wait.
    bool ready = read ? s->readable : s->writable;
    if (ready && s->pending.empty()) {
        c.ok = true;
        c.readySeq = read ? s->readSeq : s->writeSeq;
        PushLocked(c);
        return 0;
    }
    s->pending.push_back(PendingOp{ov, read});
    CompleteReadyLocked(s);
    return kErrIoPending;
}

uint32_t Port::RecvZero(int fd, Overlapped* ov)
{
    std::lock_guard<std::mutex> g(lock_);
    Sock* s = FindLocked(fd);
    return s ? PostZeroLocked(s, ov, true) : kWsaInvalid;
}

uint32_t Port::SendZero(int fd, Overlapped* ov)
{
    std::lock_guard<std::mutex> g(lock_);
    Sock* s = FindLocked(fd);
    return s ? PostZeroLocked(s, ov, false) : kWsaInvalid;
}

uint32_t Port::Rewait(int fd, Overlapped* ov, bool read, uint64_t seq)
{
    std::lock_guard<std::mutex> g(lock_);
    Sock* s = FindLocked(fd);
    if (!s)
        return kWsaInvalid;
    if (read && s->readSeq == seq)
        s->readable = false;
    if (!read && s->writeSeq == seq)
        s->writable = false;
    return PostZeroLocked(s, ov, read);
}

void Port::CompleteReadyLocked(Sock* s)
{
    for (auto it = s->pending.begin(); it != s->pending.end();) {
        Completion c;
        c.key = s->key;
        c.overlapped = it->ov;
        if (s->failed) {
            c.ok = false;
            c.error = kErrNetnameDeleted;
        } else if (it->read ? s->readable : s->writable) {
            c.ok = true;
            c.readySeq = it->read ? s->readSeq : s->writeSeq;
        } else {
            ++it;
            continue;
        }
        PushLocked(c);
        it = s->pending.erase(it);
    }
}

void Port::HandleEventsLocked(uint64_t data, uint32_t events)
{
    Sock* s = FindLocked(static_cast<int>(data & 0xFFFFFFFFu));
    if (!s || s->serial != static_cast<uint32_t>(data >> 32))
        return; // closed while the events were on their way
    if (events & EPOLLERR) {
        s->failed = true;
    } else {
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
            s->readable = true;
            ++s->readSeq;
        }
        if (events & (EPOLLRDHUP | EPOLLHUP))
            s->peerClosed = true;
        if (events & (EPOLLOUT | EPOLLHUP)) {
            s->writable = true;
            ++s->writeSeq;
        }
    }
    CompleteReadyLocked(s);
}

int Port::CloseSocket(int fd)
{
    Detach(fd);
    return close(fd);
}

void Port::Detach(int fd)
{
    UnregisterSocket(fd, this);
    std::unique_lock<std::mutex> g(lock_);
    Sock* s = FindLocked(fd);
    if (s) {
        for (const PendingOp& op : s->pending) {
            Completion c;
            c.ok = false;
            c.key = s->key;
            c.overlapped = op.ov;
            c.error = kErrOperationAborted;
            PushLocked(c);
        }
        socks_[static_cast<size_t>(fd)] = nullptr;
        epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr);
        delete s;
    }
}

bool Port::WatchLocked(std::unique_lock<std::mutex>& g, bool infinite, std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    int idleTicks = 0;
    int tickMs = kTickMs;
    for (;;) {
        const uint64_t polls = polls_;
        const uint64_t takes = takes_;
        watchResting_ = idleTicks >= kRestTicks;
        watchNudged_ = false;
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(tickMs);
        if (!infinite && deadline < until)
            until = deadline;
        if (watchResting_ && infinite)
            watchCv_.wait(g);
        else
            watchCv_.wait_until(g, watchResting_ ? deadline : until);
        const bool rested = watchResting_;
        watchResting_ = false;
        if (watchNudged_ || (!infinite && Clock::now() >= deadline))
            return true;
        if (rested) {
            idleTicks = 0; // traffic again: tick
            tickMs = kTickMs;
            continue;
        }
        // A completion that waited, or a poller that stayed away, a whole tick.
        if ((!queue_.empty() && takes_ == takes) || (!polling_ && polls_ == polls))
            return true;
        idleTicks = polls_ == polls && takes_ == takes ? idleTicks + 1 : 0;
        // While no thread is out with a completion nothing can be held up:
        // the tick slows down, and is short again as soon as one is.
        tickMs = serving_ > 0 ? kTickMs : std::min(2 * tickMs, kMaxTickMs);
    }
}

bool Port::GetQueued(Completion* c, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const bool infinite = timeoutMs == kInfinite;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    std::unique_lock<std::mutex> g(lock_);
    if (t_serving == this) {
        t_serving = nullptr;
        if (serving_ > 0)
            --serving_;
    }
    // Leader and followers without a hand-over per completion: the thread that
    // polls takes what it gathered and polls again only when the queue is
    // empty, so events that arrive meanwhile wait in the kernel and come back
    // together. Only a poller that stays away (a blocking handler) brings the
    // watcher in.
    for (;;) {
        if (!queue_.empty()) {
            *c = queue_.front();
            queue_.pop_front();
            ++takes_;
            ++serving_;
            t_serving = this;
            if (!queue_.empty() && (!watching_ || watchResting_))
                NudgeLocked(); // no tick would see the rest
            else if (!watching_ && resting_ > 0)
                restCv_.notify_one(); // one follower watches
            return c->ok;
        }
        int waitMs = -1;
        if (!infinite) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            waitMs = static_cast<int>((left + 999) / 1000);
        }
        if (!polling_) {
            polling_ = true;
            g.unlock();
            epoll_event evs[kEventBatch];
            int n = epoll_wait(epfd_, evs, kEventBatch, waitMs);
            g.lock();
            polling_ = false;
            ++polls_;
            gathering_ = true;
            bool traffic = false;
            for (int i = 0; i < n; ++i) {
                if (evs[i].data.u64 == kWakeData) {
                    wakeArmed_ = false;
                } else {
                    HandleEventsLocked(evs[i].data.u64, evs[i].events);
                    traffic = true;
                }
            }
            gathering_ = false;
            if (traffic && watchResting_)
                watchCv_.notify_one(); // the watcher ticks again
            if (n <= 0 && queue_.empty() && !infinite && Clock::now() >= deadline)
                break;
            continue;
        }
        if (!watching_) {
            watching_ = true;
            WatchLocked(g, infinite, deadline);
            watching_ = false;
            if (resting_ > 0)
                restCv_.notify_one(); // someone else watches now
            continue;
        }
        ++resting_;
        if (infinite)
            restCv_.wait(g);
        else
            restCv_.wait_until(g, deadline);
        --resting_;
    }
    c->ok = false;
    c->bytes = 0;
    c->key = 0;
    c->overlapped = nullptr;
    c->error = kErrWaitTimeout;
    return false;
}

uint64_t Port::ReadySeq(int fd, bool read)
{
    std::lock_guard<std::mutex> g(lock_);
    Sock* s = FindLocked(fd);
    if (!s)
        return 0;
    return read ? s->readSeq : s->writeSeq;
}

void Port::ClearReady(int fd, bool read, uint64_t seq)
{
    std::lock_guard<std::mutex> g(lock_);
    Sock* s = FindLocked(fd);
    if (!s)
        return;
    // Data and the peer's end can come in one edge: a short read then still
    // leaves the end to be read, and no new edge would announce it.
    if (read && s->readSeq == seq && !s->peerClosed)
        s->readable = false;
    if (!read && s->writeSeq == seq)
        s->writable = false;
}

uint64_t SocketReadySeq(int fd, bool read)
{
    std::lock_guard<std::mutex> g(g_registryLock);
    auto it = g_registry.find(fd);
    return it == g_registry.end() ? 0 : it->second->ReadySeq(fd, read);
}

void SocketWouldBlock(int fd, bool read, uint64_t seq)
{
    std::lock_guard<std::mutex> g(g_registryLock);
    auto it = g_registry.find(fd);
    if (it != g_registry.end())
        it->second->ClearReady(fd, read, seq);
}

ssize_t SendGather(int fd, const struct iovec* v, int count)
{
    uint64_t seq = SocketReadySeq(fd, false);
    msghdr m{};
    m.msg_iov = const_cast<iovec*>(v);
    m.msg_iovlen = static_cast<size_t>(count);
    ssize_t n;
    do {
        n = sendmsg(fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK)
            SocketWouldBlock(fd, false, seq);
        SetLastError(ErrorFromErrno(e));
        return -1;
    }
    return n;
}

} // namespace cport
