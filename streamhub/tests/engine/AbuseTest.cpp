// Peers that misbehave: the server stays bounded in memory and never hangs.
#include "EngineFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

using namespace shubtest;

namespace {

// Pushes up to total bytes without blocking for longer than ms; the bytes
// that went out.
size_t PushFor(int fd, size_t total, int ms)
{
    int fl = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
    std::string chunk(65536, 'z');
    size_t sent = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (sent < total && std::chrono::steady_clock::now() < end) {
        ssize_t n = send(fd, chunk.data(), std::min(chunk.size(), total - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            break;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 20);
    }
    fcntl(fd, F_SETFL, fl);
    return sent;
}

// The "i %d" field (bytes waiting in the input) of a logged line.
long InputField(const std::string& line)
{
    std::smatch m;
    if (std::regex_search(line, m, std::regex(", i (\\d+), o ")))
        return std::stol(m[1]);
    return -1;
}

} // namespace

TEST_F(EngineFixture, InputThatIsNeverConsumedEndsTheConnection)
{
    StartEngine();
    int fd = Connect(port_);
    ASSERT_EQ("ok\n", Echo(fd, "ok\n"));
    // 20 MB without a line end: the decoder always wants more.
    size_t sent = PushFor(fd, 20u << 20, 10000);
    EXPECT_LT(sent, 20u << 20);
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 1; }));
    EXPECT_EQ(1, TheEvents().Count("error"));
    bool found = false;
    for (const std::string& l : LogCapture::Snapshot()) {
        if (l.find("session(1024.0) error, r ") == 0) {
            found = true;
            long held = InputField(l);
            EXPECT_GT(held, static_cast<long>(SHUB_IocpServer::kInputLimit));
            EXPECT_LT(held, static_cast<long>(SHUB_IocpServer::kInputLimit + (1 << 20)));
        }
    }
    EXPECT_TRUE(found);
    close(fd);
    int again = Connect(port_);
    EXPECT_EQ("alive\n", Echo(again, "alive\n"));
    close(again);
}

TEST_F(EngineFixture, BusyConnectionStopsReadingAndTheSenderWaitsInTcp)
{
    StartEngine();
    int fd = Connect(port_);
    TheEvents().SetGate(false);
    ASSERT_TRUE(SendAll(fd, "SLOW\n"));
    ASSERT_TRUE(TheEvents().WaitFor([] { return TheEvents().slowEntered == 1; }));
    // Lines keep coming while the handler is busy: once the server holds
    // 256 KiB it stops reading and the peer's sends stall.
    size_t sent = PushFor(fd, 64u << 20, 1500);
    EXPECT_LT(sent, 40u << 20);
    TheEvents().SetGate(true);
    close(fd);
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 1; }, 20000));
}

TEST_F(EngineFixture, ReaderThatNeverReadsIsRefusedFurtherOutputAndClosedByTheWriteDeadline)
{
    // 60 s scaled to 6 s: far longer than queueing 50 MB takes.
    setenv("STREAMHUB_TIME_SCALE", "0.1", 1);
    StartEngine(60);
    unsetenv("STREAMHUB_TIME_SCALE");
    int stalled = Connect(port_);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    uint32_t id = IdOf(stalled);
    int other = Connect(port_);
    ASSERT_EQ("o\n", Echo(other, "o\n"));
    int accepted = 0;
    std::thread pusher([&] {
        std::string piece(65536, 'p');
        for (int i = 0; i < 800; ++i)
            if (SHUB_SendToSession(id, static_cast<int32_t>(piece.size()), piece.data(), 1, "\n") == 0)
                ++accepted;
    });
    pusher.join();
    EXPECT_TRUE(LogCapture::WaitFor("session(1024.0) would exit, invalid TO"));
    // The stalled peer keeps its read deadline alive but never reads; the
    // other keeps being served until the write deadline closes the stalled one.
    const std::string timedOut = "timeout " + std::to_string(id);
    for (int i = 0; i < 300; ++i) {
        SendAll(stalled, "k");
        ASSERT_EQ("o\n", Echo(other, "o\n"));
        if (TheEvents().WaitFor([&] { return TheEvents().Count("close") == 1; }, 200))
            break;
    }
    {
        auto l = TheEvents().Log();
        EXPECT_EQ(1, std::count(l.begin(), l.end(), timedOut));
        EXPECT_EQ(1, TheEvents().Count("timeout"));
    }
    EXPECT_TRUE(LogCapture::WaitFor("session(1024.0) timeout, r "));
    // Every message reached the completion handler, delivered or failed.
    EXPECT_TRUE(TheEvents().WaitFor([&] {
        int n = 0;
        for (const std::string& d : TheEvents().done)
            n += d.compare(0, 4, "pppp") == 0;
        return n == accepted;
    }));
    EXPECT_EQ("o\n", Echo(other, "o\n"));
    close(stalled);
    close(other);
}

TEST_F(EngineFixture, FiveThousandConnectAndCloseCycles)
{
    StartEngine();
    for (int i = 0; i < 5000; ++i) {
        int fd = Connect(port_);
        ASSERT_GE(fd, 0) << i;
        if (i % 2)
            SendAll(fd, "q\n");
        close(fd);
    }
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 5000; }, 60000));
    int fd = Connect(port_);
    uint32_t id = IdOf(fd);
    // Ids were given back: the table did not grow past its first block.
    EXPECT_LT(id & 0xFFFFu, 2048u);
    close(fd);
}

TEST_F(EngineFixture, PeersResettingMidWriteRaiseNoSigpipe)
{
    StartEngine();
    // The default disposition would end the process.
    ASSERT_EQ(SIG_DFL, signal(SIGPIPE, SIG_DFL));
    for (int round = 0; round < 20; ++round) {
        int fd = Connect(port_);
        ASSERT_TRUE(SendAll(fd, "BIG\n"));
        ReadN(fd, 1000 + static_cast<size_t>(round) * 3000);
        linger lg{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        close(fd);
    }
    EXPECT_TRUE(TheEvents().WaitFor([] { return TheEvents().Count("close") == 20; }, 20000));
    int fd = Connect(port_);
    EXPECT_EQ("fine\n", Echo(fd, "fine\n"));
    close(fd);
}

namespace {

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST(EngineDescriptors, AcceptFailuresAreLoggedWithoutSpinningAndServiceResumes)
{
    int ready[2], go[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(go));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The server, in a process with few descriptors. The descriptors run
        // out through files the process holds, not through sessions, so that
        // no session code runs while none is free (the sanitizers' own checks
        // need descriptors too).
        close(ready[0]);
        close(go[1]);
        rlimit rl{64, 64};
        setrlimit(RLIMIT_NOFILE, &rl);
        LogCapture log;
        TheEvents().Reset();
        SHUB_IocpServer engine(0, new TestFactory);
        engine.SetBindAddress("127.0.0.1");
        engine.SetIdleTimeout(60);
        if (engine.Start() != SHUB_IocpServer::kStartOk)
            _exit(10);
        int port = engine.BoundPort();
        std::vector<int> held;
        for (;;) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            held.push_back(fd);
        }
        if (write(ready[1], &port, sizeof port) != sizeof port)
            _exit(11);
        // Wait until accepts fail, then watch the CPU time for 2 s.
        for (int i = 0; i < 1000 && !LogCapture::Contains("AcceptEx() fail, errno 10024"); ++i)
            usleep(10000);
        if (!LogCapture::Contains("AcceptEx() fail, errno 10024"))
            _exit(12);
        double cpu0 = CpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        usleep(2000000);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = CpuSeconds() - cpu0;
        int code = cpu < wall * 0.2 ? 0 : 13;
        // Descriptors free again.
        for (int fd : held)
            close(fd);
        if (write(ready[1], &code, sizeof code) != sizeof code)
            _exit(14);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(15);
        engine.Teardown();
        _exit(0);
    }
    // A child that dies closes its ends, so the reads below cannot hang.
    close(ready[1]);
    close(go[0]);
    int port = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof port), read(ready[0], &port, sizeof port));
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) {
        int fd = Connect(port, 3000);
        if (fd >= 0)
            fds.push_back(fd);
    }
    ASSERT_EQ(5u, fds.size());
    int code = -1;
    ASSERT_EQ(static_cast<ssize_t>(sizeof code), read(ready[0], &code, sizeof code));
    EXPECT_EQ(0, code) << "the accept loop used too much CPU time";
    // The connections that waited are served now.
    for (int fd : fds)
        EXPECT_EQ("back\n", Echo(fd, "back\n"));
    for (int fd : fds)
        close(fd);
    char c = 1;
    ASSERT_EQ(1, write(go[1], &c, 1));
    int status = 0;
    // Bounded: the child tears down in well under this.
    for (int i = 0; i < 3000 && waitpid(child, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    close(ready[0]);
    close(go[1]);
}
