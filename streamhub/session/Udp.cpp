/*
 * Opens a UDP socket in two steps: Open binds the local side, then Connect fixes the peer that
 * Write needs. Both pass their address through GroupSetup, which prepares the socket for multicast
 * or broadcast. Transfers go through the base class's bounded Send and Recv.
 */
#include "Udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kBufferBytes = 1310720;

bool IsMulticast(in_addr_t a) { return (ntohl(a) >> 28) == 0xE; }

} // namespace

bool Udp::GroupSetup(const char* text)
{
    in_addr_t a = inet_addr(text ? text : "");
    if (a != INADDR_NONE && IsMulticast(a)) {
        int one = 1;
        if (setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one) != 0) {
            PrintError(errno);
            return false;
        }
        ip_mreq m{};
        m.imr_multiaddr.s_addr = a;
        m.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
            PrintError(errno);
            return false;
        }
    }
    if (a != INADDR_NONE)
        return true;
    int one = 1;
    if (setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        PrintError(errno);
        return false;
    }
    return true;
}

int32_t Udp::Open(const char* localAddress, int32_t port)
{
    if (open_)
        return 0;
    // An earlier Open that failed after creating its socket leaves the descriptor behind with
    // open_ at 0; it is released here.
    Close();
    connected_ = 0;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        PrintError(errno);
        fd_ = -1;
        return 0;
    }
    // The kernel caps the buffer sizes at its limits without complaint.
    int size = kBufferBytes, one = 1, ttl = 5;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0 ||
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        PrintError(errno);
        return 0;
    }
    local_ = sockaddr_in{};
    local_.sin_family = AF_INET;
    local_.sin_port = htons(static_cast<uint16_t>(port));
    in_addr_t a = inet_addr(localAddress ? localAddress : "");
    // A group address is not bound itself: the socket binds to all interfaces and GroupSetup joins
    // the group below.
    local_.sin_addr.s_addr = (a == INADDR_NONE || IsMulticast(a)) ? htonl(INADDR_ANY) : a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local_), sizeof local_) != 0) {
        PrintError(errno);
        return 0;
    }
    // Reads the address back, so that local_ holds the port the kernel picked when port is 0.
    socklen_t len = sizeof local_;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&local_), &len) != 0) {
        PrintError(errno);
        return 0;
    }
    if (!GroupSetup(localAddress))
        return 0;
    // Set last, since the other methods take open_ as proof that every step succeeded.
    open_ = 1;
    return 1;
}

int32_t Udp::Connect(const char* remoteAddress, int32_t port)
{
    if (!open_)
        return 0;
    remote_ = sockaddr_in{};
    if (!GroupSetup(remoteAddress))
        return 0;
    remote_.sin_family = AF_INET;
    remote_.sin_port = htons(static_cast<uint16_t>(port));
    remote_.sin_addr.s_addr = inet_addr(remoteAddress ? remoteAddress : "");
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote_), sizeof remote_) != 0) {
        PrintError(errno);
        return 0;
    }
    connected_ = 1;
    return 1;
}

int32_t Udp::Read(void* buf, int32_t size, int32_t timeoutUs)
{
    if (!open_)
        return -1;
    return Recv(buf, size & 0xFFFF, timeoutUs);
}

int32_t Udp::Write(const void* data, int32_t len, int32_t timeoutUs)
{
    if (!open_ || !connected_)
        return -1;
    return Send(data, len & 0xFFFF, timeoutUs);
}
