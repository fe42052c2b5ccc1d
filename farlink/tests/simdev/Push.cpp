/*
 * Builds the messages of a push device in memory and sends two kinds of datagram. The Make
 * functions lay fields at fixed offsets in zeroed buffers, so what is not written goes out as
 * zero, and larger messages are made by wrapping smaller ones: login content goes into a push
 * message. SendUdpPushRequest compares the reply with an expected one that depends on its own
 * local address, while SendMulticast only sends. Both open a socket of their own and close it
 * before they return.
 */
#include "Push.h"

#include "Crypto.h"
#include "ProtocolValues.h"
#include "Script.h"
#include "WireHeads.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace simdev {

Bytes MakeAlarmMessage(const Bytes& content) { return WriteLengthPrefixed(content); }

Bytes MakeListenerMessage(uint8_t type, const Bytes& prefixAndRecords, bool littleEndian, uint8_t flag)
{
    // The head is seven bytes: length at 0, flag at 4, a zero at 5, type at 6. Ten bytes of
    // payload give a length of 17, which goes out as 11 00 00 00 when little-endian.
    Bytes m(7, 0);
    uint32_t n = uint32_t(7 + prefixAndRecords.size());
    if (littleEndian)
        PutLe32(&m[0], n);
    else
        PutBe32(&m[0], n);
    m[4] = flag;
    m[6] = type;
    Append(m, prefixAndRecords);
    return m;
}

namespace {
uint32_t Ipv4Word(const std::string& text)
{
    in_addr a{};
    inet_pton(AF_INET, text.c_str(), &a);
    return ntohl(a.s_addr);
}
// Cuts the text at n bytes and adds no terminator. Shorter text is padded only because the callers
// pass a zeroed buffer, which must also reach at least to at + n.
void PutText(Bytes& b, size_t at, const std::string& t, size_t n)
{
    std::memcpy(&b[at], t.data(), std::min(t.size(), n));
}
} // namespace

Bytes MakeListenerPrefix0(const std::string& ipv4)
{
    Bytes p(4);
    PutLe32(&p[0], Ipv4Word(ipv4));
    return p;
}

Bytes MakeListenerPrefix1(const ListenerDevice& d)
{
    // Name takes 5 to 36, serial 37 to 84, the address area 85 to 108, port 109, MAC 111 to 116;
    // the last eight bytes stay zero. Version and link port are copied in the host's byte order.
    Bytes p(125, 0);
    p[0] = d.family;
    std::memcpy(&p[1], &d.version, 4);
    PutText(p, 5, d.name, 32);
    PutText(p, 37, d.serial, 48);
    if (d.family == 1)
        inet_pton(AF_INET6, d.address.c_str(), &p[85 + 4]);
    else
        PutLe32(&p[85], Ipv4Word(d.address));
    std::memcpy(&p[109], &d.linkPort, 2);
    std::memcpy(&p[111], d.mac, 6);
    return p;
}

Bytes MakePushMessage(uint32_t command, const Bytes& content, uint8_t version, uint8_t headLength)
{
    Bytes m = WritePushHead(version, headLength, command, uint32_t(content.size()));
    Append(m, content);
    return m;
}

Bytes MakePushLoginContent(const PushLogin& l)
{
    Bytes c(152, 0);
    PutBe32(&c[4], l.deviceWord);
    std::memcpy(&c[8], l.deviceId.data(), std::min<size_t>(32, l.deviceId.size()));
    // The password is brought to exactly one 16-byte block, zero-padded or cut, and only its
    // encrypted form enters the content, at 40 to 55.
    uint8_t pw[16] = {};
    std::memcpy(pw, l.password.data(), std::min<size_t>(16, l.password.size()));
    DoubleWidthEncrypt(DefaultProtocolValues().listenKey, pw, &c[40]);
    std::memcpy(&c[56], l.serial.data(), std::min<size_t>(48, l.serial.size()));
    in_addr a{};
    inet_pton(AF_INET, l.ipv4.c_str(), &a);
    std::memcpy(&c[112], &a, 4);
    PutBe32(&c[136], l.portWord);
    PutBe32(&c[140], l.versionWord);
    c[144] = l.periodByte;
    c[145] = l.secondByte;
    return c;
}

Bytes MakePushLogin(const PushLogin& l, uint8_t version, uint32_t command)
{
    // Version 1 takes the 20-byte head; any other version gets 32 bytes.
    return MakePushMessage(command, MakePushLoginContent(l), version, version == 1 ? 20 : 32);
}

Bytes MakeUdpPushRequest(uint32_t command, uint8_t version, uint8_t headLength, const Bytes& content)
{
    Bytes m = WritePushHead(version, headLength, command, uint32_t(content.size()), 0);
    // A request leaves the word at 16 zero: the answer sets it.
    if (headLength >= 24)
        PutBe32(&m[16], 0);
    Append(m, content);
    return m;
}

// A timeout is not reported through error: answered stays false and error stays empty. Text in
// error means that the socket, the bind or the send failed.
UdpPushResult SendUdpPushRequest(const std::string& host, uint16_t port, const Bytes& request,
                                 int timeoutMs, const std::string& bindHost)
{
    UdpPushResult r;
    r.request = request;
    // A colon occurs in IPv6 text and not in dotted IPv4, so it picks the family of both ends.
    bool v6 = host.find(':') != std::string::npos;
    int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        r.error = strerror(errno);
        return r;
    }
    sockaddr_storage local{}, peer{};
    socklen_t len = 0;
    if (v6) {
        auto* l = reinterpret_cast<sockaddr_in6*>(&local);
        l->sin6_family = AF_INET6;
        // A bindHost that is not IPv6, such as the default, is replaced by the IPv6 loopback, so
        // callers need not change it for an IPv6 host.
        inet_pton(AF_INET6, bindHost.find(':') != std::string::npos ? bindHost.c_str() : "::1", &l->sin6_addr);
        auto* p = reinterpret_cast<sockaddr_in6*>(&peer);
        p->sin6_family = AF_INET6;
        p->sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &p->sin6_addr);
        len = sizeof *p;
    } else {
        auto* l = reinterpret_cast<sockaddr_in*>(&local);
        l->sin_family = AF_INET;
        inet_pton(AF_INET, bindHost.c_str(), &l->sin_addr);
        auto* p = reinterpret_cast<sockaddr_in*>(&peer);
        p->sin_family = AF_INET;
        p->sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &p->sin_addr);
        len = sizeof *p;
    }
    // The local port is left at 0, so the system picks a free one during bind.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), len) != 0 ||
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&peer), len) < 0) {
        r.error = strerror(errno);
        close(fd);
        return r;
    }
    socklen_t ll = sizeof local;
    // The expected answer is computed from the sender's address and port, and the chosen port is
    // known only after bind, so it has to be read back here.
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll);
    uint8_t addr[16] = {};
    uint16_t lport;
    if (v6) {
        auto* l = reinterpret_cast<sockaddr_in6*>(&local);
        memcpy(addr, &l->sin6_addr, 16);
        lport = ntohs(l->sin6_port);
    } else {
        auto* l = reinterpret_cast<sockaddr_in*>(&local);
        memcpy(addr, &l->sin_addr, 4);
        lport = ntohs(l->sin_port);
    }
    r.expected = ExpectedUdpPushAnswer(request.data(), request.size(), v6, addr, lport);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) == 1) {
        uint8_t buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // An empty datagram counts as an answer; its mismatches then cover the whole expected
        // form.
        if (n >= 0) {
            r.answered = true;
            r.answer.assign(buf, buf + n);
        }
    }
    close(fd);
    if (r.answered) {
        // Running to the longer size reports a length difference as offsets too: 58 bytes received
        // where 60 are expected adds 58 and 59. The size tests must come before the indexing.
        size_t n = std::max(r.answer.size(), r.expected.size());
        for (size_t i = 0; i < n; ++i)
            if (i >= r.answer.size() || i >= r.expected.size() || r.answer[i] != r.expected[i])
                r.mismatches.push_back(i);
    }
    return r;
}

bool SendMulticast(const std::string& group, uint16_t port, const std::string& interfaceAddr,
                   size_t chunkSize, unsigned count, double gapMs, std::string& error)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = strerror(errno);
        return false;
    }
    in_addr ifa{};
    inet_pton(AF_INET, interfaceAddr.c_str(), &ifa);
    // Names the interface the datagrams leave by; otherwise the routing table would choose it.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &ifa, sizeof ifa);
    // A TTL of 1 keeps the datagrams from being forwarded by a router.
    unsigned char ttl = 1;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, group.c_str(), &to.sin_addr);
    // FillStreamChunk writes nothing below four bytes, the room of the sequence number, so smaller
    // sizes are raised to 4.
    Bytes chunk(std::max<size_t>(4, chunkSize));
    bool ok = true;
    for (unsigned seq = 0; seq < count && ok; ++seq) {
        FillStreamChunk(chunk.data(), chunk.size(), seq);
        if (sendto(fd, chunk.data(), chunk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            error = strerror(errno);
            ok = false;
        }
        // The gap is device time, scaled by DeviceTimeToNs, and it also follows the last chunk.
        if (gapMs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(DeviceTimeToNs(gapMs)));
    }
    close(fd);
    return ok;
}

Bytes MakeHeartPacket(uint32_t command, uint32_t sequence, const Bytes& content, uint8_t version, uint32_t status,
                      uint8_t flags)
{
    // Versions below 3 share the short head. There the status is cut to its low byte at 6 and the
    // content length stands at 16; in the long head 16 holds the status and 28 the length.
    const bool old = version < 3;
    Bytes p(old ? 20 : 32, 0);
    p[0] = 0xD7;
    p[1] = 0xC9;
    p[2] = 0xCE;
    p[3] = 0xC4;
    p[4] = version;
    // The head length is taken while p holds only the head, so the content must be appended after
    // this.
    p[5] = uint8_t(p.size());
    p[6] = old ? uint8_t(status) : 1;
    p[7] = flags;
    PutBe32(&p[8], command);
    PutBe32(&p[12], sequence);
    if (old) {
        PutBe32(&p[16], uint32_t(content.size()));
    } else {
        PutBe32(&p[16], status);
        PutBe32(&p[28], uint32_t(content.size()));
    }
    p.insert(p.end(), content.begin(), content.end());
    return p;
}

} // namespace simdev
