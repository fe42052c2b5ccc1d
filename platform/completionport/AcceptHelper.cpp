/*
 * Accepts connections one at a time for a thread that another thread can stop. Signal makes an
 * eventfd readable and nothing here reads it back, so the stop stays set for later waits.
 * AcceptOne polls that descriptor beside the listening socket and also uses it to cut its pauses
 * short.
 */
#include "AcceptHelper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace cport {

StopHandle::StopHandle() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopHandle::~StopHandle()
{
    if (fd_ >= 0)
        close(fd_);
}

void StopHandle::Signal()
{
    uint64_t one = 1;
    ssize_t r = write(fd_, &one, sizeof one);
    (void)r;
}

bool StopHandle::Signalled() const
{
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

namespace {

// Waits up to ms for the stop handle; true when it is signalled.
bool PauseUnlessStopped(const StopHandle& stop, int ms)
{
    pollfd p{stop.Fd(), POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r == 1;
}

} // namespace

int AcceptOne(int listenFd, const StopHandle& stop, int pauseMs, AcceptLogFn log, void* user)
{
    for (;;) {
        pollfd p[2] = {{stop.Fd(), POLLIN, 0}, {listenFd, POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (PauseUnlessStopped(stop, pauseMs))
                return -1;
            continue;
        }
        // The stop is looked at first, so it wins over a connection that is ready in the same
        // poll.
        if (p[0].revents)
            return -1;
        if (!p[1].revents)
            continue;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        int e = errno;
        if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == ECONNABORTED || e == EPROTO)
            continue; // the peer went away before we took it
        if (log)
            log(user, e);
        // Running out of descriptors leaves the connection queued, so without this pause poll
        // would return at once, again and again.
        if (PauseUnlessStopped(stop, pauseMs))
            return -1;
    }
}

} // namespace cport
