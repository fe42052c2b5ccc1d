// The asynchronous queue against real loopback sockets and files.
#include "xrt/XrtAsyncIO.h"
#include "xrt/XrtBase.h"
#include "xrt/XrtFile.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using xrttest::WaitFor;

namespace {

// What a completion function was called with, in order.
struct Calls {
    // For a finished I/O operation a is the error, 0 on success, and b the byte count, or the
    // socket for an accept. For a posted status they are the two posted values.
    struct Call {
        uint32_t a;
        uint32_t b;
        void* user;
    };
    // Completions arrive on the queue's workers while the test thread polls, so the vector is
    // touched only under this lock.
    std::mutex lock;
    std::vector<Call> calls;
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return calls.size();
    }
    // Returns a copy, which stays valid when a later completion makes the vector grow. An index
    // not yet recorded throws instead of reading past the end.
    Call At(size_t i)
    {
        std::lock_guard<std::mutex> g(lock);
        return calls.at(i);
    }
};

// Where Record stores its calls. The user pointer can't carry this, since tests use it as a tag to
// check. It must point to a live Calls whenever a completion with Record can run, because Record
// doesn't test it for null.
Calls* g_calls = nullptr;

void Record(uint32_t a, uint32_t b, void* user)
{
    std::lock_guard<std::mutex> g(g_calls->lock);
    g_calls->calls.push_back({a, b, user});
}

// Gives a test a queue with four workers and a fresh Calls, as the framework builds a new fixture
// object for each test. Completions given Record end up in calls, and the test waits on their
// count.
class AsyncIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls = &calls;
        queue = XRT_AsyncIO_CreateQueueExN(4);
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override
    {
        // The queue goes first and g_calls is cleared after it, since a Record still running on a
        // worker would dereference the pointer.
        EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(queue), 1);
        g_calls = nullptr;
    }

    // Binds to port 0, so the kernel picks a free port, and reports the chosen address through
    // where. The port there is in network byte order. The caller closes the returned socket.
    int Listener(sockaddr_in* where)
    {
        int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(l, 8), 0);
        socklen_t al = sizeof *where;
        getsockname(l, reinterpret_cast<sockaddr*>(where), &al);
        return l;
    }

    // A connected pair: the first end is bound to the queue.
    void Pair(int* mine, int* peer)
    {
        sockaddr_in a{};
        int l = Listener(&a);
        *mine = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Connecting before accepting works on one thread because the kernel finishes the
        // handshake for a listening socket and keeps the connection in its backlog.
        ASSERT_EQ(connect(*mine, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        *peer = accept(l, nullptr, nullptr);
        close(l);
        // Only this end completes through the queue. The peer stays an ordinary blocking socket
        // that tests drive with plain send and recv.
        ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(*mine, queue), 0);
    }

    // Takes the port as sin_port holds it, already in network byte order, and stores it unchanged;
    // ip4 is in network order too.
    static XRT_ADDR_T Loopback(uint16_t portNet)
    {
        XRT_ADDR_T x{};
        x.family = XRT_AF_INET;
        x.port = portNet;
        x.ip4 = htonl(INADDR_LOOPBACK);
        return x;
    }

    Calls calls;
    XRT_ASYNCIO_QUEUE_T queue = nullptr;
    // Only its address matters: it is passed as the user pointer and compared when the completion
    // reports it.
    int tag = 0;
};

TEST(AsyncIOQueue, DestroyingAnUnknownOrForeignHandleChangesNothing)
{
    // A valid address that was never a queue, so the refusal can't rest on a null check alone.
    int dummy = 0;
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(nullptr), -1);
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(&dummy), -1);
    XRT_ASYNCIO_QUEUE_T first = XRT_AsyncIO_CreateQueueExN(-3); // taken as no worker
    XRT_ASYNCIO_QUEUE_T second = XRT_AsyncIO_CreateQueueN(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each form destroys only its own queues.
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(second), -1);
    EXPECT_EQ(XRT_AsyncIO_DestroyQueue(first), -1);
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(first), 1);
    // A handle already destroyed gets the same answer as an unknown one, so a repeated destroy is
    // reported and not carried out twice.
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(first), -1);
    EXPECT_EQ(XRT_AsyncIO_DestroyQueue(second), 1);
    // A worker count of 131 is refused with a null handle, which leaves nothing to destroy.
    EXPECT_EQ(XRT_AsyncIO_CreateQueueN(131), nullptr);
}

// 2 x processors + 2 workers run completion functions side by side.
TEST(AsyncIOQueue, DefaultQueueRunsTwicePerProcessorPlusTwoWorkersAtOnce)
{
    // These are static because the completion function must be a lambda without captures to
    // convert to a plain function pointer. They are reset below so that the test can be repeated
    // in one process.
    static std::mutex m;
    static std::condition_variable cv;
    static int inside = 0;
    static int released = 0;
    inside = released = 0;
    // With 4 processors this is 10, the number of functions that must be running at the same time.
    const int want = 2 * XRT_GetCPUNumber() + 2;
    XRT_ASYNCIO_QUEUE_T q = XRT_AsyncIO_CreateQueueEx();
    ASSERT_NE(q, nullptr);
    auto fn = [](uint32_t, uint32_t, void*) {
        std::unique_lock<std::mutex> g(m);
        ++inside;
        cv.notify_all();
        // Parks the worker until the release, so one worker can take only one of the posts. The
        // count in inside can therefore reach want only when that many workers run side by side.
        cv.wait(g, [] { return released != 0; });
    };
    for (int i = 0; i < want; ++i)
        ASSERT_EQ(XRT_AsyncIO_PostQueuedCompleteStatusEx(q, 1, 0, 0, nullptr, fn), 0);
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(20), [&] { return inside == want; }));
        // Set even when the wait above timed out, because EXPECT_TRUE lets the test go on and
        // parked workers must be able to return before the queue is destroyed.
        released = 1;
        cv.notify_all();
    }
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(q), 1);
}

TEST_F(AsyncIOTest, PostedStatusPassesValueFirstAndHandleZeroIsIgnored)
{
    // Handle 0 is answered with success, yet no completion follows; the exact count of one further
    // down proves it.
    EXPECT_EQ(XRT_AsyncIO_PostQueuedCompleteStatusEx(queue, 0, 7, 8, &tag, Record), 0);
    EXPECT_EQ(XRT_AsyncIO_PostQueuedCompleteStatusEx(queue, 5, 0x1234, 99, &tag, Record), 0);
    EXPECT_EQ(XRT_AsyncIO_PostQueuedCompleteStatusEx(queue, 5, 1, 1, &tag, nullptr), -1);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() >= 1; }));
    // The wait above ends at the first completion. This pause gives a second, unwanted one time to
    // show before the count is checked.
    XRT_Sleep(20);
    ASSERT_EQ(calls.Count(), 1u);
    EXPECT_EQ(calls.At(0).a, 0x1234u);
    EXPECT_EQ(calls.At(0).b, 99u);
    EXPECT_EQ(calls.At(0).user, &tag);
}

TEST_F(AsyncIOTest, ReceiveGivesBytesThenZeroAtEndThenErrorAfterReset)
{
    int s, p;
    Pair(&s, &p);
    char buf[64] = {};
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, buf, sizeof buf, &tag, Record), 0);
    XRT_Sleep(20);
    EXPECT_EQ(calls.Count(), 0u); // nothing before the peer sends
    ASSERT_EQ(send(p, "hello", 5, 0), 5);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 1; }));
    EXPECT_EQ(calls.At(0).a, 0u);
    EXPECT_EQ(calls.At(0).b, 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");

    // Ends only the peer's sending direction. The receive then completes with error 0 and 0 bytes,
    // while s can still send to p for the next step.
    shutdown(p, SHUT_WR);
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, buf, sizeof buf, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }));
    EXPECT_EQ(calls.At(1).a, 0u);
    EXPECT_EQ(calls.At(1).b, 0u);

    // A reset: the next receive fails with the system's error and no bytes.
    linger lg{1, 0};
    // Linger switched on with a time of zero makes close drop the connection with a reset instead
    // of an orderly end.
    setsockopt(p, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ASSERT_EQ(send(s, "x", 1, MSG_NOSIGNAL), 1);
    close(p);
    // Gives the reset time to reach s, so the receive starts on a connection that has already
    // failed.
    XRT_Sleep(20);
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, buf, sizeof buf, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 3; }));
    EXPECT_NE(calls.At(2).a, 0u);
    EXPECT_EQ(calls.At(2).b, 0u);
    EXPECT_EQ(XRT_CloseSocket(s, 0), 0);
}

TEST_F(AsyncIOTest, SendTowardASlowPeerCompletesWholeAndInOrder)
{
    int s, p;
    Pair(&s, &p);
    const uint32_t size = 3u << 20;
    std::vector<uint8_t> data(size);
    // The low byte of i * 7 repeats every 256 bytes, and i >> 13 shifts the pattern by one every
    // 8192. Byte 0 is 0 and byte 8192 is 1, so swapped or repeated 8 KiB blocks are noticed.
    for (uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 13));
    ASSERT_EQ(XRT_AsyncIO_SendEx(s, data.data(), size, &tag, Record), 0);
    std::vector<uint8_t> got;
    // Reads on its own thread while the queue sends. Only this thread touches got until the join,
    // so no lock is needed.
    std::thread reader([&] {
        char buf[8192];
        while (got.size() < size) {
            ssize_t n = recv(p, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
            // Sleeps while fewer than 262144 bytes have come. Reads take at most 8192, so at least
            // 31 pauses happen before the reader goes at full speed.
            if (got.size() < (256u << 10))
                XRT_Sleep(1); // slow at first, so the send meets a full window
        }
    });
    reader.join();
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 1; }));
    EXPECT_EQ(calls.At(0).a, 0u);
    // One completion reports the whole 3145728 bytes, however many pieces the socket took them in.
    EXPECT_EQ(calls.At(0).b, size);
    EXPECT_TRUE(got == data);
    XRT_CloseSocket(s, 0);
    close(p);
}

// Receives that take less than they asked for. On a stream socket the next
// receive waits for new bytes, and bytes that arrive meanwhile are never left
// unread; a datagram socket may still hold datagrams, which the next receive
// takes without new traffic.
namespace {

// State of a receive that restarts itself from its own completion. It lives on the test's stack,
// so the test may not return before outstanding is 0.
struct Chain {
    int sock = -1;
    // Shared by successive receives but used by one at a time: ChainStep copies the bytes out
    // before it starts the next.
    char buf[4096];
    std::mutex lock;
    std::vector<char> got;
    // Counts receives in flight together with completions still running. At 0 no worker will touch
    // the Chain again.
    std::atomic<int> outstanding{0};
};

// Stores what came and starts the next receive with itself as the completion function. An error or
// 0 bytes starts nothing, which is how the chain ends.
void ChainStep(uint32_t a, uint32_t b, void* user)
{
    Chain* c = static_cast<Chain*>(user);
    if (a == 0 && b > 0) {
        {
            std::lock_guard<std::mutex> g(c->lock);
            c->got.insert(c->got.end(), c->buf, c->buf + b);
        }
        // Counted before the start, because the next completion may run on another worker before
        // this one returns. The count goes 1, 2, then back to 1 at the end, and never drops to 0
        // while the chain continues.
        ++c->outstanding;
        if (XRT_AsyncIO_RecvEx(c->sock, c->buf, sizeof c->buf, c, ChainStep) != 0)
            --c->outstanding;
    }
    // Gives up the count of the receive that led here. It has to be the last access to c, since
    // the test may let the Chain go as soon as it sees 0.
    --c->outstanding;
}

} // namespace

TEST_F(AsyncIOTest, ShortReceivesMissNothing)
{
    int s, p;
    Pair(&s, &p);
    Chain chain;
    chain.sock = s;
    std::vector<char> sent;
    // Builds runs of 1 to 13 equal letters: one 'a', two 'b', up to thirteen 'm', then one 'n'.
    // The 4000 runs make 27982 bytes, and a lost or doubled piece changes the sequence.
    for (int i = 0; i < 4000; ++i)
        sent.insert(sent.end(), static_cast<size_t>(1 + i % 13), static_cast<char>('a' + i % 26));
    // Set before the first receive starts, since its completion may subtract from it at once.
    chain.outstanding = 1;
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, chain.buf, sizeof chain.buf, &chain, ChainStep), 0);
    std::thread writer([&] {
        size_t off = 0;
        for (int i = 0; i < 4000; ++i) {
            size_t n = static_cast<size_t>(1 + i % 13);
            ASSERT_EQ(send(p, sent.data() + off, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
            off += n;
            // A pause after every 64th send mixes bursts with idle moments, so receives meet both
            // waiting data and an empty socket.
            if (i % 64 == 0)
                XRT_Sleep(1);
        }
    });
    writer.join();
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(chain.lock);
        return chain.got.size() >= sent.size();
    }));
    {
        std::lock_guard<std::mutex> g(chain.lock);
        EXPECT_TRUE(chain.got == sent);
    }
    // Closing ends the receive still pending with an error, which stops the chain. The wait that
    // follows keeps chain alive until that completion has run.
    XRT_CloseSocket(s, 0);
    ASSERT_TRUE(WaitFor([&] { return chain.outstanding.load() == 0; }));
    close(p);

    int u = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int v = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sockaddr_in ua{};
    socklen_t ul = sizeof ua;
    getsockname(u, reinterpret_cast<sockaddr*>(&ua), &ul);
    // Connecting a datagram socket only fixes the destination for send; there is no handshake and
    // nothing to accept.
    ASSERT_EQ(connect(v, reinterpret_cast<sockaddr*>(&ua), sizeof ua), 0);
    ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(u, queue), 0);
    // Both datagrams are queued before any receive starts. The first receive takes "one" alone
    // although its buffer has 64 bytes, since a datagram read never joins two messages.
    ASSERT_EQ(send(v, "one", 3, 0), 3);
    ASSERT_EQ(send(v, "two", 3, 0), 3);
    char in[64] = {};
    ASSERT_EQ(XRT_AsyncIO_RecvEx(u, in, sizeof in, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 1; }));
    EXPECT_EQ(calls.At(0).b, 3u);
    EXPECT_EQ(std::string(in, 3), "one");
    // No traffic follows, so a receive that waited for new arrivals instead of trying the socket
    // first would never complete.
    ASSERT_EQ(XRT_AsyncIO_RecvEx(u, in, sizeof in, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }, 3000));
    EXPECT_EQ(calls.At(1).b, 3u);
    EXPECT_EQ(std::string(in, 3), "two");
    XRT_CloseSocket(u, 0);
    close(v);
}

// Data and the peer's end in one go: the short receive that takes the data
// leaves the end for the next one, which completes with 0 bytes.
TEST_F(AsyncIOTest, TheEndAfterAShortReceiveIsStillRead)
{
    int s, p;
    Pair(&s, &p);
    ASSERT_EQ(send(p, "end", 3, MSG_NOSIGNAL), 3);
    ASSERT_EQ(shutdown(p, SHUT_WR), 0);
    char in[64] = {};
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, in, sizeof in, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 1; }));
    EXPECT_EQ(calls.At(0).b, 3u);
    // The peer can send nothing more, so this completes only if the end that arrived together with
    // the data is still noticed.
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, in, sizeof in, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }, 3000));
    EXPECT_EQ(calls.At(1).b, 0u);
    XRT_CloseSocket(s, 0);
    close(p);
}

TEST_F(AsyncIOTest, ClosingCompletesEveryPendingOperationWithAnError)
{
    int s, p;
    Pair(&s, &p);
    // Small buffers on both ends keep the kernel from absorbing the 8 MiB, so the send is still
    // unfinished when the socket is closed.
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(p, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    char rbuf[16];
    std::vector<char> big(8u << 20, 'z');
    int recvTag = 1, sendTag = 2;
    ASSERT_EQ(XRT_AsyncIO_RecvEx(s, rbuf, sizeof rbuf, &recvTag, Record), 0);
    ASSERT_EQ(XRT_AsyncIO_SendEx(s, big.data(), static_cast<uint32_t>(big.size()), &sendTag, Record), 0);
    XRT_Sleep(50);
    EXPECT_EQ(calls.Count(), 0u); // the peer neither sends nor reads
    EXPECT_EQ(XRT_CloseSocket(s, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }));
    // The two completions may come in either order, so both are checked alike. The send reports 0
    // bytes too, even if part of its data had already gone into the socket buffers.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(calls.At(i).a, 0u);
        EXPECT_EQ(calls.At(i).b, 0u);
    }
    close(p);
}

// A close racing a receive that is completing, with the descriptor taken at
// once by a new socket: the old operation must never read the new socket.
TEST_F(AsyncIOTest, CloseRacingACompletionNeverTouchesTheNextSocketOnTheSameNumber)
{
    // One byte per operation, whose address is also the user pointer, so a completion shows which
    // socket's receive it belongs to.
    struct Slot {
        char byte = 0;
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        size_t before = calls.Count();
        int a, pa;
        Pair(&a, &pa);
        Slot oldSlot;
        ASSERT_EQ(XRT_AsyncIO_RecvEx(a, &oldSlot.byte, 1, &oldSlot, Record), 0);
        ASSERT_EQ(send(pa, "A", 1, 0), 1);
        // Even rounds close at once, odd ones wait 0 to 120 microseconds, 60 in round 3, which
        // moves the close across different moments of the completion.
        if (round % 2)
            XRT_USleep(static_cast<uint32_t>(round % 7) * 20);
        EXPECT_EQ(XRT_CloseSocket(a, 0), 0);
        // The kernel gives out the lowest free number and Pair opens its listener first. If the
        // first listener was 10, a was 11 and pa 12; with 10 and 11 free again, the new listener
        // is 10 and b becomes 11.
        int b, pb;
        Pair(&b, &pb);
        Slot newSlot;
        ASSERT_EQ(XRT_AsyncIO_RecvEx(b, &newSlot.byte, 1, &newSlot, Record), 0);
        ASSERT_EQ(send(pb, "B", 1, 0), 1);
        // Both receives must complete, the old one as well. Waiting here also keeps the slots,
        // which live only for this round, valid until no operation refers to them.
        ASSERT_TRUE(WaitFor([&] { return calls.Count() == before + 2; }));
        for (size_t i = before; i < before + 2; ++i) {
            Calls::Call c = calls.At(i);
            if (c.user == &newSlot) {
                EXPECT_EQ(c.a, 0u);
                EXPECT_EQ(newSlot.byte, 'B');
            } else {
                ASSERT_EQ(c.user, &oldSlot);
                // The close may win or lose the race, so the old receive may end with an error or
                // with its byte. Only a success is held to 'A'.
                if (c.a == 0)
                    EXPECT_EQ(oldSlot.byte, 'A');
            }
        }
        XRT_CloseSocket(b, 0);
        close(pa);
        close(pb);
    }
}

TEST_F(AsyncIOTest, ConnectCases)
{
    sockaddr_in live{};
    int l = Listener(&live);
    sockaddr_in dead{};
    int d = Listener(&dead);
    close(d); // nothing listens there any more
    struct Row {
        const char* name;
        XRT_ADDR_T to;
        int start;     // what the call returns
        bool ok;       // completion without error
    } rows[] = {
        {"listening peer", Loopback(live.sin_port), 0, true},
        {"refused", Loopback(dead.sin_port), 0, false},
        {"any-address", Loopback(live.sin_port), -1, false},
    };
    // Address 0 names no peer, so this row fails in the call itself, while the refused one starts
    // normally and fails in its completion.
    rows[2].to.ip4 = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Completions of earlier rows stay in calls, so each row counts from here.
        size_t before = calls.Count();
        int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(c, queue), 0);
        // Cleared so that the value checked below was set by this call.
        errno = 0;
        EXPECT_EQ(XRT_AsyncIO_ConnectEx(c, &r.to, nullptr, 0, &tag, Record, nullptr), r.start);
        if (r.start != 0) {
            EXPECT_EQ(errno, EADDRNOTAVAIL);
            // Leaves time for a completion that must not come: a start that failed reports only
            // through its return value.
            XRT_Sleep(20);
            EXPECT_EQ(calls.Count(), before);
        } else {
            ASSERT_TRUE(WaitFor([&] { return calls.Count() == before + 1; }));
            EXPECT_EQ(calls.At(before).a == 0, r.ok);
        }
        XRT_CloseSocket(c, 0);
    }
    close(l);
}

TEST_F(AsyncIOTest, AcceptIntoTheCallersSocketAndIntoItsOwn)
{
    sockaddr_in a{};
    int l = Listener(&a);
    ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(l, queue), 0);
    int acceptSock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned char out[64];
    ASSERT_EQ(XRT_AsyncIO_Accept(l, out, acceptSock, &tag, Record), 0);
    int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 1; }));
    EXPECT_EQ(calls.At(0).a, 0u);
    EXPECT_EQ(calls.At(0).b, static_cast<uint32_t>(acceptSock));
    // The accept socket is the connection: bytes cross, and the remote
    // address area names the client.
    sockaddr_in mine{};
    socklen_t ml = sizeof mine;
    getsockname(c, reinterpret_cast<sockaddr*>(&mine), &ml);
    sockaddr_in remote;
    // Copied because a byte array need not be aligned for a sockaddr_in. The remote address is
    // read 32 bytes into the output area.
    std::memcpy(&remote, out + 32, sizeof remote);
    EXPECT_EQ(remote.sin_port, mine.sin_port);
    ASSERT_EQ(send(c, "ab", 2, 0), 2);
    char two[2];
    EXPECT_EQ(recv(acceptSock, two, 2, MSG_WAITALL), 2);
    close(acceptSock);
    close(c);

    // No accept socket is passed this time. The descriptor of the new connection comes back as b,
    // and the test has to close it.
    ASSERT_EQ(XRT_AsyncIO_AcceptEx(l, nullptr, out, 0, &tag, Record, nullptr), 0);
    c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }));
    EXPECT_EQ(calls.At(1).a, 0u);
    int made = static_cast<int>(calls.At(1).b);
    ASSERT_EQ(send(made, "cd", 2, 0), 2);
    EXPECT_EQ(recv(c, two, 2, MSG_WAITALL), 2);
    close(made);
    close(c);
    XRT_CloseSocket(l, 0);
}

TEST_F(AsyncIOTest, FailedAcceptClosesItsSocketBeforeTheCompletionRuns)
{
    sockaddr_in a{};
    int l = Listener(&a);
    ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(l, queue), 0);
    // The function below can't capture, so it shares statics with the test. s_seenOpen is -1 until
    // it has run, then 1 or 0 for whether the accept socket was still open.
    static int s_accept = -1;
    static std::atomic<int> s_seenOpen{-1};
    static std::atomic<uint32_t> s_error{0};
    s_seenOpen = -1;
    s_accept = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned char out[64];
    auto fn = [](uint32_t e, uint32_t, void*) {
        // Stored before s_seenOpen, which the test waits on, so the error is in place once the
        // wait ends.
        s_error = e;
        s_seenOpen = fcntl(s_accept, F_GETFD) != -1 ? 1 : 0;
    };
    ASSERT_EQ(XRT_AsyncIO_Accept(l, out, s_accept, nullptr, fn), 0);
    // Closing the listener makes the pending accept fail. No descriptor is opened by the test
    // after this, as one could take the freed number and look like the old socket.
    XRT_CloseSocket(l, 0);
    ASSERT_TRUE(WaitFor([] { return s_seenOpen.load() != -1; }));
    EXPECT_NE(s_error.load(), 0u);
    EXPECT_EQ(s_seenOpen.load(), 0);
}

TEST_F(AsyncIOTest, DatagramsCarryTheirSendersAddress)
{
    int u = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int v = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a);
    bind(v, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sockaddr_in ua{}, va{};
    socklen_t l1 = sizeof ua, l2 = sizeof va;
    getsockname(u, reinterpret_cast<sockaddr*>(&ua), &l1);
    getsockname(v, reinterpret_cast<sockaddr*>(&va), &l2);
    // Both sockets are bound to the queue, since the send completes through it as well as the
    // receive. Buffers and the sender's address must stay valid until both are done.
    ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(u, queue), 0);
    ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(v, queue), 0);
    char in[32] = {};
    XRT_ADDR_T from{};
    ASSERT_EQ(XRT_AsyncIO_RecvFromEx(u, in, sizeof in, &tag, &from, Record), 0);
    XRT_ADDR_T to = Loopback(ua.sin_port);
    ASSERT_EQ(XRT_AsyncIO_SendToEx(v, "datagram", 8, &tag, &to, Record), 0);
    EXPECT_EQ(XRT_AsyncIO_SendToEx(v, "x", 1, &tag, nullptr, Record), -1);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }));
    XRT_Sleep(10);
    // Send and receive may finish in either order. Both carry 8 bytes, so the same checks fit
    // whichever came first.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(calls.At(i).a, 0u);
        EXPECT_EQ(calls.At(i).b, 8u);
    }
    EXPECT_EQ(std::string(in, 8), "datagram");
    EXPECT_EQ(from.family, XRT_AF_INET);
    EXPECT_EQ(from.port, va.sin_port);
    XRT_CloseSocket(u, 0);
    XRT_CloseSocket(v, 0);
}

TEST_F(AsyncIOTest, FileWritesAndReadsCompleteOnAWorker)
{
    char path[] = "/tmp/xrt-aio-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
    // when an assertion ends the test early.
    unlink(path);
    // An unbound file has no queue to complete on.
    EXPECT_EQ(XRT_AsyncIO_WriteFileEx(fd, "abc", 3, &tag, Record), -1);
    ASSERT_EQ(XRT_AsyncIO_BindIOHandleToQueue(fd, queue), 0);
    std::string text(100000, 'k');
    ASSERT_EQ(XRT_AsyncIO_WriteFileEx(fd, text.data(), static_cast<uint32_t>(text.size()), &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 1; }));
    EXPECT_EQ(calls.At(0).b, text.size());
    // The write left the position after its 100000 bytes, where a read would meet the end of the
    // file; going back lets it find the text.
    lseek(fd, 0, SEEK_SET);
    std::string back(16, '\0');
    ASSERT_EQ(XRT_AsyncIO_ReadFileEx(fd, &back[0], 16, &tag, Record), 0);
    ASSERT_TRUE(WaitFor([&] { return calls.Count() == 2; }));
    EXPECT_EQ(calls.At(1).a, 0u);
    EXPECT_EQ(calls.At(1).b, 16u);
    EXPECT_EQ(back, std::string(16, 'k'));
    EXPECT_EQ(XRT_CloseFile(fd), 0);
}

// g_calls is null here, so a Record that ran would dereference null. The refusals must come
// through the return value alone.
TEST(AsyncIOArgs, NullArgumentsAreRefusedAtOnce)
{
    XRT_ADDR_T a{};
    char b[4];
    EXPECT_EQ(XRT_AsyncIO_SendEx(-1, b, 4, nullptr, Record), -1);
    EXPECT_EQ(XRT_AsyncIO_SendEx(3, b, 4, nullptr, nullptr), -1);
    EXPECT_EQ(XRT_AsyncIO_RecvEx(3, b, 4, nullptr, nullptr), -1);
    EXPECT_EQ(XRT_AsyncIO_ConnectEx(3, nullptr, nullptr, 0, nullptr, Record, nullptr), -1);
    EXPECT_EQ(XRT_AsyncIO_SendToEx(3, b, 4, nullptr, nullptr, Record), -1);
    EXPECT_EQ(XRT_AsyncIO_Accept(3, b, -1, nullptr, Record), -1);
    // A socket bound to no queue.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(XRT_AsyncIO_RecvEx(s, b, 4, nullptr, Record), -1);
    EXPECT_EQ(XRT_AsyncIO_SendToEx(s, b, 4, nullptr, &a, Record), -1);
    close(s);
    EXPECT_EQ(XRT_AsyncIO_CheckArgs(b, b, b), 0);
    EXPECT_EQ(XRT_AsyncIO_CheckArgs(b, nullptr, b), -1);
    EXPECT_EQ(XRT_AsyncIO_Reserved(nullptr, nullptr), 0);
}

// The pool takes at least 100000 records, all of them usable, and no more.
TEST(AsyncIOPreMem, SmallCountGivesOneHundredThousandRecords)
{
    static std::mutex m;
    static std::condition_variable cv;
    // Plain because it is read and written under m, whereas done is atomic since the test polls it
    // without the lock.
    static bool release = false;
    static std::atomic<int> done{0};
    release = false;
    done = 0;
    ASSERT_EQ(XRT_AsyncIO_UsePreMem(5000), 0);
    ASSERT_EQ(XRT_AsyncIO_UsePreMem(5000), 0); // a second call does nothing
    // With one worker, the first function blocks and the other posts queue behind it. No record
    // returns to the pool meanwhile, which makes the count below exact.
    XRT_ASYNCIO_QUEUE_T q = XRT_AsyncIO_CreateQueueExN(1);
    ASSERT_NE(q, nullptr);
    auto fn = [](uint32_t, uint32_t, void*) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [] { return release; });
        ++done;
    };
    int posted = 0;
    // Tries one post more than expected, so a larger pool would show as 100001 instead of ending
    // unnoticed at the limit.
    while (posted < 100001 && XRT_AsyncIO_PostQueuedCompleteStatusEx(q, 1, 0, 0, nullptr, fn) == 0)
        ++posted;
    EXPECT_EQ(posted, 100000);
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(WaitFor([] { return done.load() == 100000; }, 60000));
    // Records come back: another operation starts again.
    EXPECT_EQ(XRT_AsyncIO_PostQueuedCompleteStatusEx(q, 1, 0, 0, nullptr, fn), 0);
    EXPECT_TRUE(WaitFor([] { return done.load() == 100001; }));
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(q), 1);
}

// Second form: one function per registered handle.
TEST(AsyncIOSecondForm, RegistrationRulesAndCompletionsByHandle)
{
    // This test runs without the fixture, so it points g_calls at its own Calls and has to clear
    // it before c goes out of scope.
    Calls c;
    g_calls = &c;
    XRT_ASYNCIO_QUEUE_T q = XRT_AsyncIO_CreateQueueN(2);
    ASSERT_NE(q, nullptr);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    char buf[8];
    EXPECT_EQ(XRT_AsyncIO_Recv(sv[0], buf, sizeof buf, nullptr), -1); // not registered
    // A function can be bound only to a registered handle, so registration comes first; a second
    // registration is refused as well.
    EXPECT_EQ(XRT_AsyncIO_BindCallBackToIOHandle(sv[0], Record), -1);
    ASSERT_EQ(XRT_AsyncIO_RegisterIOHandle(sv[0], q), 0);
    EXPECT_EQ(XRT_AsyncIO_RegisterIOHandle(sv[0], q), -1);
    ASSERT_EQ(XRT_AsyncIO_BindCallBackToIOHandle(sv[0], Record), 0);
    int tag = 0;
    // No function is passed here: the completion goes to the one bound to the handle.
    ASSERT_EQ(XRT_AsyncIO_Recv(sv[0], buf, sizeof buf, &tag), 0);
    ASSERT_EQ(write(sv[1], "four", 4), 4);
    ASSERT_TRUE(WaitFor([&] { return c.Count() == 1; }));
    EXPECT_EQ(c.At(0).a, 0u);
    EXPECT_EQ(c.At(0).b, 4u);
    EXPECT_EQ(c.At(0).user, &tag);
    // Here the handle selects the function, so the post reaches Record with 9 and 3 as its two
    // values.
    EXPECT_EQ(XRT_AsyncIO_PostQueuedCompleteStatus(q, sv[0], 9, 3, &tag), 0);
    ASSERT_TRUE(WaitFor([&] { return c.Count() == 2; }));
    EXPECT_EQ(c.At(1).a, 9u);
    EXPECT_EQ(c.At(1).b, 3u);
    // Unregistered meanwhile: the completion is dropped.
    ASSERT_EQ(XRT_AsyncIO_Recv(sv[0], buf, sizeof buf, &tag), 0);
    // The receive is still pending when its handle loses its registration. The bytes written next
    // would complete it, yet the count must stay at 2.
    EXPECT_EQ(XRT_AsyncIO_UnregisterIOHandle(sv[0]), 0);
    EXPECT_EQ(XRT_AsyncIO_UnregisterIOHandle(sv[0]), -1);
    ASSERT_EQ(write(sv[1], "late", 4), 4);
    XRT_Sleep(50);
    EXPECT_EQ(c.Count(), 2u);
    EXPECT_EQ(XRT_AsyncIO_PostQueuedCompleteStatus(q, sv[0], 1, 1, &tag), -1);
    EXPECT_EQ(XRT_AsyncIO_DestroyQueue(q), 1);
    XRT_CloseSocket(sv[0], 0);
    close(sv[1]);
    g_calls = nullptr;
}

TEST(AsyncIOFini, TheLastStopEndsQueuesLeftOpen)
{
    ASSERT_EQ(XRT_Init(), 0);
    XRT_ASYNCIO_QUEUE_T q = XRT_AsyncIO_CreateQueueExN(2);
    ASSERT_NE(q, nullptr);
    XRT_Fini();
    // The stop has already ended the queue, so its handle is now as unknown as one destroyed
    // before.
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(q), -1);
}

} // namespace
