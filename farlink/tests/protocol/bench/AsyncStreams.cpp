// The asynchronous figures of farlink_link_bench: many stream links of kind 3
// (command 0x30000, mode 0), each fed by the simulated device at a fixed rate,
// against one plain epoll loop reading as many sockets from the same device.
// Both check every chunk's sequence number, and report lost or reordered
// chunks, the worst gap between two deliveries on one link, the share of the
// rate reached and the processor time spent receiving.
#include "AsyncStreams.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Script.h"
#include "base/globalcontrol/LastError.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/WireHeads.h"

namespace {

const uint32_t kCmd = 0x30000;
// Given to the device as its chunk size and used by StreamCheck to find the chunk boundaries. The
// two must agree, or payload bytes would be read as sequence numbers.
const size_t kChunk = 8192;

// The monotonic clock, so that setting the system time cannot produce a false gap or rate.
double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Counts the calling thread alone. That suits the plain loop, which receives on its caller's
// thread, and leaves out the device's threads in the same process.
double ThreadCpu()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Processor seconds of the given threads of this process.
double ThreadsCpu(const std::vector<int>& tids)
{
    // The kernel reports these times in clock ticks; at 100 ticks a second, 250 ticks are 2.5 s.
    static const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double sum = 0;
    for (int tid : tids) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
        FILE* f = std::fopen(path, "r");
        // A thread that has ended has no entry any more and adds nothing.
        if (f == nullptr) {
            continue;
        }
        char line[1024];
        size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // The thread name stands in parentheses and may itself hold spaces or a ')', so fields are
        // counted from the last one. p + 2 is the state letter; eleven fields are skipped to reach
        // the user and system times.
        const char* p = std::strrchr(line, ')');
        unsigned long ut = 0, st = 0;
        if (p != nullptr &&
            std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st) == 2) {
            sum += (ut + st) / tick;
        }
    }
    return sum;
}

// One stream's check: chunk boundaries, sequence numbers, gaps between deliveries.
struct StreamCheck {
    uint64_t bytes = 0;
    // The value of bytes when measuring begins, so the warm-up does not count towards the rate.
    uint64_t bytesAtStart = 0;
    uint32_t pos = 0;  // in the current chunk
    // Kept between calls, because a delivery may end in the middle of the four bytes.
    uint8_t seq[4] = {};
    // Negative until the first number has been read; the first chunk is accepted whatever its
    // number.
    int64_t expected = -1;
    uint64_t lost = 0;
    uint64_t reordered = 0;
    double last = 0;
    double worstGap = 0;
    // Read by the receiving side while another thread may switch it. An atomic member also makes
    // the struct impossible to copy, so a vector of these must be created at its full size.
    std::atomic<int> measuring{0};

    // Accepts the stream cut at any point: pos carries the place in the chunk from one call to the
    // next. Bytes 0 to 3 of a chunk are its number, the rest is passed over.
    void Take(const uint8_t* p, size_t n)
    {
        double now = Now();
        // The first delivery has no predecessor and gives no gap. Since last is updated during the
        // warm-up too, a pause already running when measuring starts counts in full.
        if (measuring.load(std::memory_order_relaxed) != 0 && last > 0 && now - last > worstGap) {
            worstGap = now - last;
        }
        last = now;
        bytes += n;
        while (n > 0) {
            if (pos < 4) {
                seq[pos++] = *p++;
                --n;
                if (pos == 4) {
                    int64_t s = (int64_t(seq[0]) << 24) | (int64_t(seq[1]) << 16) | (int64_t(seq[2]) << 8) | seq[3];
                    // With 5 expected, an 8 counts three lost and makes 9 the next. If the 5 then
                    // arrives late it counts as reordered, and 6 is expected after it.
                    if (expected >= 0 && s > expected) {
                        lost += static_cast<uint64_t>(s - expected);
                    } else if (expected >= 0 && s < expected) {
                        ++reordered;
                    }
                    expected = s + 1;
                }
                // Back to the loop condition, since the delivery may end within the number or
                // right after it.
                continue;
            }
            // After the number 8192 - 4 = 8188 bytes remain. If the delivery holds only 1000 more,
            // pos stops at 1004 and the next call goes on from there.
            size_t skip = kChunk - pos;
            if (skip > n) {
                skip = n;
            }
            pos += static_cast<uint32_t>(skip);
            p += skip;
            n -= skip;
            if (pos == kChunk) {
                pos = 0;
            }
        }
    }
};

struct Totals {
    uint64_t lost = 0;
    uint64_t reordered = 0;
    double worstGap = 0;
    // Starts above any real rate, so the first stream summed replaces it.
    double minRate = 1e18;
    double cpu = 0;
    double seconds = 0;
    // Stays zero unless Sum has run, which is how Print recognises a run that did not start.
    size_t streams = 0;
};

// Adds up the losses but keeps the extremes of gap and rate, so one slow stream is not hidden by
// the average. The processor time is left to the caller.
void Sum(std::vector<StreamCheck>& checks, double seconds, Totals& t)
{
    for (StreamCheck& c : checks) {
        t.lost += c.lost;
        t.reordered += c.reordered;
        if (c.worstGap > t.worstGap) {
            t.worstGap = c.worstGap;
        }
        double rate = (c.bytes - c.bytesAtStart) / seconds;
        if (rate < t.minRate) {
            t.minRate = rate;
        }
    }
    t.seconds = seconds;
    t.streams = checks.size();
}

// The user pointer is the StreamCheck handed over when the link was opened. Calls that report an
// error or bring no data leave the check untouched.
int32_t OnData(void* user, void* data, uint32_t len, uint32_t error)
{
    if (error == 0 && data != nullptr) {
        static_cast<StreamCheck*>(user)->Take(static_cast<const uint8_t*>(data), len);
    }
    return 0;
}

bool RunLinks(simdev::Device& device, int count, double seconds, const std::vector<int>& sdkTids, Totals& t)
{
    // Created at full size, because each link keeps a pointer to its element and growing the
    // vector would move them.
    std::vector<StreamCheck> checks(static_cast<size_t>(count));
    std::vector<int32_t> links;
    for (int i = 0; i < count; ++i) {
        LINK_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwCommand = kCmd;
        // After the memset this would be 0, a valid descriptor number; -1 says there is no socket
        // to adopt.
        p.iSocket = -1;
        p.dwConnectTimeout = 5000;
        XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.2", device.TcpPort(), &p.struDevAddr);
        int32_t index = -1;
        if (OpenCommandConnection(&p, &OnData, &checks[static_cast<size_t>(i)], &index) != 0) {
            std::fprintf(stderr, "link %d: open failed, error %u\n", i, GetLastErrorNumber());
            break;
        }
        links.push_back(index);
        RECV_BUF recv{};
        // The device answers while it feeds every stream already started.
        SetRecvTimeoutInConnection(index, 30000);
        recv.dwTimeout = 30000;
        if (SendCommandWithRecv(index, kCmd, nullptr, &recv) != 0 || SuspendRecvInConnection(index, 1) != 0) {
            std::fprintf(stderr, "link %d: start failed, error %u\n", i, GetLastErrorNumber());
            break;
        }
    }
    bool ok = links.size() == static_cast<size_t>(count);
    if (ok) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // every stream at its pace
        for (StreamCheck& c : checks) {
            c.bytesAtStart = c.bytes;
            c.measuring = 1;
        }
        double c0 = ThreadsCpu(sdkTids);
        double t0 = Now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        t.cpu = ThreadsCpu(sdkTids) - c0;
        // The measured time, not the requested one, is the divisor, because a sleep may last
        // longer than asked.
        double elapsed = Now() - t0;
        for (StreamCheck& c : checks) {
            c.measuring = 0;
        }
        // Callbacks are switched off before Sum reads the counters that OnData writes.
        for (int32_t index : links) {
            EnableCallBackInConnection(index, 0);
        }
        Sum(checks, elapsed, t);
    }
    // Also reached after a failure, for the links opened until then. They must be closed before
    // checks goes out of scope, as they hold pointers into it.
    for (int32_t index : links) {
        CloseCommandConnection(index);
    }
    return ok;
}

// The yardstick for RunLinks: the same command to the same device and the same StreamCheck, but
// all sockets are read by one loop on the calling thread.
bool RunPlain(simdev::Device& device, int count, double seconds, Totals& t)
{
    std::vector<StreamCheck> checks(static_cast<size_t>(count));
    std::vector<int> fds;
    int ep = epoll_create1(EPOLL_CLOEXEC);
    REQ_HEAD_FIELDS f{};
    uint8_t head[kMaxRequestHead];
    uint32_t headLen = WriteCmdReqHead(head, kCmd, 0, f);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(device.TcpPort());
        inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        uint8_t reply[16];
        size_t got = 0;
        ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
             send(fd, head, headLen, MSG_NOSIGNAL) == static_cast<ssize_t>(headLen);
        // Exactly the 16 bytes of the reply are taken, in as many reads as it needs. A byte too
        // few or too many would shift every chunk boundary that follows.
        while (ok && got < 16) {
            ssize_t n = recv(fd, reply + got, 16 - got, 0);
            ok = n > 0;
            got += n > 0 ? static_cast<size_t>(n) : 0;
        }
        // Done only now, since connecting and reading the reply above rely on a blocking socket.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        // The index rather than the descriptor, because it finds both the socket and its check.
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        fds.push_back(fd);
    }
    std::vector<uint8_t> buf(0x40000);
    std::vector<epoll_event> events(256);
    auto loop = [&](double until) {
        while (Now() < until) {
            // The 100 ms limit lets the loop look at the clock even when nothing arrives. On an
            // error n is -1 and the inner loop is skipped.
            int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
            for (int k = 0; k < n; ++k) {
                uint32_t i = events[static_cast<size_t>(k)].data.u32;
                // One read per event is enough: epoll is level-triggered here and reports the
                // socket again while data remains. The buffer holds 32 chunks.
                ssize_t r = recv(fds[i], buf.data(), buf.size(), 0);
                if (r > 0) {
                    checks[i].Take(buf.data(), static_cast<size_t>(r));
                }
            }
        }
    };
    if (ok) {
        // The warm-up has to read as well, because no other thread empties these sockets.
        loop(Now() + 1.0);
        for (StreamCheck& c : checks) {
            c.bytesAtStart = c.bytes;
            c.measuring = 1;
        }
        double c0 = ThreadCpu();
        double t0 = Now();
        loop(t0 + seconds);
        t.cpu = ThreadCpu() - c0;
        Sum(checks, Now() - t0, t);
    }
    for (int fd : fds) {
        close(fd);
    }
    close(ep);
    return ok;
}

void Print(const char* what, const Totals& t, uint64_t rate)
{
    if (t.streams == 0) {
        std::printf("%-22s did not start every stream\n", what);
        return;
    }
    // The rate is in bytes per second: 950000 measured against 1000000 prints 95.0%. Half a second
    // of processor time in ten seconds prints 5.0% of one core.
    std::printf("%-22s %5zu streams  lost %llu  reordered %llu  worst gap %.1f ms  slowest %.1f%% of rate  CPU %.2f s (%.1f%% of one core)\n",
                what, t.streams, static_cast<unsigned long long>(t.lost), static_cast<unsigned long long>(t.reordered),
                t.worstGap * 1e3, t.minRate * 100.0 / rate, t.cpu, t.cpu * 100.0 / t.seconds);
}

}  // namespace

// A snapshot of the process's threads at the time of the call; threads started later are not in
// it.
std::vector<int> ThreadIds()
{
    std::vector<int> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ids.push_back(std::atoi(e->d_name));
            }
        }
        closedir(d);
    }
    return ids;
}

bool RunAsyncStreamFigures(simdev::Device& device, const std::vector<int>& sdkTids, int count, double seconds,
                           uint64_t rate)
{
    simdev::Rule r;
    // Both sides send this command, so the one rule feeds the links and the plain sockets alike.
    r.command = kCmd;
    r.anySession = true;
    r.reply = simdev::ReplySpec::Status(1);
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = kChunk;
    r.stream.rate = rate;
    device.GetScript().Clear();
    device.GetScript().Add(r);
    std::printf("(d) %d streams of %.1f Mbit/s for %.0f s each side, chunks of %zu bytes\n", count, rate * 8 / 1e6,
                seconds, kChunk);
    Totals links, plain;
    bool ok = RunLinks(device, count, seconds, sdkTids, links);
    // RunPlain stands left of the &&, so it runs even after the links have failed and its figures
    // are still printed.
    ok = RunPlain(device, count, seconds, plain) && ok;
    Print("kind-3 links", links, rate);
    Print("plain epoll loop", plain, rate);
    // The slowest link decides, not the average. The processor limit is relative, so the verdict
    // depends less on the speed of the machine.
    bool reached = ok && links.lost == 0 && links.reordered == 0 && links.minRate >= 0.95 * rate &&
                   links.cpu <= 2 * plain.cpu;
    // The ratio is printed as 0 when the plain side used no measurable time, which avoids a
    // division by zero.
    std::printf("(d) CPU kind-3 / plain: %.2f (need at most 2.00), every link at rate without loss: %s  %s\n",
                plain.cpu > 0 ? links.cpu / plain.cpu : 0.0,
                links.lost == 0 && links.reordered == 0 && links.minRate >= 0.95 * rate ? "yes" : "no",
                reached ? "ok" : "BELOW");
    return reached;
}
