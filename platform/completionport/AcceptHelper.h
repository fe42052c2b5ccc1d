#pragma once
// What an accept thread needs: a stop handle it can wait on together with the
// listening socket, and one accept that never spins.
#include <cstdint>

namespace cport {

// A manual-reset handle that poll() can wait on.
class StopHandle {
public:
    StopHandle();
    ~StopHandle();
    StopHandle(const StopHandle&) = delete;
    StopHandle& operator=(const StopHandle&) = delete;
    bool Valid() const { return fd_ >= 0; }
    void Signal();
    bool Signalled() const;
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

using AcceptLogFn = void (*)(void* user, int err);

// Waits until the listening socket is readable or the stop handle is
// signalled, then accepts a non-blocking, close-on-exec socket. Returns the
// socket, or -1 once the stop handle is signalled. When descriptors or
// memory run out it calls log (with errno) and pauses pauseMs before the next
// attempt; any other failure pauses as well, so the loop never spins.
int AcceptOne(int listenFd, const StopHandle& stop, int pauseMs, AcceptLogFn log, void* user);

} // namespace cport
