/*
 * Puts the xrt socket calls on top of Linux sockets. Addresses pass through ToSys and FromSys,
 * which translate between XRT_ADDR_T and the system's structures. Timed calls wait in WaitOne, a
 * poll against a monotonic deadline, and then do their transfer; their time limits are stretched
 * or shrunk by the runtime's time scale. Binding, connecting and sending datagrams go through the
 * port helpers in namespace xrt first, and closing asks the asynchronous queue before it closes
 * the descriptor itself.
 */
#include "xrt/XrtSocket.h"

#include "xrt/XrtInternal.h"
#include "xrt/XrtTimeScale.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Only the IPv6 number is translated; other families pass through unchanged.
int SysFamily(int family) { return family == XRT_AF_INET6 ? AF_INET6 : family; }

// Port and address are copied without swapping bytes, so XRT_ADDR_T must hold them in network
// order. A family other than IPv4 is laid out as IPv6. The result is the length to pass along with
// ss.
socklen_t ToSys(const XRT_ADDR_T* a, sockaddr_storage* ss)
{
    std::memset(ss, 0, sizeof *ss);
    if (a->family == XRT_AF_INET) {
        auto* s = reinterpret_cast<sockaddr_in*>(ss);
        s->sin_family = AF_INET;
        s->sin_port = a->port;
        s->sin_addr.s_addr = a->ip4;
        return sizeof(sockaddr_in);
    }
    auto* s = reinterpret_cast<sockaddr_in6*>(ss);
    s->sin6_family = a->family == XRT_AF_INET6 ? AF_INET6 : a->family;
    s->sin6_port = a->port;
    std::memcpy(&s->sin6_addr, a->ip6, 16);
    s->sin6_scope_id = a->scope;
    return sizeof(sockaddr_in6);
}

// The reverse of ToSys. For a family that is neither IPv4 nor IPv6, only the family number is kept
// and the rest is zero.
void FromSys(const sockaddr_storage* ss, XRT_ADDR_T* a)
{
    std::memset(a, 0, sizeof *a);
    if (ss->ss_family == AF_INET) {
        auto* s = reinterpret_cast<const sockaddr_in*>(ss);
        a->family = XRT_AF_INET;
        a->port = s->sin_port;
        a->ip4 = s->sin_addr.s_addr;
    } else if (ss->ss_family == AF_INET6) {
        auto* s = reinterpret_cast<const sockaddr_in6*>(ss);
        a->family = XRT_AF_INET6;
        a->port = s->sin6_port;
        std::memcpy(a->ip6, &s->sin6_addr, 16);
        a->scope = s->sin6_scope_id;
    } else {
        a->family = ss->ss_family;
    }
}

bool IsAnyAddress(const XRT_ADDR_T* a)
{
    if (a->family == XRT_AF_INET)
        return a->ip4 == 0;
    if (a->family == XRT_AF_INET6) {
        static const uint8_t zero[16] = {};
        return std::memcmp(a->ip6, zero, 16) == 0;
    }
    return false;
}

// One poll on one socket; 1 ready, 0 time-out, -1 error. ms -1 waits without limit.
int WaitOne(XRT_SOCKET_T sock, short events, int32_t ms)
{
    // Fixed before the loop, so a poll interrupted by a signal resumes with the time that is left
    // rather than the full wait.
    const int64_t deadline = ms < 0 ? 0 : xrt::MonotonicNs() + xrt::ScaledWaitNs(ms);
    for (;;) {
        pollfd p{sock, events, 0};
        int timeout = ms < 0 ? -1 : xrt::PollMsUntil(deadline);
        // The millisecond count can be 0 while part of a millisecond remains; polling for 1 avoids
        // reporting a time-out early.
        if (ms > 0 && timeout == 0 && xrt::MonotonicNs() < deadline)
            timeout = 1;
        int rc = poll(&p, 1, timeout);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (rc == 0)
            return 0;
        // poll reports a bad descriptor as an event and not as a failure, so it is turned into an
        // error here. POLLERR and POLLHUP count as ready, and the caller's next call on the socket
        // meets the actual error.
        if (p.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        return 1;
    }
}

int SetIntOption(XRT_SOCKET_T sock, int level, int name, int value)
{
    return setsockopt(sock, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

int GetIntOption(XRT_SOCKET_T sock, int level, int name, int* value)
{
    if (!value)
        return -1;
    socklen_t len = sizeof *value;
    return getsockopt(sock, level, name, value, &len) == 0 ? 0 : -1;
}

int g_netStarts = 0;

} // namespace

XRT_SOCKET_T XRT_CreateSocket(int family, int type, int protocol)
{
    // SOCK_CLOEXEC keeps the descriptor out of programs started later with exec.
    return socket(SysFamily(family), type | SOCK_CLOEXEC, protocol);
}

namespace xrt {
socklen_t AddrToSys(const XRT_ADDR_T* a, sockaddr_storage* ss) { return ToSys(a, ss); }
void AddrFromSys(const sockaddr_storage* ss, XRT_ADDR_T* a) { FromSys(ss, a); }
bool AddrIsAny(const XRT_ADDR_T* a) { return IsAnyAddress(a); }

namespace {

// False when an option cannot be read, so callers then fall back to a plain bind or do nothing.
bool ReusingDatagram(int sock)
{
    int type = 0, reuse = 0;
    return GetIntOption(sock, SOL_SOCKET, SO_TYPE, &type) == 0 && type == SOCK_DGRAM &&
           GetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, &reuse) == 0 && reuse != 0;
}

uint16_t PortOf(const sockaddr* addr)
{
    if (addr->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(addr)->sin_port;
    if (addr->sa_family == AF_INET6)
        return reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port;
    // Any value but 0 will do: callers only ask whether the port is 0, and other families must not
    // be treated as unbound.
    return 1;
}

} // namespace

int BindPortOfItsOwn(int sock, const sockaddr* addr, socklen_t len)
{
    if (PortOf(addr) != 0 || !ReusingDatagram(sock))
        return bind(sock, addr, len);
    SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 0);
    const int rc = bind(sock, addr, len);
    // Turning reuse back on can change errno, and the caller needs the one from bind.
    const int error = errno;
    SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 1);
    errno = error;
    return rc;
}

// Does nothing for a socket that has a port, is no datagram socket or has reuse off. The result of
// the bind is ignored: if it fails, the socket stays unbound and the system binds it in the
// following connect or send.
void OwnPortBeforeAutoBind(int sock)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&ss), &len) != 0 ||
        PortOf(reinterpret_cast<sockaddr*>(&ss)) != 0 || !ReusingDatagram(sock))
        return;
    // Unbound: the any-address of the socket's family, as the system's own
    // binding would take.
    sockaddr_storage any{};
    // The rest stays zero, which means port 0 and the any-address in both families.
    any.ss_family = ss.ss_family;
    BindPortOfItsOwn(sock, reinterpret_cast<sockaddr*>(&any),
                     ss.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
}

} // namespace xrt

// With shutdownFirst both directions are ended before the descriptor goes, which also wakes a
// thread blocked in a receive on a connected socket.
int XRT_CloseSocket(XRT_SOCKET_T sock, int shutdownFirst)
{
    if (shutdownFirst)
        shutdown(sock, SHUT_RDWR);
    // A socket on an asynchronous queue completes its pending operations first.
    int rc = xrt::AsyncIOCloseBound(sock);
    // Anything but -2 means the queue has dealt with the handle; closing it again could hit a
    // descriptor number already given to something else.
    if (rc != -2)
        return rc;
    return close(sock);
}

int XRT_Shutdown(XRT_SOCKET_T sock, int how) { return shutdown(sock, how); }

int XRT_Bind(XRT_SOCKET_T sock, const XRT_ADDR_T* addr)
{
    if (!addr)
        return -1;
    sockaddr_storage ss;
    socklen_t len = ToSys(addr, &ss);
    return xrt::BindPortOfItsOwn(sock, reinterpret_cast<sockaddr*>(&ss), len) == 0 ? 0 : -1;
}

int XRT_Listen(XRT_SOCKET_T sock, int backlog) { return listen(sock, backlog) == 0 ? 0 : -1; }

// ms -1 goes straight to a blocking accept. Otherwise the socket is polled first, and a time-out
// returns -1 with errno ETIMEDOUT. addr may be null.
XRT_SOCKET_T XRT_Accept(XRT_SOCKET_T sock, XRT_ADDR_T* addr, int32_t ms)
{
    if (ms != -1) {
        int rc = WaitOne(sock, POLLIN, ms);
        if (rc <= 0) {
            if (rc == 0)
                errno = ETIMEDOUT;
            return -1;
        }
    }
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    int s;
    do {
        // The close-on-exec flag is not inherited from the listening socket, so it is asked for
        // again.
        s = accept4(sock, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    } while (s < 0 && errno == EINTR);
    if (s >= 0 && addr)
        FromSys(&ss, addr);
    return s;
}

// With ms -1 this is a plain blocking connect. With a limit, the socket is made non-blocking, the
// connect is started, and its outcome is awaited with WaitOne.
int XRT_ConnectWithTimeOut(XRT_SOCKET_T sock, const XRT_ADDR_T* addr, int32_t ms)
{
    if (!addr)
        return -1;
    // Linux would take the any-address for the local host; it names no peer.
    if (IsAnyAddress(addr)) {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    // Must precede the connect, which would otherwise bind the socket itself.
    xrt::OwnPortBeforeAutoBind(sock);
    sockaddr_storage ss;
    socklen_t len = ToSys(addr, &ss);
    if (ms == -1)
        return connect(sock, reinterpret_cast<sockaddr*>(&ss), len) == 0 ? 0 : -1;

    if (XRT_SetNonBlock(sock, 1) != 0)
        return -1;
    int result;
    int error = 0;
    if (connect(sock, reinterpret_cast<sockaddr*>(&ss), len) == 0) {
        // EINPROGRESS means the attempt is under way; any other error is final.
        result = 0;
    } else if (errno != EINPROGRESS) {
        error = errno;
        result = -1;
    } else {
        int rc = WaitOne(sock, POLLOUT, ms);
        if (rc > 0) {
            // The socket becomes writable when the attempt ends, whether it succeeded or not.
            // SO_ERROR tells which: 0 for connected, otherwise the reason, such as ECONNREFUSED.
            int pending = 0;
            socklen_t plen = sizeof pending;
            if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &pending, &plen) != 0)
                pending = errno;
            error = pending;
            result = pending == 0 ? 0 : -1;
        } else {
            error = rc == 0 ? ETIMEDOUT : errno;
            result = -1;
        }
    }
    // The socket is in blocking mode from here on, whatever its mode was before the call.
    XRT_SetNonBlock(sock, 0);
    // Set last, since the calls in between may have changed errno.
    if (result != 0)
        errno = error;
    return result;
}

namespace {

// Shared by join and leave. IPv4 names the interface by the address in local, which must be given;
// IPv6 does not look at local.
int Membership(XRT_SOCKET_T sock, const XRT_ADDR_T* local, const XRT_ADDR_T* group, bool join)
{
    if (!group)
        return -1;
    if (group->family == XRT_AF_INET) {
        if (!local)
            return -1;
        ip_mreq m{};
        m.imr_multiaddr.s_addr = group->ip4;
        m.imr_interface.s_addr = local->ip4;
        return setsockopt(sock, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &m, sizeof m) == 0 ? 0
                                                                                                           : -1;
    }
    if (group->family == XRT_AF_INET6) {
        ipv6_mreq m{};
        std::memcpy(&m.ipv6mr_multiaddr, group->ip6, 16);
        // The interface index is read from the group's ip4 field; 0 leaves the choice to the
        // system.
        m.ipv6mr_interface = group->ip4;
        return setsockopt(sock, IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP, &m, sizeof m) == 0
                   ? 0
                   : -1;
    }
    return -1;
}

} // namespace

int XRT_JoinMulticastGroup(XRT_SOCKET_T sock, const XRT_ADDR_T* local, const XRT_ADDR_T* group)
{
    return Membership(sock, local, group, true);
}

int XRT_LeaveMulticastGroup(XRT_SOCKET_T sock, const XRT_ADDR_T* local, const XRT_ADDR_T* group)
{
    return Membership(sock, local, group, false);
}

int XRT_SetNonBlock(XRT_SOCKET_T sock, int on)
{
    // The present flags are read first so that only O_NONBLOCK changes.
    int flags = fcntl(sock, F_GETFL);
    if (flags < 0)
        return -1;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(sock, F_SETFL, flags) == 0 ? 0 : -1;
}

int XRT_SetTTL(XRT_SOCKET_T sock, int ttl) { return SetIntOption(sock, IPPROTO_IP, IP_TTL, ttl); }
int XRT_GetTTL(XRT_SOCKET_T sock, int* ttl) { return GetIntOption(sock, IPPROTO_IP, IP_TTL, ttl); }
int XRT_SetTTL6(XRT_SOCKET_T sock, int hops) { return SetIntOption(sock, IPPROTO_IPV6, IPV6_UNICAST_HOPS, hops); }
int XRT_GetTTL6(XRT_SOCKET_T sock, int* hops) { return GetIntOption(sock, IPPROTO_IPV6, IPV6_UNICAST_HOPS, hops); }
int XRT_SetMultiCastTTL(XRT_SOCKET_T sock, int ttl) { return SetIntOption(sock, IPPROTO_IP, IP_MULTICAST_TTL, ttl); }
int XRT_SetMultiCastTTL6(XRT_SOCKET_T sock, int hops)
{
    return SetIntOption(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops);
}
int XRT_SetTOS(XRT_SOCKET_T sock, int tos) { return SetIntOption(sock, IPPROTO_IP, IP_TOS, tos); }
int XRT_GetTOS(XRT_SOCKET_T sock, int* tos) { return GetIntOption(sock, IPPROTO_IP, IP_TOS, tos); }
int XRT_SetReuseAddr(XRT_SOCKET_T sock, int on) { return SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

// A zero leaves that direction's limit as it is. Both are tried even if the first fails, and one
// failure is enough for -1.
int XRT_SetTimeOut(XRT_SOCKET_T sock, int32_t sendMs, int32_t recvMs)
{
    int rc = 0;
    auto set = [&](int name, int32_t ms) {
        int64_t ns = xrt::ScaledWaitNs(ms);
        // A zero timeval would mean no limit at all, so a wait scaled down to nothing becomes 1
        // us, the shortest one that can be expressed.
        if (ns == 0)
            ns = 1000;
        // Splits nanoseconds into seconds and microseconds: 2500000000 ns becomes 2 s and 500000
        // us.
        timeval tv{static_cast<time_t>(ns / 1000000000), static_cast<suseconds_t>(ns % 1000000000 / 1000)};
        if (setsockopt(sock, SOL_SOCKET, name, &tv, sizeof tv) != 0)
            rc = -1;
    };
    if (sendMs != 0)
        set(SO_SNDTIMEO, sendMs);
    if (recvMs != 0)
        set(SO_RCVTIMEO, recvMs);
    return rc;
}

// A size of 0 leaves that buffer alone; the two are set independently, and either failure gives
// -1.
int XRT_SetBuffSize(XRT_SOCKET_T sock, int32_t sendSize, int32_t recvSize)
{
    int rc = 0;
    if (sendSize != 0 && SetIntOption(sock, SOL_SOCKET, SO_SNDBUF, sendSize) != 0)
        rc = -1;
    if (recvSize != 0 && SetIntOption(sock, SOL_SOCKET, SO_RCVBUF, recvSize) != 0)
        rc = -1;
    return rc;
}

// Either pointer may be null to skip that figure. Linux doubles a size when it is set, so the
// value read back need not equal the one asked for.
int XRT_GetBuffSize(XRT_SOCKET_T sock, int32_t* sendSize, int32_t* recvSize)
{
    int rc = 0;
    if (sendSize && GetIntOption(sock, SOL_SOCKET, SO_SNDBUF, sendSize) != 0)
        rc = -1;
    if (recvSize && GetIntOption(sock, SOL_SOCKET, SO_RCVBUF, recvSize) != 0)
        rc = -1;
    return rc;
}

int XRT_LingerOff(XRT_SOCKET_T sock)
{
    // With linger off, close returns at once and the system goes on sending what is queued.
    linger l{0, 0};
    return setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : -1;
}

int XRT_LingerOn(XRT_SOCKET_T sock, int seconds)
{
    // close then waits up to this many seconds for queued data to go out. With 0 it drops the data
    // and resets a TCP connection.
    linger l{1, seconds};
    return setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : -1;
}

int XRT_SetNoDelay(XRT_SOCKET_T sock, int on) { return SetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
int XRT_SetBroadcast(XRT_SOCKET_T sock) { return SetIntOption(sock, SOL_SOCKET, SO_BROADCAST, 1); }

// Either pointer may be null, but not both. The peer is asked first, so on an unconnected socket a
// request for both fails with local untouched.
int XRT_GetSockAddr(XRT_SOCKET_T sock, XRT_ADDR_T* local, XRT_ADDR_T* peer)
{
    if (!local && !peer)
        return -1;
    sockaddr_storage ss;
    socklen_t len;
    if (peer) {
        len = sizeof ss;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
            return -1;
        FromSys(&ss, peer);
    }
    if (local) {
        // getsockname uses len for both input and output, so it is set afresh before each query.
        len = sizeof ss;
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
            return -1;
        FromSys(&ss, local);
    }
    return 0;
}

// One send, repeated only if a signal came before any byte was taken. The result may be less than
// len.
int XRT_Send(XRT_SOCKET_T sock, const void* buf, int32_t len)
{
    if (!buf || len < 0)
        return -1;
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE that
        // would end the process.
        n = send(sock, buf, static_cast<size_t>(len), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

// Keeps sending until all is taken, the time is up or an error occurs, and returns the bytes sent.
// An error after the argument check also gives that count, so a caller must compare the result
// with len.
int XRT_SendWithTimeOut(XRT_SOCKET_T sock, const void* buf, int32_t len, int32_t ms)
{
    if (!buf || len < 0)
        return -1;
    const auto* p = static_cast<const char*>(buf);
    const int64_t deadline = ms < 0 ? 0 : xrt::MonotonicNs() + xrt::ScaledWaitNs(ms);
    int32_t sent = 0;
    while (sent < len) {
        int32_t wait = -1;
        if (ms >= 0) {
            int64_t left = deadline - xrt::MonotonicNs();
            // The check on sent gives even an expired limit one try: the first round polls with
            // wait 0 and sends what fits at once.
            if (left <= 0 && sent > 0)
                break;
            // WaitOne scales its argument, so the real time left is turned back into caller
            // milliseconds and rounded up: 2500000 ns at scale 1 gives 2 + 1 = 3.
            wait = left <= 0 ? 0 : static_cast<int32_t>((left / 1000000) / xrt::TimeScale()) + 1;
        }
        int rc = WaitOne(sock, POLLOUT, wait);
        if (rc < 0)
            break;
        if (rc == 0) {
            if (ms >= 0 && xrt::MonotonicNs() >= deadline)
                break;
            continue;
        }
        // MSG_DONTWAIT matters on a blocking socket, where send would otherwise wait for room for
        // the whole rest and overrun the deadline.
        ssize_t n = send(sock, p + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        sent += static_cast<int32_t>(n);
    }
    return sent;
}

// 0 means that a stream peer has closed its side; compare XRT_RecvWithTimeOut.
int XRT_Recv(XRT_SOCKET_T sock, void* buf, int32_t len)
{
    if (!buf || len < 0)
        return -1;
    ssize_t n;
    do {
        n = recv(sock, buf, static_cast<size_t>(len), 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int XRT_RecvWithTimeOut(XRT_SOCKET_T sock, void* buf, int32_t len, int32_t ms)
{
    if (!buf || len < 0)
        return -1;
    int rc = WaitOne(sock, POLLIN, ms);
    if (rc <= 0) {
        if (rc == 0)
            errno = ETIMEDOUT;
        return -1;
    }
    int n = XRT_Recv(sock, buf, len);
    // A closed connection is reported as -1 here, not as 0.
    return n <= 0 ? -1 : n;
}

// Collects exactly len bytes unless the time runs out, when it returns the smaller number received
// so far. An error or a closed connection gives -1, even if some bytes are already in buf.
int XRT_RecvN(XRT_SOCKET_T sock, void* buf, int32_t len, int32_t ms)
{
    if (!buf || len < 0)
        return -1;
    auto* p = static_cast<char*>(buf);
    const int64_t deadline = ms < 0 ? 0 : xrt::MonotonicNs() + xrt::ScaledWaitNs(ms);
    int32_t got = 0;
    while (got < len) {
        int32_t wait = -1;
        if (ms >= 0) {
            int64_t left = deadline - xrt::MonotonicNs();
            if (left <= 0)
                break;
            wait = static_cast<int32_t>((left / 1000000) / xrt::TimeScale()) + 1;
        }
        int rc = WaitOne(sock, POLLIN, wait);
        if (rc < 0)
            return -1;
        // Not necessarily the end: the deadline is judged at the top of the loop.
        if (rc == 0)
            continue;
        // MSG_DONTWAIT covers a socket reported ready whose data is gone by now; the EAGAIN sends
        // the loop back to waiting.
        ssize_t n = recv(sock, p + got, static_cast<size_t>(len - got), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return -1;
        got += static_cast<int32_t>(n);
    }
    return got;
}

int XRT_SendTo(XRT_SOCKET_T sock, const void* buf, int32_t len, const XRT_ADDR_T* addr)
{
    if (!buf || !addr || len < 0)
        return -1;
    // The first send would bind an unbound socket, so the port is settled before it.
    xrt::OwnPortBeforeAutoBind(sock);
    sockaddr_storage ss;
    socklen_t alen = ToSys(addr, &ss);
    return static_cast<int>(
        sendto(sock, buf, static_cast<size_t>(len), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&ss), alen));
}

int XRT_RecvFrom(XRT_SOCKET_T sock, void* buf, int32_t len, XRT_ADDR_T* addr)
{
    if (!buf || len < 0)
        return -1;
    sockaddr_storage ss;
    socklen_t alen = sizeof ss;
    ssize_t n = recvfrom(sock, buf, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&ss), &alen);
    // The sender's address is converted only after a successful receive, since ss is not filled
    // otherwise.
    if (n >= 0 && addr)
        FromSys(&ss, addr);
    return static_cast<int>(n);
}

int XRT_Ioctl(XRT_SOCKET_T sock, unsigned long cmd, void* arg) { return ioctl(sock, cmd, arg); }

namespace {

timeval Scaled(const timeval* tv)
{
    int64_t ms = static_cast<int64_t>(tv->tv_sec) * 1000 + tv->tv_usec / 1000;
    // The scaling works in whole milliseconds. At scale 1 the microseconds lost to the division
    // are put back: 2500 us is 2 ms plus 500000 ns.
    int64_t ns = xrt::ScaledWaitNs(ms) + (xrt::TimeScale() == 1.0 ? (tv->tv_usec % 1000) * 1000 : 0);
    return timeval{static_cast<time_t>(ns / 1000000000), static_cast<suseconds_t>(ns % 1000000000 / 1000)};
}

} // namespace

int XRT_Select(int n, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, struct timeval* tv)
{
    // An fd_set has room for FD_SETSIZE descriptors, and a larger n would make select go past its
    // end.
    if (n < 0 || n > FD_SETSIZE) {
        errno = EINVAL;
        return -1;
    }
    if (!tv)
        return select(n, readSet, writeSet, exceptSet, nullptr);
    // Linux writes the remaining time into the timeval it is given, so a copy is passed and the
    // caller's tv stays as it was.
    timeval t = Scaled(tv);
    return select(n, readSet, writeSet, exceptSet, &t);
}

// As XRT_Select, but tv is replaced by the time left, in whole milliseconds. Of 2 s with 700 ms
// used, 1 s and 300000 us remain.
int XRT_SelectEx(int n, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, struct timeval* tv)
{
    if (!tv)
        return XRT_Select(n, readSet, writeSet, exceptSet, nullptr);
    uint32_t start = XRT_GetTickCount();
    int rc = XRT_Select(n, readSet, writeSet, exceptSet, tv);
    uint32_t now = XRT_GetTickCount();
    int64_t total = static_cast<int64_t>(tv->tv_sec) * 1000 + tv->tv_usec / 1000;
    // A tick count below the starting one means the 32-bit counter has wrapped; the time is then
    // taken as used up.
    int64_t left = now < start ? 0 : total - static_cast<int64_t>(now - start);
    if (left < 0)
        left = 0;
    tv->tv_sec = static_cast<time_t>(left / 1000);
    tv->tv_usec = static_cast<suseconds_t>(left % 1000 * 1000);
    return rc;
}

int XRT_FdIsSet(XRT_SOCKET_T sock, fd_set* set)
{
    // FD_ISSET does not have to check its range, so a descriptor outside the set is answered with
    // 0 here.
    if (!set || sock < 0 || sock >= FD_SETSIZE)
        return 0;
    return FD_ISSET(sock, set) ? 1 : 0;
}

// Nothing to start on this platform: the two only count.
int XRT_NetInit()
{
    // Atomic, so that several threads may start and stop at once without losing a count.
    __atomic_add_fetch(&g_netStarts, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int XRT_NetFini()
{
    __atomic_sub_fetch(&g_netStarts, 1, __ATOMIC_SEQ_CST);
    return 0;
}
