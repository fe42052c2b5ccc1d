#include "AcceptHelper.h"
#include "CompletionPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace cport;

namespace {

// A connected loopback pair; a is non-blocking.
struct Pair {
    int a = -1, b = -1;
    Pair()
    {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(l, 1);
        socklen_t len = sizeof sa;
        getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len);
        b = socket(AF_INET, SOCK_STREAM, 0);
        connect(b, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        a = accept4(l, nullptr, nullptr, SOCK_NONBLOCK);
        close(l);
    }
    ~Pair()
    {
        if (a >= 0)
            close(a);
        if (b >= 0)
            close(b);
    }
};

void FillSendBuffer(int fd)
{
    std::vector<char> chunk(65536, 'x');
    while (send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }
}

} // namespace

TEST(CompletionPort, CompletionsComeOutInQueueOrder)
{
    Port port;
    ASSERT_TRUE(port.Valid());
    Pair p;
    ASSERT_TRUE(port.Associate(p.a, 77));
    Overlapped rd, wr, pk1, pk2;
    // Writable at once; readable only once the peer writes.
    port.Post(5, 1000, &pk1);
    EXPECT_EQ(kErrIoPending, port.RecvZero(p.a, &rd));
    uint32_t w = port.SendZero(p.a, &wr);
    EXPECT_TRUE(w == 0 || w == kErrIoPending);
    Completion c;
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&pk1, c.overlapped);
    EXPECT_EQ(5u, c.bytes);
    EXPECT_EQ(1000u, c.key);
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&wr, c.overlapped);
    EXPECT_EQ(77u, c.key);
    port.Post(0, 2000, &pk2);
    ASSERT_EQ(1, write(p.b, "z", 1));
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&pk2, c.overlapped);
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&rd, c.overlapped);
    // Readiness is kept: a second receive completes at once.
    EXPECT_EQ(0u, port.RecvZero(p.a, &rd));
    ASSERT_TRUE(port.GetQueued(&c, 0));
    EXPECT_EQ(&rd, c.overlapped);
}

TEST(CompletionPort, EmptyWaitTimesOutWith258)
{
    Port port;
    Completion c;
    c.overlapped = reinterpret_cast<Overlapped*>(1);
    EXPECT_FALSE(port.GetQueued(&c, 30));
    EXPECT_EQ(kErrWaitTimeout, c.error);
    EXPECT_EQ(nullptr, c.overlapped);
    EXPECT_FALSE(port.GetQueued(&c, 0));
    EXPECT_EQ(kErrWaitTimeout, c.error);
}

TEST(CompletionPort, PeerResetFailsPendingAndLaterOperationsWith64)
{
    Port port;
    Pair p;
    ASSERT_TRUE(port.Associate(p.a, 5));
    Completion c;
    Overlapped wr;
    port.SendZero(p.a, &wr);
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    Overlapped rd;
    ASSERT_EQ(kErrIoPending, port.RecvZero(p.a, &rd));
    linger lg{1, 0};
    setsockopt(p.b, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(p.b);
    p.b = -1;
    EXPECT_FALSE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&rd, c.overlapped);
    EXPECT_EQ(kErrNetnameDeleted, c.error);
    Overlapped rd2;
    EXPECT_EQ(kErrIoPending, port.RecvZero(p.a, &rd2));
    EXPECT_FALSE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&rd2, c.overlapped);
    EXPECT_EQ(kErrNetnameDeleted, c.error);
}

TEST(CompletionPort, CloseAbortsPendingWith995BeforeALaterPacket)
{
    Port port;
    Pair p;
    ASSERT_TRUE(port.Associate(p.a, 9));
    Completion c;
    Overlapped wr;
    port.SendZero(p.a, &wr);
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    FillSendBuffer(p.a);
    Overlapped rd, wr2, done;
    ASSERT_EQ(kErrIoPending, port.RecvZero(p.a, &rd));
    // Write readiness may still be set from before the fill; only the read is
    // sure to be pending.
    port.SendZero(p.a, &wr2);
    bool sawWrite = false;
    if (port.GetQueued(&c, 0)) {
        EXPECT_EQ(&wr2, c.overlapped);
        sawWrite = true;
    }
    EXPECT_EQ(0, port.CloseSocket(p.a));
    p.a = -1;
    port.Post(0, 3, &done);
    std::vector<Overlapped*> aborted;
    for (;;) {
        bool ok = port.GetQueued(&c, 2000);
        if (ok) {
            EXPECT_EQ(&done, c.overlapped);
            EXPECT_EQ(3u, c.key);
            break;
        }
        ASSERT_NE(nullptr, c.overlapped);
        EXPECT_EQ(kErrOperationAborted, c.error);
        EXPECT_EQ(9u, c.key);
        aborted.push_back(c.overlapped);
    }
    ASSERT_FALSE(aborted.empty());
    EXPECT_EQ(&rd, aborted[0]);
    EXPECT_EQ(sawWrite ? 1u : 2u, aborted.size());
}

TEST(CompletionPort, TwoWaitingThreadsGetDistinctCompletions)
{
    Port port;
    constexpr int kPackets = 200;
    std::vector<Overlapped> ovs(kPackets);
    std::vector<Overlapped*> got[2];
    std::atomic<int> total{0};
    auto waiter = [&](int w) {
        Completion c;
        while (total.load() < kPackets) {
            if (port.GetQueued(&c, 50)) {
                got[w].push_back(c.overlapped);
                ++total;
            }
        }
    };
    std::thread t0(waiter, 0), t1(waiter, 1);
    for (int i = 0; i < kPackets; ++i)
        port.Post(0, 1, &ovs[i]);
    t0.join();
    t1.join();
    std::set<Overlapped*> all(got[0].begin(), got[0].end());
    all.insert(got[1].begin(), got[1].end());
    EXPECT_EQ(static_cast<size_t>(kPackets), got[0].size() + got[1].size());
    EXPECT_EQ(static_cast<size_t>(kPackets), all.size());
}

// Each thread holds on to its completion until every thread has one: when
// one wait gathers several completions, or a handler queues the next one
// itself and then blocks, the others must still reach the threads asleep, or
// the holders wait for ever.
TEST(CompletionPort, CompletionsReachEveryWaitingThreadWhileHandlersBlock)
{
    constexpr int kThreads = 3;
    enum Source { kPosted, kSockets, kFromHandler };
    for (Source source : {kPosted, kSockets, kFromHandler}) {
        SCOPED_TRACE(source == kPosted ? "posted packets" : source == kSockets ? "socket readiness" : "posted by handlers");
        Port port;
        std::vector<std::unique_ptr<Pair>> pairs;
        std::vector<Overlapped> ovs(kThreads);
        for (int i = 0; source == kSockets && i < kThreads; ++i) {
            pairs.emplace_back(new Pair);
            ASSERT_TRUE(port.Associate(pairs.back()->a, 10 + i));
            ASSERT_EQ(kErrIoPending, port.RecvZero(pairs.back()->a, &ovs[i]));
        }
        std::atomic<int> taken{0};
        std::atomic<int> sawAll{0};
        auto worker = [&] {
            Completion c;
            if (!port.GetQueued(&c, 5000))
                return;
            int mine = ++taken;
            if (source == kFromHandler && mine < kThreads)
                port.Post(0, 1, &ovs[mine]);
            for (int k = 0; k < 300 && taken.load() < kThreads; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (taken.load() == kThreads)
                ++sawAll;
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(worker);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let them fall asleep
        for (int i = 0; i < (source == kFromHandler ? 1 : kThreads); ++i) {
            if (source == kSockets)
                EXPECT_EQ(1, write(pairs[i]->b, "r", 1));
            else
                port.Post(0, 1, &ovs[i]);
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(kThreads, taken.load());
        EXPECT_EQ(kThreads, sawAll.load());
    }
}

TEST(CompletionPort, OperationOnUnassociatedSocketIsRefused)
{
    Port port;
    Pair p;
    Overlapped rd;
    EXPECT_EQ(kWsaInvalid, port.RecvZero(p.a, &rd));
    EXPECT_TRUE(port.Associate(p.a, 1));
    EXPECT_FALSE(port.Associate(p.a, 1));
}

TEST(CompletionPort, WouldBlockClearsWriteReadiness)
{
    Port port;
    Pair p;
    ASSERT_TRUE(port.Associate(p.a, 4));
    Completion c;
    Overlapped wr;
    port.SendZero(p.a, &wr);
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    std::vector<char> chunk(65536, 'y');
    iovec v{chunk.data(), chunk.size()};
    while (SendGather(p.a, &v, 1) > 0) {
    }
    EXPECT_EQ(kWsaWouldBlock, LastError());
    EXPECT_EQ(kErrIoPending, port.SendZero(p.a, &wr));
    EXPECT_FALSE(port.GetQueued(&c, 20));
    // Draining the peer makes it writable again.
    std::vector<char> sink(1 << 20);
    for (int i = 0; i < 64; ++i)
        if (recv(p.b, sink.data(), sink.size(), MSG_DONTWAIT) <= 0)
            break;
    ASSERT_TRUE(port.GetQueued(&c, 2000));
    EXPECT_EQ(&wr, c.overlapped);
}

TEST(CompletionPort, ErrnoMapsToWindowsNumbers)
{
    struct Case {
        int err;
        bool completion;
        uint32_t code;
    };
    const Case cases[] = {
        {EAGAIN, false, 10035},      {ENOBUFS, false, 10055},     {ENOMEM, false, 10055},
        {EINPROGRESS, false, 997},   {ECONNRESET, true, 64},      {EPIPE, true, 64},
        {ECONNRESET, false, 10054},  {EPIPE, false, 10054},       {EMFILE, false, 10024},
        {EADDRINUSE, false, 10048},  {EINVAL, false, 10022},      {ECONNABORTED, false, 10053},
        {ECONNREFUSED, false, 10061}, {0, false, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.code, ErrorFromErrno(k.err, k.completion)) << k.err;
    char buf[512];
    ErrorText(10035, buf, sizeof buf);
    EXPECT_STREQ("A non-blocking socket operation could not be completed immediately.", buf);
    ErrorText(ENOENT, buf, sizeof buf);
    EXPECT_STREQ(strerror(ENOENT), buf);
    ErrorText(64, buf, 10);
    EXPECT_EQ(9u, strlen(buf));
}

TEST(AcceptHelper, AcceptsAndStops)
{
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    listen(l, 4);
    socklen_t len = sizeof sa;
    getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len);
    int c = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(0, connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    StopHandle stop;
    int fd = AcceptOne(l, stop, 50, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
    std::thread t([&] { stop.Signal(); });
    EXPECT_EQ(-1, AcceptOne(l, stop, 50, nullptr, nullptr));
    t.join();
    close(c);
    close(l);
}
