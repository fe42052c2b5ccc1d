// Fan-out benchmark: Streamhub's RTSP publish beside GStreamer's RTSP server,
// both fed the same RTP H.264 by one clock, read by a fleet of readers on
// loopback over interleaved TCP and over UDP.
//
//   streamhub_bench [--readers N] [--seconds S] [--transport tcp|udp|both]
//
// Each server runs as its own process and is measured on each transport with
// 256 readers (Streamhub at its shipped session limit, whose 257th reader
// must be refused as busy), then with N readers (Streamhub's limit raised).
// A program, not a test.
#include "ShubApi.h"
#include "ShubIocpServer.h"
#include "ShubServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, so only differences between two calls mean anything, and a change
// of the wall clock can't upset a deadline or a measuring window.
double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// ---------------------------------------------------------------- the stream

std::vector<Bytes> NalUnits(const Bytes& s)
{
    // Splits an Annex B byte stream at its 00 00 01 start codes; the codes themselves are left
    // out. SIZE_MAX in start means no code has been seen yet, so bytes before the first one are
    // ignored.
    std::vector<Bytes> out;
    size_t i = 0, start = SIZE_MAX;
    auto flush = [&](size_t end) {
        if (start == SIZE_MAX)
            return;
        // A four-byte start code is matched at its last three bytes, which leaves its first zero
        // at the end of the unit before. For 65 88 00 00 00 01 the match is at 3, end comes in as
        // 3 and is trimmed to 2, giving 65 88.
        while (end > start && s[end - 1] == 0)
            --end;
        out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(start), s.begin() + static_cast<std::ptrdiff_t>(end));
    };
    // Written as an addition because size() is unsigned: size() - 3 would wrap for an input
    // shorter than three bytes.
    while (i + 3 <= s.size()) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            flush(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it, so the end of the input closes it. With no start
    // code at all this does nothing and the result is empty.
    flush(s.size());
    return out;
}

// A file that can't be opened gives an empty result rather than an error; main then finds no
// packets and stops.
Bytes FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string t = ss.str();
    return Bytes(t.begin(), t.end());
}

// packets and frame run in parallel: frame[i] is the picture of packets[i], in rising order, which
// Feeder relies on to find where a picture ends.
struct Stream {
    std::vector<Bytes> packets; // RTP, sequence numbers from 0
    std::vector<uint32_t> frame; // picture index of each packet
    int frames = 0;
    // The first parameter sets found, without start codes. HostMain hands them to the publish;
    // they also stay in the packet stream.
    Bytes sps, pps;
    uint64_t bytes = 0;
};

constexpr int kPayloadType = 96;
constexpr size_t kMtu = 1400; // whole RTP packet, as rtph264pay counts it
// One fixed source id for the whole stream; Feeder rewrites the sequence number and timestamp but
// leaves this alone.
constexpr uint32_t kSsrc = 0x5EB1A5E5;

Bytes RtpHeader(bool marker, uint16_t seq, uint32_t ts)
{
    // The fixed 12-byte header with no CSRC list or extension; 0x80 is RTP version 2 with the
    // other bits clear. Multi-byte fields go out high byte first.
    Bytes h(12);
    h[0] = 0x80;
    // The marker shares a byte with the seven-bit payload type: 96 goes out as 0x60, or as 0xE0
    // with the marker set.
    h[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | kPayloadType);
    h[2] = static_cast<uint8_t>(seq >> 8);
    h[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        h[8 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
    }
    return h;
}

// RFC 6184 packetisation mode 1 without aggregation: a NAL unit a packet,
// FU-A for the ones that do not fit. Access unit delimiters start pictures
// and are not sent.
Stream Packetise(const Bytes& annexB)
{
    // Two passes: units are first grouped into pictures, then cut into packets. The marker bit
    // needs to know which unit is the last of its picture, so the grouping has to be finished
    // first.
    Stream s;
    std::vector<std::vector<Bytes>> pictures;
    for (Bytes& n : NalUnits(annexB)) {
        if (n.empty())
            continue;
        // The low five bits of the first byte are the H.264 unit type: 7 is a sequence parameter
        // set, 8 a picture parameter set, 9 an access unit delimiter.
        int type = n[0] & 0x1F;
        // Units ahead of the first delimiter get a picture of their own. A stream without
        // delimiters would end up as one single picture.
        if (type == 9 || pictures.empty()) {
            pictures.emplace_back();
            if (type == 9)
                continue;
        }
        // The parameter sets are copied before the unit is moved into its picture below; after the
        // move n must not be read.
        if (type == 7 && s.sps.empty())
            s.sps = n;
        if (type == 8 && s.pps.empty())
            s.pps = n;
        pictures.back().push_back(std::move(n));
    }
    uint16_t seq = 0;
    for (size_t f = 0; f < pictures.size(); ++f) {
        // RTP video runs on a 90 kHz clock, so at 25 pictures a second a picture lasts 90000 / 25
        // = 3600 ticks. All packets of a picture share the timestamp.
        uint32_t ts = static_cast<uint32_t>(f * 3600);
        const std::vector<Bytes>& nals = pictures[f];
        for (size_t k = 0; k < nals.size(); ++k) {
            const Bytes& n = nals[k];
            bool lastNal = k + 1 == nals.size();
            // The 12 bytes are the RTP header, so a unit of up to 1388 bytes goes out whole.
            if (n.size() + 12 <= kMtu) {
                Bytes p = RtpHeader(lastNal, seq++, ts);
                p.insert(p.end(), n.begin(), n.end());
                s.packets.push_back(std::move(p));
                s.frame.push_back(static_cast<uint32_t>(f));
                continue;
            }
            // A fragment carries 12 bytes of RTP header and 2 of FU-A header, which leaves 1400 -
            // 14 = 1386 for the unit's bytes.
            const size_t room = kMtu - 14;
            // Starts at 1 because the unit's own first byte is not sent: its bits are spread over
            // the two FU bytes. A 3000-byte unit gives fragments at 1, 1387 and 2773 with 1386,
            // 1386 and 227 bytes.
            for (size_t at = 1; at < n.size(); at += room) {
                size_t len = std::min(room, n.size() - at);
                bool first = at == 1, last = at + len == n.size();
                // Only the final fragment of the picture's last unit carries the marker, which
                // tells a receiver that the picture is complete.
                Bytes p = RtpHeader(lastNal && last, seq++, ts);
                // The FU indicator keeps the top three bits of the unit's first byte and replaces
                // the type with 28, FU-A: 0x65 becomes 0x7C.
                p.push_back(static_cast<uint8_t>((n[0] & 0xE0) | 28));
                // The FU header holds the start bit, the end bit and the real type. For a 0x65
                // unit the first fragment has 0x85, the middle ones 0x05 and the last 0x45.
                p.push_back(static_cast<uint8_t>((first ? 0x80 : 0) | (last ? 0x40 : 0) | (n[0] & 0x1F)));
                p.insert(p.end(), n.begin() + static_cast<std::ptrdiff_t>(at),
                         n.begin() + static_cast<std::ptrdiff_t>(at + len));
                s.packets.push_back(std::move(p));
                s.frame.push_back(static_cast<uint32_t>(f));
            }
        }
    }
    // Counts pictures, not the ones that produced packets, so a picture with nothing in it still
    // takes its 40 ms when the stream is played.
    s.frames = static_cast<int>(pictures.size());
    for (const Bytes& p : s.packets)
        s.bytes += p.size();
    return s;
}

// ------------------------------------------------------------ small helpers

int FreePort(int type)
{
    // Binding to port 0 makes the kernel choose a free port, which getsockname reads back. type is
    // SOCK_STREAM or SOCK_DGRAM, as the two have separate port spaces.
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    // Closed before returning, because the server process has to bind the same port itself.
    close(fd);
    return ntohs(a.sin_port);
}

sockaddr_in Loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// CPU time (user + system) of a process in seconds.
double ProcessCpu(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    // The process name stands in parentheses and may itself hold spaces or brackets, so fields are
    // counted from the last closing one. A process that is gone gives an empty line and so 0.
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips the bracket and the space after it, which puts the reader at field 3, the process
    // state.
    std::istringstream in(line.substr(close + 2));
    std::string field;
    unsigned long long ut = 0, st = 0;
    // Counts fields as proc numbers them, from 1: 14 is user time and 15 system time, both in
    // clock ticks and summed over the process's threads.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14)
            ut = std::stoull(field);
        if (i == 15)
            st = std::stoull(field);
    }
    // Ticks to seconds: with 100 ticks a second, 150 + 50 ticks are 2.0 s. One tick is also the
    // finest step this can show, so short windows are coarse.
    return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Peak resident set of a process, in MB.
double PeakRss(pid_t pid)
{
    // VmHWM is the high-water mark in kB, so it can be read once at the end of a phase, but only
    // while the process still exists; otherwise the result is 0.
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The kernel's count of UDP datagrams dropped for a full receive buffer.
long long UdpReceiveBufferErrors()
{
    // The file has pairs of lines with the same prefix, names first and values second. The count
    // covers all UDP sockets, not just this program's, so RunPhase uses the difference of two
    // readings.
    std::ifstream f("/proc/net/snmp");
    std::string head, values;
    while (std::getline(f, head)) {
        // The colon is part of the comparison, which keeps UdpLite lines out. The value line is
        // only read once the names line has matched.
        if (head.compare(0, 4, "Udp:") != 0 || !std::getline(f, values))
            continue;
        // Both lines are stepped word by word together, starting with the shared prefix, so a
        // value is found by its name and not by a fixed column.
        std::istringstream h(head), v(values);
        std::string name, val;
        while (h >> name && v >> val)
            if (name == "RcvbufErrors")
                return atoll(val.c_str());
    }
    return 0;
}

std::string SelfExe()
{
    // readlink does not end the text with a zero, so the length it returns builds the string.
    // Failure gives an empty string.
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// ------------------------------------------------------------- Streamhub host

std::atomic<bool> g_hostStop{false};

// The small host process: one RTSP server with one publish, fed from a UDP
// port one packet per SHUB_InputData. limit != 256 raises the engine's
// session limit (this program links Streamhub's internal libraries; nothing
// is exported for it).
int HostMain(int rtspPort, int feedPort, int limit, const std::string& clip)
{
    // Asks the kernel to send SIGTERM when the parent goes away, so a benchmark that is killed
    // leaves no host behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The handler only sets an atomic flag; the receive loop sees it and the orderly shutdown runs
    // outside signal context.
    signal(SIGTERM, [](int) { g_hostStop.store(true); });
    // The clip is read here only for its parameter sets; the media itself comes in through the
    // feed port.
    Stream s = Packetise(FileBytes(clip));
    if (SHUB_Create(SHUB_SERVER_RTSP, rtspPort) != 0)
        return 2;
    if (limit != 256)
        SHUB_Server::Engine()->SetSessionLimit(limit);
    if (SHUB_Start(4) != 0)
        return 2;
    std::string url = "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/live/bench";
    uint8_t header[40] = {};
    SHUB_PUBLISH_INFO info{};
    info.headerLength = 40;
    info.header = header;
    info.url = url.c_str();
    info.urlLength = static_cast<int32_t>(url.size());
    int32_t index = SHUB_CreatePublish(&info);
    SHUB_PUBLISH_PARAM param{};
    param.videoCodec = 0x100;
    param.videoPayloadType = kPayloadType;
    // The pointers lead into s, a local that lives until this function returns, so they outlast
    // the publish that is destroyed at the end.
    param.sps = s.sps.data();
    param.spsLen = static_cast<int32_t>(s.sps.size());
    param.pps = s.pps.data();
    param.ppsLen = static_cast<int32_t>(s.pps.size());
    if (index < 0 || SHUB_SetPublishParam(index, 2, &param, sizeof param) != 0 || SHUB_StartPublish(index) != 0)
        return 2;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Asks for 4 MiB so that a large picture's packets can wait while the loop is busy. The kernel
    // may grant less, according to its own limit.
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a = Loopback(feedPort);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return 2;
    // recv gives up after 200 ms, so the loop looks at g_hostStop even when nothing is being fed.
    timeval tv{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    fprintf(stderr, "READY\n");
    uint8_t buf[65536];
    while (!g_hostStop.load()) {
        // A datagram is one RTP packet, so it is passed on whole. A timeout or an interrupted call
        // returns a negative count and just goes round again.
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            SHUB_InputData(index, 0, buf, static_cast<int32_t>(n));
    }
    close(fd);
    // The publish is stopped and destroyed before the server it belongs to, the reverse of the
    // set-up.
    SHUB_StopPublish(index);
    SHUB_DestoryPublish(index);
    SHUB_Stop();
    SHUB_Destory();
    return 0;
}

// ------------------------------------------------------------------ servers

struct Server {
    const char* name = "";
    bool streamhub = false;
    // Above zero only while there is a child to stop; StopServer sets it back to -1.
    pid_t pid = -1;
    int rtspPort = 0, feedPort = 0;
    std::string url;
};

// Polls with plain TCP connections until one is accepted, about every 50 ms. The probe connections
// are closed at once and send nothing.
bool WaitListening(int port, pid_t pid, double seconds)
{
    double end = Now() + seconds;
    while (Now() < end) {
        int st;
        // A child that has already exited, for example because exec failed, ends the wait at once
        // instead of using up the whole time.
        if (waitpid(pid, &st, WNOHANG) == pid)
            return false;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(port);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool StartServer(Server* s, int limit, const std::string& clip)
{
    s->rtspPort = FreePort(SOCK_STREAM);
    s->feedPort = FreePort(SOCK_DGRAM);
    s->url = "rtsp://127.0.0.1:" + std::to_string(s->rtspPort) + "/live/bench";
    std::string self = SelfExe();
    // RunPhase starts the server before it creates the feeder and the fleet, and both are gone
    // before the next phase, so the fork happens while this program runs no threads of its own.
    // Keep that order.
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1); // Streamhub's log lines
        if (s->streamhub) {
            std::string rp = std::to_string(s->rtspPort), fp = std::to_string(s->feedPort), l = std::to_string(limit);
            // Runs this same program again; main recognises the first argument and the exact count
            // of six and goes to HostMain, so the order here must match the indices read there.
            execl(self.c_str(), self.c_str(), "--streamhub-host", rp.c_str(), fp.c_str(), l.c_str(), clip.c_str(),
                  static_cast<char*>(nullptr));
        } else {
            std::string rp = std::to_string(s->rtspPort), fp = std::to_string(s->feedPort);
            std::string script = (std::string(STREAMHUB_BENCH_SCRIPT_DIR) + "/gst_bench_server.py");
            execl("/usr/bin/python3", "python3", script.c_str(), "--port", rp.c_str(), "--feed-port", fp.c_str(),
                  static_cast<char*>(nullptr));
        }
        // Reached only when exec fails. _exit skips the exit handlers and the flushing of stdio
        // buffers copied from the parent, which would print the parent's pending text twice.
        _exit(127);
    }
    s->pid = pid;
    return pid > 0 && WaitListening(s->rtspPort, pid, 20);
}

void StopServer(Server* s)
{
    // More than a shortcut: kill with a pid of -1 would signal every process this user may signal,
    // and -1 is what a failed fork leaves here.
    if (s->pid <= 0)
        return;
    kill(s->pid, SIGTERM);
    // 100 rounds of 50 ms give the server about 5 s to end by itself before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        int st;
        if (waitpid(s->pid, &st, WNOHANG) == s->pid) {
            s->pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(s->pid, SIGKILL);
    // Waits without a time limit, since SIGKILL can't be ignored, and collects the child so that
    // no zombie remains.
    waitpid(s->pid, nullptr, 0);
    s->pid = -1;
}

// ------------------------------------------------------------------- feeder

// Sends the stream, looped, to a server's feed port at 25 pictures a second;
// each picture's packets are spread over the first half of its interval.
class Feeder {
public:
    // The thread starts in the constructor's body, after stop_ and the rest are initialised. The
    // stream is held by reference and must outlive the feeder.
    Feeder(const Stream& s, int port) : stream_(s), port_(port) { thread_ = std::thread([this] { Run(); }); }
    ~Feeder()
    {
        // Run looks at the flag between pictures, so the join waits at most for the picture in
        // progress.
        stop_.store(true);
        thread_.join();
    }
    // RunPhase switches this on for the measuring window only; the two totals then say what a
    // loss-free reader could have received.
    std::atomic<bool> counting{false};
    std::atomic<uint64_t> counted{0};
    std::atomic<uint64_t> countedBytes{0};

private:
    void Run()
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = Loopback(port_);
        // All send times are worked out from this one instant, so a late wake-up delays one packet
        // and does not add up over the run.
        auto start = Clock::now();
        const double interval = 0.04;
        for (uint64_t loop = 0; !stop_.load(); ++loop) {
            size_t i = 0;
            while (i < stream_.packets.size() && !stop_.load()) {
                uint32_t f = stream_.frame[i];
                size_t end = i;
                // Finds the packets i to end - 1 that belong to one picture.
                while (end < stream_.packets.size() && stream_.frame[end] == f)
                    ++end;
                // Due time in seconds since the start, counted over all loops: with 250 pictures,
                // picture 10 of the second loop is number 260 and is due at 10.4 s.
                double at = (static_cast<double>(loop) * stream_.frames + f) * interval;
                for (size_t k = i; k < end; ++k) {
                    // Ten packets are sent 2 ms apart, at 0 to 18 ms into the 40 ms interval; the
                    // second half stays quiet.
                    double t = at + interval / 2 * static_cast<double>(k - i) / static_cast<double>(end - i);
                    std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(t * 1e6)));
                    // Copied because the header is rewritten below and the stream is shared and
                    // used again in the next loop.
                    Bytes p = stream_.packets[k];
                    // Numbering runs on across loops, so the servers and readers see one endless
                    // stream with no jump at the seam. The cast wraps it: 1000 packets, loop 70,
                    // packet 5 is 70005 and goes out as 4469.
                    uint16_t seq = static_cast<uint16_t>(k + loop * stream_.packets.size());
                    // Runs on in the same way, by the whole picture count, so the timestamp step
                    // at the seam matches the send time.
                    uint32_t ts = static_cast<uint32_t>((loop * static_cast<uint64_t>(stream_.frames) + f) * 3600);
                    p[2] = static_cast<uint8_t>(seq >> 8);
                    p[3] = static_cast<uint8_t>(seq);
                    for (int b = 0; b < 4; ++b)
                        p[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
                    sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                    if (counting.load(std::memory_order_relaxed)) {
                        counted.fetch_add(1, std::memory_order_relaxed);
                        countedBytes.fetch_add(p.size(), std::memory_order_relaxed);
                    }
                }
                i = end;
            }
        }
        close(fd);
    }

    const Stream& stream_;
    int port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// -------------------------------------------------------------------- fleet

enum State { kIdle, kConnecting, kDescribe, kSetup, kPlay, kPlaying, kRetry, kFailed };

// One fleet thread owns a reader and is the only one to touch it while the fleet runs, so the
// fields need no lock. The main thread reads them after Stop has joined the threads.
struct Reader {
    int id = 0;
    // -1 means no socket. rtp and rtcp are used over UDP only; fd is the RTSP connection, which
    // over TCP carries the media too.
    int fd = -1, rtp = -1, rtcp = -1;
    int state = kIdle;
    int clientPort = 0;
    std::string in;
    // How much of in has been parsed already; OnTcp moves this forward and only now and then
    // erases the front.
    size_t inAt = 0;
    std::string base, session;
    unsigned cseq = 0;
    double keepAliveAt = 0, retryAt = 0;
    int tries = 0;
    bool refusedBusy = false;
    // Counted while the fleet counts.
    uint64_t packets = 0, bytes = 0, lost = 0, dup = 0;
    // Has a meaning only while haveSeq is set. Start clears haveSeq, so a new connection is not
    // compared with the old one's numbers.
    uint16_t lastSeq = 0;
    bool haveSeq = false;
};

struct FleetConfig {
    std::string url;
    bool tcp = true;
    int threads = 4;
};

class Fleet {
public:
    Fleet(const FleetConfig& c, int readers) : config_(c)
    {
        // Sized once, before any thread starts, and not resized later: the epoll tags hold indices
        // into it and the threads hold references.
        readers_.resize(static_cast<size_t>(readers));
        for (int i = 0; i < readers; ++i)
            readers_[static_cast<size_t>(i)].id = i;
        for (int t = 0; t < config_.threads; ++t)
            threads_.emplace_back([this, t] { Run(t); });
    }
    ~Fleet() { Stop(); }
    // Ends the readers; their figures stay to be read.
    void Stop()
    {
        // May be called twice, by RunPhase and then by the destructor: threads_ is cleared after
        // the joins, so the second call finds nothing to join.
        stop_.store(true);
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }
    // Readers allowed to start so far (the ramp).
    void Allow(int n) { allowed_.store(n); }
    // Playing goes up with the reply to PLAY and down when a playing reader loses its connection.
    // Dropped only goes up, so a reader that comes back still shows there.
    int Playing() const { return playing_.load(); }
    int Failed() const { return failed_.load(); }
    int BusyRefusals() const { return busy_.load(); }
    int Dropped() const { return dropped_.load(); }
    void Count(bool on) { counting_.store(on); }
    // The counters inside are plain integers, so read them only after Stop.
    const std::vector<Reader>& Readers() const { return readers_; }
    // Stops retrying refused readers (the one beyond the limit).
    void NoRetry() { noRetry_.store(true); }

private:
    void Run(int t);
    void Start(int ep, Reader& r);
    void Close(int ep, Reader& r);
    void Fail(int ep, Reader& r, bool busy);
    void Send(Reader& r, const std::string& method, const std::string& url, const std::string& extra);
    void OnTcp(int ep, Reader& r);
    bool OnReply(int ep, Reader& r, const std::string& head, const std::string& body);
    void OnPacket(Reader& r, const uint8_t* p, size_t n);
    void OnUdp(int fd, Reader* r);

    FleetConfig config_;
    std::vector<Reader> readers_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false}, counting_{false}, noRetry_{false};
    std::atomic<int> allowed_{0}, playing_{0}, failed_{0}, busy_{0}, dropped_{0};
};

// Packs the reader's index and the kind of socket into epoll's 64 bits: 0 is the RTSP connection,
// 1 RTP, 2 RTCP. Reader 5's RTP socket is 5 * 4 + 1 = 21, and Run undoes it with 21 >> 2 = 5 and
// 21 & 3 = 1.
uint64_t Tag(int id, int kind) { return static_cast<uint64_t>(id) << 2 | static_cast<uint64_t>(kind); }

void Fleet::Send(Reader& r, const std::string& method, const std::string& url, const std::string& extra)
{
    // extra holds complete header lines with their line ends, or nothing; the line end added after
    // it is the blank line that closes the request. The Session header appears once SETUP has been
    // answered.
    std::string q = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++r.cseq) + "\r\n";
    if (!r.session.empty())
        q += "Session: " + r.session + "\r\n";
    q += extra + "\r\n";
    // Requests are small: the socket's buffer takes them whole.
    if (send(r.fd, q.data(), q.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(q.size()))
        r.in.clear();
}

void Fleet::Start(int ep, Reader& r)
{
    // Used for first starts and for retries, so whatever the last attempt left is cleared. Close
    // has already set the sockets to -1, which the port loop below depends on.
    r.in.clear();
    r.inAt = 0;
    r.session.clear();
    r.base.clear();
    r.haveSeq = false;
    r.refusedBusy = false;
    ++r.tries;
    if (!config_.tcp) {
        // An even port and the one above it, both bound, so that RTCP sent
        // to the reader is taken and not turned into ICMP errors.
        for (int attempt = 0; attempt < 64 && r.rtp < 0; ++attempt) {
            // Even ports from 16000 to 55998, first choice by index: reader 3 tries 16006, and if
            // that is taken 16000 + 2 * 7922 = 31844. The large step moves it away from ports its
            // neighbours use.
            int port = 16000 + 2 * ((r.id + attempt * 7919) % 20000);
            int a = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0), b = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            int size = 256 * 1024;
            setsockopt(a, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
            sockaddr_in x = Loopback(port), y = Loopback(port + 1);
            // The second bind is only tried when the first worked, and a failure of either closes
            // both, so a half-bound pair is not kept.
            if (bind(a, reinterpret_cast<sockaddr*>(&x), sizeof x) == 0 &&
                bind(b, reinterpret_cast<sockaddr*>(&y), sizeof y) == 0) {
                r.rtp = a;
                r.rtcp = b;
                r.clientPort = port;
            } else {
                close(a);
                close(b);
            }
        }
        // No pair in 64 attempts: the reader fails for good here, without the retry that Fail
        // would give it.
        if (r.rtp < 0) {
            r.state = kFailed;
            failed_.fetch_add(1);
            return;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = Tag(r.id, 1);
        epoll_ctl(ep, EPOLL_CTL_ADD, r.rtp, &e);
        e.data.u64 = Tag(r.id, 2);
        epoll_ctl(ep, EPOLL_CTL_ADD, r.rtcp, &e);
    }
    r.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Only TCP readers get the larger buffer, as media shares their connection. It is set before
    // connect because the window scale is agreed during the handshake.
    int rcv = 1 << 20;
    if (config_.tcp)
        setsockopt(r.fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    sockaddr_in a = Loopback(0);
    const std::string& u = config_.url;
    size_t colon = u.find(':', 7), slash = u.find('/', 7);
    a.sin_port = htons(static_cast<uint16_t>(atoi(u.substr(colon + 1, slash - colon - 1).c_str())));
    // Non-blocking, so it normally returns before the connection stands; Run reads the outcome
    // when epoll reports the socket.
    connect(r.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    r.state = kConnecting;
    epoll_event e{};
    // EPOLLOUT is what reports the finished connection. Run takes it off again afterwards, since
    // an idle socket is nearly always writable and would wake the thread without end.
    e.events = EPOLLIN | EPOLLOUT;
    e.data.u64 = Tag(r.id, 0);
    epoll_ctl(ep, EPOLL_CTL_ADD, r.fd, &e);
}

void Fleet::Close(int, Reader& r)
{
    for (int* fd : {&r.fd, &r.rtp, &r.rtcp}) {
        if (*fd >= 0)
            close(*fd); // leaves the epoll set with it
        *fd = -1;
    }
}

void Fleet::Fail(int ep, Reader& r, bool busy)
{
    // Read before the state changes below: only a reader that raised playing_ may lower it.
    bool wasPlaying = r.state == kPlaying;
    Close(ep, r);
    if (wasPlaying) {
        playing_.fetch_sub(1);
        dropped_.fetch_add(1);
    }
    if (busy) {
        busy_.fetch_add(1);
        r.refusedBusy = true;
    }
    // Busy refusals are tried again without limit until NoRetry is called; other failures give up
    // at the fifth start. tries is not reset by success, so it counts starts over the whole run.
    if (noRetry_.load() || (!busy && r.tries >= 5)) {
        r.state = kFailed;
        failed_.fetch_add(1);
        return;
    }
    // Refused or failed: tried again a little later.
    r.state = kRetry;
    // Between 0.25 and 0.349 s by index, so that readers refused together don't all return
    // together: reader 142 waits 0.292 s.
    r.retryAt = Now() + 0.25 + 0.001 * (r.id % 100);
}

std::string HeaderValue(const std::string& head, const char* name)
{
    // The search starts at the first line end, so the status line is never taken for a header.
    size_t n = strlen(name);
    for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        // Names are compared without regard to case, and the colon must follow directly, so a
        // longer name with the same beginning does not match.
        if (strncasecmp(head.c_str() + at + 2, name, n) == 0 && head[at + 2 + n] == ':') {
            size_t v = at + 3 + n;
            while (v < head.size() && head[v] == ' ')
                ++v;
            return head.substr(v, head.find("\r\n", v) - v);
        }
    }
    return std::string();
}

bool Fleet::OnReply(int ep, Reader& r, const std::string& head, const std::string& body)
{
    // A false return means Fail has closed the reader, and the caller must stop working on its
    // buffer.
    if (head.compare(0, 12, "RTSP/1.0 200") != 0) {
        // The engine's busy text is a status line of its own.
        Fail(ep, r, head.find("busy") != std::string::npos);
        return false;
    }
    switch (r.state) {
    case kDescribe: {
        // Track addresses are relative to Content-Base when the server sends one, otherwise to the
        // URL that was asked for.
        r.base = HeaderValue(head, "Content-Base");
        if (r.base.empty())
            r.base = config_.url;
        // Looks for the control line after the video line, so that one for the whole session,
        // which stands earlier, is not taken for the track's.
        size_t m = body.find("m=video");
        size_t c = body.find("a=control:", m == std::string::npos ? 0 : m);
        // 10 is the length of the text searched for; the value runs to the end of its line.
        std::string control = c == std::string::npos ? "" : body.substr(c + 10, body.find_first_of("\r\n", c) - c - 10);
        // A full address is used as it stands. A relative one is joined with exactly one slash
        // added if the base lacks it: a base ending in /live/bench and track1 give
        // /live/bench/track1.
        std::string url = control.compare(0, 7, "rtsp://") == 0
                              ? control
                              : r.base + (!r.base.empty() && r.base.back() == '/' ? "" : "/") + control;
        // Over TCP, RTP is asked for on channel 0 and RTCP on 1, which OnTcp takes for granted.
        // Over UDP the pair is the one Start has bound.
        std::string transport =
            config_.tcp ? "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"
                        : "Transport: RTP/AVP;unicast;client_port=" + std::to_string(r.clientPort) + "-" +
                              std::to_string(r.clientPort + 1) + "\r\n";
        Send(r, "SETUP", url, transport);
        r.state = kSetup;
        break;
    }
    case kSetup: {
        std::string s = HeaderValue(head, "Session");
        // Only the id is sent back, without parameters: 1234;timeout=60 becomes 1234. With no
        // semicolon find returns npos and the whole value is kept.
        r.session = s.substr(0, s.find(';'));
        Send(r, "PLAY", r.base, "Range: npt=0.000-\r\n");
        r.state = kPlay;
        break;
    }
    case kPlay:
        // Media that overtakes this reply is ignored, as OnPacket only takes packets in the
        // playing state.
        r.state = kPlaying;
        r.keepAliveAt = Now() + 20;
        playing_.fetch_add(1);
        break;
    default: break; // keep-alive replies
    }
    return true;
}

void Fleet::OnPacket(Reader& r, const uint8_t* p, size_t n)
{
    // 12 bytes is the smallest RTP header; anything shorter has no full header to read.
    if (n < 12 || r.state != kPlaying)
        return;
    uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
    bool count = counting_.load(std::memory_order_relaxed);
    if (r.haveSeq && count) {
        // The difference is taken modulo 65536, so the wrap needs no case of its own: 1 after
        // 65535 gives 2, one packet lost. 98 after 100 gives 65534, in the upper half, and counts
        // as a repeat or a late packet.
        uint16_t d = static_cast<uint16_t>(seq - r.lastSeq);
        if (d == 0 || d >= 0x8000)
            ++r.dup;
        else if (d > 1)
            r.lost += d - 1u;
    }
    // Only moves forward, so a late packet doesn't make the next one look like a gap. It is kept
    // up outside the counting window too, so the first counted packet is compared with its real
    // predecessor.
    if (!r.haveSeq || static_cast<uint16_t>(seq - r.lastSeq) < 0x8000)
        r.lastSeq = seq;
    r.haveSeq = true;
    if (count) {
        ++r.packets;
        r.bytes += n;
    }
}

void Fleet::OnTcp(int ep, Reader& r)
{
    char buf[65536];
    for (;;) {
        ssize_t n = recv(r.fd, buf, sizeof buf, 0);
        if (n > 0) {
            r.in.append(buf, static_cast<size_t>(n));
            // A read that doesn't fill the buffer has most likely emptied the socket; if more
            // arrives, level-triggered epoll reports it again, so a further recv would be wasted.
            if (n < static_cast<ssize_t>(sizeof buf))
                break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Closed by the server or broken. A busy refusal may come just before the close, so what
        // was received is searched for it first.
        Fail(ep, r, r.in.find("busy") != std::string::npos);
        return;
    }
    // Interleaved media and RTSP replies arrive mixed on one connection. The loop takes whole
    // items off the front and leaves an incomplete one for the next read.
    while (r.inAt < r.in.size()) {
        const char* p = r.in.data() + r.inAt;
        size_t left = r.in.size() - r.inAt;
        if (p[0] == '$') {
            if (left < 4)
                break;
            // An interleaved frame is a dollar sign, the channel, a 16-bit length and the data.
            // The casts matter because char may be signed: 05 78 is 1400, and inAt then moves by
            // 1404.
            size_t len = static_cast<uint8_t>(p[2]) << 8 | static_cast<uint8_t>(p[3]);
            if (left < 4 + len)
                break;
            // Channel 0 is RTP; other channels are skipped by their length.
            if (p[1] == 0)
                OnPacket(r, reinterpret_cast<const uint8_t*>(p + 4), len);
            r.inAt += 4 + len;
            continue;
        }
        size_t end = r.in.find("\r\n\r\n", r.inAt);
        if (end == std::string::npos) {
            // Lets a busy refusal be recognised even before a blank line has closed it.
            if (r.in.find("busy", r.inAt) != std::string::npos) {
                Fail(ep, r, true);
                return;
            }
            break;
        }
        // Keeps the line end of the last header, which HeaderValue needs to find that value's end.
        std::string head = r.in.substr(r.inAt, end + 2 - r.inAt);
        // Without the header the value is empty and atoi gives 0, so the reply has no body.
        size_t bodyLen = static_cast<size_t>(atoi(HeaderValue(head, "Content-Length").c_str()));
        if (r.in.size() < end + 4 + bodyLen)
            break;
        std::string body = r.in.substr(end + 4, bodyLen);
        r.inAt = end + 4 + bodyLen;
        if (!OnReply(ep, r, head, body))
            return;
    }
    // Moves the rest to the front only once at least half is used up. The bytes moved are then
    // never more than the bytes already parsed, which keeps the total cost linear.
    if (r.inAt > 0 && r.inAt * 2 >= r.in.size()) {
        r.in.erase(0, r.inAt);
        r.inAt = 0;
    }
}

void Fleet::Run(int t)
{
    // Each thread has its own epoll set and receive buffers and serves only its own readers, so
    // nothing here takes a lock.
    int ep = epoll_create1(0);
    constexpr int kBatch = 64;
    // 64 slots of 2048 bytes, enough for the 1400-byte packets of this stream. The first slot also
    // serves as scratch space for RTCP.
    std::vector<uint8_t> store(kBatch * 2048);
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        iov[i].iov_base = store.data() + i * 2048;
        iov[i].iov_len = 2048;
        // No address or control buffer is asked for, so the kernel changes nothing in the headers
        // that would have to be reset, and they are reused for every call.
        msgs[i] = mmsghdr{};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    epoll_event events[256];
    double nextHousekeeping = 0;
    while (!stop_.load()) {
        // The 10 ms limit keeps the stop flag and the housekeeping below going when no socket has
        // anything to report.
        int n = epoll_wait(ep, events, 256, 10);
        // A fleet thread that is not waiting in epoll costs the sender no
        // wake-up per datagram: a short nap after a light round lets the
        // readers' buffers gather a few packets, as a player's reads would.
        if (n < 256)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int i = 0; i < n; ++i) {
            int id = static_cast<int>(events[i].data.u64 >> 2);
            int kind = static_cast<int>(events[i].data.u64 & 3);
            Reader& r = readers_[static_cast<size_t>(id)];
            if (kind == 0 && r.fd >= 0) {
                if (r.state == kConnecting) {
                    int err = 0;
                    socklen_t l = sizeof err;
                    // Tells how the non-blocking connect ended; 0 means connected.
                    getsockopt(r.fd, SOL_SOCKET, SO_ERROR, &err, &l);
                    if (err != 0) {
                        Fail(ep, r, false);
                        continue;
                    }
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.u64 = Tag(r.id, 0);
                    epoll_ctl(ep, EPOLL_CTL_MOD, r.fd, &e);
                    r.state = kDescribe;
                    Send(r, "DESCRIBE", config_.url, "Accept: application/sdp\r\n");
                    // Usually only the writable event has come and there is no reply to read yet.
                    if (!(events[i].events & EPOLLIN))
                        continue;
                }
                OnTcp(ep, r);
            } else if (kind == 1 && r.rtp >= 0) {
                for (;;) {
                    int got = recvmmsg(r.rtp, msgs, kBatch, MSG_DONTWAIT, nullptr);
                    if (got <= 0)
                        break;
                    for (int k = 0; k < got; ++k)
                        OnPacket(r, store.data() + k * 2048, msgs[k].msg_len);
                    // Fewer than a full batch means the socket is empty, which saves a last call
                    // that would return nothing.
                    if (got < kBatch)
                        break;
                }
            } else if (kind == 2 && r.rtcp >= 0) {
                // Read and thrown away; left unread, RTCP would keep waking level-triggered epoll.
                while (recv(r.rtcp, store.data(), 2048, MSG_DONTWAIT) > 0) {
                }
            }
        }
        double now = Now();
        if (now < nextHousekeeping)
            continue;
        // Starts, retries and keep-alives are looked at about every 10 ms and not after every
        // batch, because the walk covers all of the thread's readers.
        nextHousekeeping = now + 0.01;
        int allowed = allowed_.load();
        // With 4 threads, thread 1 takes readers 1, 5, 9 and so on. The clean-up at the end uses
        // the same split, as a reader's id is its index.
        for (size_t i = static_cast<size_t>(t); i < readers_.size(); i += static_cast<size_t>(config_.threads)) {
            Reader& r = readers_[i];
            if (r.state == kIdle && static_cast<int>(i) < allowed)
                Start(ep, r);
            else if (r.state == kRetry && now >= r.retryAt)
                Start(ep, r);
            else if (r.state == kPlaying && now >= r.keepAliveAt) {
                // Sent every 20 s so that the server doesn't time the session out; OnReply lets
                // the answer pass without a change of state.
                Send(r, "OPTIONS", r.base, "");
                r.keepAliveAt = now + 20;
            }
        }
    }
    // Close and not Fail, so that ending the run isn't counted as dropped connections.
    for (Reader& r : readers_)
        if (r.id % config_.threads == t)
            Close(ep, r);
    close(ep);
}

// -------------------------------------------------------------------- phases

struct PhaseResult {
    std::string server, transport;
    int readers = 0, connected = 0;
    bool limitPhase = false, extraRefused = false;
    uint64_t published = 0, publishedBytes = 0;
    uint64_t minPackets = 0;
    double meanPackets = 0, meanBytes = 0;
    // anomalous counts readers with a gap, a repeat or no packets at all, not the packets
    // concerned.
    int anomalous = 0, dropped = 0;
    long long kernelDrops = 0;
    // The CPU figures are CPU seconds per second, that is cores in use; rss is in MB.
    double cpuIdle = 0, cpuLoaded = 0, rss = 0;
    bool ok = false;
};

// Runs one server from start to stop: cost without readers first, then the ramp, then the measured
// window. server is a copy, so a phase has a process and ports of its own.
PhaseResult RunPhase(Server server, bool tcp, int readers, bool limitPhase, double seconds, const Stream& stream,
                     const std::string& clip, int fleetThreads)
{
    PhaseResult res;
    res.server = server.name;
    res.transport = tcp ? "tcp" : "udp";
    res.readers = readers;
    res.limitPhase = limitPhase;
    // The scaling phases get 16 sessions to spare, so the limit is not what is measured.
    // StartServer passes the value on to Streamhub only.
    int limit = limitPhase ? 256 : readers + 16;
    if (!StartServer(&server, limit, clip)) {
        fprintf(stderr, "streamhub_bench: the %s server did not start\n", server.name);
        StopServer(&server);
        return res;
    }
    Feeder feeder(stream, server.feedPort);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The server's own cost with nobody reading.
    const double idleWindow = std::min(seconds, 5.0);
    double c0 = ProcessCpu(server.pid), t0 = Now();
    std::this_thread::sleep_for(std::chrono::duration<double>(idleWindow));
    // CPU seconds divided by the time that really passed: 0.5 s used in 5 s is 0.1 cores.
    res.cpuIdle = (ProcessCpu(server.pid) - c0) / (Now() - t0);

    FleetConfig fc;
    fc.url = server.url;
    fc.tcp = tcp;
    fc.threads = fleetThreads;
    // The extra reader exists from the start but stays idle, because the ramp doesn't allow more
    // than the first 256.
    int fleetSize = readers + (limitPhase && server.streamhub ? 1 : 0);
    Fleet fleet(fc, fleetSize);
    // Ramp: 200 readers a second.
    // Generous on a loaded machine: a refused reader tries again.
    double rampStart = Now(), deadline = rampStart + readers / 200.0 + 60;
    while (Now() < deadline && fleet.Playing() < readers) {
        // After half a second 101 readers may start; the 1 lets the first begin at once.
        int allow = std::min(readers, static_cast<int>((Now() - rampStart) * 200) + 1);
        fleet.Allow(allow);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (limitPhase && server.streamhub) {
        // One more beyond the shipped limit: refused with the busy text.
        fleet.NoRetry();
        // Readers refused during the ramp are counted as well, so only an increase from here on
        // speaks for the extra one.
        int before = fleet.BusyRefusals();
        fleet.Allow(fleetSize);
        // Waits up to about 15 s, and ends early if more readers play than the limit should allow,
        // as then the extra one was let in.
        for (int i = 0; i < 1500 && fleet.BusyRefusals() == before && fleet.Playing() <= readers; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.extraRefused = fleet.BusyRefusals() > before && fleet.Playing() == readers;
    }
    // Lets the work of connecting die down, so that it isn't charged to the measured window.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    res.connected = fleet.Playing();
    // The starting values are read just before counting begins; the differences after the window
    // are what is reported.
    long long k0 = UdpReceiveBufferErrors();
    c0 = ProcessCpu(server.pid);
    t0 = Now();
    fleet.Count(true);
    feeder.counting.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    feeder.counting.store(false);
    double t1 = Now();
    // Divided by the time measured and not by the time asked for, since a sleep can last longer.
    res.cpuLoaded = (ProcessCpu(server.pid) - c0) / (t1 - t0);
    // Both ends of the window move by the same delivery delay.
    fleet.Count(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    res.kernelDrops = UdpReceiveBufferErrors() - k0;
    res.published = feeder.counted.load();
    res.publishedBytes = feeder.countedBytes.load();
    // Has to come before StopServer, because the figure goes away with the process.
    res.rss = PeakRss(server.pid);
    // Joins the fleet threads; only then may the readers' plain counters be read below.
    fleet.Stop();
    res.dropped = fleet.Dropped();
    uint64_t sum = 0, sumBytes = 0;
    int counted = 0;
    res.minPackets = UINT64_MAX;
    for (const Reader& r : fleet.Readers()) {
        // Left out because its zero packets would pull the minimum to 0 and count as an anomaly.
        if (r.refusedBusy && r.state == kFailed)
            continue; // the one beyond the limit
        ++counted;
        sum += r.packets;
        sumBytes += r.bytes;
        res.minPackets = std::min(res.minPackets, r.packets);
        // A reader that got nothing shows neither loss nor repeats, so it needs a test of its own.
        if (r.lost || r.dup || r.packets == 0)
            ++res.anomalous;
    }
    if (counted == 0)
        res.minPackets = 0;
    res.meanPackets = counted ? static_cast<double>(sum) / counted : 0;
    res.meanBytes = counted ? static_cast<double>(sumBytes) / counted : 0;
    res.ok = true;
    StopServer(&server);
    return res;
}

void Print(const PhaseResult& r, double seconds)
{
    printf("\n%s over %s, %d readers%s\n", r.server.c_str(), r.transport.c_str(), r.readers,
           r.limitPhase ? (r.server == "streamhub" ? " (shipped session limit 256)" : "") : " (scaling)");
    if (!r.ok) {
        printf("  did not run\n");
        return;
    }
    printf("  readers connected        %d of %d", r.connected, r.readers);
    if (r.limitPhase && r.server == "streamhub")
        printf("; reader 257 refused with the busy text: %s", r.extraRefused ? "yes" : "NO");
    printf("\n");
    printf("  packets published        %llu in %.0f s (%.1f/s, %.2f Mbit/s)\n",
           static_cast<unsigned long long>(r.published), seconds, r.published / seconds,
           r.publishedBytes * 8 / seconds / 1e6);
    printf("  packets per reader       min %llu, mean %.1f\n", static_cast<unsigned long long>(r.minPackets),
           r.meanPackets);
    printf("  readers with loss or dup %d (connections dropped: %d)\n", r.anomalous, r.dropped);
    // Compares the mean reader's bytes with the feeder's, RTP headers included on both sides; with
    // nothing published it prints 0 instead of dividing by zero.
    printf("  rate delivered           %.2f %% of the published bytes (mean reader)\n",
           r.publishedBytes ? 100.0 * r.meanBytes / static_cast<double>(r.publishedBytes) : 0.0);
    printf("  kernel UDP buffer drops  %lld\n", r.kernelDrops);
    // The idle cost is taken off before sharing out: 0.50 cores loaded and 0.10 idle with 2000
    // readers is 0.0002 cores each, printed as 200 us/s.
    double perReader = r.connected ? (r.cpuLoaded - r.cpuIdle) / r.connected : 0;
    printf("  server CPU per reader    %.1f us/s (server %.3f cores at %d readers, %.3f at 0)\n", perReader * 1e6,
           r.cpuLoaded, r.connected, r.cpuIdle);
    printf("  server peak RSS          %.1f MB\n", r.rss);
    fflush(stdout);
}

int Usage()
{
    fprintf(stderr, "usage: streamhub_bench [--readers N] [--seconds S] [--transport tcp|udp|both]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the option parsing, which would answer this argument with the usage text.
    if (argc == 6 && strcmp(argv[1], "--streamhub-host") == 0)
        return HostMain(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5]);
    int readers = 2000;
    double seconds = 20;
    std::string transport = "both";
    // An option at the end without its value fails the i + 1 test and falls through to the usage
    // text.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--readers" && i + 1 < argc)
            readers = atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = atof(argv[++i]);
        else if (a == "--transport" && i + 1 < argc)
            transport = argv[++i];
        else
            return Usage();
    }
    // Also catches values that are not numbers, as atoi and atof turn them into 0.
    if (readers < 1 || seconds <= 0 || (transport != "tcp" && transport != "udp" && transport != "both"))
        return Usage();
    signal(SIGPIPE, SIG_IGN);
    rlimit nofile{};
    getrlimit(RLIMIT_NOFILE, &nofile);
    // Raises the soft limit to the hard one. A UDP reader takes three descriptors, so 2000 readers
    // need 6000, and the server processes inherit the limit.
    nofile.rlim_cur = nofile.rlim_max;
    setrlimit(RLIMIT_NOFILE, &nofile);

    std::string clip = (std::string(STREAMHUB_BENCH_DIR) + "/bench-720p25-4M.264");
    struct stat st{};
    // The clip is made only when it is missing or empty; later runs use the same file.
    if (stat(clip.c_str(), &st) != 0 || st.st_size == 0) {
        fprintf(stderr, "streamhub_bench: making %s with x264\n", clip.c_str());
        std::string cmd = (std::string("sh ") + STREAMHUB_BENCH_SCRIPT_DIR + "/make_bench_stream.sh ") + clip;
        if (system(cmd.c_str()) != 0)
            return 1;
    }
    Stream stream = Packetise(FileBytes(clip));
    // Both parameter sets are required, since HostMain passes them to the publish.
    if (stream.packets.empty() || stream.sps.empty() || stream.pps.empty()) {
        fprintf(stderr, "streamhub_bench: %s has no H.264 stream\n", clip.c_str());
        return 1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the cores this process may run on, which can be fewer than the machine has.
    sched_getaffinity(0, sizeof set, &set);
    int cores = CPU_COUNT(&set);
    // Half the cores, but at least 2 and at most 8, to leave room for the server: 12 cores give 6
    // threads, 32 give 8.
    int fleetThreads = std::max(2, std::min(8, cores / 2));
    printf("streamhub_bench: %d cores usable (%ld online), %d fleet threads, descriptor limit %llu\n", cores,
           sysconf(_SC_NPROCESSORS_ONLN), fleetThreads, static_cast<unsigned long long>(nofile.rlim_cur));
    printf("stream: 1280x720 at 25 fps, %d pictures looped, %zu RTP packets, %.2f Mbit/s; window %.0f s a phase\n",
           stream.frames, stream.packets.size(), stream.bytes * 8.0 / (stream.frames / 25.0) / 1e6, seconds);
    fflush(stdout);

    std::vector<bool> transports;
    if (transport != "udp")
        transports.push_back(true);
    if (transport != "tcp")
        transports.push_back(false);
    // The run with 256 readers is always made; asking for 256 doesn't make it twice.
    std::vector<int> scales = {256};
    if (readers != 256)
        scales.push_back(readers);
    std::vector<PhaseResult> results;
    for (bool tcp : transports) {
        for (int n : scales) {
            for (bool sh : {true, false}) {
                Server s;
                s.name = sh ? "streamhub" : "gstreamer";
                s.streamhub = sh;
                // Phases run one after the other, so the two servers never compete for the CPU. A
                // size of 256 also selects the limit check.
                results.push_back(RunPhase(s, tcp, n, n == 256, seconds, stream, clip, fleetThreads));
                Print(results.back(), seconds);
            }
        }
    }
    printf("\nsummary (CPU per reader in us/s; rate = mean delivered / published)\n");
    printf("  %-10s %-4s %7s %9s %8s %9s %10s %8s\n", "server", "tcp", "readers", "connected", "lossy", "rate %",
           "cpu/reader", "RSS MB");
    for (const PhaseResult& r : results) {
        double perReader = r.connected ? (r.cpuLoaded - r.cpuIdle) / r.connected : 0;
        printf("  %-10s %-4s %7d %9d %8d %9.2f %10.1f %8.1f\n", r.server.c_str(), r.transport.c_str(), r.readers,
               r.connected, r.anomalous,
               r.publishedBytes ? 100.0 * r.meanBytes / static_cast<double>(r.publishedBytes) : 0.0, perReader * 1e6,
               r.rss);
    }
    return 0;
}
