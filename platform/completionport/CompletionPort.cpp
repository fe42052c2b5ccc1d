#include "CompletionPort.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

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

constexpr uint64_t kWakeSerial = 0;

} // namespace

Port::Port()
{
    epfd_ = epoll_create1(EPOLL_CLOEXEC);
    wakefd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epfd_ >= 0 && wakefd_ >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeSerial;
        if (epoll_ctl(epfd_, EPOLL_CTL_ADD, wakefd_, &ev) != 0) {
            close(wakefd_);
            wakefd_ = -1;
        }
    }
}

Port::~Port()
{
    for (auto& kv : byFd_) {
        UnregisterSocket(kv.first, this);
        delete kv.second;
    }
    byFd_.clear();
    if (wakefd_ >= 0)
        close(wakefd_);
    if (epfd_ >= 0)
        close(epfd_);
}

bool Port::Associate(int fd, uintptr_t key)
{
    std::unique_lock<std::mutex> g(lock_);
    if (!Valid() || fd < 0 || byFd_.count(fd)) {
        SetLastError(kWsaInvalid);
        return false;
    }
    Sock* s = new Sock;
    s->fd = fd;
    s->key = key;
    s->serial = nextSerial_++;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.u64 = s->serial;
    if (epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        SetLastError(ErrorFromErrno(errno));
        delete s;
        return false;
    }
    byFd_[fd] = s;
    bySerial_[s->serial] = s;
    g.unlock();
    // The registry lock is taken before a port's lock, never under it.
    RegisterSocket(fd, this);
    return true;
}

void Port::PushLocked(const Completion& c)
{
    queue_.push_back(c);
    if (polling_ && !wakeArmed_) {
        wakeArmed_ = true;
        uint64_t one = 1;
        ssize_t r = write(wakefd_, &one, sizeof one);
        (void)r;
    }
    cv_.notify_one();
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

uint32_t Port::PostZero(int fd, Overlapped* ov, bool read)
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = byFd_.find(fd);
    if (it == byFd_.end())
        return kWsaInvalid;
    Sock* s = it->second;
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
        PushLocked(c);
        return 0;
    }
    s->pending.push_back(PendingOp{ov, read});
    CompleteReadyLocked(s);
    return kErrIoPending;
}

uint32_t Port::RecvZero(int fd, Overlapped* ov) { return PostZero(fd, ov, true); }
uint32_t Port::SendZero(int fd, Overlapped* ov) { return PostZero(fd, ov, false); }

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
        } else {
            ++it;
            continue;
        }
        PushLocked(c);
        it = s->pending.erase(it);
    }
}

void Port::HandleEventsLocked(uint64_t serial, uint32_t events)
{
    auto it = bySerial_.find(serial);
    if (it == bySerial_.end())
        return; // closed while the events were on their way
    Sock* s = it->second;
    if (events & EPOLLERR) {
        s->failed = true;
    } else {
        if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP)) {
            s->readable = true;
            ++s->readSeq;
        }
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
    auto it = byFd_.find(fd);
    if (it != byFd_.end()) {
        Sock* s = it->second;
        for (const PendingOp& op : s->pending) {
            Completion c;
            c.ok = false;
            c.key = s->key;
            c.overlapped = op.ov;
            c.error = kErrOperationAborted;
            PushLocked(c);
        }
        bySerial_.erase(s->serial);
        byFd_.erase(it);
        epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr);
        delete s;
    }
}

bool Port::GetQueued(Completion* c, uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const bool infinite = timeoutMs == kInfinite;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    std::unique_lock<std::mutex> g(lock_);
    // One waiter at a time is woken to take over polling, when a thread
    // leaves with no one polling: waking every waiter after each poll made
    // them all fight for the lock to find one completion between them.
    auto leave = [&] {
        if (!polling_)
            cv_.notify_one();
    };
    for (;;) {
        if (!queue_.empty()) {
            *c = queue_.front();
            queue_.pop_front();
            leave();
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
            epoll_event evs[64];
            int n = epoll_wait(epfd_, evs, 64, waitMs);
            g.lock();
            polling_ = false;
            for (int i = 0; i < n; ++i) {
                if (evs[i].data.u64 == kWakeSerial) {
                    uint64_t v;
                    while (read(wakefd_, &v, sizeof v) > 0) {
                    }
                    wakeArmed_ = false;
                    continue;
                }
                HandleEventsLocked(evs[i].data.u64, evs[i].events);
            }
            if (n == 0 && queue_.empty() && !infinite && Clock::now() >= deadline)
                break;
        } else if (infinite) {
            cv_.wait(g);
        } else if (cv_.wait_until(g, deadline) == std::cv_status::timeout && queue_.empty()) {
            break;
        }
    }
    leave();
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
    auto it = byFd_.find(fd);
    if (it == byFd_.end())
        return 0;
    return read ? it->second->readSeq : it->second->writeSeq;
}

void Port::ClearReady(int fd, bool read, uint64_t seq)
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = byFd_.find(fd);
    if (it == byFd_.end())
        return;
    Sock* s = it->second;
    if (read && s->readSeq == seq)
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
