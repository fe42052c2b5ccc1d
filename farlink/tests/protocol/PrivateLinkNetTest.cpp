// The kind-0 link against the simulated device: reply reads, the receive loop's
// three modes, bad input from the device, HTTP and length-prefixed replies, socket
// buffers, and closes from other threads and from the link's own callback.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "Push.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

const uint32_t kCmd = 0x20000;      // length-prefixed loop in the small area
// The loop for this command passes bytes on without framing, so a delivery may end anywhere in the
// stream; tests join the deliveries before they check the content.
const uint32_t kStreamCmd = 0x30002;

// The first argument is taken by value and extended, so the caller's bytes stay as they were and
// calls can be nested.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The big-endian length counts its own four bytes: the content "hello" gives 00 00 00 09 and then
// five bytes, and empty content gives a total of 4.
Bytes Lp(const Bytes& content)
{
    Bytes b(4);
    simdev::PutBe32(&b[0], static_cast<uint32_t>(content.size() + 4));
    return Cat(b, content);
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Byte i is seed + 13 * i modulo 256, so seed 3 starts 3, 16, 29. As 13 is odd, the values repeat
// only after 256 bytes, which makes a lost or shifted byte show up in a comparison.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return b;
}

// Nothing of a finished case is left: links, link objects, threads.
class PrivateLink : public ::testing::Test {
protected:
    // Taken before the device exists, since Dev() creates it on first use; the device's own
    // threads are therefore not in this number.
    void SetUp() override { m_threads = ThreadCount(); }
    // The test has to have closed its links by now. The device goes before the thread count is
    // compared, because its threads started after SetUp took the number.
    void TearDown() override
    {
        EXPECT_EQ(RegisteredLinkCount(), 0u);
        EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), 0u);
        m_device.reset();
        EXPECT_TRUE(ThreadsBackTo(m_threads)) << ThreadCount() << " threads, " << m_threads << " before";
    }

    // Created on first use and kept for the rest of the case. A test that takes its own thread or
    // descriptor count calls this first, so that the device is already part of that count.
    simdev::Device& Dev()
    {
        if (!m_device) {
            m_device.reset(new simdev::Device(DeviceOptions()));
        }
        return *m_device;
    }

    // Without a collector no callback is passed, and then the link starts no receive thread. A
    // failed open is reported with EXPECT, since ASSERT cannot be used in a function that returns
    // a value; the caller then gets whatever index holds, -1 unless the open wrote to it. A
    // recvTimeout of 0 keeps the link's own time-out.
    int32_t Open(uint32_t command, Collector* c = nullptr, uint32_t recvTimeout = 0)
    {
        LINK_PARAM p = Param(command, Dev().TcpPort());
        int32_t index = -1;
        EXPECT_EQ(OpenCommandConnection(&p, c != nullptr ? &Collector::Callback : nullptr, c, &index), 0) << LastError();
        if (recvTimeout != 0) {
            SetRecvTimeoutInConnection(index, recvTimeout);
        }
        return index;
    }

    // The command's exchange, then the loop goes on.
    void ExchangeAndResume(int32_t index, uint32_t command)
    {
        RECV_BUF recv{};
        recv.dwTimeout = 3000;
        // With a buffer of the caller's, the link does not allocate one that would have to be
        // freed afterwards.
        uint8_t body[64];
        recv.pBuf = body;
        recv.len = sizeof body;
        // An ASSERT in this helper leaves the helper, not the test that called it.
        ASSERT_EQ(SendCommandWithRecv(index, command, nullptr, &recv), 0) << LastError();
        // The value 1 lets the receive loop run and 0 pauses it. Until this call the loop stays
        // off the socket, so the reply above is read by the exchange and what follows it is left
        // for the loop.
        ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
    }

    std::unique_ptr<simdev::Device> m_device;
    // The thread count from SetUp that TearDown compares with.
    int m_threads = 0;
};

// The same 100-byte body is read in three ways: into a buffer that is too small, which fails with
// 43; into the same buffer with bCutToBuffer set, which succeeds; and with no buffer, where the
// link allocates one.
TEST_F(PrivateLink, ReplyBodiesIntoTheCallersBufferOrOneOfTheLinks)
{
    Bytes body = Pattern(100, 3);
    Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Status(1, body)));
    int32_t index = Open(kCmd);

    uint8_t small[10];
    RECV_BUF recv{};
    recv.pBuf = small;
    recv.len = sizeof small;
    EXPECT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), -1);
    EXPECT_EQ(LastError(), 43u);
    EXPECT_EQ(CloseCommandConnection(index), 0);

    index = Open(kCmd);
    recv = RECV_BUF{};
    recv.pBuf = small;
    recv.len = sizeof small;
    recv.bCutToBuffer = 1;
    EXPECT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0) << LastError();
    // With a cut the length is that of the whole body, 100, not the 10 bytes copied, so a caller
    // can tell that something was left out.
    EXPECT_EQ(recv.dwRecvLen, 100u);
    EXPECT_EQ(Bytes(small, small + 10), Bytes(body.begin(), body.begin() + 10));
    EXPECT_EQ(CloseCommandConnection(index), 0);

    // A new link, because the cut left 90 bytes of the body in the old socket, where the next read
    // would take them for a reply head.
    index = Open(kCmd);
    recv = RECV_BUF{};
    EXPECT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0) << LastError();
    ASSERT_NE(recv.pBuf, nullptr);
    EXPECT_EQ(recv.len, 100u);
    const uint8_t* got = static_cast<const uint8_t*>(recv.pBuf);
    EXPECT_EQ(Bytes(got, got + 100), body);
    // The buffer belongs to the link, so the bytes are compared before it is given back here.
    EXPECT_EQ(FreeRecvBufferInConnection(index), 0);
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

// The device is made before the count, so a change in it can only come from opening the link.
TEST_F(PrivateLink, WithoutCallbackNoThreadStarts)
{
    Dev();
    int before = ThreadCount();
    int32_t index = Open(kCmd);
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

// The device pauses 700 ms in the middle of a message while the loop times out after 250 ms. Each
// time-out delivers the part read so far with error 10, and the loop keeps that part, so the whole
// message still arrives with error 0.
TEST_F(PrivateLink, MessageSplitByATimeOutArrivesPartlyWith10ThenWhole)
{
    Bytes message = Lp(Pattern(60, 1));
    simdev::Rule r = Answer(kCmd, simdev::ReplySpec::Raw(Cat(ReplyHeadBytes(16, 1), message)));
    // The split comes after the 16-byte reply head and 24 of the message's 64 bytes.
    r.faults.splits = {16 + 24};
    r.faults.splitGapMs = 700;
    Dev().GetScript().Add(r);
    Collector col;
    int32_t index = Open(kCmd, &col, 250);
    ExchangeAndResume(index, kCmd);
    ASSERT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) { return !l.empty() && l.back().error == 0; }));
    EXPECT_EQ(CloseCommandConnection(index), 0);

    std::vector<Delivery> l = col.List();
    ASSERT_GE(l.size(), 2u);
    // The number of time-outs is not fixed; a 700 ms gap has room for about two of 250 ms. What is
    // fixed is that they repeat the same 24 bytes.
    for (size_t i = 0; i + 1 < l.size(); ++i) {
        EXPECT_EQ(l[i].error, 10u);
        EXPECT_EQ(l[i].data, Bytes(message.begin(), message.begin() + 24));
    }
    EXPECT_EQ(l.back().data, message);
}

// One row of the loop test. The deliveries are the first ones expected, in order; further ones,
// such as a time-out, are allowed.
struct LoopCase {
    const char* name;
    Bytes after;  // what follows the reply
    std::vector<std::pair<size_t, uint32_t>> deliveries;  // length and error of each
};

TEST_F(PrivateLink, LengthPrefixedLoopTotals)
{
    Bytes good = Lp(Pattern(8, 5));
    // Totals of 4 and 0 carry no content and give an empty delivery with error 9, after which the
    // 12-byte message is still found at the right place. A total of 0x300001 is one above 3 MiB
    // and gives 41. The last message is 4 + 3000 bytes and arrives in one delivery, prefix
    // included.
    const LoopCase cases[] = {
        {"total 4 then a message", Cat(Raw({0, 0, 0, 4}), good), {{0, 9}, {good.size(), 0}}},
        {"total 0 then a message", Cat(Raw({0, 0, 0, 0}), good), {{0, 9}, {good.size(), 0}}},
        {"total above 3 MiB", Raw({0, 0x30, 0, 1}), {{0, 41}}},
        {"a message larger than the area", Lp(Pattern(3000, 9)), {{3004, 0}}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases answer the same command, so the rule of the case before has to go first.
        Dev().GetScript().Clear();
        Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Raw(Cat(ReplyHeadBytes(16, 1), c.after))));
        Collector col;
        col.resultOnError = 0;  // the loop goes on after each error
        // The time-out is long so that no time-out delivery comes between the expected ones.
        int32_t index = Open(kCmd, &col, 2000);
        ExchangeAndResume(index, kCmd);
        size_t n = c.deliveries.size();
        EXPECT_TRUE(col.WaitFor([n](const std::vector<Delivery>& l) { return l.size() >= n; }));
        EXPECT_EQ(CloseCommandConnection(index), 0);
        std::vector<Delivery> l = col.List();
        ASSERT_GE(l.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(l[i].data.size(), c.deliveries[i].first) << i;
            EXPECT_EQ(l[i].error, c.deliveries[i].second) << i;
        }
    }
}

// The device streams 50 chunks of 1000 bytes after the reply. TCP keeps no chunk borders, so the
// test waits for a number of bytes, not of deliveries, and joins the pieces before it checks them.
TEST_F(PrivateLink, StreamModeDeliversEveryByteInOrder)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunks = 50;
    r.stream.chunkSize = 1000;
    Dev().GetScript().Add(r);
    Collector col;
    int32_t index = Open(kStreamCmd, &col);
    ExchangeAndResume(index, kStreamCmd);
    EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) {
        size_t n = 0;
        for (const Delivery& d : l) {
            n += d.data.size();
        }
        return n >= 50000;
    }));
    EXPECT_EQ(CloseCommandConnection(index), 0);
    Bytes all;
    for (const Delivery& d : col.List()) {
        EXPECT_EQ(d.error, 0u);
        all = Cat(all, d.data);
    }
    ASSERT_EQ(all.size(), 50000u);
    for (uint32_t seq = 0; seq < 50; ++seq) {
        // Chunk 3, for example, has to lie at bytes 3000 to 3999 and carry the number 3; a lost,
        // doubled or swapped piece breaks this.
        EXPECT_EQ(simdev::CheckStreamChunk(&all[seq * 1000], 1000), seq);
    }
}

// Closed from its own callback: the close does not wait for the thread it runs on.
struct SelfClose {
    // Runs on the link's receive thread. The counter lets the first call alone do the close, and
    // result is stored before done, so a test that sees done set can read the result.
    static int32_t Callback(void* user, void*, uint32_t, uint32_t)
    {
        SelfClose* s = static_cast<SelfClose*>(user);
        if (s->calls.fetch_add(1) == 0) {
            s->result = CloseCommandConnection(s->index.load());
            s->done = 1;
        }
        return 0;
    }
    // Filled by the test after the open and before the loop is resumed, since the callback needs
    // it to close the link.
    std::atomic<int32_t> index{-1};
    std::atomic<int> calls{0};
    // The start value -9 is neither of the results the tests expect from the calls, 0 and -1, so a
    // close that did not happen is not taken for one.
    std::atomic<int> result{-9};
    std::atomic<int> done{0};
};

// The callback closes the link while the stream is still being read. The close has to return 0 on
// that thread, no second delivery may follow, and the index has to be unknown afterwards.
TEST_F(PrivateLink, CloseFromTheLinksOwnCallback)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = 4000;
    r.stream.rate = 2000000;
    Dev().GetScript().Add(r);
    SelfClose s;
    LINK_PARAM p = Param(kStreamCmd, Dev().TcpPort());
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, &SelfClose::Callback, &s, &index), 0);
    s.index = index;
    ExchangeAndResume(index, kStreamCmd);
    // Waits up to 500 * 10 ms, five seconds, for the callback's close.
    for (int i = 0; i < 500 && s.done.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(s.done.load(), 1);
    EXPECT_EQ(s.result.load(), 0);
    EXPECT_EQ(s.calls.load(), 1);
    // Cleared first, so that the 17 below comes from the call on the closed index.
    SetLastErrorNumber(0);
    EXPECT_EQ(SuspendRecvInConnection(index, 1), -1);
    EXPECT_EQ(LastError(), 17u);
    // The object goes back to its pool when the thread has ended.
    for (int i = 0; i < 500 && IOrvProtocolInstance::Pool().BlocksInUse() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Written by the waiting thread and read after join, so plain fields are enough.
struct Waiter {
    int result = 0;
    uint32_t error = 0;
};

// The device stays silent, so the call ends through the close from this thread and not through a
// reply. The many rounds let the close hit the waiting call at varying moments.
TEST_F(PrivateLink, CloseFromAnotherThreadWhileAReplyIsAwaited)
{
    simdev::Rule r = Answer(kCmd, simdev::ReplySpec::Status(1));
    r.faults.silent = true;
    Dev().GetScript().Add(r);
    int failures = 0;
    for (int round = 0; round < 1000; ++round) {
        int32_t index = Open(kCmd);
        // The recorder keeps the requests of earlier rounds, so the wait below asks for one more
        // than it has now.
        size_t before = Dev().GetRecorder().Requests().size();
        Waiter w;
        std::thread t([&] {
            RECV_BUF recv{};
            // Twenty seconds is far longer than a round takes; running into it would give error
            // 10, which the check below does not accept.
            recv.dwTimeout = 20000;
            w.result = SendCommandWithRecv(index, kCmd, nullptr, &recv);
            w.error = LastError();
        });
        // Once the device has the request, the other thread has sent it and is at, or about to
        // enter, the read that the close must end.
        ASSERT_TRUE(Dev().GetRecorder().WaitRequests(before + 1, 10000)) << round;
        EXPECT_EQ(CloseCommandConnection(index), 0);
        t.join();
        // Two errors are accepted, as the read may notice the close in either way: elsewhere in
        // these tests 9 goes with a reset and 73 with an orderly close.
        if (w.result != -1 || (w.error != 9 && w.error != 73)) {
            ADD_FAILURE() << "round " << round << ": " << w.result << " error " << w.error;
            // The sixth failure ends the loop, so that a broken close does not fill the log with a
            // thousand rounds.
            if (++failures > 5) {
                break;
            }
        }
    }
}

// The two numbers are factors for the send and the receive buffer, and 0 leaves that buffer alone:
// (0, 2) halves the receive buffer, (2, 0) doubles the send buffer.
TEST_F(PrivateLink, ShrinkAndResizeTheSocketBuffers)
{
    int32_t index = Open(kCmd);
    // This is the link's own descriptor, found by its peer. The test only looks at it and leaves
    // closing it to the link.
    int fd = SocketConnectedTo("127.0.0.2", Dev().TcpPort());
    ASSERT_GE(fd, 0);
    // Linux reports twice the value that was handed to setsockopt, so the factors are checked
    // between reported sizes, before and after.
    auto sizes = [fd] {
        int snd = 0, rcv = 0;
        socklen_t l = sizeof snd;
        getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, &l);
        l = sizeof rcv;
        getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, &l);
        return std::make_pair(snd, rcv);
    };
    auto before = sizes();
    EXPECT_EQ(ShrinkSocketBufferInConnection(index, 0, 2), 0);
    auto shrunk = sizes();
    EXPECT_EQ(shrunk.first, before.first);
    EXPECT_EQ(shrunk.second, before.second / 2);
    EXPECT_EQ(ResizeSocketBufferInConnection(index, 2, 0), 0);
    auto grown = sizes();
    EXPECT_EQ(grown.first, before.first * 2);
    EXPECT_EQ(grown.second, shrunk.second);
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

// One content reply and what the read of it must give. The error is checked for rows that fail and
// recvLen for rows that succeed; the other of the two is not looked at.
struct ContentCase {
    const char* name;
    Bytes reply;
    uint32_t value;        // 5: HTTP
    uint32_t bufferSize;
    int result;
    uint32_t error;
    uint32_t recvLen;
};

// An empty lengthField leaves the Content-Length line out. The field is text, so that a test can
// also announce a wrong or unreadable length.
std::string Http(const std::string& lengthField, const std::string& body)
{
    std::string s = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    if (!lengthField.empty()) {
        s += "Content-Length: " + lengthField + "\r\n";
    }
    return s + "\r\n" + body;
}

// Each case first does a plain exchange, then sends four bytes of content and reads the scripted
// reply to them. dwValue 5 has the reply read as HTTP and 0 as length-prefixed.
TEST_F(PrivateLink, ContentRepliesHttpAndLengthPrefixed)
{
    std::string good = Http("5", "hello");
    // The good HTTP reply is 67 bytes, head included, so 40 bytes of buffer are too few and give
    // 11. For HTTP the reported length is the whole reply; for the length-prefixed "hello", with a
    // total of 9, it is the 5 bytes of content. A total of 4 succeeds and reports 4, while 2 is
    // less than the prefix itself and gives 6.
    const ContentCase cases[] = {
        {"http", Text(good), 5, 4096, 0, 0, static_cast<uint32_t>(good.size())},
        {"http without Content-Length", Text(Http("", "hello")), 5, 4096, -1, 97, 0},
        {"http more than announced", Text(Http("2", "hello")), 5, 4096, -1, 97, 0},
        {"http beyond the caller's buffer", Text(good), 5, 40, -1, 11, 0},
        {"http buffer of one byte", Text(good), 5, 1, -1, 17, 0},
        {"length-prefixed", Lp(Text("hello")), 0, 64, 0, 0, 5},
        {"length-prefixed total 4", Raw({0, 0, 0, 4}), 0, 64, 0, 0, 4},
        {"length-prefixed total 2", Raw({0, 0, 0, 2}), 0, 64, -1, 6, 4},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dev().GetScript().Clear();
        simdev::Rule r = Answer(kCmd, simdev::ReplySpec::Status(1));
        r.content = simdev::ContentKind::Raw;
        // Matches the four bytes sent below, after which the device gives its content reply.
        r.contentLength = 4;
        r.contentReply = simdev::ReplySpec::Raw(c.reply);
        Dev().GetScript().Add(r);
        int32_t index = Open(kCmd);
        RECV_BUF recv{};
        ASSERT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0) << LastError();
        Bytes content = {1, 2, 3, 4};
        SEND_BUF send{content.data(), 4, 0};
        std::vector<uint8_t> buffer(c.bufferSize);
        recv = RECV_BUF{};
        recv.dwValue = c.value;
        recv.dwTimeout = 1000;
        recv.pBuf = buffer.data();
        recv.len = c.bufferSize;
        EXPECT_EQ(SendContentWithRecvInConnection(index, &send, &recv), c.result);
        if (c.result != 0) {
            EXPECT_EQ(LastError(), c.error);
        } else {
            EXPECT_EQ(recv.dwRecvLen, c.recvLen);
        }
        // Holds for the failing rows too: the content has gone out in full before the reply is
        // read.
        EXPECT_EQ(send.dwSent, 4u);
        if (c.value == 5 && c.result == 0) {
            // Reading the buffer as a C string needs a zero after the reply. The vector starts out
            // zeroed, and its 4096 bytes are more than the reply's 67.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), good);
        }
        EXPECT_EQ(CloseCommandConnection(index), 0);
    }
}

// A socket the simulated device connected to, as a listen server hands it on.
int AcceptFromDevice(simdev::Device& d, const Bytes& first)
{
    // Port 0 lets the kernel choose a free port, which getsockname then reads back for the device
    // to connect to.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0) {
        close(listener);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int sock = -1;
    // A result other than 0 counts as connected. The backlog completes the connection before
    // accept is called, so both ends can be served from one thread; after a failed connect, accept
    // would block, so it is skipped and -1 is returned.
    if (d.Connect("127.0.0.1", ntohs(a.sin_port), first, false, true) != 0) {
        sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // The accepted socket does not depend on the listener and belongs to the caller, who hands it
    // to a link.
    close(listener);
    return sock;
}

// One row of the push test, with the bytes the device sends on connecting and the first deliveries
// expected from them.
struct PushCase {
    const char* name;
    Bytes sent;
    std::vector<std::pair<size_t, uint32_t>> deliveries;
};

// Builds a push message whose byte 4 is the version and byte 5 the head length. The content length
// stands big-endian in the last four bytes of the head: with a 24-byte head and 7 bytes of content
// it is at byte 20, and the message has 31 bytes.
Bytes PushBytes(uint8_t version, uint8_t headLength, uint32_t contentLength)
{
    Bytes b = {0xD7, 0xC9, 0xCE, 0xC4, version, headLength, 0, 0};
    // At least eight bytes are made, even when the head claims to be 0 or 7 long, so the reader
    // gets the fixed first part and has to judge the length byte itself.
    b.resize(std::max<size_t>(8, headLength), 0);
    // In a head shorter than twelve bytes the last four would overlap the magic, version and
    // length bytes, so nothing is written there.
    if (headLength >= 12) {
        simdev::PutBe32(&b[headLength - 4], contentLength);
    }
    return Cat(b, Pattern(contentLength, 7));
}

// Announces content that is not sent, so a refusal must come from the head alone. headLength must
// be at least 4, or the write would start before the buffer.
Bytes PushHeadOnly(uint8_t version, uint8_t headLength, uint32_t contentLength)
{
    Bytes b = PushBytes(version, headLength, 0);
    simdev::PutBe32(&b[headLength - 4], contentLength);
    return b;
}

// The push loop is run on accepted sockets with link objects the test creates itself, so nothing
// is registered under an index and the test has to destroy each link.
TEST_F(PrivateLink, PushModeHeadsAndTheirLimits)
{
    Bytes good = simdev::MakePushMessage(0x111FFF, Pattern(10, 2));
    // Four bytes that are not the magic are delivered by themselves with error 0, and the message
    // behind them is still recognised. Versions 5 and 1 pass with heads of 24 and 20 bytes.
    // Versions 2 and 0 are refused with 6 after the first eight bytes. A content length one above
    // 3 MiB is refused with 9 once the 32-byte head is read.
    const PushCase cases[] = {
        {"not the magic, then a push message", Cat(Text("ABCD"), good), {{4, 0}, {good.size(), 0}}},
        {"version 5 with a 24-byte head", PushBytes(5, 24, 7), {{31, 0}}},
        {"version 1 with 20", PushBytes(1, 20, 3), {{23, 0}}},
        {"version 2 with 32", PushBytes(2, 32, 3), {{8, 6}}},
        {"version 0", PushBytes(0, 32, 3), {{8, 6}}},
        {"content above 3 MiB", PushHeadOnly(3, 32, 0x300001), {{32, 9}}},
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        int sock = AcceptFromDevice(Dev(), c.sent);
        ASSERT_GE(sock, 0);
        IOrvProtocolInstance* link = IOrvProtocolInstance::Create();
        ASSERT_NE(link, nullptr);
        LINK_PARAM p = Param(0x111FFF, 0);
        // The port is 0 because the socket is already connected; byPushLink makes the loop read
        // push messages.
        p.byPushLink = 1;
        Collector col;
        ASSERT_EQ(link->AttachSocketAndRecv(&p, sock, &Collector::Callback, &col), 0);
        // Set before SuspendRecv(1) lets the loop run, so that its first read already uses this
        // time-out.
        link->SetRecvTimeout(2000);
        link->SuspendRecv(1);
        size_t n = c.deliveries.size();
        EXPECT_TRUE(col.WaitFor([n](const std::vector<Delivery>& l) { return l.size() >= n; }));
        // Callbacks are switched off first, so that the stop itself delivers nothing to the
        // collector. Destroy comes last, as the object is in use until then; it gives the block
        // back to the pool that TearDown checks.
        link->EnableCallBack(0);
        link->StopLinkInConnection();
        link->SetRecvDataCallBack(nullptr, nullptr);
        IOrvProtocolInstance::Destroy(link);
        std::vector<Delivery> l = col.List();
        ASSERT_GE(l.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(l[i].data.size(), c.deliveries[i].first) << i;
            EXPECT_EQ(l[i].error, c.deliveries[i].second) << i;
        }
        // Rows that start with the magic and succeed consist of one message, which has to be
        // delivered unchanged, head and content. The "ABCD" row is left out, as its first delivery
        // is just those four bytes.
        if (c.sent.size() > 4 && c.sent[0] == 0xD7 && c.deliveries[0].second == 0) {
            EXPECT_EQ(l[0].data, c.sent);
        }
    }
}

TEST_F(PrivateLink, LoginReplyBodyLimit)
{
    // The head announces a body of 102401 bytes, one more than 100 KiB, and no body follows. Error
    // 43 instead of a time-out shows that the length is refused before any of the body is awaited.
    Dev().GetScript().Add(Answer(0x10000, simdev::ReplySpec::Raw(ReplyHeadBytes(16 + 102401, 1))));
    int32_t index = Open(0x10000);
    RECV_BUF recv{};
    recv.dwTimeout = 1000;
    EXPECT_EQ(SendCommandWithRecv(index, 0x10000, nullptr, &recv), -1);
    EXPECT_EQ(LastError(), 43u);
    EXPECT_EQ(recv.pBuf, nullptr);
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

// A pool of two ports serves two links; the third open fails with 104 until a link is closed. The
// ports are checked from the device's side, as the peer ports it recorded.
TEST_F(PrivateLink, PortPoolBindsTheLinkAndRunsOut)
{
    GlobalCtrl* g = GetGlobalCtrl();
    // Ports the pool probes on the chosen address, below the system's ephemeral range
    // (32768 and up), where another test's outgoing connection could hold one of them.
    LOCAL_CFG_PORT_RANGE range{29311, 29312};
    ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TCP_PORT_RANGE, &range), 0);
    ASSERT_EQ(g->IsTcpPortPoolEnabled(), 1);
    Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Status(1)));
    int32_t first = Open(kCmd);
    int32_t second = Open(kCmd);
    LINK_PARAM p = Param(kCmd, Dev().TcpPort());
    int32_t third = -1;
    // Called directly, since Open() would report the expected failure as an error of the test.
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &third), -1);
    EXPECT_EQ(LastError(), 104u);
    std::vector<std::string> peers;
    // Read before the reopening below, which would add a third entry.
    for (const simdev::ConnEvent& e : Dev().GetRecorder().Events()) {
        if (e.what.rfind("open ", 0) == 0) {
            peers.push_back(e.what.substr(e.what.rfind(':') + 1));
        }
    }
    EXPECT_EQ(peers, (std::vector<std::string>{"29311", "29312"}));
    // A closed link gives its port back.
    EXPECT_EQ(CloseCommandConnection(first), 0);
    // The second link still holds 29312, so this open needs 29311 back. The sockets have a linger
    // time of 0, as TcpSocketOptionsFollowTheNetworkEnvironment checks, so the close resets the
    // connection and no TIME_WAIT state keeps the port.
    int32_t again = Open(kCmd);
    EXPECT_EQ(CloseCommandConnection(again), 0);
    EXPECT_EQ(CloseCommandConnection(second), 0);
    // The range 0 to 0 switches the pool off. The setting belongs to the SDK and not to the link,
    // so leaving it on would limit the links of later tests to two ports.
    LOCAL_CFG_PORT_RANGE off{0, 0};
    EXPECT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TCP_PORT_RANGE, &off), 0);
    EXPECT_EQ(g->IsTcpPortPoolEnabled(), 0);
}

// Two messages of 104 and 204 bytes follow the first reply, and with no callback there is no loop
// to read them. Unless these 308 bytes are dropped, the second exchange would take the first of
// them for its reply head.
TEST_F(PrivateLink, AbandonDropsWaitingMessagesAndTheNextExchangeWorks)
{
    Bytes queued = Cat(Lp(Pattern(100, 1)), Lp(Pattern(200, 2)));
    Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Raw(Cat(ReplyHeadBytes(16, 1), queued))));
    Dev().GetScript().Add(Answer(0x20001, simdev::ReplySpec::Status(1, Bytes{7})));
    int32_t index = Open(kCmd);
    RECV_BUF recv{};
    ASSERT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0);
    EXPECT_EQ(AbandonDataInConnection(index), 0);
    recv = RECV_BUF{};
    uint8_t body[4] = {};
    recv.pBuf = body;
    recv.len = sizeof body;
    EXPECT_EQ(SendCommandWithRecv(index, 0x20001, nullptr, &recv), 0) << LastError();
    EXPECT_EQ(body[0], 7);
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

// An owner may pause a running loop, do an exchange on the same socket and resume. The pause has
// to hold when the call returns, or loop and owner would compete for the reply.
TEST_F(PrivateLink, PausedLoopLeavesTheSocketToTheOwner)
{
    simdev::Rule first = Answer(kCmd, simdev::ReplySpec::Raw(Cat(ReplyHeadBytes(16, 1), Lp(Pattern(10, 1)))));
    first.uses = 1;
    Dev().GetScript().Add(first);
    // The total of 20 is the 16-byte head and the four bytes of body.
    Dev().GetScript().Add(Answer(0x20001, simdev::ReplySpec::Raw(Cat(ReplyHeadBytes(20, 1), Bytes{1, 2, 3, 4}))));
    Collector col;
    int32_t index = Open(kCmd, &col, 300);
    ExchangeAndResume(index, kCmd);
    ASSERT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) { return !l.empty(); }));
    // Paused again, the owner's own exchange on the same socket is its alone.
    ASSERT_EQ(SuspendRecvInConnection(index, 0), 0);
    // Counted after the pause, because the 300 ms time-out may have added deliveries to the first
    // one; the comparison below is with this number and not with 1.
    size_t seen = col.List().size();
    RECV_BUF recv{};
    uint8_t body[8] = {};
    recv.pBuf = body;
    recv.len = sizeof body;
    EXPECT_EQ(SendCommandWithRecv(index, 0x20001, nullptr, &recv), 0) << LastError();
    EXPECT_EQ(Bytes(body, body + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(col.List().size(), seen);
    // The link is closed with its loop running again, so the close has to end that thread too;
    // TearDown counts the threads.
    EXPECT_EQ(SuspendRecvInConnection(index, 1), 0);
    EXPECT_EQ(CloseCommandConnection(index), 0);
    EXPECT_EQ(col.List().at(0).data, Lp(Pattern(10, 1)));
}

// Shows that a cut read takes exactly the bytes that fit and leaves the others in the socket, by
// reading a message that was placed directly behind the cut.
TEST_F(PrivateLink, CutToBufferLeavesTheRestOfTheBodyInTheSocket)
{
    // The body: ten bytes, then a length-prefixed message that stays unread.
    Bytes rest = Lp(Pattern(80, 4));
    Bytes body = Cat(Pattern(10, 3), rest);
    Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Status(1, body)));
    int32_t index = Open(kCmd);
    uint8_t buffer[16];
    // The filler shows a write beyond the ten bytes offered: the last six bytes have to stay 0xEE.
    std::memset(buffer, 0xEE, sizeof buffer);
    RECV_BUF recv{};
    recv.pBuf = buffer;
    recv.len = 10;
    recv.bCutToBuffer = 1;
    ASSERT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0) << LastError();
    // The length reported is the whole body, 10 + 84 = 94, though ten bytes were copied.
    EXPECT_EQ(recv.dwRecvLen, body.size());
    EXPECT_EQ(Bytes(buffer, buffer + 10), Pattern(10, 3));
    EXPECT_EQ(Bytes(buffer + 10, buffer + 16), Bytes(6, 0xEE));
    // The next read of the socket starts right after those ten bytes.
    SEND_BUF nothing{nullptr, 0, 0};
    uint8_t next[128] = {};
    recv = RECV_BUF{};
    recv.dwTimeout = 2000;
    recv.pBuf = next;
    recv.len = sizeof next;
    ASSERT_EQ(SendContentWithRecvInConnection(index, &nothing, &recv), 0) << LastError();
    EXPECT_EQ(recv.dwRecvLen, 80u);
    EXPECT_EQ(Bytes(next, next + 80), Bytes(rest.begin() + 4, rest.end()));
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

// Opens one link in each environment and reads the options from its socket. The previous link is
// closed in every round, which leaves one socket to the device for the lookup to find.
TEST_F(PrivateLink, TcpSocketOptionsFollowTheNetworkEnvironment)
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t saved = 0;
    g->GetNetworkEnvironment(&saved);
    for (uint32_t environment : {0u, 1u, 2u}) {
        SCOPED_TRACE(environment);
        ASSERT_EQ(g->SetNetworkEnvironment(environment), 0);
        int32_t index = Open(kCmd);
        int fd = SocketConnectedTo("127.0.0.2", Dev().TcpPort());
        ASSERT_GE(fd, 0);
        int noDelay = -1;
        int reuse = -1;
        linger l{-1, -1};
        socklen_t len = sizeof noDelay;
        getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len);
        len = sizeof reuse;
        getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &len);
        len = sizeof l;
        getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len);
        // Environments 0 and 2 switch TCP_NODELAY on and 1 leaves it off; both sides are made bool
        // because the option's value just has to be non-zero.
        EXPECT_EQ(noDelay != 0, environment != 1);
        EXPECT_NE(reuse, 0);
        // Lingering on with a time of 0 makes close drop unsent data and reset the connection
        // instead of waiting.
        EXPECT_EQ(l.l_onoff, 1);
        EXPECT_EQ(l.l_linger, 0);
        // Without this flag a program started by the process would inherit the socket and keep the
        // connection open after the link has closed it.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(CloseCommandConnection(index), 0);
    }
    // The environment is a setting of the whole SDK, so later tests need the former value back.
    g->SetNetworkEnvironment(saved);
}

// What the callback returns counts differently by kind of delivery: -1 after data ends the loop,
// -1 after a time-out does not.
TEST_F(PrivateLink, StreamLoopEndsOnACallbacksRefusalUnlessTimedOut)
{
    // Data: the callback's -1 ends the loop after the first delivery.
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunks = 5;
    r.stream.chunkSize = 500;
    r.stream.chunkDelayMs = 60;
    Dev().GetScript().Add(r);
    // Taken with the device running and before the link opens, so a return to this number means
    // that the receive thread has ended.
    int threads = ThreadCount();
    Collector data;
    data.resultOnData = -1;
    int32_t index = Open(kStreamCmd, &data, 2000);
    ExchangeAndResume(index, kStreamCmd);
    ASSERT_TRUE(data.WaitFor([](const std::vector<Delivery>& l) { return !l.empty(); }));
    // The loop's thread ends while the link stays open, and nothing more arrives.
    EXPECT_TRUE(ThreadsBackTo(threads));
    // The five chunks are 60 ms apart, about 300 ms in all, so 400 ms is enough for the others to
    // have been delivered if the loop were still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(data.List().size(), 1u);
    EXPECT_EQ(data.List().at(0).error, 0u);
    EXPECT_EQ(CloseCommandConnection(index), 0);

    // Time-outs: the same refusal does not end it.
    Dev().GetScript().Clear();
    Dev().GetScript().Add(Answer(kStreamCmd, simdev::ReplySpec::Status(1)));
    Collector quiet;
    quiet.resultOnTimeout = -1;
    index = Open(kStreamCmd, &quiet, 100);
    ExchangeAndResume(index, kStreamCmd);
    // A loop that ended on the first refusal would give one delivery; three show that it went on.
    // The device sends no stream here, so they are all empty with error 10.
    EXPECT_TRUE(quiet.WaitFor([](const std::vector<Delivery>& l) { return l.size() >= 3; }));
    EXPECT_EQ(CloseCommandConnection(index), 0);
    for (const Delivery& d : quiet.List()) {
        EXPECT_EQ(d.error, 10u);
        EXPECT_TRUE(d.data.empty());
    }
}

// A value of 0 passes the choice on: first the configured time-out for the command, then the one
// in RECV_BUF, then the SDK's. The device stays silent, so the time measured is the time-out that
// was taken.
TEST_F(PrivateLink, ReplyTimeOutComesFromTheCommandThenTheRequestThenTheSdk)
{
    GlobalCtrl* g = GetGlobalCtrl();
    uint32_t savedRecv = g->GetRecvTimeOut();
    simdev::Rule r = Answer(kCmd, simdev::ReplySpec::Status(1));
    r.faults.silent = true;
    Dev().GetScript().Add(r);
    struct Row {
        uint32_t command;   // the "other" commands' time-out
        uint32_t request;   // RECV_BUF's
        uint32_t sdk;       // the SDK's receive time-out
    };
    // In each row the time-out that must be taken is the only short one.
    const Row rows[] = {{300, 30000, 30000}, {0, 300, 30000}, {0, 0, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.command << " " << row.request << " " << row.sdk);
        // The fourth member is the one that applies to this command; the other three stay 0.
        LOCAL_CFG_TIMEOUTS t{0, 0, 0, row.command};
        ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TIMEOUTS, &t), 0);
        g->SetRecvTimeOut(row.sdk);
        int32_t index = Open(kCmd);
        RECV_BUF recv{};
        recv.dwTimeout = row.request;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), -1);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(LastError(), 10u);
        // The lower limit leaves room below the shortest time-out, 300 ms, and the upper one stays
        // far below the 30 seconds of the wrong choices, so a slow machine does not fail the test.
        EXPECT_GE(ms, 200);
        EXPECT_LT(ms, 10000);
        EXPECT_EQ(CloseCommandConnection(index), 0);
    }
    // Both settings outlast the links, so they are put back for the tests that follow.
    LOCAL_CFG_TIMEOUTS off{0, 0, 0, 0};
    g->SetSDKLocalCfg(LOCAL_CFG_TYPE_TIMEOUTS, &off);
    g->SetRecvTimeOut(savedRecv);
}

// The pool holds a single port, so a second open fails with 104 while the first link is open and
// succeeds after its close.
TEST_F(PrivateLink, UdpPortPoolBindsModeOneAndRunsOut)
{
    GlobalCtrl* g = GetGlobalCtrl();
    // Below the ephemeral ports, as in the TCP pool's case.
    LOCAL_CFG_PORT_RANGE range{29321, 29321};
    ASSERT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_UDP_PORT_RANGE, &range), 0);
    ASSERT_EQ(g->IsUdpPortPoolEnabled(), 1);
    Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Status(1)));
    // The exchange makes a datagram reach the device, which proves that the link works on the
    // pool's port and lets the device note its sender.
    auto exchange = [this](int32_t index) {
        RECV_BUF recv{};
        recv.dwTimeout = 3000;
        EXPECT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0) << LastError();
    };
    LINK_PARAM p = Param(kCmd, Dev().UdpPort(), "127.0.0.2", 1);
    int32_t first = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &first), 0) << LastError();
    exchange(first);
    int32_t second = -1;
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &second), -1);
    EXPECT_EQ(LastError(), 104u);
    EXPECT_EQ(CloseCommandConnection(first), 0);
    // The port went back with the close.
    int32_t again = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &again), 0) << LastError();
    exchange(again);
    EXPECT_EQ(CloseCommandConnection(again), 0);
    std::vector<std::string> ports;
    for (const simdev::ConnEvent& e : Dev().GetRecorder().Events()) {
        if (e.what.rfind("udp ", 0) == 0) {
            ports.push_back(e.what.substr(e.what.rfind(':') + 1));
        }
    }
    // Both links that opened used the same port, and the device's record has one entry for it.
    EXPECT_EQ(ports, (std::vector<std::string>{"29321"}));
    LOCAL_CFG_PORT_RANGE off{0, 0};
    EXPECT_EQ(g->SetSDKLocalCfg(LOCAL_CFG_TYPE_UDP_PORT_RANGE, &off), 0);
}

// Two ways for a multicast open to fail, at the bind and at the join. Both have to give back what
// the open had made by then: registry entry, pool block and socket.
TEST_F(PrivateLink, MulticastOpenFailures)
{
    int fds = FdCount();
    // A port held by a socket that does not share it.
    int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The address stays zero, meaning any local address and a port of the kernel's choice. The
    // socket is bound without SO_REUSEADDR, so no other socket can bind that port, even one that
    // sets the option itself.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    uint16_t held = ntohs(a.sin_port);
    struct Row {
        const char* name;
        uint16_t localPort;
        const char* group;
        uint32_t error;
    };
    const Row rows[] = {{"bind on a held port", held, "239.1.2.3", 72}, {"join a group that is none", 0, "10.1.2.3", 70}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LINK_PARAM p = Param(kStreamCmd, 9000, "127.0.0.2", 2);
        XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", r.localPort, &p.struLocalAddr);
        XRT_MakeAddrByString(XRT_AF_INET, r.group, 9000, &p.struMultiAddr);
        Collector col;
        int32_t index = -1;
        EXPECT_EQ(OpenCommandConnection(&p, &Collector::Callback, &col, &index), -1);
        EXPECT_EQ(LastError(), r.error);
        EXPECT_EQ(RegisteredLinkCount(), 0u);
        EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), 0u);
    }
    close(holder);
    EXPECT_EQ(FdCount(), fds);
}

// Calls the link object directly, without registry or fixture, so the test destroys each link
// itself and checks the pool at its end.
TEST(PrivateLinkObject, OpenAndSocketHelpersRefuseWhatTheyCannotDo)
{
    IOrvProtocolInstance* link = IOrvProtocolInstance::Create();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->OpenConnection(nullptr), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(link->SetLinkParam(nullptr), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(link->SendContentWithoutRecv(nullptr, 100), -1);
    EXPECT_EQ(LastError(), 17u);
    // A null pointer with a length of 10 counts as nothing to send: the call returns 0 although
    // the link has no socket, while a null SEND_BUF is refused with 17.
    SEND_BUF empty{nullptr, 10, 0};
    EXPECT_EQ(link->SendContentWithoutRecv(&empty, 100), 0);
    // Without a socket.
    SetLastErrorNumber(0);
    EXPECT_EQ(link->ResizeSocketBuffer(2, 2), -1);
    EXPECT_EQ(LastError(), 12u);
    SetLastErrorNumber(0);
    EXPECT_EQ(link->ShrinkSocketBuffer(2, 2), -1);
    EXPECT_EQ(LastError(), 12u);
    EXPECT_EQ(link->AbandonDataInSocketBuffer(), -1);
    // A mode of the RTSP link, here.
    LINK_PARAM p = Param(kCmd, 9, "127.0.0.2", 9);
    EXPECT_EQ(link->OpenConnection(&p), -1);
    EXPECT_EQ(LastError(), 17u);
    IOrvProtocolInstance::Destroy(link);

    // The any-address is refused as a device address.
    link = IOrvProtocolInstance::Create();
    p = Param(kCmd, 9, "0.0.0.0");
    EXPECT_EQ(link->OpenConnection(&p), -1);
    EXPECT_EQ(LastError(), 7u);
    IOrvProtocolInstance::Destroy(link);

    // A second open of an open link.
    simdev::Device d(DeviceOptions());
    link = IOrvProtocolInstance::Create();
    p = Param(kCmd, d.TcpPort());
    ASSERT_EQ(link->OpenConnection(&p), 0) << LastError();
    // Error 12 is given here for a link that already has its socket and above for one that has
    // none. The refused open leaves the first connection in place, so the close below still
    // succeeds.
    EXPECT_EQ(link->OpenConnection(&p), -1);
    EXPECT_EQ(LastError(), 12u);
    EXPECT_EQ(link->CloseConnection(), 0);
    IOrvProtocolInstance::Destroy(link);
    EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), 0u);
}

// Stopped from its own callback, then closed by its owner.
struct SelfStop {
    // Runs on the receive thread; as in SelfClose, the first call acts and stores result before
    // done. Stopping ends the loop but leaves the index to the owner.
    static int32_t Callback(void* user, void*, uint32_t, uint32_t)
    {
        SelfStop* s = static_cast<SelfStop*>(user);
        if (s->calls.fetch_add(1) == 0) {
            s->result = StopLinkInConnection(s->index.load());
            s->done = 1;
        }
        return 0;
    }
    std::atomic<int32_t> index{-1};
    std::atomic<int> calls{0};
    std::atomic<int> result{-9};
    std::atomic<int> done{0};
};

// The callback stops its own link during a stream, and the owner closes it afterwards. The stop
// must not wait for the thread it runs on, and the later close must still find the index and
// return 0.
TEST_F(PrivateLink, StopFromTheLinksOwnCallbackThenCloseByTheOwner)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = 4000;
    r.stream.rate = 2000000;
    Dev().GetScript().Add(r);
    SelfStop s;
    LINK_PARAM p = Param(kStreamCmd, Dev().TcpPort());
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, &SelfStop::Callback, &s, &index), 0);
    // Set before the exchange resumes the loop, since the first delivery already uses it.
    s.index = index;
    ExchangeAndResume(index, kStreamCmd);
    for (int i = 0; i < 500 && s.done.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(s.done.load(), 1);
    EXPECT_EQ(s.result.load(), 0);
    // Stopped, the index stays registered until its owner closes it.
    EXPECT_EQ(RegisteredLinkCount(), 1u);
    EXPECT_EQ(CloseCommandConnection(index), 0);
    EXPECT_EQ(s.calls.load(), 1);
    for (int i = 0; i < 500 && IOrvProtocolInstance::Pool().BlocksInUse() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The owner stops or closes the link while the link's own callback closes it: the
// owner's call waits for the receive thread, which must not wait for the owner.
struct CloseFromBothSides {
    // Stays in its first call until the owner's close or stop is under way, so that the two really
    // overlap, and then closes the link itself. Later calls return at once.
    static int32_t Callback(void* user, void*, uint32_t, uint32_t)
    {
        CloseFromBothSides* c = static_cast<CloseFromBothSides*>(user);
        if (c->calls.fetch_add(1) != 0) {
            return 0;
        }
        c->inCallback = 1;
        // Until the owner's call has shut the idle socket down.
        for (int i = 0; i < 500; ++i) {
            char b;
            // The peek takes nothing from the socket and does not block. EAGAIN means that the
            // socket is open and idle; 0 or another error means that it has been shut down. After
            // 500 tries, about five seconds, the callback goes on to its close anyway.
            ssize_t n = recv(c->fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        c->result = CloseCommandConnection(c->index);
        c->done = 1;
        return 0;
    }
    // Plain fields, because the test fills them before it resumes the loop and the callback only
    // reads them.
    int fd = -1;
    int32_t index = -1;
    std::atomic<int> calls{0};
    // Tells the test that the receive thread is inside the callback, which is when the owner's
    // call has to start.
    std::atomic<int> inCallback{0};
    std::atomic<int> result{-9};
    std::atomic<int> done{0};
};

// Runs once with the owner closing and once with it stopping. Both calls have to return 0, though
// both act on the same link, and the link has to be gone afterwards in either case.
TEST_F(PrivateLink, OwnerAndCallbackCloseAtOnce)
{
    Dev().GetScript().Add(Answer(kCmd, simdev::ReplySpec::Status(1)));
    for (bool ownerCloses : {true, false}) {
        SCOPED_TRACE(ownerCloses ? "owner closes" : "owner stops");
        CloseFromBothSides c;
        LINK_PARAM p = Param(kCmd, Dev().TcpPort());
        ASSERT_EQ(OpenCommandConnection(&p, &CloseFromBothSides::Callback, &c, &c.index), 0);
        // A second descriptor of the link's socket: it sees the shutdown, and the
        // link's own close of its descriptor does not touch it.
        c.fd = dup(SocketConnectedTo("127.0.0.2", Dev().TcpPort()));
        ASSERT_GE(c.fd, 0);
        // Short, because the device sends nothing after the reply and it is the time-out that
        // brings on the callback.
        SetRecvTimeoutInConnection(c.index, 100);
        // The first time-out of the idle loop calls back.
        ExchangeAndResume(c.index, kCmd);
        for (int i = 0; i < 500 && c.inCallback.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(c.inCallback.load(), 1);
        std::atomic<int> ownerResult{-9};
        std::atomic<int> ownerDone{0};
        // The owner's call runs on a thread of its own, so that this one stays free to notice when
        // neither call returns.
        std::thread owner([&] {
            ownerResult = ownerCloses ? CloseCommandConnection(c.index) : StopLinkInConnection(c.index);
            ownerDone = 1;
        });
        // Up to 2000 * 10 ms, twenty seconds, which is well above the five the callback may spend
        // waiting for the shutdown.
        for (int i = 0; i < 2000 && (ownerDone.load() == 0 || c.done.load() == 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ownerDone.load() == 0 || c.done.load() == 0) {
            // Two threads wait for each other; nothing here can end them.
            std::fprintf(stderr, "owner %d, callback %d: the closes wait for each other\n", ownerDone.load(),
                         c.done.load());
            std::_Exit(1);
        }
        owner.join();
        // The duplicate belongs to the test, and it is closed only after both sides are done,
        // since the callback peeks at it.
        close(c.fd);
        EXPECT_EQ(ownerResult.load(), 0);
        EXPECT_EQ(c.result.load(), 0);
        // Either way the close happened: the index is gone and so is the link.
        SetLastErrorNumber(0);
        EXPECT_EQ(SuspendRecvInConnection(c.index, 1), -1);
        EXPECT_EQ(LastError(), 17u);
        EXPECT_EQ(RegisteredLinkCount(), 0u);
        for (int i = 0; i < 500 && IOrvProtocolInstance::Pool().BlocksInUse() != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), 0u);
    }
}

// Bad input from the device, one row each, through the reader it reaches: the reply
// head and body of an exchange, the push loop, or the HTTP content reply. Each row
// gives its error number, closes at once, and leaves no link, thread or descriptor.
enum class Reader { Reply, Push, Http };

// The fields close, rst and silent are handed to the device's rule for the Reply and Http rows;
// Push rows do not use them, nor callerBuffer and result.
struct BadInput {
    const char* name;
    Reader reader;
    Bytes bytes;
    bool close;
    bool rst;
    bool silent;
    bool callerBuffer;  // Reply: a buffer of the caller's (else the link allocates)
    int result;         // Reply and Http: what the call returns
    uint32_t error;     // the last error, or for Push the first delivery's error
};

// For replies without a caller's buffer a total of 0x300001 still makes the link wait for the
// body, so the device's close ends it with 73; with the 64-byte buffer it fails at once with 43.
// The "garbage" text is 16 bytes, as long as a head, and its first four, "GET ", read as the total
// 0x47455420, which is too large and gives 41.
TEST_F(PrivateLink, BadInputFromTheDevice)
{
    // With its head the reply comes to 3015 bytes. It is refused with 11 even though the caller's
    // buffer has 4096, so the size of that buffer is not what decides.
    std::string big(2950, 'x');
    // Half of a 16-byte reply head, with a valid total, so the read has to wait for the other half
    // when the connection ends.
    const Bytes headOnly = Raw({0, 0, 0, 16, 0, 0, 0, 0});
    const BadInput cases[] = {
        {"total 0", Reader::Reply, ReplyHeadBytes(0, 1), false, false, false, false, -1, 6},
        {"total 0, caller's buffer", Reader::Reply, ReplyHeadBytes(0, 1), false, false, false, true, -1, 6},
        {"total 15", Reader::Reply, ReplyHeadBytes(15, 1), false, false, false, false, -1, 6},
        {"total 16", Reader::Reply, ReplyHeadBytes(16, 1, 0x77), false, false, false, false, 0, 0},
        {"total 0x300001, then a close", Reader::Reply, ReplyHeadBytes(0x300001, 1), true, false, false, false, -1, 73},
        {"total 0x300001, caller's buffer", Reader::Reply, ReplyHeadBytes(0x300001, 1), false, false, false, true, -1, 43},
        {"total far too large", Reader::Reply, ReplyHeadBytes(0xFFFFFFF0u, 1), false, false, false, false, -1, 41},
        {"push head length 0", Reader::Push, PushBytes(5, 0, 0), false, false, false, false, 0, 6},
        {"push head length 7", Reader::Push, PushBytes(5, 7, 0), false, false, false, false, 0, 6},
        // Eight bytes are a whole head whose content length is its bytes 4 to 7.
        {"push head length 8", Reader::Push, PushBytes(5, 8, 0), false, false, false, false, 0, 9},
        {"push head length 129", Reader::Push, PushBytes(5, 129, 0), false, false, false, false, 0, 6},
        {"push head length 255", Reader::Push, PushBytes(5, 255, 0), false, false, false, false, 0, 6},
        {"Content-Length 0", Reader::Http, Text(Http("0", "")), false, false, false, false, -1, 97},
        {"Content-Length abc", Reader::Http, Text(Http("abc", "hello")), false, false, false, false, -1, 97},
        {"Content-Length of ten digits", Reader::Http, Text(Http("1234567890", "hello")), false, false, false, false, -1, 97},
        {"HTTP reply of 3000 bytes", Reader::Http, Text(Http(std::to_string(big.size()), big)), false, false, false, false, -1, 11},
        {"close in the middle of a head", Reader::Reply, headOnly, true, false, false, false, -1, 73},
        {"reset in the middle of a head", Reader::Reply, headOnly, false, true, false, false, -1, 9},
        {"silence", Reader::Reply, Bytes{}, false, false, true, false, -1, 10},
        {"garbage", Reader::Reply, Text("GET / HTTP/1.0\r\n"), false, false, false, false, -1, 41},
    };
    // Creates the device before the first row counts threads and descriptors; made later, it would
    // look like something the row left behind.
    Dev();
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        int threads = ThreadCount();
        int fds = FdCount();
        Dev().GetScript().Clear();
        Collector col;
        std::chrono::steady_clock::time_point closeStart;
        if (c.reader == Reader::Push) {
            int sock = AcceptFromDevice(Dev(), c.bytes);
            ASSERT_GE(sock, 0);
            IOrvProtocolInstance* link = IOrvProtocolInstance::Create();
            ASSERT_NE(link, nullptr);
            LINK_PARAM p = Param(0x111FFF, 0);
            p.byPushLink = 1;
            ASSERT_EQ(link->AttachSocketAndRecv(&p, sock, &Collector::Callback, &col), 0);
            // The loop would sleep for up to 20 seconds in a read, so the quick close checked
            // below has to come from waking it.
            link->SetRecvTimeout(20000);
            link->SuspendRecv(1);
            EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) { return !l.empty(); }));
            std::vector<Delivery> l = col.List();
            ASSERT_FALSE(l.empty());
            EXPECT_EQ(l[0].error, c.error);
            // What was read of the head: its first eight bytes.
            EXPECT_EQ(l[0].data, Bytes(c.bytes.begin(), c.bytes.begin() + 8));
            closeStart = std::chrono::steady_clock::now();
            // As the registry's close does it.
            link->EnableCallBack(0);
            link->StopLinkInConnection();
            link->SetRecvDataCallBack(nullptr, nullptr);
            link->CloseConnection();
            IOrvProtocolInstance::Destroy(link);
        } else {
            simdev::Rule r = Answer(kCmd, simdev::ReplySpec::Raw(c.bytes));
            if (c.reader == Reader::Http) {
                // For an HTTP row the command itself is answered normally, and the bad bytes come
                // as the reply to the four bytes of content.
                r = Answer(kCmd, simdev::ReplySpec::Status(1));
                r.content = simdev::ContentKind::Raw;
                r.contentLength = 4;
                r.contentReply = simdev::ReplySpec::Raw(c.bytes);
            }
            r.faults.close = c.close;
            r.faults.rst = c.rst;
            r.faults.silent = c.silent;
            Dev().GetScript().Add(r);
            // The link gets a callback and thus a receive thread, but the loop is not resumed in
            // these rows, so the exchanges below have the socket to themselves.
            int32_t index = Open(kCmd, &col, 20000);
            RECV_BUF recv{};
            uint8_t body[64];
            if (c.reader == Reader::Reply) {
                // Bounds the rows in which the device neither completes its reply nor closes; the
                // "silence" row runs into it and expects 10.
                recv.dwTimeout = 300;
                if (c.callerBuffer) {
                    recv.pBuf = body;
                    recv.len = sizeof body;
                }
                EXPECT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), c.result);
                // The "total 16" row expects 0 here, directly after rows that ended with 6, so an
                // error number left over from an earlier row would fail it.
                EXPECT_EQ(LastError(), c.error);
                // A buffer the link made for a failed read is gone with it.
                EXPECT_EQ(recv.pBuf, c.callerBuffer ? body : nullptr);
                if (c.result == 0) {
                    // A reply without body.
                    EXPECT_EQ(recv.dwRecvLen, 16u);
                    EXPECT_EQ(recv.dwValue, 0x77u);
                }
            } else {
                ASSERT_EQ(SendCommandWithRecv(index, kCmd, nullptr, &recv), 0) << LastError();
                Bytes content = {1, 2, 3, 4};
                SEND_BUF send{content.data(), 4, 0};
                std::vector<uint8_t> buffer(4096);
                recv = RECV_BUF{};
                recv.dwValue = 5;
                recv.dwTimeout = 1000;
                recv.pBuf = buffer.data();
                recv.len = static_cast<uint32_t>(buffer.size());
                EXPECT_EQ(SendContentWithRecvInConnection(index, &send, &recv), c.result);
                EXPECT_EQ(LastError(), c.error);
                EXPECT_EQ(send.dwSent, 4u);
            }
            closeStart = std::chrono::steady_clock::now();
            EXPECT_EQ(CloseCommandConnection(index), 0);
            // The paused loop never saw the owner's exchange.
            EXPECT_TRUE(col.List().empty());
        }
        // At once: far inside the loop's own 20-second time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - closeStart, std::chrono::seconds(5));
        EXPECT_EQ(RegisteredLinkCount(), 0u);
        EXPECT_EQ(IOrvProtocolInstance::Pool().BlocksInUse(), 0u);
        // Checked in every row, so that a leak is reported with the name of the input that caused
        // it and not just in TearDown.
        EXPECT_TRUE(ThreadsBackTo(threads)) << ThreadCount() << " threads, " << threads << " before";
        EXPECT_TRUE(FdsBackTo(fds)) << FdCount() << " descriptors, " << fds << " before";
    }
}

}  // namespace

namespace {

// A listener on 127.0.0.2 whose one connection reads all or nothing.
struct RawPeer {
    int listener = -1;
    uint16_t port = 0;
    // Port 0 lets the kernel choose, and the number is read back for the link to use. The backlog
    // completes a connection before accept is called, so a test can open its link first and accept
    // afterwards on the same thread.
    RawPeer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000002);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        socklen_t l = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
    }
    // Closes the listener alone; the accepted connection belongs to the test.
    ~RawPeer() { close(listener); }
};

}  // namespace

// Content in pieces on a TCP link: the same bytes arrive as sent piece by piece,
// and a peer that stops reading fails the send once a piece has waited its time,
// without holding the caller for the sum of every piece's time.
TEST_F(PrivateLink, ContentInPiecesOnAStreamSocket)
{
    // 262143 bytes are 25 pieces of 10240 and a last one of 6143, so the short final piece is
    // covered too.
    const Bytes content = Pattern(262143, 7);
    {
        RawPeer peer;
        LINK_PARAM p = Param(kCmd, peer.port);
        int32_t index = -1;
        ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
        int conn = accept(peer.listener, nullptr, nullptr);
        ASSERT_GE(conn, 0);
        Bytes got;
        // The peer reads on its own thread, because the sender would stall once the socket buffers
        // were full if nobody emptied them.
        std::thread reader([&] {
            uint8_t buf[65536];
            while (got.size() < content.size()) {
                ssize_t n = recv(conn, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                got.insert(got.end(), buf, buf + n);
            }
        });
        // SEND_BUF takes a pointer to non-const bytes, hence the cast; the comparison below also
        // shows that the content was not changed on its way.
        SEND_BUF send{const_cast<uint8_t*>(content.data()), uint32_t(content.size()), 0};
        EXPECT_EQ(SendContentInPiecesInConnection(index, &send, 10240, 2000), 0) << LastError();
        EXPECT_EQ(send.dwSent, content.size());
        reader.join();
        // Compared inside EXPECT_TRUE so that a failure does not print both byte arrays.
        EXPECT_TRUE(got == content);
        EXPECT_EQ(CloseCommandConnection(index), 0);
        close(conn);
    }
    {
        RawPeer peer;
        LINK_PARAM p = Param(kCmd, peer.port);
        int32_t index = -1;
        ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
        int conn = accept(peer.listener, nullptr, nullptr);
        ASSERT_GE(conn, 0);
        int small = 4096;
        // A small receive buffer on the peer, which does not read, lets the connection fill up
        // early.
        setsockopt(conn, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // 64 MiB, or 6554 pieces, is far more than the socket buffers of both ends take, so the
        // send has to stall part of the way.
        const Bytes big = Pattern(64 << 20, 3);
        SEND_BUF send{const_cast<uint8_t*>(big.data()), uint32_t(big.size()), 0};
        // The pieces' times would add up to hours; the stall ends it after one.
        EXPECT_EQ(SendContentInPiecesInConnection(index, &send, 10240, 200), -1);
        EXPECT_EQ(LastError(), 8u);
        // dwSent counts what was handed over before the stall: something got into the buffers, but
        // not the whole content. A caller can learn from it how far a failed send came.
        EXPECT_GT(send.dwSent, 0u);
        EXPECT_LT(send.dwSent, big.size());
        EXPECT_EQ(CloseCommandConnection(index), 0);
        close(conn);
    }
}
