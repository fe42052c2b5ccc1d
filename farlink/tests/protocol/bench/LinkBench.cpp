// farlink_link_bench: the kind-0 link's wire layer against plain blocking socket
// loops on the same kind of socket, both served by one simulated device on
// 127.0.0.2 in this run.
//   (a) stream mode (command 0x30002, 1 MiB reads): MB/s and CPU ms per MB
//   (b) length-prefixed messages of 1 KiB, 64 KiB and 1 MiB: messages per second
//   (c) round trips of SendCommandWithRecv: round trips per second
//   (d) kind-3 stream links (command 0x30000) against one plain epoll loop: see
//       AsyncStreams.cpp
// Usage: farlink_link_bench [SECONDS, default 3] [STREAMS, default 1000]
//        [STREAM SECONDS, default 60]: SECONDS is the time each side runs in each of
//        (a), (b) and (c), in short turns with the other side.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AsyncStreams.h"
#include "Device.h"
#include "Script.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireHeads.h"

namespace {

const uint32_t kStreamCmd = 0x30002;
const uint32_t kMessageCmd = 0x30101;  // length-prefixed, in the large area
const uint32_t kRoundTripCmd = 0x20000;
double g_total = 3.0;
double g_seconds = 1.0;  // one run

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double ThreadCpu()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Result {
    double seconds = 0;
    double cpu = 0;
    uint64_t bytes = 0;
    uint64_t count = 0;
};

simdev::Device* g_device = nullptr;

// ---- the plain loops ----

int PlainConnect()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(g_device->TcpPort());
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

bool ReadAll(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

std::vector<uint8_t> Request(uint32_t command, const std::vector<uint8_t>& body)
{
    REQ_HEAD_FIELDS f{};
    uint8_t head[kMaxRequestHead];
    uint32_t n = WriteCmdReqHead(head, command, static_cast<uint32_t>(body.size()), f);
    std::vector<uint8_t> out(head, head + n);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Sends the command and reads its 16-byte reply head.
void PlainStart(int fd, uint32_t command)
{
    std::vector<uint8_t> req = Request(command, {});
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    uint8_t reply[16];
    if (!ReadAll(fd, reply, 16)) {
        std::fprintf(stderr, "no reply\n");
        std::exit(1);
    }
}

Result PlainStream()
{
    int fd = PlainConnect();
    PlainStart(fd, kStreamCmd);
    std::vector<uint8_t> buf(0x100000);
    Result r;
    double c0 = ThreadCpu();
    double t0 = Now();
    while (Now() - t0 < g_seconds) {
        ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            break;
        }
        r.bytes += static_cast<uint64_t>(n);
    }
    r.seconds = Now() - t0;
    r.cpu = ThreadCpu() - c0;
    close(fd);
    return r;
}

Result PlainMessages()
{
    int fd = PlainConnect();
    PlainStart(fd, kMessageCmd);
    std::vector<uint8_t> buf(0x100000 + 16);
    Result r;
    double c0 = ThreadCpu();
    double t0 = Now();
    while (Now() - t0 < g_seconds) {
        uint8_t len[4];
        if (!ReadAll(fd, len, 4)) {
            break;
        }
        uint32_t total = (uint32_t(len[0]) << 24) | (uint32_t(len[1]) << 16) | (uint32_t(len[2]) << 8) | len[3];
        if (total < 4 || total > buf.size() || !ReadAll(fd, buf.data(), total - 4)) {
            break;
        }
        r.bytes += total;
        ++r.count;
    }
    r.seconds = Now() - t0;
    r.cpu = ThreadCpu() - c0;
    close(fd);
    return r;
}

Result PlainRoundTrips(const std::vector<uint8_t>& body)
{
    int fd = PlainConnect();
    std::vector<uint8_t> req = Request(kRoundTripCmd, body);
    std::vector<uint8_t> reply(4096);
    Result r;
    double c0 = ThreadCpu();
    double t0 = Now();
    while (Now() - t0 < g_seconds) {
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
            break;
        }
        uint8_t head[16];
        if (!ReadAll(fd, head, 16)) {
            break;
        }
        uint32_t total = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
        if (total < 16 || total - 16 > reply.size() || !ReadAll(fd, reply.data(), total - 16)) {
            break;
        }
        ++r.count;
    }
    r.seconds = Now() - t0;
    r.cpu = ThreadCpu() - c0;
    close(fd);
    return r;
}

// ---- the kind-0 link ----

// The receive thread's processor time is sampled every 64 deliveries, with the
// bytes delivered by then, so the clock itself costs the loop little.
struct LoopCount {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> count{0};
    std::atomic<int> stop{0};
    std::atomic<double> first{-1};  // when the first delivery came
    double cpuStart = -1;
    uint64_t bytesStart = 0;
    std::atomic<double> cpuSampled{0};
    std::atomic<uint64_t> bytesSampled{0};
};
LoopCount g_loop;

int32_t LoopCallback(void*, void*, uint32_t len, uint32_t error)
{
    if (g_loop.cpuStart < 0) {
        // The run starts here, after the loop's resume; the first delivery's bytes,
        // piled up meanwhile, are not counted.
        g_loop.cpuStart = ThreadCpu();
        g_loop.bytesStart = 0;
        g_loop.first = Now();
        return 0;
    }
    if (error == 0) {
        g_loop.bytes += len;
        if ((g_loop.count.fetch_add(1) & 63) == 63) {
            g_loop.cpuSampled = ThreadCpu();
            g_loop.bytesSampled = g_loop.bytes.load();
        }
    }
    return g_loop.stop.load() != 0 ? -1 : 0;
}

LINK_PARAM LinkParam(uint32_t command)
{
    LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.dwCommand = command;
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.2", g_device->TcpPort(), &p.struDevAddr);
    return p;
}

// The link's loop with a user value of 0: the 1 MiB area.
Result LinkLoop(uint32_t command)
{
    g_loop.bytes = 0;
    g_loop.count = 0;
    g_loop.stop = 0;
    g_loop.cpuStart = -1;
    g_loop.first = -1;
    g_loop.cpuSampled = 0;
    g_loop.bytesSampled = 0;
    LINK_PARAM p = LinkParam(command);
    int32_t index = -1;
    if (OpenCommandConnection(&p, &LoopCallback, nullptr, &index) != 0) {
        std::fprintf(stderr, "open failed: %u\n", GetLastErrorNumber());
        std::exit(1);
    }
    RECV_BUF recv{};
    if (SendCommandWithRecv(index, command, nullptr, &recv) != 0) {
        std::fprintf(stderr, "command failed: %u\n", GetLastErrorNumber());
        std::exit(1);
    }
    SuspendRecvInConnection(index, 1);
    for (int i = 0; i < 5000 && g_loop.first.load() < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double t0 = g_loop.first.load();
    if (t0 < 0) {
        std::fprintf(stderr, "no data\n");
        std::exit(1);
    }
    while (Now() - t0 < g_seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Result r;
    r.seconds = Now() - t0;
    r.bytes = g_loop.bytes.load();
    r.count = g_loop.count.load();
    g_loop.stop = 1;
    CloseCommandConnection(index);
    // Processor time per byte over the sampled span, applied to all bytes.
    uint64_t span = g_loop.bytesSampled.load() - g_loop.bytesStart;
    double cpu = g_loop.cpuStart >= 0 ? g_loop.cpuSampled.load() - g_loop.cpuStart : 0;
    r.cpu = span > 0 ? cpu * double(r.bytes) / double(span) : 0;
    return r;
}

Result LinkRoundTrips(std::vector<uint8_t> body)
{
    LINK_PARAM p = LinkParam(kRoundTripCmd);
    int32_t index = -1;
    if (OpenCommandConnection(&p, nullptr, nullptr, &index) != 0) {
        std::exit(1);
    }
    std::vector<uint8_t> reply(4096);
    SEND_BUF send{body.data(), static_cast<uint32_t>(body.size()), 0};
    Result r;
    double c0 = ThreadCpu();
    double t0 = Now();
    while (Now() - t0 < g_seconds) {
        RECV_BUF recv{};
        recv.pBuf = reply.data();
        recv.len = static_cast<uint32_t>(reply.size());
        if (SendCommandWithRecv(index, kRoundTripCmd, &send, &recv) != 0) {
            std::fprintf(stderr, "round trip failed: %u\n", GetLastErrorNumber());
            break;
        }
        ++r.count;
    }
    r.seconds = Now() - t0;
    r.cpu = ThreadCpu() - c0;
    CloseCommandConnection(index);
    return r;
}

void Script(uint32_t command, simdev::StreamKind kind, size_t chunk)
{
    simdev::Script& s = g_device->GetScript();
    s.Clear();
    simdev::Rule r;
    r.command = command;
    r.anySession = true;
    r.reply = simdev::ReplySpec::Status(1, std::vector<uint8_t>(64, 0x42));
    if (kind != simdev::StreamKind::None) {
        r.reply = simdev::ReplySpec::Status(1);
        r.stream.kind = kind;
        r.stream.chunkSize = chunk;
    }
    s.Add(r);
}

// The machine is shared with other work whose load comes and goes: the two sides
// take turns in short runs (which goes first alternates), and each side's figure is
// its total over all its runs, so a busy spell falls on both alike.
const int kRounds = 9;

void Add(Result& total, const Result& r)
{
    total.seconds += r.seconds;
    total.cpu += r.cpu;
    total.bytes += r.bytes;
    total.count += r.count;
}

template <class A, class B>
void Interleave(A link, B plain, Result& totalLink, Result& totalPlain)
{
    for (int i = 0; i < kRounds; ++i) {
        if (i % 2 == 0) {
            Add(totalLink, link());
            Add(totalPlain, plain());
        } else {
            Add(totalPlain, plain());
            Add(totalLink, link());
        }
    }
}

bool Line(const char* what, double link, double plain, const char* unit, double need)
{
    double ratio = plain > 0 ? link / plain : 0;
    bool ok = ratio >= need;
    std::printf("%-34s %12.1f %12.1f %-10s %6.1f%%  (need %.0f%%) %s\n", what, link, plain, unit, ratio * 100,
                need * 100, ok ? "ok" : "BELOW");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        g_total = std::atof(argv[1]);
        if (!(g_total > 0)) {
            g_total = 3.0;
        }
    }
    if (GetGlobalCtrl()->InitSDK() != 0) {
        std::fprintf(stderr, "InitSDK failed\n");
        return 1;
    }
    simdev::DeviceOptions o;
    std::string error;
    if (!simdev::LoadNamedProfile("old", o.profile, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    o.keepBytes = false;
    o.udp = false;
    o.tcp6 = false;
    o.maxConnections = 4096;
    o.threads = 4;
    int streams = argc > 2 ? std::atoi(argv[2]) : 1000;
    double streamSeconds = argc > 3 ? std::atof(argv[3]) : 60.0;
    std::vector<int> sdkTids = ThreadIds();
    simdev::Device device(o);
    g_device = &device;

    g_seconds = g_total / kRounds;
    std::printf("farlink_link_bench: %u processors online, %.1f s a side in %d turns, totals compared\n",
                static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)), g_total, kRounds);
    std::printf("%-34s %12s %12s\n", "", "kind-0 link", "plain loop");
    bool all = true;

    Script(kStreamCmd, simdev::StreamKind::Raw, 0x10000);
    Result ls, ps;
    Interleave([] { return LinkLoop(kStreamCmd); }, [] { return PlainStream(); }, ls, ps);
    double lmb = ls.bytes / 1e6 / ls.seconds;
    double pmb = ps.bytes / 1e6 / ps.seconds;
    all &= Line("(a) stream MB/s", lmb, pmb, "MB/s", 0.9);
    std::printf("%-34s %12.3f %12.3f %-10s\n", "(a) stream CPU ms per MB", ls.cpu * 1e3 / (ls.bytes / 1e6),
                ps.cpu * 1e3 / (ps.bytes / 1e6), "ms/MB");

    for (size_t size : {size_t(1024), size_t(65536), size_t(1048576)}) {
        Script(kMessageCmd, simdev::StreamKind::LengthPrefixed, size);
        Result lm, pm;
        Interleave([] { return LinkLoop(kMessageCmd); }, [] { return PlainMessages(); }, lm, pm);
        std::string name = "(b) " + std::to_string(size / 1024) + " KiB messages/s";
        all &= Line(name.c_str(), lm.count / lm.seconds, pm.count / pm.seconds, "msg/s", 0.8);
    }

    Script(kRoundTripCmd, simdev::StreamKind::None, 0);
    std::vector<uint8_t> body(64, 0x24);
    Result lr, pr;
    Interleave([&] { return LinkRoundTrips(body); }, [&] { return PlainRoundTrips(body); }, lr, pr);
    all &= Line("(c) round trips/s", lr.count / lr.seconds, pr.count / pr.seconds, "trips/s", 0.8);

    if (streams > 0 && streamSeconds > 0) {
        all &= RunAsyncStreamFigures(device, sdkTids, streams, streamSeconds, 250000);
    }

    g_device = nullptr;
    GetGlobalCtrl()->FiniSDK();
    std::printf("%s\n", all ? "every figure reached" : "a figure was not reached");
    return all ? 0 : 2;
}
