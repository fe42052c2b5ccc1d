#pragma once
// A completion port over epoll. Sockets are registered once (edge-triggered)
// and their readiness is kept, so a zero-length operation on a socket known
// to be ready completes without a system call. Completions come out in the
// order they were queued, whether they are readiness completions, failures
// or posted packets.
#include "WinErrors.h"

#include <sys/types.h>
#include <sys/uio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace cport {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Identifies one operation; callers embed it (or derive from it) and get the
// same address back in the completion.
struct Overlapped {
    uint32_t internal = 0;
};

struct Completion {
    bool ok = false;
    uint32_t bytes = 0;
    uintptr_t key = 0;
    Overlapped* overlapped = nullptr;
    uint32_t error = 0;
    // The socket's readiness sequence (of the operation's direction) when the
    // completion was queued: a direct call made after taking the completion
    // may hand it to ClearReady or Rewait without asking ReadySeq.
    uint64_t readySeq = 0;
};

class Port {
public:
    Port();
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool Valid() const { return epfd_ >= 0 && wakefd_ >= 0; }

    // Registers a socket under a completion key. False (and LastError) when
    // epoll refuses it.
    bool Associate(int fd, uintptr_t key);

    // Queues a packet. Always succeeds on a valid port.
    bool Post(uint32_t bytes, uintptr_t key, Overlapped* ov);

    // Zero-length receive / send on an associated socket: they complete when
    // the socket is readable / writable, with 64 when it is in error or reset,
    // with 995 when it is closed through CloseSocket meanwhile. Returns 0 when
    // the completion was queued at once, kErrIoPending when it waits, or an
    // error number when nothing was posted (the socket is not associated).
    uint32_t RecvZero(int fd, Overlapped* ov);
    uint32_t SendZero(int fd, Overlapped* ov);

    // Closes a socket: pending operations complete with 995, then the socket
    // leaves epoll and is closed. A packet posted afterwards comes out after
    // every completion of that socket.
    int CloseSocket(int fd);

    // CloseSocket without the close: for callers that close the socket
    // themselves once no system call of theirs is inside it.
    void Detach(int fd);

    // Takes one completion within timeoutMs (kInfinite waits for ever). True
    // for a successful completion or packet; false with c->overlapped set for
    // a failed operation, or with c->overlapped null and error 258 on time-out.
    bool GetQueued(Completion* c, uint32_t timeoutMs);

    // Readiness bookkeeping for direct socket calls: read the sequence before
    // the call, and hand it back when the call met EAGAIN, so that readiness
    // that arrived meanwhile is not lost.
    uint64_t ReadySeq(int fd, bool read);
    void ClearReady(int fd, bool read, uint64_t seq);
    // ClearReady and RecvZero / SendZero in one step, for an operation whose
    // direct call met EAGAIN.
    uint32_t Rewait(int fd, Overlapped* ov, bool read, uint64_t seq);

private:
    struct PendingOp {
        Overlapped* ov;
        bool read;
    };
    struct Sock {
        int fd = -1;
        uintptr_t key = 0;
        uint32_t serial = 0;
        bool readable = false;
        bool writable = false;
        bool failed = false;
        bool peerClosed = false;  // the peer's end was seen: reads never wait again
        uint64_t readSeq = 0;
        uint64_t writeSeq = 0;
        std::deque<PendingOp> pending;
    };

    Sock* FindLocked(int fd) const;
    uint32_t PostZeroLocked(Sock* s, Overlapped* ov, bool read);
    void PushLocked(const Completion& c);
    void NudgeLocked();
    void HandleEventsLocked(uint64_t data, uint32_t events);
    void CompleteReadyLocked(Sock* s);
    // The follower that ticks: true when it should act (take or poll).
    bool WatchLocked(std::unique_lock<std::mutex>& g, bool infinite,
                     std::chrono::steady_clock::time_point deadline);

    int epfd_ = -1;
    int wakefd_ = -1;
    std::mutex lock_;
    std::deque<Completion> queue_;
    // One thread polls; one follower watches it on a short tick and steps in
    // when the poller has been away, or a completion has waited, for a whole
    // tick; the other followers rest.
    bool polling_ = false;
    bool wakeArmed_ = false;    // a wake is on its way to the polling thread
    bool gathering_ = false;    // the polling thread queues its events
    bool watching_ = false;
    bool watchResting_ = false; // the watcher waits without a tick: no traffic
    bool watchNudged_ = false;  // the watcher is asked to act at once
    int resting_ = 0;
    int serving_ = 0; // threads out with a completion
    uint64_t polls_ = 0;
    uint64_t takes_ = 0;
    std::condition_variable watchCv_;
    std::condition_variable restCv_;
    uint32_t nextSerial_ = 1;
    // By descriptor; an event names its socket by descriptor and serial, so
    // one that arrives after its socket left finds no match.
    std::vector<Sock*> socks_;
};

// A gathered send on a non-blocking socket that never raises SIGPIPE.
// Returns the bytes sent, or -1 with LastError (10035 when the socket would
// block; the socket's port then forgets its write readiness).
ssize_t SendGather(int fd, const struct iovec* v, int count);

// For callers that only know the socket: the port it is associated with.
uint64_t SocketReadySeq(int fd, bool read);
void SocketWouldBlock(int fd, bool read, uint64_t seq);

} // namespace cport
