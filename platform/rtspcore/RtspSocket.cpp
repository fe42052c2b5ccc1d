/*
 * Non-blocking TCP connection whose waits end at a deadline or when a stop descriptor becomes
 * readable. Connect, SendAll and Fill try the socket call and, when it would block, sleep in
 * WaitFd and try again. Received bytes collect in the connection's buffer `in` for the caller to
 * take out; Close discards them with the socket.
 */
#include "RtspSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rtspcore {

// Poll time-out in milliseconds, held to 0 to 1000000 so that it fits an int and is never
// negative, which poll would take as endless.
int MsUntil(Clock::time_point deadline)
{
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (d < 0)
        return 0;
    if (d > 1000000)
        return 1000000;
    return int(d);
}

// Ok means only that poll reported something on fd, errors and hang-ups included; the caller's
// next socket call or SO_ERROR tells which. A negative stopFd leaves the wait without a way to
// abort it.
IoResult WaitFd(int fd, short events, Clock::time_point deadline, int stopFd)
{
    for (;;) {
        pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        int n = poll(p, stopFd >= 0 ? 2 : 1, MsUntil(deadline));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return IoResult::Error;
        }
        // Checked ahead of fd, so a stop wins even when data is ready at the same moment.
        if (stopFd >= 0 && (p[1].revents & POLLIN))
            return IoResult::Aborted;
        // An expired poll is not yet the deadline: MsUntil rounds down and caps. With 1500 seconds
        // left, the first poll ends after 1000 and the loop waits for the rest.
        if (n == 0) {
            if (Clock::now() >= deadline)
                return IoResult::Timeout;
            continue;
        }
        if (p[0].revents)
            return IoResult::Ok;
    }
}

namespace {

// With nothing configured the socket stays unbound and connect picks the address and port.
// Otherwise a fixed port goes before the range, and an address alone gets a port from the system.
// False means the socket could not be bound as asked.
bool BindLocal(int fd, int family, const LocalBind& bind)
{
    const std::string& ip = family == AF_INET6 ? bind.ipv6 : bind.ipv4;
    if (ip.empty() && bind.port == 0 && bind.rangeLo == 0)
        return true;
    sockaddr_storage ss{};
    socklen_t len;
    auto setPort = [&](int port) {
        if (family == AF_INET6)
            reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(uint16_t(port));
        else
            reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(uint16_t(port));
    };
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        if (!ip.empty() && inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr) != 1)
            return false;
        len = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        if (!ip.empty() && inet_pton(AF_INET, ip.c_str(), &a->sin_addr) != 1)
            return false;
        len = sizeof(sockaddr_in);
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind.port) {
        setPort(bind.port);
        return ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
    }
    if (bind.rangeLo > 0 && bind.rangeHi >= bind.rangeLo) {
        // The first port that binds is taken, so ports in use are passed over; false once the
        // range is exhausted.
        for (int p = bind.rangeLo; p <= bind.rangeHi; ++p) {
            setPort(p);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0)
                return true;
        }
        return false;
    }
    setPort(0);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0;
}

bool IsAnyAddress(const sockaddr* sa)
{
    if (sa->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (sa->sa_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return false;
}

} // namespace

// Tries the resolved addresses in turn under one shared deadline. m_fd is set only on success;
// after a failure the object stays closed, and the result is that of the last connection attempt,
// or Error if there was none.
IoResult TcpConn::Connect(const std::string& host, int port, Clock::time_point deadline, int stopFd,
                          const LocalBind& bind)
{
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        return IoResult::Error;
    IoResult result = IoResult::Error;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        // Linux would reach the local host through the any-address; the
        // platform the devices expect refuses such a peer.
        if (IsAnyAddress(ai->ai_addr))
            continue;
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0)
            continue;
        if (!BindLocal(fd, ai->ai_family, bind)) {
            ::close(fd);
            continue;
        }
        int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            // A pending connect turns writable when it succeeds and also when it fails, hence the
            // SO_ERROR query below.
            IoResult w = WaitFd(fd, POLLOUT, deadline, stopFd);
            if (w != IoResult::Ok) {
                ::close(fd);
                result = w;
                // A stop or a spent deadline would end the wait for the remaining addresses too,
                // so only other failures move on to the next.
                if (w == IoResult::Aborted || w == IoResult::Timeout)
                    break;
                continue;
            }
            int err = 0;
            socklen_t l = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l);
            rc = err == 0 ? 0 : -1;
        }
        if (rc != 0) {
            ::close(fd);
            result = IoResult::Error;
            continue;
        }
        int one = 1;
        // Sends small requests at once instead of holding them back to be merged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_fd = fd;
        m_family = ai->ai_family;
        result = IoResult::Ok;
        break;
    }
    freeaddrinfo(res);
    return result;
}

IoResult TcpConn::SendAll(const std::string& data, Clock::time_point deadline, int stopFd)
{
    size_t off = 0;
    while (off < data.size()) {
        // send may accept only part of the data, so off advances by what was taken. MSG_NOSIGNAL
        // turns a connection closed by the peer into an error instead of a SIGPIPE that would end
        // the process.
        ssize_t n = ::send(m_fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            IoResult w = WaitFd(m_fd, POLLOUT, deadline, stopFd);
            if (w != IoResult::Ok)
                return w;
            continue;
        }
        return IoResult::Error;
    }
    return IoResult::Ok;
}

// Appends the result of one successful recv, at most 16384 bytes, to `in` without waiting. Timeout
// here means that nothing has arrived yet; a reset by the peer counts as Closed, like an orderly
// end.
IoResult TcpConn::FillNow()
{
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            in.append(buf, size_t(n));
            return IoResult::Ok;
        }
        if (n == 0)
            return IoResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IoResult::Timeout;
        return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
    }
}

IoResult TcpConn::Fill(Clock::time_point deadline, int stopFd)
{
    for (;;) {
        // Reading comes before waiting, so data already received is returned even when the
        // deadline has passed.
        IoResult r = FillNow();
        if (r != IoResult::Timeout)
            return r;
        IoResult w = WaitFd(m_fd, POLLIN, deadline, stopFd);
        if (w != IoResult::Ok)
            return w;
    }
}

void TcpConn::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting the descriptor lets Close run again, as Connect does at its start, without closing
    // a number since reused elsewhere.
    m_fd = -1;
    in.clear();
}

} // namespace rtspcore
