/*
 * Gives tests a TCP connection on a non-blocking socket, with poll supplying the bounded waits,
 * and builds request heads to send over it. Connect comes first, since it makes the socket that
 * the other calls use; it also drops an earlier connection and sets the recorded end back to Open.
 * The receiving calls record in end_ whether the peer closed or reset the connection, and after
 * that Read and WaitEnd return at once. The head builders touch no connection and just lay out
 * bytes.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using simdev::Bytes;

namespace simdev_test {

namespace {

// The monotonic clock keeps deadlines right when the wall clock is set during a test.
int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

RawClient::~RawClient() { Close(); }

void RawClient::Close()
{
    if (fd_ >= 0)
        close(fd_);
    // With -1 a second Close, such as the destructor's, does nothing; a stale number could by then
    // belong to another descriptor.
    fd_ = -1;
}

int RawClient::Connect(const std::string& host, uint16_t port, int timeoutMs)
{
    Close();
    end_ = End::Open;
    sockaddr_storage ss{};
    socklen_t len;
    auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
    // The host is read as a numeric IPv4 address first and otherwise as IPv6; names are not looked
    // up.
    if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) == 1) {
        a4->sin_family = AF_INET;
        a4->sin_port = htons(port);
        len = sizeof *a4;
    } else {
        inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(port);
        len = sizeof *a6;
    }
    fd_ = socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&ss), len) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, timeoutMs) != 1)
        return ETIMEDOUT;
    // The socket turns writable on failure as well as on success, so the outcome has to be fetched
    // from SO_ERROR, where 0 means connected.
    int err = 0;
    socklen_t el = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &el);
    return err;
}

bool RawClient::Send(const Bytes& b)
{
    size_t off = 0;
    while (off < b.size()) {
        // One send may take just part of the bytes, hence the offset. MSG_NOSIGNAL turns a write
        // to a closed peer into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
        if (n > 0) {
            off += size_t(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 5000) != 1)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

Bytes RawClient::Read(size_t n, int timeoutMs)
{
    Bytes out;
    int64_t deadline = NowMs() + timeoutMs;
    while (out.size() < n && end_ == End::Open) {
        // Each wait gets what is left of the one time budget, so a peer that trickles bytes cannot
        // stretch it.
        int64_t left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left)) != 1)
            break;
        uint8_t buf[65536];
        // The request is capped at the bytes still wanted, which leaves the start of a following
        // message in the socket for the next read.
        ssize_t r = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r > 0)
            out.insert(out.end(), buf, buf + r);
        else if (r == 0)
            end_ = End::Fin;
        else if (errno == ECONNRESET)
            end_ = End::Reset;
        else if (errno != EAGAIN)
            break;
    }
    // After a timeout or an end this holds fewer than n bytes, possibly none, so callers check the
    // size.
    return out;
}

Bytes RawClient::ReadSome(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1)
        return {};
    uint8_t buf[65536];
    ssize_t r = recv(fd_, buf, sizeof buf, 0);
    if (r > 0)
        return Bytes(buf, buf + r);
    if (r == 0)
        end_ = End::Fin;
    else if (errno == ECONNRESET)
        end_ = End::Reset;
    return {};
}

End RawClient::WaitEnd(int timeoutMs)
{
    int64_t deadline = NowMs() + timeoutMs;
    while (end_ == End::Open) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left)) != 1)
            break;
        uint8_t buf[4096];
        // Data that arrives while waiting is thrown away, so nothing the peer sent before its end
        // can be read afterwards.
        ssize_t r = recv(fd_, buf, sizeof buf, 0);
        if (r == 0)
            end_ = End::Fin;
        else if (r < 0 && errno == ECONNRESET)
            end_ = End::Reset;
    }
    return end_;
}

uint32_t RawClient::LocalIPv4Value() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohl(a.sin_addr.s_addr);
}

// The total in the first word counts the 32 head bytes: a body of 4 gives 36. The client address
// goes in little-endian, so 0x7F000001 is stored as 01 00 00 7F, unlike the big-endian words
// around it.
Bytes CommandHead(uint32_t command, uint32_t session, const Bytes& body, uint32_t clientIPv4, uint8_t version)
{
    Bytes h(32, 0);
    simdev::PutBe32(&h[0], uint32_t(32 + body.size()));
    h[4] = version;
    simdev::PutBe32(&h[12], command);
    simdev::PutLe32(&h[16], clientIPv4);
    simdev::PutBe32(&h[20], session);
    const uint8_t mac[6] = {2, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(&h[24], mac, 6);
    simdev::Append(h, body);
    return h;
}

// The login word at 16 moves the client address to 24, against 16 in a command head. The six bytes
// from 28 stay zero.
Bytes LoginHead(uint32_t command, uint8_t version, const Bytes& body, uint32_t clientIPv4)
{
    Bytes h(36, 0);
    simdev::PutBe32(&h[0], uint32_t(36 + body.size()));
    h[4] = version;
    simdev::PutBe32(&h[12], command);
    simdev::PutBe32(&h[16], 0x04013049);
    simdev::PutLe32(&h[24], clientIPv4);
    h[34] = 3;
    simdev::Append(h, body);
    return h;
}

} // namespace simdev_test
