// farlink_preview_bench: N live views through the engine, callbacks only, from
// one simulated device on 127.0.0.2, beside a plain epoll reader of as many
// streams of the same device, then the link benchmark's figure (kind-3 links
// beside its own plain reader).
//   loss: bytes and CRC-32 of every view's callbacks, and of every stream of
//         the plain reader, against what the device sent on that connection
//   CPU:  processor time of the SDK's threads (every thread of the process but
//         the device's: the completion workers run the receive callbacks) over
//         SECONDS of steady streaming after a second of warm-up, per channel,
//         and the plain reader's thread over as long. Both check every byte
//         the same way (count and CRC-32); the figure without that check on
//         either side is also given, with the check's cost measured apart.
//   wakes: voluntary context switches of those threads per piece received
// Usage: farlink_preview_bench [VIEWS, default 256] [SECONDS, default 60]
//        [BYTES PER SECOND, default 250000 (2 Mbit/s)]
// Not measured here yet: UDP views, soft players decoding, the reconnection figure.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AsyncStreams.h"
#include "Crc32.h"
#include "Device.h"
#include "Profile.h"
#include "Script.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/WireHeads.h"
#include "base/usercontrol/Logonoff.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/preview/PreviewEngine.h"

namespace {

const size_t kChunk = 8192;
const uint32_t kCmd = 0x30000;
// Streams run this much longer than the measured window: a second of warm-up
// after the last start, and room for the starts themselves.
const double kExtraSeconds = 3;

// One stream's check, the same for a view's callbacks and the plain reader.
struct Check {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> pieces{0};
    uint32_t crc = 0;  // written by one thread at a time
    void Take(const uint8_t* p, size_t n)
    {
        crc = simdev::Crc32Update(crc, p, n);
        bytes.store(bytes.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
        pieces.store(pieces.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
};

void ViewCallback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
{
    if (type == 2) {
        reinterpret_cast<Check*>(user)->Take(buffer, size);
    }
}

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

struct Usage {
    double cpu = 0;
    uint64_t wakes = 0;  // voluntary context switches
};

Usage UsageOf(const std::vector<int>& tids)
{
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    Usage u;
    for (int tid : tids) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
        if (FILE* f = std::fopen(path, "r")) {
            char line[1024];
            size_t n = std::fread(line, 1, sizeof line - 1, f);
            std::fclose(f);
            line[n] = 0;
            const char* p = std::strrchr(line, ')');
            unsigned long ut = 0, st = 0;
            if (p != nullptr && std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) == 2) {
                u.cpu += (ut + st) / tick;
            }
        }
        std::snprintf(path, sizeof path, "/proc/self/task/%d/status", tid);
        if (FILE* f = std::fopen(path, "r")) {
            char line[256];
            unsigned long long v = 0;
            while (std::fgets(line, sizeof line, f) != nullptr) {
                if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &v) == 1) {
                    u.wakes += v;
                }
            }
            std::fclose(f);
        }
    }
    return u;
}

// Every thread of the process but the device's: the SDK's, including those it
// starts after the device (the time-out ticker).
std::vector<int> SdkThreads(const std::set<int>& deviceTids)
{
    std::vector<int> out;
    for (int tid : ThreadIds()) {
        if (deviceTids.count(tid) == 0) {
            out.push_back(tid);
        }
    }
    return out;
}

uint64_t Sum(const std::vector<Check>& checks, std::atomic<uint64_t> Check::*field)
{
    uint64_t s = 0;
    for (const Check& c : checks) {
        s += (c.*field).load();
    }
    return s;
}

uint64_t Slowest(const std::vector<Check>& checks, const std::vector<uint64_t>& at0, const std::vector<uint64_t>& at1)
{
    uint64_t slowest = UINT64_MAX;
    for (size_t i = 0; i < checks.size(); ++i) {
        slowest = std::min(slowest, at1[i] - at0[i]);
    }
    return checks.empty() ? 0 : slowest;
}

std::vector<uint64_t> BytesOf(const std::vector<Check>& checks)
{
    std::vector<uint64_t> v;
    for (const Check& c : checks) {
        v.push_back(c.bytes.load());
    }
    return v;
}

// Waits until every check has want bytes, or the deadline; pump runs meanwhile.
template <typename Pump>
void WaitAll(const std::vector<Check>& checks, uint64_t want, double deadline, Pump pump)
{
    for (;;) {
        size_t done = 0;
        for (const Check& c : checks) {
            done += c.bytes.load() >= want;
        }
        if (done >= checks.size() || Now() > deadline) {
            return;
        }
        pump();
    }
}

struct Loss {
    long long lostBytes = 0;
    int matched = 0;
};

// The checks against the device's totals of the connections not in before.
Loss Compare(simdev::Device& dev, const std::set<uint64_t>& before, const std::vector<Check>& checks,
             std::set<uint64_t>* seen)
{
    std::map<std::pair<uint64_t, uint32_t>, int> sent;
    uint64_t sentBytes = 0;
    for (const auto& t : dev.AllStreamTotals()) {
        if (seen != nullptr) {
            seen->insert(t.first);
        }
        if (before.count(t.first) != 0) {
            continue;
        }
        ++sent[{t.second.bytes, t.second.crc}];
        sentBytes += t.second.bytes;
    }
    Loss l;
    uint64_t got = 0;
    for (const Check& c : checks) {
        got += c.bytes.load();
        auto it = sent.find({c.bytes.load(), c.crc});
        if (it != sent.end() && it->second > 0) {
            --it->second;
            ++l.matched;
        }
    }
    l.lostBytes = static_cast<long long>(sentBytes) - static_cast<long long>(got);
    return l;
}

struct Figure {
    bool ok = false;
    int streams = 0;
    double startSeconds = 0;
    double cpu = 0;
    uint64_t wakes = 0;
    uint64_t pieces = 0;
    uint64_t bytes = 0;
    uint64_t slowest = 0;
    Loss loss;
};

Figure RunViews(simdev::Device& dev, int32_t user, int count, double seconds, uint64_t want,
                const std::set<int>& deviceTids, std::set<uint64_t>* seen)
{
    Figure f;
    CNetPreviewEngine* engine = GetNetPreviewEngineInstance();
    std::vector<Check> checks(static_cast<size_t>(count));
    std::vector<int32_t> handles(static_cast<size_t>(count), -1);
    const double t0 = Now();
    for (int i = 0; i < count; ++i) {
        PREVIEW_PARA p{};
        p.lUserID = user;
        p.lChannel = 1;
        p.bBlocked = 1;
        p.fnDataCallBack = &ViewCallback;
        p.dwUser = reinterpret_cast<uintptr_t>(&checks[static_cast<size_t>(i)]);
        engine->Init();
        if (engine->PreviewStart(&p, &handles[static_cast<size_t>(i)]) == 0) {
            ++f.streams;
        } else {
            std::fprintf(stderr, "view %d did not start: %u\n", i, GetLastErrorNumber());
        }
    }
    f.startSeconds = Now() - t0;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Usage u0 = UsageOf(SdkThreads(deviceTids));
    const uint64_t pieces0 = Sum(checks, &Check::pieces);
    const std::vector<uint64_t> bytes0 = BytesOf(checks);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Usage u1 = UsageOf(SdkThreads(deviceTids));
    const std::vector<uint64_t> bytes1 = BytesOf(checks);
    f.cpu = u1.cpu - u0.cpu;
    f.wakes = u1.wakes - u0.wakes;
    f.pieces = Sum(checks, &Check::pieces) - pieces0;
    for (size_t i = 0; i < checks.size(); ++i) {
        f.bytes += bytes1[i] - bytes0[i];
    }
    f.slowest = Slowest(checks, bytes0, bytes1);
    WaitAll(checks, want, Now() + seconds * 0.5 + 30,
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    f.loss = Compare(dev, {}, checks, seen);
    for (int32_t h : handles) {
        if (h >= 0) {
            engine->PreviewStop(h);
        }
    }
    f.ok = f.streams == count && f.loss.matched == count && f.loss.lostBytes == 0;
    return f;
}

// The same streams read by one thread: connect, send the request head, read the
// reply (head and body), then epoll and one receive per readable socket.
Figure RunPlain(simdev::Device& dev, int count, double seconds, uint64_t want, const std::set<uint64_t>& before)
{
    Figure f;
    std::vector<Check> checks(static_cast<size_t>(count));
    std::vector<int> fds;
    int ep = epoll_create1(EPOLL_CLOEXEC);
    REQ_HEAD_FIELDS fields{};
    uint8_t head[kMaxRequestHead] = {};
    const uint32_t headLen = WriteCmdReqHead(head, kCmd, 0, fields);
    const double t0 = Now();
    auto readFully = [](int fd, uint8_t* p, size_t n) {
        size_t got = 0;
        while (got < n) {
            ssize_t r = recv(fd, p + got, n - got, 0);
            if (r <= 0) {
                return false;
            }
            got += static_cast<size_t>(r);
        }
        return true;
    };
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(dev.TcpPort());
        inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        uint8_t reply[kCmdReplyHead];
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  send(fd, head, headLen, MSG_NOSIGNAL) == static_cast<ssize_t>(headLen) &&
                  readFully(fd, reply, sizeof reply);
        CMD_REPLY_HEAD r{};
        if (ok) {
            ReadCmdReplyHead(reply, 0, &r);
            ok = r.dwStatus == 1 && r.dwTotal >= kCmdReplyHead && r.dwTotal - kCmdReplyHead <= 4096;
        }
        if (ok) {
            std::vector<uint8_t> body(r.dwTotal - kCmdReplyHead);
            ok = readFully(fd, body.data(), body.size());
        }
        if (!ok) {
            std::fprintf(stderr, "plain stream %d did not start\n", i);
            close(fd);
            break;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        fds.push_back(fd);
    }
    f.streams = static_cast<int>(fds.size());
    f.startSeconds = Now() - t0;
    std::vector<uint8_t> buf(0x40000);
    epoll_event events[256];
    auto step = [&] {
        int n = epoll_wait(ep, events, 256, 100);
        for (int k = 0; k < n; ++k) {
            uint32_t i = events[k].data.u32;
            ssize_t r = recv(fds[i], buf.data(), buf.size(), 0);
            if (r > 0) {
                checks[i].Take(buf.data(), static_cast<size_t>(r));
            } else if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                epoll_ctl(ep, EPOLL_CTL_DEL, fds[i], nullptr);
            }
        }
    };
    const std::vector<int> self{static_cast<int>(gettid())};
    auto loopUntil = [&](double until) {
        while (Now() < until) {
            step();
        }
    };
    loopUntil(Now() + 1.0);
    const double c0 = ThreadCpu();
    const Usage u0 = UsageOf(self);
    const uint64_t pieces0 = Sum(checks, &Check::pieces);
    const std::vector<uint64_t> bytes0 = BytesOf(checks);
    loopUntil(Now() + seconds);
    f.cpu = ThreadCpu() - c0;
    f.wakes = UsageOf(self).wakes - u0.wakes;
    f.pieces = Sum(checks, &Check::pieces) - pieces0;
    const std::vector<uint64_t> bytes1 = BytesOf(checks);
    for (size_t i = 0; i < checks.size(); ++i) {
        f.bytes += bytes1[i] - bytes0[i];
    }
    f.slowest = Slowest(checks, bytes0, bytes1);
    WaitAll(checks, want, Now() + seconds * 0.5 + 30, step);
    for (int fd : fds) {
        close(fd);
    }
    close(ep);
    f.loss = Compare(dev, before, checks, nullptr);
    f.ok = f.streams == count && f.loss.matched == count && f.loss.lostBytes == 0;
    return f;
}

// Processor seconds per byte of the check, on this thread, over pieces of the
// size the readers mostly get.
double CheckSecondsPerByte()
{
    std::vector<uint8_t> piece(kChunk);
    for (size_t i = 0; i < piece.size(); ++i) {
        piece[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    Check c;
    const double c0 = ThreadCpu();
    uint64_t bytes = 0;
    while (ThreadCpu() - c0 < 0.5) {
        for (int k = 0; k < 256; ++k) {
            c.Take(piece.data(), piece.size());
        }
        bytes += 256 * piece.size();
    }
    return (ThreadCpu() - c0) / static_cast<double>(bytes);
}

void Print(const char* what, const Figure& f, int count, double seconds, uint64_t rate)
{
    std::printf("  lost %lld bytes; %d of %d %s equal the device's bytes and CRC; slowest %.1f%% of rate\n",
                f.loss.lostBytes, f.loss.matched, count, what, f.slowest * 100.0 / (rate * seconds));
    std::printf("  CPU %.2f s over %.0f s: %.3f ms per channel per second; %.0f pieces a second, %.2f wakes per piece\n",
                f.cpu, seconds, f.streams > 0 ? f.cpu * 1e3 / f.streams / seconds : 0.0, f.pieces / seconds,
                f.pieces > 0 ? static_cast<double>(f.wakes) / static_cast<double>(f.pieces) : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 256;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    const uint64_t rate = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 250000;
    if (count <= 0 || seconds <= 0 || rate == 0) {
        std::fprintf(stderr, "usage: farlink_preview_bench [VIEWS] [SECONDS] [BYTES PER SECOND]\n");
        return 1;
    }
    if (GetGlobalCtrl()->InitSDK() != 0) {
        std::fprintf(stderr, "InitSDK failed\n");
        return 1;
    }
    // The SDK's threads before the device exists: the receive callbacks run on them.
    const std::vector<int> sdkTids = ThreadIds();
    simdev::DeviceOptions o;
    std::string error;
    if (!simdev::ParseProfile("base old\naccount benchuser benchpw1\n", o.profile, error)) {
        std::fprintf(stderr, "profile: %s\n", error.c_str());
        return 1;
    }
    o.udp = false;
    o.maxConnections = 8192;
    simdev::Device dev(o);
    std::set<int> deviceTids;
    for (int tid : ThreadIds()) {
        if (std::find(sdkTids.begin(), sdkTids.end(), tid) == sdkTids.end()) {
            deviceTids.insert(tid);
        }
    }
    XRT_ADDR_T addr;
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.2", dev.TcpPort(), &addr);
    USER_LOGIN_DATA d{};
    d.struDevAddr = addr;
    std::snprintf(d.sUserName, sizeof d.sUserName, "benchuser");
    std::snprintf(d.sPassword, sizeof d.sPassword, "benchpw1");
    FLK_DEVICE_INFO info{};
    LOGIN_STREAM_PROTOCOL stream = {0, 0};
    int32_t user = -1;
    if (LogonDev(&d.struDevAddr, d.sUserName, d.sPassword, &info, &d.dwDevUserID, &d.dwDevVersion, &stream) != 0 ||
        GetUserCtrl()->AddUser(&d, &user, 0) != 0) {
        std::fprintf(stderr, "login failed: %u\n", GetLastErrorNumber());
        return 1;
    }
    const uint64_t chunks = std::max<uint64_t>(1, static_cast<uint64_t>(rate * (seconds + kExtraSeconds) / kChunk));
    const uint64_t want = chunks * kChunk;
    simdev::Rule keep;
    keep.command = 0x30006;
    keep.anySession = true;
    keep.reply.none = true;
    dev.GetScript().Add(keep);
    simdev::Rule r;
    r.command = kCmd;
    r.anySession = true;
    simdev::Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    reply[44] = 1;
    r.reply = simdev::ReplySpec::Status(1, reply);
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = kChunk;
    r.stream.rate = rate;
    r.stream.chunks = chunks;
    dev.GetScript().Add(r);

    std::set<uint64_t> viewConns;
    const Figure views = RunViews(dev, user, count, seconds, want, deviceTids, &viewConns);
    std::printf("live views over private TCP: %d of %d started in %.1f s, %.1f Mbit/s each, measured over %.0f s "
                "of stream after a second\n",
                views.streams, count, views.startSeconds, rate * 8 / 1e6, seconds);
    Print("views", views, count, seconds, rate);
    const Figure plain = RunPlain(dev, count, seconds, want, viewConns);
    std::printf("plain epoll reader of the same %d streams on one thread, the same check of every byte:\n", count);
    Print("streams", plain, count, seconds, rate);
    const double perByte = CheckSecondsPerByte();
    const double viewsCheck = perByte * static_cast<double>(views.bytes);
    const double plainCheck = perByte * static_cast<double>(plain.bytes);
    std::printf("the check (count and CRC-32 of every byte) by itself: %.2f s of the views' CPU, %.2f s of the "
                "plain reader's\n",
                viewsCheck, plainCheck);
    const double perView = views.streams > 0 ? views.cpu / views.streams : 0;
    const double perPlain = plain.streams > 0 ? plain.cpu / plain.streams : 0;
    const double ratio = perPlain > 0 ? perView / perPlain : 0;
    const double bare = plain.cpu - plainCheck > 0 && plain.streams > 0 && views.streams > 0
                            ? ((views.cpu - viewsCheck) / views.streams) / ((plain.cpu - plainCheck) / plain.streams)
                            : 0;
    const bool reached = views.ok && plain.ok && ratio > 0 && ratio <= 2.0 && bare > 0 && bare <= 2.0;
    std::printf("CPU per channel, views / plain reader: %.2f (need at most 2.00); without the check on either "
                "side: %.2f; nothing lost: %s  %s\n",
                ratio, bare, views.ok && plain.ok ? "yes" : "no", reached ? "ok" : "BELOW");
    GetUserCtrl()->DelUser(user);
    // The link benchmark's figure: the bare kind-3 links beside its own plain reader.
    std::printf("the link benchmark's figure for as many streams, with its plain epoll reader:\n");
    RunAsyncStreamFigures(dev, sdkTids, count, seconds, rate);
    GetGlobalCtrl()->FiniSDK();
    return reached ? 0 : 2;
}
