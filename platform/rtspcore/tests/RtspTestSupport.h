/*
 * Test helpers in two halves: peers that a client under test connects to, and tools that check
 * what it received. GstServer runs a server script as a child process and learns its port from the
 * child's output, while FakeRtspServer answers on a thread of its own from a handler function.
 * DecodeRtpVideo and DecodeFileVideo both run FFmpeg and return one hash per decoded frame, so
 * IsRunOf can tell whether the received frames are an unbroken part of the source. Child processes
 * start through Spawn and end through WaitChild, which also reaps them.
 */
#pragma once
// Test peers for the RTSP client: GStreamer's RTSP server in a child process,
// a closed port, a silent listener, a redirecting fake, and FFmpeg reading the
// received RTP back through an SDP.
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rtsptest {

// Returns the child's pid, or -1 when it could not be started. The first argument must be a full
// path, because posix_spawn does not search PATH. With stdoutFd given, only the child's standard
// output is redirected; the caller still owns and closes the descriptor.
inline pid_t Spawn(const std::vector<std::string>& args, int stdoutFd = -1)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
    // The pointers refer to the strings in args, which outlive the call; the list must end in a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number and may leave pid unspecified on failure, so it is set
    // back to -1 there.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits up to ms for the child; kills it when it is still running then.
inline int WaitChild(pid_t pid, int ms)
{
    int status = 0;
    // Polls every 10 ms, so 5000 gives 500 rounds; a value below 10 gives none and kills at once.
    for (int i = 0; i < ms / 10; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie stays behind. The -1 tells a timeout from a wait
    // status.
    waitpid(pid, &status, 0);
    return -1;
}

inline std::string TempDir()
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/rtsptest.XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Owns one server process. Start returns once the server has reported its port, Url builds
// addresses from that port, and the destructor ends the process if Stop has not done so already.
class GstServer {
public:
    // auth: "none", "basic" or "digest"; dumpDir: where the first client's
    // encoded streams are written, empty for none.
    bool Start(const std::string& auth = "none", const std::string& dumpDir = "", int frames = 100,
               bool multicast = false)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::vector<std::string> args;
        // Inside the multicast test the server lives in a namespace of its own.
        const char* ns = getenv("RTSPTEST_SERVER_NS");
        const char* addr = getenv("RTSPTEST_SERVER_ADDR");
        // Both variables are needed. nsenter then runs the server in the network namespace of the
        // process named by the first, and the second replaces the host passed to the server and
        // used by Url.
        if (ns && addr) {
            args = {"/usr/bin/nsenter", "-t", ns, "-n"};
            m_host = addr;
        }
        for (const std::string& a : {std::string("/usr/bin/python3"), std::string(RTSP_TEST_SERVER),
                                     std::string("--address"), m_host, std::string("--auth"), auth,
                                     std::string("--frames"), std::to_string(frames), std::string("--lifetime"),
                                     std::string("60")})
            args.push_back(a);
        if (multicast)
            args.push_back("--multicast");
        if (!m_ssrc.empty()) {
            args.push_back("--ssrc");
            args.push_back(m_ssrc);
        }
        // Later options win: e.g. {"--lifetime", "3"} or {"--audio-only"}.
        for (const std::string& a : extraArgs)
            args.push_back(a);
        if (!dumpDir.empty()) {
            args.push_back("--dump");
            args.push_back(dumpDir);
        }
        m_pid = Spawn(args, fds[1]);
        // The parent's copy of the write end must go: with it open, a server that dies early would
        // never cause end of file, and the loop below would run its full 20 seconds.
        close(fds[1]);
        if (m_pid < 0) {
            close(fds[0]);
            return false;
        }
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Gathers output until a whole line is there, since one read may return only part of it.
        // The 100 ms poll lets the deadline be checked while the server is quiet.
        while (std::chrono::steady_clock::now() < deadline && out.find('\n') == std::string::npos) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[256];
                ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                out.append(buf, size_t(n));
            }
        }
        close(fds[0]);
        // The line "PORT 8554" passes this check, and the number is read from offset 5, giving
        // 8554. On a false return the child may still run; Stop or the destructor ends it.
        if (out.compare(0, 5, "PORT ") != 0)
            return false;
        m_port = atoi(out.c_str() + 5);
        return m_port > 0;
    }
    ~GstServer() { Stop(SIGTERM); }
    // Sends the signal and allows 5 seconds before WaitChild kills the process. Clearing m_pid
    // makes a second call harmless, so a test can stop the server itself and let the destructor
    // run later.
    void Stop(int sig)
    {
        if (m_pid > 0) {
            kill(m_pid, sig);
            WaitChild(m_pid, 5000);
        }
        m_pid = -1;
    }
    int Port() const { return m_port; }
    // Both payloaders send this SSRC (text, e.g. "0x55667788"); set before Start.
    void SetSsrc(const std::string& ssrc) { m_ssrc = ssrc; }
    std::vector<std::string> extraArgs; // given to the server after the others
    std::string Url(const std::string& path = "/stream", const std::string& userInfo = "") const
    {
        return "rtsp://" + (userInfo.empty() ? "" : userInfo + "@") + m_host + ":" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_host = "127.0.0.1";
    std::string m_ssrc;
};

// A port on 127.0.0.1 that nothing listens on.
inline int ClosedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then
    // reads back.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    // Closed without ever listening, so a connection attempt is refused. Nothing reserves the port
    // afterwards: another process may take it.
    close(fd);
    return ntohs(a.sin_port);
}

// Accepts connections (the kernel does) but never answers.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The kernel completes handshakes for connections in the backlog without any accept, so a
        // client connects and then waits for a reply that never comes.
        listen(m_fd, 8);
        socklen_t l = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &l);
        m_port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A scripted RTSP server for one connection: replies come from a function of
// the request's method and CSeq; an empty reply sends nothing. Counts methods.
class FakeRtspServer {
public:
    using Handler = std::function<std::string(const std::string& method, int cseq)>;
    explicit FakeRtspServer(Handler handler) : m_handler(std::move(handler))
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 8);
        socklen_t l = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &l);
        m_port = ntohs(a.sin_port);
        pipe(m_wake);
        // Started last, because Run uses the listening socket and the wake pipe at once.
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeRtspServer()
    {
        (void)!write(m_wake[1], "x", 1);
        // The byte written above is never read, so the pipe stays readable and wakes Run in
        // whichever poll it waits. The descriptors are closed only after the join, as the thread
        // still uses them before that.
        m_thread.join();
        close(m_fd);
        close(m_wake[0]);
        close(m_wake[1]);
    }
    int Port() const { return m_port; }
    int Count(const std::string& method)
    {
        std::lock_guard<std::mutex> l(m_lock);
        // A method not seen yet counts 0. The lookup inserts that entry, so it changes the map and
        // needs the lock.
        return m_counts[method];
    }

private:
    // Thread body: waits up to 10 seconds for a client, then serves that one connection until the
    // client closes, 10 seconds pass without data, or the destructor wakes it.
    void Run()
    {
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(p, 2, 10000) <= 0 || p[1].revents)
            return;
        int c = accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        std::string in;
        for (;;) {
            pollfd q[2] = {{c, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(q, 2, 10000) <= 0 || q[1].revents)
                break;
            char buf[2048];
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            // TCP keeps no message bounds: a request may come in pieces or several in one read.
            // Bytes collect here until a blank line ends a request, and the inner loop takes out
            // each complete one. Requests are taken to have no body.
            in.append(buf, size_t(n));
            size_t end;
            while ((end = in.find("\r\n\r\n")) != std::string::npos) {
                std::string req = in.substr(0, end);
                in.erase(0, end + 4);
                std::string method = req.substr(0, req.find(' '));
                size_t cs = req.find("CSeq:");
                // atoi skips the space after the colon, so "CSeq: 3" gives 3; a request without
                // the header gets 0.
                int cseq = cs == std::string::npos ? 0 : atoi(req.c_str() + cs + 5);
                {
                    std::lock_guard<std::mutex> l(m_lock);
                    ++m_counts[method];
                }
                // Runs on the server thread with m_lock released, so a handler may call Count
                // without deadlock.
                std::string reply = m_handler(method, cseq);
                if (!reply.empty())
                    (void)!write(c, reply.data(), reply.size());
            }
        }
        close(c);
    }
    Handler m_handler;
    std::mutex m_lock;
    std::map<std::string, int> m_counts;
    int m_fd = -1;
    int m_port = 0;
    // Read end, then write end; a byte in it tells Run to finish.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

// Redirects every request to the given URL.
inline FakeRtspServer::Handler RedirectTo(const std::string& location)
{
    // The location is captured by value, because the handler is used long after this call has
    // returned.
    return [location](const std::string&, int cseq) {
        return "RTSP/1.0 302 Moved Temporarily\r\nCSeq: " + std::to_string(cseq) + "\r\nLocation: " + location +
               "\r\n\r\n";
    };
}

// Plays a stream that never sends a packet; answers keep-alives.
inline FakeRtspServer::Handler SilentStream()
{
    return [](const std::string& method, int cseq) {
        std::string head = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n";
        if (method == "OPTIONS")
            return head + "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n\r\n";
        if (method == "DESCRIBE") {
            std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\n"
                              "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v\r\n";
            return head + "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) +
                   "\r\n\r\n" + sdp;
        }
        // The two-second session timeout makes a client that honours it send keep-alives soon, so
        // a test need not wait long for them.
        if (method == "SETUP")
            return head + "Session: 42;timeout=2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        // PLAY, TEARDOWN, GET_PARAMETER and every other method get this plain success reply.
        return head + "Session: 42\r\n\r\n";
    };
}

// Looks for the port as the kernel's table prints it, in four upper-case hex digits after a colon:
// 5004 becomes ":138C". The table lists IPv4 sockets only.
inline bool UdpPortBound(int port)
{
    char hex[8];
    snprintf(hex, sizeof hex, ":%04X", port);
    std::string t = ReadFile("/proc/net/udp");
    return t.find(hex) != std::string::npos;
}

// The last field of each framemd5 line: the hash of one decoded frame.
inline std::vector<std::string> Hashes(const std::string& framemd5)
{
    std::vector<std::string> out;
    std::istringstream in(framemd5);
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with '#' are the header of the framemd5 output, not frames.
        if (line.empty() || line[0] == '#')
            continue;
        size_t c = line.rfind(',');
        if (c != std::string::npos)
            out.push_back(line.substr(line.find_first_not_of(' ', c + 1)));
    }
    return out;
}

// Decodes received video RTP packets with FFmpeg through an SDP made from the
// server's description, and gives the hashes of the decoded frames.
inline std::vector<std::string> DecodeRtpVideo(const std::string& serverSdp,
                                               const std::vector<std::string>& packets, int frames,
                                               const std::string& dir)
{
    int port = 0;
    // FFmpeg receives RTP on an even port and RTCP on the next one, so 40001 is rounded down to
    // 40000 and both are checked. ClosedPort only proves a TCP port free, hence the separate UDP
    // checks.
    for (int i = 0; i < 50 && !port; ++i) {
        int p = ClosedPort() & ~1;
        if (p > 1024 && !UdpPortBound(p) && !UdpPortBound(p + 1))
            port = p;
    }
    // Keep the session lines and the video medium; point it at our port.
    std::istringstream in(serverSdp);
    std::string line, sdp;
    bool inVideo = false, inMedia = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 2, "m=") == 0) {
            inMedia = true;
            inVideo = line.compare(0, 8, "m=video ") == 0;
            if (inVideo) {
                std::string rest = line.substr(8);
                // Replaces only the port: "m=video 0 RTP/AVP 96" becomes "m=video 40000 RTP/AVP
                // 96".
                line = "m=video " + std::to_string(port) + rest.substr(rest.find(' '));
            }
        }
        // The server's own connection addresses are dropped; the loopback address written before
        // the video medium takes their place.
        if (line.compare(0, 2, "c=") == 0)
            continue;
        // Skips the other media together with their attribute lines.
        if (inMedia && !inVideo)
            continue;
        if (line.compare(0, 2, "m=") == 0)
            sdp += "c=IN IP4 127.0.0.1\n";
        sdp += line + "\n";
    }
    std::string sdpPath = dir + "/video.sdp";
    std::ofstream(sdpPath) << sdp;
    std::string outPath = dir + "/rtp.framemd5";
    pid_t pid = Spawn({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-protocol_whitelist", "file,udp,rtp",
                       "-reorder_queue_size", "0", "-analyzeduration", "200000", "-threads", "1", "-i", sdpPath,
                       "-fps_mode", "passthrough", "-frames:v", std::to_string(frames), "-f", "framemd5", "-y",
                       outPath});
    // Waits up to 5 seconds for FFmpeg to bind the port, since datagrams sent before that would be
    // lost.
    for (int i = 0; i < 500 && !UdpPortBound(port); ++i)
        usleep(10000);
    {
        std::ofstream dump(dir + "/video.rtp", std::ios::binary);
        for (const std::string& p : packets) {
            // Each packet in the dump follows its length in two bytes, high byte first: 1400 bytes
            // gives 05 78.
            uint8_t len[2] = {uint8_t(p.size() >> 8), uint8_t(p.size())};
            dump.write(reinterpret_cast<const char*>(len), 2);
            dump << p;
        }
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    for (size_t i = 0; i < packets.size(); ++i) {
        sendto(fd, packets[i].data(), packets[i].size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // A pause of 1 ms after every eighth packet gives FFmpeg time to empty its socket buffer,
        // as UDP drops what does not fit.
        if (i % 8 == 7)
            usleep(1000);
    }
    close(fd);
    // FFmpeg exits by itself after the asked number of frames; if fewer arrive, the wait is cut
    // off after 15 seconds and the hashes written so far are used.
    WaitChild(pid, 15000);
    return Hashes(ReadFile(outPath));
}

// Uses the same single thread and passthrough timing as DecodeRtpVideo, so the hashes compare
// frame by frame, but sets no frame limit: the reference covers the whole file.
inline std::vector<std::string> DecodeFileVideo(const std::string& path, const std::string& dir)
{
    std::string outPath = dir + "/ref.framemd5";
    pid_t pid = Spawn({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path,
                       "-fps_mode", "passthrough", "-f", "framemd5", "-y", outPath});
    WaitChild(pid, 15000);
    return Hashes(ReadFile(outPath));
}

// True when got is a run of consecutive entries of ref.
inline bool IsRunOf(const std::vector<std::string>& got, const std::vector<std::string>& ref)
{
    // An empty result would match anywhere, so it counts as a failure.
    if (got.empty())
        return false;
    // With got {b, c} and ref {a, b, c, d}, start 1 matches. Adding the sizes instead of
    // subtracting keeps the test right when got is longer than ref.
    for (size_t start = 0; start + got.size() <= ref.size(); ++start) {
        bool ok = true;
        for (size_t i = 0; i < got.size() && ok; ++i)
            ok = got[i] == ref[start + i];
        if (ok)
            return true;
    }
    return false;
}

inline void RemoveDir(const std::string& dir)
{
    pid_t pid = Spawn({"/bin/rm", "-rf", dir});
    // A failed spawn must not reach WaitChild: kill with pid -1 signals every process the caller
    // may signal.
    if (pid > 0)
        WaitChild(pid, 5000);
}

} // namespace rtsptest
