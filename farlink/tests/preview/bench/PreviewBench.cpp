// farlink_preview_bench: live views through the engine from one simulated
// device on 127.0.0.2, in parts (all of them by default, or the one named):
//   tcp:  VIEWS views over private TCP, callbacks only, beside a plain epoll
//         reader of as many streams of the same device, then the link
//         benchmark's figure (kind-3 links beside its own plain reader).
//         loss: bytes and CRC-32 of every view's callbacks, and of every stream
//         of the plain reader, against what the device sent on that connection;
//         CPU: processor time of the SDK's threads (every thread of the process
//         but the device's: the completion workers run the receive callbacks)
//         over SECONDS of steady streaming after a second of warm-up, per
//         channel, and the plain reader's thread over as long. Both check every
//         byte the same way (count and CRC-32); the figure without that check on
//         either side is also given. wakes: voluntary context switches per piece.
//   udp:  the same over private UDP (mode 1: the reply names the device's UDP
//         port, the view's 0x55 fore-send starts the stream toward it), beside a
//         plain epoll reader of as many UDP streams that sends the fore-send
//         itself; datagrams of 1400 bytes.
//   decode: the x264 704x576 25 fps recording (SUITE_FIXTURE_DIR, made by the
//         recordings fixture) in views whose callbacks feed a player port of
//         libvidcore.so (SUITE_BIN_DIR) each, without a window (the engine makes
//         its own player only for a window); pictures a second per channel over
//         10 s, for 8, 16, 32 ... channels until some stop keeping 25 fps.
//   reconnect: 64 views (VIEWS when named) of 2 Mbit/s, real time, reconnection
//         on: the device stalls (the connections held, no data), then refuses
//         connections for 10 s, then comes back; later every stream connection is
//         reset. Times to 0x8005, 0x8015 and the first new byte; each view's
//         bytes cut into connections at the header the engine hands again, each
//         against the device's totals, and the chunk numbers within a connection
//         for bytes delivered twice; descriptors, threads and resident memory
//         before and after. ROUNDS rounds (default 2), to see whether what the
//         process holds levels off.
// Usage: farlink_preview_bench [all|tcp|udp|decode|reconnect] [VIEWS, default 256]
//        [SECONDS, default 60] [BYTES PER SECOND, default 250000 (2 Mbit/s)] [ROUNDS]
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <type_traits>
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
#include "module/messcallback/MsgCallBack.h"
#include "module/preview/PreviewEngine.h"
#include "VcxApi.h"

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
    std::atomic<int> headers{0};  // more than one: the view reconnected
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
    } else if (type == 1) {
        reinterpret_cast<Check*>(user)->headers.fetch_add(1);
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
std::string ThreadName(int tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", tid);
    char name[32] = {};
    if (FILE* f = std::fopen(path, "r")) {
        if (std::fgets(name, sizeof name, f) == nullptr) {
            name[0] = 0;
        }
        std::fclose(f);
    }
    if (char* nl = std::strchr(name, '\n')) {
        *nl = 0;
    }
    return name;
}

std::vector<int> SdkThreads(const std::set<int>& deviceTids)
{
    std::vector<int> out;
    for (int tid : ThreadIds()) {
        // The device's UDP senders start with the streams.
        if (deviceTids.count(tid) == 0 && ThreadName(tid).compare(0, 6, "simdev") != 0) {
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
    uint64_t last = 0;
    double lastChange = Now();
    for (;;) {
        size_t done = 0;
        uint64_t sum = 0;
        for (const Check& c : checks) {
            done += c.bytes.load() >= want;
            sum += c.bytes.load();
        }
        if (sum != last) {
            last = sum;
            lastChange = Now();
        }
        // A lost datagram never comes: quiet for 5 s is the end.
        if (done >= checks.size() || Now() > deadline || Now() - lastChange > 5) {
            return;
        }
        pump();
    }
}

struct Loss {
    long long lostBytes = 0;
    int matched = 0;
};

Loss CompareOnce(simdev::Device& dev, const std::set<uint64_t>& before, const std::vector<Check>& checks,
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

// The checks against the device's totals of the connections not in before.
// The device counts a piece once its send returned, so the last pieces can
// arrive before they are counted: more received than counted is asked again
// for a while before it stands.
Loss Compare(simdev::Device& dev, const std::set<uint64_t>& before, const std::vector<Check>& checks,
             std::set<uint64_t>* seen)
{
    Loss l = CompareOnce(dev, before, checks, seen);
    for (int i = 0; i < 40 && l.lostBytes < 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        l = CompareOnce(dev, before, checks, seen);
    }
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
    int reconnected = 0;  // views that had the header again
    Loss loss;
};

Figure RunViews(simdev::Device& dev, int32_t user, int32_t mode, int count, double seconds, uint64_t want,
                const std::set<int>& deviceTids, const std::set<uint64_t>& before, std::set<uint64_t>* seen)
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
        p.nPreviewMode = mode;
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
    f.loss = Compare(dev, before, checks, seen);
    for (const Check& c : checks) {
        f.reconnected += c.headers.load() > 1;
    }
    for (int32_t h : handles) {
        if (h >= 0) {
            engine->PreviewStop(h);
        }
    }
    f.ok = f.streams == count && f.loss.matched == count && f.loss.lostBytes == 0;
    return f;
}

// The plain reader's measure, the same for TCP and UDP: step reads what is
// ready on this thread; a second of warm-up, the window, then the rest of the
// streams and the comparison with the device.
template <typename Step>
void MeasurePlain(simdev::Device& dev, Figure& f, const std::vector<Check>& checks, int count, double seconds,
                  uint64_t want, const std::set<uint64_t>& before, Step step)
{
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
    f.loss = Compare(dev, before, checks, nullptr);
    f.ok = f.streams == count && f.loss.matched == count && f.loss.lostBytes == 0;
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
    MeasurePlain(dev, f, checks, count, seconds, want, before, step);
    for (int fd : fds) {
        close(fd);
    }
    close(ep);
    return f;
}

// The UDP streams read by one thread: a socket per stream sends the one-byte
// fore-send that starts the device's stream toward it, then epoll and every
// datagram waiting on a readable socket.
Figure RunPlainUdp(simdev::Device& dev, int count, double seconds, uint64_t want, const std::set<uint64_t>& before)
{
    Figure f;
    std::vector<Check> checks(static_cast<size_t>(count));
    std::vector<int> fds;
    int ep = epoll_create1(EPOLL_CLOEXEC);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(dev.UdpPort());
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    const double t0 = Now();
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // As large a receive buffer as the views ask for, as far as the system lets.
        int size = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        // The device counts a UDP stream under its peer's address: a port of its
        // own, apart from the views' (whose freed ports the kernel hands out again).
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.3", &local.sin_addr);
        const uint8_t fore = 0x55;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || sendto(fd, &fore, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 1) {
            std::fprintf(stderr, "plain UDP stream %d did not start\n", i);
            if (fd >= 0) {
                close(fd);
            }
            break;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        fds.push_back(fd);
    }
    f.streams = static_cast<int>(fds.size());
    f.startSeconds = Now() - t0;
    std::vector<uint8_t> buf(65536);
    epoll_event events[256];
    auto step = [&] {
        int n = epoll_wait(ep, events, 256, 100);
        for (int k = 0; k < n; ++k) {
            uint32_t i = events[k].data.u32;
            for (;;) {
                ssize_t r = recv(fds[i], buf.data(), buf.size(), 0);
                if (r <= 0) {
                    break;
                }
                checks[i].Take(buf.data(), static_cast<size_t>(r));
            }
        }
    };
    MeasurePlain(dev, f, checks, count, seconds, want, before, step);
    for (int fd : fds) {
        close(fd);
    }
    close(ep);
    return f;
}

// ---- Soft players decoding, without a window.
// The engine makes its player only for a window; here each view's callbacks
// feed a port of the same player library, opened on the view's header, whose
// decode callback counts the pictures.
struct Vidcore {
    int (*getPort)(int*) = nullptr;
    int (*freePort)(int) = nullptr;
    int (*openMode)(int, int) = nullptr;
    int (*openStream)(int, const char*, unsigned, unsigned) = nullptr;
    int (*closeStream)(int) = nullptr;
    int (*input)(int, const char*, unsigned) = nullptr;
    int (*play)(int, HWND) = nullptr;
    int (*stop)(int) = nullptr;
    int (*setDec)(int, VCX_DecCallBack, void*) = nullptr;
    bool Load(const std::string& path)
    {
        void* lib = dlopen(path.c_str(), RTLD_NOW);
        if (lib == nullptr) {
            return false;
        }
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return get(getPort, "Vcx_GetPort") && get(freePort, "Vcx_FreePort") && get(openMode, "Vcx_SetStreamOpenMode") &&
               get(openStream, "Vcx_OpenStream") && get(closeStream, "Vcx_CloseStream") &&
               get(input, "Vcx_InputData") && get(play, "Vcx_Play") && get(stop, "Vcx_Stop") &&
               get(setDec, "Vcx_SetDecCallBackMend");
    }
} g_vidcore;

struct DecodeView {
    std::mutex lock;  // the header and the data may come on different threads
    int port = -1;
    bool failed = false;
    std::atomic<uint64_t> pictures{0};
    std::atomic<uint64_t> dropped{0};  // input the player would not take
};

void OnPicture(int, char*, int, VCX_FRAME_INFO* info, void* user, int)
{
    if (info != nullptr && info->nType == 3) {
        static_cast<DecodeView*>(user)->pictures.fetch_add(1, std::memory_order_relaxed);
    }
}

void DecodeCallback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
{
    DecodeView* v = reinterpret_cast<DecodeView*>(user);
    std::lock_guard<std::mutex> g(v->lock);
    if (type == 1) {
        if (v->port >= 0 || v->failed) {
            return;
        }
        int port = -1;
        if (g_vidcore.getPort(&port) != 1 || g_vidcore.openMode(port, 0) != 1 ||
            g_vidcore.openStream(port, reinterpret_cast<const char*>(buffer), size, 2 << 20) != 1 ||
            g_vidcore.setDec(port, &OnPicture, v) != 1 || g_vidcore.play(port, 0) != 1) {
            v->failed = true;
            if (port >= 0) {
                g_vidcore.freePort(port);
            }
            return;
        }
        v->port = port;
    } else if (type == 2 && v->port >= 0) {
        // As the engine feeds its player: ten tries 2 ms apart.
        for (int i = 0; i < 10; ++i) {
            if (g_vidcore.input(v->port, reinterpret_cast<const char*>(buffer), size) == 1) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        v->dropped.fetch_add(size, std::memory_order_relaxed);
    }
}

struct DecodeFigure {
    int started = 0;
    int players = 0;
    int keeping = 0;  // channels at 24.5 pictures a second or more
    double lowest = 0, median = 0, highest = 0;
    uint64_t dropped = 0;
    double cpu = 0;
};

DecodeFigure RunDecode(int32_t user, int count, double warm, double window)
{
    DecodeFigure f;
    CNetPreviewEngine* engine = GetNetPreviewEngineInstance();
    std::vector<DecodeView> views(static_cast<size_t>(count));
    std::vector<int32_t> handles(static_cast<size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        PREVIEW_PARA p{};
        p.lUserID = user;
        p.lChannel = 1;
        p.bBlocked = 1;
        p.fnDataCallBack = &DecodeCallback;
        p.dwUser = reinterpret_cast<uintptr_t>(&views[static_cast<size_t>(i)]);
        engine->Init();
        if (engine->PreviewStart(&p, &handles[static_cast<size_t>(i)]) == 0) {
            ++f.started;
        }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(warm));
    std::vector<uint64_t> p0;
    for (DecodeView& v : views) {
        p0.push_back(v.pictures.load());
    }
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    const double t0 = Now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    const double elapsed = Now() - t0;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    f.cpu = (c1.tv_sec - c0.tv_sec) + (c1.tv_nsec - c0.tv_nsec) / 1e9;
    std::vector<double> rates;
    for (size_t i = 0; i < views.size(); ++i) {
        rates.push_back((views[i].pictures.load() - p0[i]) / elapsed);
        f.keeping += rates.back() >= 24.5;
    }
    for (int32_t h : handles) {
        if (h >= 0) {
            engine->PreviewStop(h);
        }
    }
    for (DecodeView& v : views) {
        if (v.port >= 0) {
            ++f.players;
            g_vidcore.stop(v.port);
            g_vidcore.closeStream(v.port);
            g_vidcore.freePort(v.port);
        }
        f.dropped += v.dropped.load();
    }
    std::sort(rates.begin(), rates.end());
    if (!rates.empty()) {
        f.lowest = rates.front();
        f.median = rates[rates.size() / 2];
        f.highest = rates.back();
    }
    return f;
}

// ---- The reconnection figure.
struct Holdings {
    int fds = 0;
    int threads = 0;
    std::set<int> tids;
    size_t heapInUse = 0;  // what malloc has handed out and not had back
    long rssKiB = 0;
};

Holdings Held()
{
    Holdings h;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            h.fds += e->d_name[0] != '.';
        }
        closedir(d);
        --h.fds;  // the directory's own descriptor
    }
    for (int tid : ThreadIds()) {
        h.tids.insert(tid);
    }
    h.threads = static_cast<int>(h.tids.size());
    // Resident memory also keeps what the allocator's arenas hold for reuse.
    const struct mallinfo2 m = mallinfo2();
    h.heapInUse = m.uordblks + m.hblkhd;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::sscanf(line, "VmRSS: %ld", &h.rssKiB);
        }
        std::fclose(f);
    }
    return h;
}

// One view's bytes, cut into connections where the header comes again (the
// engine hands it on each reconnection). Each connection's stream starts at
// chunk 0 and numbers its chunks: a chunk whose number is not above the last
// one of its connection was delivered twice.
struct Segment {
    uint64_t bytes = 0;
    uint32_t crc = 0;
    uint32_t next = 0;  // the number the next chunk must carry
    uint64_t repeated = 0;
    uint64_t gaps = 0;
    uint8_t seq[4] = {};
    double firstData = 0;
};

struct ReconView {
    std::mutex lock;
    std::vector<Segment> segments;
    double lastData = 0;
    double headerAt = 0;
};

void ReconCallback(int32_t, uint32_t type, uint8_t* buffer, uint32_t size, uintptr_t user)
{
    ReconView* v = reinterpret_cast<ReconView*>(user);
    const double now = Now();
    std::lock_guard<std::mutex> g(v->lock);
    if (type == 1) {
        v->segments.emplace_back();
        v->headerAt = now;
        return;
    }
    if (type != 2) {
        return;
    }
    if (v->segments.empty()) {
        v->segments.emplace_back();
    }
    Segment& s = v->segments.back();
    if (s.bytes == 0) {
        s.firstData = now;
    }
    v->lastData = now;
    for (uint32_t i = 0; i < size; ++i) {
        const uint64_t at = (s.bytes + i) % kChunk;
        if (at < 4) {
            s.seq[at] = buffer[i];
            if (at == 3) {
                const uint32_t n = simdev::GetBe32(s.seq);
                if (n < s.next) {
                    s.repeated += kChunk;
                } else {
                    s.gaps += n - s.next;
                    s.next = n + 1;
                }
            }
        } else {
            // Only the chunk heads matter here.
            const uint32_t skip = static_cast<uint32_t>(std::min<uint64_t>(kChunk - at, size - i)) - 1;
            i += skip;
        }
    }
    s.crc = simdev::Crc32Update(s.crc, buffer, size);
    s.bytes += size;
}

struct ExceptionTimes {
    std::mutex lock;
    std::map<int32_t, std::vector<std::pair<uint32_t, double>>> byHandle;
    static int32_t Callback(uint32_t type, int32_t, int32_t handle, void* user)
    {
        ExceptionTimes* e = static_cast<ExceptionTimes*>(user);
        std::lock_guard<std::mutex> g(e->lock);
        e->byHandle[handle].push_back({type, Now()});
        return 0;
    }
    // The first time of type at or after since, per handle; 0 where none.
    std::vector<double> First(const std::vector<int32_t>& handles, uint32_t type, double since)
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<double> out;
        for (int32_t h : handles) {
            double t = 0;
            for (const auto& x : byHandle[h]) {
                if (x.first == type && x.second >= since) {
                    t = x.second;
                    break;
                }
            }
            out.push_back(t);
        }
        return out;
    }
    int Count(uint32_t type)
    {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const auto& kv : byHandle) {
            for (const auto& x : kv.second) {
                n += x.first == type;
            }
        }
        return n;
    }
};

// Seconds from base to each time (per view or one for all), as min / median / max
// over the views that have it; "none" where none has.
std::string Spread(const std::vector<double>& at, const std::vector<double>& base)
{
    std::vector<double> d;
    for (size_t i = 0; i < at.size(); ++i) {
        if (at[i] > 0 && base[i] > 0) {
            d.push_back(at[i] - base[i]);
        }
    }
    if (d.empty()) {
        return "none";
    }
    std::sort(d.begin(), d.end());
    char s[128];
    std::snprintf(s, sizeof s, "%.2f / %.2f / %.2f s (%zu of %zu)", d.front(), d[d.size() / 2], d.back(), d.size(),
                  at.size());
    return s;
}

double Latest(const std::vector<double>& at, const std::vector<double>& base)
{
    double m = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        if (at[i] > 0 && base[i] > 0) {
            m = std::max(m, at[i] - base[i]);
        } else {
            return 1e9;  // never came
        }
    }
    return m;
}

template <typename Pred>
bool WaitFor(double seconds, Pred pred)
{
    const double until = Now() + seconds;
    while (!pred()) {
        if (Now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The device's script for one part: the silent keep-alive, then the part's rules.
void Serve(simdev::Device& dev, const std::vector<simdev::Rule>& rules)
{
    dev.GetScript().Clear();
    simdev::Rule keep;
    keep.command = 0x30006;
    keep.anySession = true;
    keep.reply.none = true;
    dev.GetScript().Add(keep);
    for (const simdev::Rule& r : rules) {
        dev.GetScript().Add(r);
    }
}

simdev::Rule RawStream(uint64_t rate, uint64_t chunks, int uses)
{
    simdev::Rule r;
    r.command = kCmd;
    r.anySession = true;
    r.uses = uses;
    simdev::Bytes reply(45, 0);
    simdev::PutBe32(&reply[0], 40);
    reply[44] = 1;
    r.reply = simdev::ReplySpec::Status(1, reply);
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = kChunk;
    r.stream.rate = rate;
    r.stream.chunks = chunks;
    return r;
}

std::vector<double> Column(std::vector<ReconView>& views, double ReconView::*field)
{
    std::vector<double> out;
    for (ReconView& v : views) {
        std::lock_guard<std::mutex> g(v.lock);
        out.push_back(v.*field);
    }
    return out;
}

// The first data of the connection that began after since, per view.
std::vector<double> FirstNewData(std::vector<ReconView>& views, size_t segment)
{
    std::vector<double> out;
    for (ReconView& v : views) {
        std::lock_guard<std::mutex> g(v.lock);
        out.push_back(v.segments.size() > segment ? v.segments[segment].firstData : 0);
    }
    return out;
}

// Round 1 may leave the message callbacks' pool larger (it grows, up to its
// bound, with the exceptions that come at once); round 2 must hold no more.
bool RunReconnect(simdev::Device& dev, int32_t user, int count, uint64_t rate, double refuseSeconds, int round)
{
    CNetPreviewEngine* engine = GetNetPreviewEngineInstance();
    GetGlobalCtrl()->SetReconnect(1, 1000);
    ExceptionTimes ex;
    MsgCallBack_SetExceptionCallBack_V30(0, 0, &ExceptionTimes::Callback, &ex);
    // A round of as many views first, so that what the SDK starts once (its
    // pools, the ticker's thread) is there before the count.
    {
        Serve(dev, {RawStream(rate, static_cast<uint64_t>(rate / kChunk), -1)});
        std::vector<Check> checks(static_cast<size_t>(count));
        std::vector<int32_t> handles(static_cast<size_t>(count), -1);
        for (int i = 0; i < count; ++i) {
            PREVIEW_PARA p{};
            p.lUserID = user;
            p.lChannel = 1;
            p.bBlocked = 1;
            p.fnDataCallBack = &ViewCallback;
            p.dwUser = reinterpret_cast<uintptr_t>(&checks[static_cast<size_t>(i)]);
            engine->Init();
            engine->PreviewStart(&p, &handles[static_cast<size_t>(i)]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (int32_t h : handles) {
            if (h >= 0) {
                engine->PreviewStop(h);
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // The device is in this process: its records of earlier connections would
    // count as held.
    dev.ForgetRecords();
    std::set<uint64_t> before;
    for (const auto& t : dev.AllStreamTotals()) {
        before.insert(t.first);
    }
    // The first streams end after a few seconds and their connections stay
    // open and silent: a stall.
    const double streamFor = 4;
    const uint64_t stallChunks = static_cast<uint64_t>(rate * streamFor / kChunk);
    Serve(dev, {RawStream(rate, stallChunks, count)});
    const Holdings held0 = Held();
    std::vector<ReconView> views(static_cast<size_t>(count));
    std::vector<int32_t> handles(static_cast<size_t>(count), -1);
    int started = 0;
    for (int i = 0; i < count; ++i) {
        PREVIEW_PARA p{};
        p.lUserID = user;
        p.lChannel = 1;
        p.bBlocked = 1;
        p.fnDataCallBack = &ReconCallback;
        p.dwUser = reinterpret_cast<uintptr_t>(&views[static_cast<size_t>(i)]);
        engine->Init();
        started += engine->PreviewStart(&p, &handles[static_cast<size_t>(i)]) == 0;
    }
    std::printf("reconnection, round %d: %d of %d views over private TCP, %.1f Mbit/s each, reconnection on "
                "(1000 ms), real time\n",
                round, started, count, rate * 8 / 1e6);
    auto allHave = [&](size_t segments, uint64_t bytes) {
        for (ReconView& v : views) {
            std::lock_guard<std::mutex> g(v.lock);
            if (v.segments.size() < segments || v.segments[segments - 1].bytes < bytes) {
                return false;
            }
        }
        return true;
    };
    const double t0 = Now();
    WaitFor(streamFor + 10, [&] { return allHave(1, stallChunks * kChunk); });
    // Each view's stall began with its last byte.
    const std::vector<double> stallAt = Column(views, &ReconView::lastData);
    // Detected: the reconnect thread's first attempt reports 0x8005. Until the
    // device refuses, the attempts get its own answer (the stall's rule is used up).
    WaitFor(60, [&] {
        for (double t : ex.First(handles, 0x8005, t0)) {
            if (t == 0) {
                return false;
            }
        }
        return true;
    });
    const std::vector<double> detected = ex.First(handles, 0x8005, t0);
    std::printf("  stall (the connections held, no data): the first 0x8005 after the last byte, min / median / max: "
                "%s\n",
                Spread(detected, stallAt).c_str());
    // Then the device refuses every connection for a while.
    const double refuseAt = Now();
    dev.RefuseConnections(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(refuseSeconds));
    Serve(dev, {RawStream(rate, 0, -1)});
    dev.RefuseConnections(false);
    const double back = Now();
    const std::vector<double> backAt(static_cast<size_t>(count), back);
    WaitFor(20, [&] { return allHave(2, kChunk); });
    const std::vector<double> restored = ex.First(handles, 0x8015, back);
    const std::vector<double> resumed = FirstNewData(views, 1);
    std::vector<double> duringRefusal(static_cast<size_t>(count), 0);
    {
        std::lock_guard<std::mutex> g(ex.lock);
        for (size_t i = 0; i < handles.size(); ++i) {
            for (const auto& x : ex.byHandle[handles[i]]) {
                duringRefusal[i] += x.first == 0x8005 && x.second >= refuseAt && x.second < back;
            }
        }
    }
    std::sort(duringRefusal.begin(), duringRefusal.end());
    std::printf("  refused for %.0f s: 0x8005 per view meanwhile min / median / max %.0f / %.0f / %.0f; from the "
                "device's return, min / median / max:\n    to 0x8015 %s\n    to the first new byte %s\n",
                refuseSeconds, duringRefusal.front(), duringRefusal[duringRefusal.size() / 2], duringRefusal.back(),
                Spread(restored, backAt).c_str(), Spread(resumed, backAt).c_str());
    const double stallWorst = Latest(resumed, backAt);
    // A reset of every stream connection, the device staying up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double resetAt = Now();
    const std::vector<double> resetBase(static_cast<size_t>(count), resetAt);
    for (const auto& t : dev.AllStreamTotals()) {
        if (before.count(t.first) == 0) {
            dev.Drop(t.first, true);
        }
    }
    WaitFor(30, [&] { return allHave(3, kChunk); });
    const std::vector<double> reset8005 = ex.First(handles, 0x8005, resetAt);
    const std::vector<double> reset8015 = ex.First(handles, 0x8015, resetAt);
    const std::vector<double> resetData = FirstNewData(views, 2);
    std::printf("  reset of every stream connection (the device stays up): from the reset, min / median / max:\n"
                "    to 0x8005 %s\n    to 0x8015 %s\n    to the first new byte %s\n"
                "    from 0x8015 to the first new byte %s\n",
                Spread(reset8005, resetBase).c_str(), Spread(reset8015, resetBase).c_str(),
                Spread(resetData, resetBase).c_str(), Spread(resetData, reset8015).c_str());
    const double resetWorst = Latest(resetData, reset8015);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int32_t h : handles) {
        if (h >= 0) {
            engine->PreviewStop(h);
        }
    }
    MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
    // Every connection's bytes against the device's totals of its connections.
    std::map<std::pair<uint64_t, uint32_t>, int> sent;
    uint64_t sentBytes = 0;
    size_t connections = 0;
    for (const auto& t : dev.AllStreamTotals()) {
        if (before.count(t.first) == 0) {
            ++sent[{t.second.bytes, t.second.crc}];
            sentBytes += t.second.bytes;
            ++connections;
        }
    }
    uint64_t got = 0, repeated = 0, gaps = 0;
    size_t segments = 0, matched = 0;
    for (ReconView& v : views) {
        std::lock_guard<std::mutex> g(v.lock);
        for (const Segment& s : v.segments) {
            ++segments;
            got += s.bytes;
            repeated += s.repeated;
            gaps += s.gaps;
            auto it = sent.find({s.bytes, s.crc});
            if (it != sent.end() && it->second > 0) {
                --it->second;
                ++matched;
            }
        }
    }
    std::printf("  connections: %zu at the device, %zu in the callbacks (cut at each header), %zu of them equal "
                "one of the device's in bytes and CRC\n"
                "  duplicated bytes %llu (chunks again within a connection), chunks missing %llu; %llu bytes "
                "received of %llu sent (a reset loses what was in flight)\n",
                connections, segments, matched, static_cast<unsigned long long>(repeated),
                static_cast<unsigned long long>(gaps), static_cast<unsigned long long>(got),
                static_cast<unsigned long long>(sentBytes));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    dev.ForgetRecords();
    Holdings held1 = Held();
    // A worker of the SDK's growing pools leaves after 30 s without work: a
    // thread more that goes within that time is not held.
    double settled = 0;
    if (round > 1) {
        const double s0 = Now();
        while (held1.threads > held0.threads && Now() - s0 < 40) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            held1 = Held();
        }
        settled = Now() - s0;
    }
    std::printf("  held before the views / after they stopped: %d / %d descriptors, %d / %d threads, %ld / %ld KiB "
                "resident, %zu / %zu KiB allocated (the device's records left out); 0x8003 %d times; %.0f s for "
                "idle workers to leave\n",
                held0.fds, held1.fds, held0.threads, held1.threads, held0.rssKiB, held1.rssKiB, held0.heapInUse >> 10,
                held1.heapInUse >> 10, ex.Count(0x8003), settled);
    for (int tid : held1.tids) {
        if (held0.tids.count(tid) == 0) {
            std::printf("  a thread more: %d %s\n", tid, ThreadName(tid).c_str());
        }
    }
    const bool ok = started == count && stallWorst <= 2 && resetWorst <= 2 && repeated == 0 &&
                    held1.fds <= held0.fds && (round == 1 || held1.threads <= held0.threads);
    std::printf("  goals: the first new byte within 2 s of the device's return (worst %.2f s after the refusal; "
                "%.2f s from 0x8015 after the reset), no byte twice, nothing more held: %s\n",
                stallWorst, resetWorst, ok ? "ok" : "NOT MET");
    return ok;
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
    std::printf("  lost %lld bytes; %d of %d %s equal the device's bytes and CRC; slowest %.1f%% of rate; %d had "
                "the header again (a reconnection)\n",
                f.loss.lostBytes, f.loss.matched, count, what, f.slowest * 100.0 / (rate * seconds), f.reconnected);
    std::printf("  CPU %.2f s over %.0f s: %.3f ms per channel per second; %.0f pieces a second, %.2f wakes per piece\n",
                f.cpu, seconds, f.streams > 0 ? f.cpu * 1e3 / f.streams / seconds : 0.0, f.pieces / seconds,
                f.pieces > 0 ? static_cast<double>(f.wakes) / static_cast<double>(f.pieces) : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string part = argc > 1 ? argv[1] : "all";
    const int count = argc > 2 ? std::atoi(argv[2]) : 256;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 60;
    const uint64_t rate = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 250000;
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 2;
    const bool all = part == "all";
    if ((!all && part != "tcp" && part != "udp" && part != "decode" && part != "reconnect") || count <= 0 ||
        seconds <= 0 || rate == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: farlink_preview_bench [all|tcp|udp|decode|reconnect] [VIEWS] [SECONDS] "
                             "[BYTES PER SECOND] [ROUNDS]\n");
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
    o.udp = true;
    o.maxConnections = 8192;
    // Counts only: the recorder would keep every byte streamed, in this process.
    o.keepBytes = false;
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
    // The reconnection refreshes the device's address from this name.
    std::snprintf(d.sDevAddress, sizeof d.sDevAddress, "127.0.0.2");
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
    bool reached = true;
    std::set<uint64_t> seenConns;

    if (all || part == "tcp") {
        Serve(dev, {RawStream(rate, chunks, -1)});
        std::set<uint64_t> viewConns;
        const Figure views = RunViews(dev, user, 0, count, seconds, want, deviceTids, {}, &viewConns);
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
        const bool tcpOk = views.ok && plain.ok && ratio > 0 && ratio <= 2.0 && bare > 0 && bare <= 2.0;
        reached = reached && tcpOk;
        std::printf("CPU per channel, views / plain reader: %.2f (need at most 2.00); without the check on either "
                    "side: %.2f; nothing lost: %s  %s\n",
                    ratio, bare, views.ok && plain.ok ? "yes" : "no", tcpOk ? "ok" : "BELOW");
        // The link benchmark's figure: the bare kind-3 links beside its own plain reader.
        std::printf("the link benchmark's figure for as many streams, with its plain epoll reader:\n");
        RunAsyncStreamFigures(dev, sdkTids, count, seconds, rate);
    }
    for (const auto& t : dev.AllStreamTotals()) {
        seenConns.insert(t.first);
    }

    if (all || part == "udp") {
        // Private UDP (mode 1): the reply names the device's UDP port, the view's
        // fore-send starts the stream toward its socket. Datagrams of 1400 bytes,
        // each led by its number.
        const size_t datagram = 1400;
        auto content = std::make_shared<simdev::Bytes>(want);
        for (size_t i = 0; i < content->size(); ++i) {
            (*content)[i] = static_cast<uint8_t>(i * 131 + 7);
        }
        for (size_t at = 0; at + 4 <= content->size(); at += datagram) {
            simdev::PutBe32(&(*content)[at], static_cast<uint32_t>(at / datagram));
        }
        simdev::StreamSpec spec;
        spec.kind = simdev::StreamKind::Content;
        spec.content = content;
        spec.chunkSize = datagram;
        spec.rate = rate;
        dev.SetUdpStream(spec);
        simdev::Rule r;
        r.command = 0x30001;
        r.anySession = true;
        simdev::Bytes reply(52, 0);
        simdev::PutBe32(&reply[0], 40);
        reply[48] = 1;
        reply[50] = static_cast<uint8_t>(dev.UdpPort() >> 8);
        reply[51] = static_cast<uint8_t>(dev.UdpPort());
        r.reply = simdev::ReplySpec::Status(1, reply);
        Serve(dev, {r});
        std::set<uint64_t> viewConns;
        const Figure views = RunViews(dev, user, 1, count, seconds, want, deviceTids, seenConns, &viewConns);
        std::printf("live views over private UDP (mode 1): %d of %d started in %.1f s, %.1f Mbit/s each in datagrams "
                    "of %zu bytes, measured over %.0f s after a second\n",
                    views.streams, count, views.startSeconds, rate * 8 / 1e6, datagram, seconds);
        Print("views", views, count, seconds, rate);
        const Figure plain = RunPlainUdp(dev, count, seconds, want, viewConns);
        std::printf("plain epoll reader of %d UDP streams of the device on one thread, the same check:\n", count);
        Print("streams", plain, count, seconds, rate);
        const double perView = views.streams > 0 ? views.cpu / views.streams : 0;
        const double perPlain = plain.streams > 0 ? plain.cpu / plain.streams : 0;
        std::printf("CPU per channel, views / plain reader: %.2f; nothing lost: views %s, plain reader %s\n",
                    perPlain > 0 ? perView / perPlain : 0.0, views.ok ? "yes" : "no", plain.ok ? "yes" : "no");
        for (const auto& t : dev.AllStreamTotals()) {
            seenConns.insert(t.first);
        }
    }

    if (all || part == "decode") {
        // As the tests find them; else beside this program in its build folder.
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string build = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        build = build.substr(0, build.rfind('/'));
        build = build.substr(0, build.rfind('/'));
        const std::string fixtureDir = std::getenv("SUITE_FIXTURE_DIR") != nullptr ? std::getenv("SUITE_FIXTURE_DIR")
                                                                                   : build + "/fixtures";
        const std::string binDir = std::getenv("SUITE_BIN_DIR") != nullptr ? std::getenv("SUITE_BIN_DIR") : build + "/bin";
        const char* bin = binDir.c_str();
        const std::string recPath = fixtureDir + "/farlink_live/nob.rec";
        FILE* f = std::fopen(recPath.c_str(), "rb");
        simdev::Bytes rec;
        if (f != nullptr) {
            uint8_t b[65536];
            size_t n;
            while ((n = std::fread(b, 1, sizeof b, f)) > 0) {
                rec.insert(rec.end(), b, b + n);
            }
            std::fclose(f);
        }
        if (rec.size() <= 40 || !g_vidcore.Load(std::string(bin) + "/libvidcore.so")) {
            std::printf("soft players: not measured (needs %s and %s/libvidcore.so)\n", recPath.c_str(), bin);
            reached = false;
        } else {
            // The recording (3 s, 75 pictures) again and again, at its own pace.
            const double recSeconds = 3;
            const double warm = 3, window = 10;
            const int repeats = static_cast<int>((warm + window + 5) / recSeconds) + 1;
            auto body = std::make_shared<simdev::Bytes>();
            for (int i = 0; i < repeats; ++i) {
                body->insert(body->end(), rec.begin() + 40, rec.end());
            }
            simdev::Rule r = RawStream(static_cast<uint64_t>((rec.size() - 40) / recSeconds), 0, -1);
            simdev::Bytes reply(45, 0);
            simdev::PutBe32(&reply[0], 40);
            std::copy(rec.begin(), rec.begin() + 40, reply.begin() + 4);
            reply[44] = 1;
            r.reply = simdev::ReplySpec::Status(1, reply);
            r.stream.kind = simdev::StreamKind::Content;
            r.stream.content = body;
            Serve(dev, {r});
            std::printf("soft players decoding, no window: views of the x264 704x576 25 fps recording (%.0f kbit/s) "
                        "over private TCP, each view's callbacks feeding a player port of libvidcore.so; pictures "
                        "a second per channel over %.0f s after %.0f s:\n",
                        (rec.size() - 40) * 8 / recSeconds / 1e3, window, warm);
            for (int n = 8; n <= 512; n *= 2) {
                const DecodeFigure df = RunDecode(user, n, warm, window);
                std::printf("  %3d channels: %d keep 25 fps (24.5 or more); lowest / median / highest %.1f / %.1f / "
                            "%.1f; %d players; %llu bytes refused by the players; CPU %.2f cores\n",
                            n, df.keeping, df.lowest, df.median, df.highest, df.players,
                            static_cast<unsigned long long>(df.dropped), df.cpu / window);
                std::fflush(stdout);
                if (df.keeping < n) {
                    break;
                }
            }
        }
    }

    if (all || part == "reconnect") {
        for (int round = 1; round <= rounds; ++round) {
            reached = RunReconnect(dev, user, all ? 64 : count, rate, 10, round) && reached;
            std::fflush(stdout);
        }
    }
    GetUserCtrl()->DelUser(user);
    GetGlobalCtrl()->FiniSDK();
    return reached ? 0 : 2;
}
