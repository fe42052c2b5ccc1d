// simdev_scale: load for a simdev started apart (pinned to its own cores), reporting
// what it served. A benchmark program, not a test.
//   simdev_scale connections --to ADDR:PORT --count N
//       N connections open at once, each exchanging two keep-alives of one session.
//   simdev_scale streams --to ADDR:PORT --count N --seconds S [--rate BYTES_PER_S]
//       N streams (command 0x30000 of the device's script), every byte checked.
// The device for the streams runs with a script line such as
//   rule cmd=0x30000 any-session stream=raw chunk=8192 rate=250000
#include "Crypto.h"
#include "Login.h"
#include "ProtocolValues.h"
#include "Script.h"
#include "WireHeads.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace simdev;

namespace {

// Loads a running device from one thread and turns what came back into an exit status. The
// connections mode logs in once, opens all its sockets and sends keep-alives of that one session
// over them; the streams mode asks for a stream on each socket and checks the chunks as epoll
// reports data. Both modes hold their sockets open together, so main raises the descriptor limit
// before it calls either. The sockets stay blocking: the first mode reads whole replies, the
// second reads after epoll has said that data is there.
struct Target {
    sockaddr_in addr{};
};

// Builds a bare 32-byte head in big-endian order: the total is 32 because no body follows, and the
// bytes not set here, the client address among them, stay zero.
Bytes CommandHead(uint32_t command, uint32_t session)
{
    Bytes h(32, 0);
    PutBe32(&h[0], 32);
    h[4] = 90;
    PutBe32(&h[12], command);
    PutBe32(&h[20], session);
    return h;
}

// Returns a connected blocking socket that the caller must close, or -1.
int ConnectBlocking(const Target& t)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&t.addr), sizeof t.addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// TCP may hand over fewer bytes than asked for, so this loops until n have come. It returns false
// on an error or a close, when part of the data may already be used up; n of 0 succeeds without
// touching the socket.
bool ReadAll(int fd, uint8_t* p, size_t n)
{
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Opens a session on a connection of its own and returns its number, or 0 on failure. That
// connection is closed again before the session is used on others.
uint32_t Login(const Target& t)
{
    Profile p;
    std::string error;
    if (!LoadNamedProfile("old", p, error))
        return 0;
    // The fields come from the first account of profile "old", so the login works only against a
    // device that knows that account.
    Bytes fields = ScrambledFields(p.accounts[0], DefaultProtocolValues());
    Bytes h(36, 0);
    // The total counts head and fields together: 48 bytes of fields make 84.
    PutBe32(&h[0], uint32_t(36 + fields.size()));
    h[4] = 90;
    PutBe32(&h[12], kCmdLogin);
    PutBe32(&h[16], 0x04013049);
    h[34] = 3;
    Append(h, fields);
    int fd = ConnectBlocking(t);
    if (fd < 0)
        return 0;
    send(fd, h.data(), h.size(), MSG_NOSIGNAL);
    uint8_t head[16], body[1024];
    uint32_t session = 0;
    if (ReadAll(fd, head, 16)) {
        ReplyHead r = ReadReplyHead(head);
        // The subtraction is unsigned, so a total under 16 wraps to a huge number and fails the
        // size check: 3 - 16 becomes 4294967283. Nothing longer than body is read.
        if (r.status == 1 && r.total - 16 <= sizeof body && ReadAll(fd, body, r.total - 16))
            session = GetBe32(body);
    }
    close(fd);
    return session;
}

void RaiseFileLimit()
{
    rlimit r;
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

// Seconds on the monotonic clock, which setting the wall clock does not move. Only differences
// between two calls have a meaning.
double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int Connections(const Target& t, size_t count)
{
    uint32_t session = Login(t);
    if (!session) {
        fprintf(stderr, "simdev_scale: login failed (is the device serving profile old?)\n");
        return 1;
    }
    // The clock starts after the login, so the time printed covers opening the connections and
    // both rounds.
    double start = Now();
    std::vector<int> fds;
    for (size_t i = 0; i < count; ++i) {
        int fd = ConnectBlocking(t);
        if (fd < 0) {
            fprintf(stderr, "simdev_scale: connection %zu failed: %s\n", i, strerror(errno));
            // A failed connection stops the opening but not the test: the rounds still run over
            // what is open, and the count check at the end gives status 1.
            break;
        }
        fds.push_back(fd);
    }
    size_t ok = 0;
    // Two rounds over every connection, all of them open together.
    for (int round = 0; round < 2; ++round) {
        Bytes req = CommandHead(kCmdKeepAlive, session);
        // All requests go out before any reply is read, so the device has them outstanding
        // together; the replies wait in the socket buffers meanwhile.
        for (int fd : fds)
            send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        for (int fd : fds) {
            uint8_t head[16];
            // An answer is taken to be a head alone. If one had a body, the second round would
            // start reading in the middle of it.
            if (ReadAll(fd, head, 16) && ReadReplyHead(head).status == 1)
                ++ok;
        }
    }
    double took = Now() - start;
    for (int fd : fds)
        close(fd);
    printf("connections: %zu open at once, %zu of %zu keep-alives answered with status 1, %.2f s, "
           "client cores %u\n",
           fds.size(), ok, 2 * count, took, std::thread::hardware_concurrency());
    return fds.size() == count && ok == 2 * count ? 0 : 1;
}

// What one stream has received so far. It spans many reads, because neither the reply head nor a
// chunk need arrive in one piece.
struct Stream {
    int fd = -1;
    // Bytes received but not yet checked; once the head is past, less than one chunk stays here
    // between reads.
    Bytes pending;
    uint64_t bytes = 0;
    uint64_t chunks = 0;
    uint32_t nextSeq = 0;
    bool headSeen = false;
    // Set by a wrong chunk or by an early end, and not cleared again.
    bool broken = false;
};

// Reads count streams until the time is up. The rate is only printed beside the measured one,
// since the device's rule sets the pace; chunk must be at least 1 and equal the chunk size of that
// rule.
int Streams(const Target& t, size_t count, double seconds, uint64_t rate, size_t chunk)
{
    int ep = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Stream> streams(count);
    // The session is 0, which the device accepts because its rule says any-session.
    Bytes req = CommandHead(0x30000, 0);
    for (size_t i = 0; i < count; ++i) {
        int fd = ConnectBlocking(t);
        if (fd < 0) {
            fprintf(stderr, "simdev_scale: stream %zu failed to connect: %s\n", i, strerror(errno));
            return 1;
        }
        int big = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        streams[i].fd = fd;
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The event carries the index into streams, which keeps its size from here on.
        ev.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    }
    double start = Now();
    std::vector<uint8_t> buf(1 << 16);
    epoll_event events[512];
    size_t ended = 0;
    while (Now() - start < seconds) {
        // The timeout of 100 ms brings the loop back to its time check even when no stream sends
        // anything.
        int n = epoll_wait(ep, events, 512, 100);
        for (int e = 0; e < n; ++e) {
            Stream& s = streams[events[e].data.u64];
            // One read per event keeps a fast stream from holding up the others; epoll is
            // level-triggered here and reports again what is left over.
            ssize_t r = recv(s.fd, buf.data(), buf.size(), 0);
            if (r <= 0) {
                // A stream that ends early is counted in ended and, through broken, in bad as
                // well. One that was already broken is not added to ended.
                if (!s.broken)
                    ++ended;
                s.broken = true;
                // A closed socket stays readable, so without this epoll would report it on every
                // turn. The descriptor itself is closed after the loop.
                epoll_ctl(ep, EPOLL_CTL_DEL, s.fd, nullptr);
                continue;
            }
            s.bytes += uint64_t(r);
            s.pending.insert(s.pending.end(), buf.data(), buf.data() + r);
            size_t at = 0;
            // The 16-byte reply head comes before the chunks and may arrive in pieces, so it is
            // skipped only once all of it is there.
            if (!s.headSeen && s.pending.size() >= 16) {
                s.headSeen = true;
                at = 16;
            }
            // Takes whole chunks and leaves the rest. With 20000 bytes pending, the head among
            // them, and chunks of 8192, at goes from 16 to 16400 and 3600 bytes wait for the next
            // read.
            while (s.headSeen && s.pending.size() - at >= chunk) {
                if (CheckStreamChunk(&s.pending[at], chunk) != int64_t(s.nextSeq))
                    s.broken = true;
                ++s.nextSeq;
                ++s.chunks;
                at += chunk;
            }
            s.pending.erase(s.pending.begin(), s.pending.begin() + long(at));
        }
    }
    double took = Now() - start;
    uint64_t total = 0, minBytes = ~0ull, bad = 0;
    for (Stream& s : streams) {
        total += s.bytes;
        minBytes = std::min(minBytes, s.bytes);
        bad += s.broken;
        close(s.fd);
    }
    close(ep);
    // Bytes per second for an average stream, with the reply heads counted in. The print turns it
    // into megabits: 250000 bytes per second are 2 Mbit/s.
    double perStream = double(total) / double(count) / took;
    printf("streams: %zu for %.1f s, %.1f MB in all, %.3f Mbit/s per stream (asked %.3f), slowest %.3f Mbit/s,\n"
           "         %llu streams with a wrong or missing byte, %zu ended early, client cores %u\n",
           count, took, double(total) / 1e6, perStream * 8 / 1e6, double(rate) * 8 / 1e6,
           double(minBytes) / took * 8 / 1e6, (unsigned long long)bad, ended, std::thread::hardware_concurrency());
    return bad == 0 && ended == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: simdev_scale connections|streams --to ADDR:PORT --count N [--seconds S] "
                        "[--rate BYTES_PER_S] [--chunk N]\n");
        return 2;
    }
    std::string mode = argv[1];
    std::map<std::string, std::string> a;
    for (int i = 2; i + 1 < argc; i += 2)
        a[argv[i]] = argv[i + 1];
    Target t;
    // Without --to this is an empty string, which has no colon and ends in status 2 below.
    std::string to = a["--to"];
    size_t colon = to.rfind(':');
    if (colon == std::string::npos)
        return 2;
    t.addr.sin_family = AF_INET;
    t.addr.sin_port = htons(uint16_t(atoi(to.c_str() + colon + 1)));
    inet_pton(AF_INET, to.substr(0, colon).c_str(), &t.addr.sin_addr);
    RaiseFileLimit();
    size_t count = size_t(atol(a.count("--count") ? a["--count"].c_str() : "1000"));
    if (mode == "connections")
        return Connections(t, count);
    if (mode == "streams")
        return Streams(t, count, atof(a.count("--seconds") ? a["--seconds"].c_str() : "10"),
                       uint64_t(atoll(a.count("--rate") ? a["--rate"].c_str() : "250000")),
                       size_t(atol(a.count("--chunk") ? a["--chunk"].c_str() : "8192")));
    return 2;
}
