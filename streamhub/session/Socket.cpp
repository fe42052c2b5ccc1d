/*
 * Moves data through a descriptor that a derived class opens, bounding each wait with poll. Send
 * tries first and waits only when the socket is full, whereas Recv waits first.
 */
#include "Socket.h"

#include "WinErrors.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

Socket::Socket() = default;

Socket::~Socket() { Socket::Close(); }

void Socket::Close()
{
    // Descriptor 0 is a socket like any other when standard input is closed.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = 0;
}

void Socket::PrintError(int err)
{
    printf("Socket error is:%d\n", static_cast<int>(cport::ErrorFromErrno(err)));
    fflush(stdout);
}

int32_t Socket::Wait(short events, int32_t timeoutUs)
{
    pollfd p{fd_, events, 0};
    // Rounded up to whole milliseconds, so that a short wait does not turn into none: 1 us gives 1
    // ms and 1500 us give 2 ms.
    int ms = timeoutUs <= 0 ? 0 : (timeoutUs + 999) / 1000;
    int r = ::poll(&p, 1, ms);
    // An error on the socket also counts as ready; the send or recv that follows then reports it.
    if (r > 0)
        return 1;
    if (r == 0)
        return 0;
    if (errno != EINTR)
        PrintError(errno);
    return -1;
}

int32_t Socket::Send(const void* data, int32_t len, int32_t timeoutUs)
{
    if (!data || !open_ || fd_ < 0)
        return -1;
    // Try first: a writable socket sends at once; wait only when it is full.
    ssize_t n = ::send(fd_, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        int32_t w = Wait(POLLOUT, timeoutUs);
        if (w <= 0)
            return w;
        n = ::send(fd_, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return n > 0 ? static_cast<int32_t>(n) : -1;
}

int32_t Socket::Recv(void* buf, int32_t size, int32_t timeoutUs)
{
    if (!buf || !open_ || fd_ < 0)
        return -1;
    int32_t w = Wait(POLLIN, timeoutUs);
    if (w <= 0)
        return w;
    // Without blocking, because data that poll announced may be gone by now.
    ssize_t n = ::recv(fd_, buf, static_cast<size_t>(size), MSG_DONTWAIT);
    return n > 0 ? static_cast<int32_t>(n) : -1;
}
