// The kind-3 link against the simulated device: posted receives started by the
// owner, reply reads and their time-out, packets split and joined across
// completions, big packets, bad input, and closes while operations are pending.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LinkTestSupport.h"
#include "Push.h"
#include "base/protocol/OrvAsyncIOInstance.h"
#include "base/protocol/LinkKinds.h"
#include "base/protocol/ProtocolAsyncIOManager.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

const uint32_t kPacketCmd = 0x111000;  // kind 3, packet receives
const uint32_t kStreamCmd = 0x30000;   // kind 3 in mode 0, stream receives

// Takes the first operand by value and appends to that copy, so a caller can join the same blocks
// several times, as the case tables below do, without changing them.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds one packet as the link expects it in packet mode: a big-endian length word, then the
// content. The word counts itself, so 100 content bytes give a word of 104, and empty content
// gives the shortest packet, whose word is 4.
Bytes Lp(const Bytes& content)
{
    Bytes b(4);
    simdev::PutBe32(&b[0], static_cast<uint32_t>(content.size() + 4));
    return Cat(b, content);
}

// Fills a block whose bytes show misplaced data. The term i * 7 alone repeats after 256 bytes; i
// >> 9 adds one more for each 512 bytes, so a block shifted by 512 no longer matches. With seed 3,
// byte 0 is 3, byte 1 is 10, byte 256 is 3 again and byte 512 is 4.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    }
    return b;
}

// Stream deliveries may cut the data anywhere, so tests wait for a byte total rather than for a
// number of deliveries.
size_t TotalBytes(const std::vector<Delivery>& l)
{
    size_t n = 0;
    for (const Delivery& d : l) {
        n += d.data.size();
    }
    return n;
}

// A TCP peer on 127.0.0.2 that accepts and never reads, with small buffers, so
// that a send towards it stays pending.
class DeafPeer {
public:
    DeafPeer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        // Set on the listener, before any connection exists, because accepted sockets inherit the
        // size and the window offered to the sender depends on it.
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
        // The address leaves the port at zero, so the system picks a free one; getsockname below
        // reads it back for Port().
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(m_listener, 256), 0);
        socklen_t len = sizeof a;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~DeafPeer()
    {
        for (int s : m_accepted) {
            close(s);
        }
        close(m_listener);
    }
    // The port the system chose at bind time, to be put into a link's parameters.
    uint16_t Port() const { return m_port; }
    // Accepts what has connected so far.
    int Accept()
    {
        // Takes one connection per call and blocks while none is waiting, so a test calls it once
        // after each link it opens. The descriptor stays owned by this object; the caller may read
        // from it but must not close it.
        int s = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0) {
            m_accepted.push_back(s);
        }
        return s;
    }
    void CloseAccepted()
    {
        for (int s : m_accepted) {
            close(s);
        }
        // Forgetting the descriptors matters: the destructor closes whatever is still listed, and
        // by then the same numbers could belong to other sockets.
        m_accepted.clear();
    }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<int> m_accepted;
};

// Fixture that turns each test into a leak check as well: whatever a test does, its links must be
// out of the registry, their pool blocks given back and the thread count back where it was.
class AsyncLink : public ::testing::Test {
protected:
    // Counted before the device exists, since Dev() makes it on first use. Creating a device
    // earlier would put its threads into the baseline and spoil the comparison in TearDown.
    void SetUp() override { m_threads = ThreadCount(); }
    void TearDown() override
    {
        EXPECT_EQ(RegisteredLinkCount(), 0u);
        EXPECT_EQ(IOrvAsyncIOInstance::Pool().BlocksInUse(), 0u);
        // The device has to go before the threads are compared, because the baseline was taken
        // without it.
        m_device.reset();
        EXPECT_TRUE(ThreadsBackTo(m_threads)) << ThreadCount() << " threads, " << m_threads << " before";
    }

    // Makes the device on the first call, so tests that need no peer run without one. Later calls
    // return the same device, with the script and the recorded requests it has gathered.
    simdev::Device& Dev()
    {
        if (!m_device) {
            m_device.reset(new simdev::Device(DeviceOptions()));
        }
        return *m_device;
    }

    // Opens a link to the device and registers the collector's callback when one is given. The
    // link keeps the collector's address as its user pointer, so the collector must outlive the
    // link. A failed open is recorded but does not end the test; the index is then not usable.
    int32_t Open(uint32_t command, Collector* c = nullptr)
    {
        LINK_PARAM p = Param(command, Dev().TcpPort());
        int32_t index = -1;
        EXPECT_EQ(OpenCommandConnection(&p, c != nullptr ? &Collector::Callback : nullptr, c, &index), 0) << LastError();
        return index;
    }

    // Runs one command and its reply, which must come before a test resumes receiving. The reply
    // body goes into a local buffer, so there is nothing to free. The assertion inside leaves this
    // helper alone: the calling test goes on after a failure.
    void Exchange(int32_t index, uint32_t command)
    {
        RECV_BUF recv{};
        // Generous: fifty links' exchanges in a row on a loaded sanitizer build.
        recv.dwTimeout = 15000;
        uint8_t body[64];
        recv.pBuf = body;
        recv.len = sizeof body;
        ASSERT_EQ(SendCommandWithRecv(index, command, nullptr, &recv), 0) << LastError();
    }

    std::unique_ptr<simdev::Device> m_device;
    int m_threads = 0;
};

TEST_F(AsyncLink, StreamCommandsChooseTheAsynchronousKind)
{
    // Port 1 is not contacted here: the link object is created and released without being opened.
    // Its pool block is taken at creation already, which the count of 1 below shows.
    LINK_PARAM p = Param(kStreamCmd, 1);
    EXPECT_EQ(ChooseLinkKind(kStreamCmd, 0), static_cast<uint32_t>(LINK_KIND_ASYNC));
    ICommandInterface* link = CreateLinkInstanceByCommand(&p);
    ASSERT_NE(link, nullptr);
    EXPECT_NE(dynamic_cast<IOrvAsyncIOInstance*>(link), nullptr);
    EXPECT_EQ(IOrvAsyncIOInstance::Pool().BlocksInUse(), 1u);
    EXPECT_EQ(ReleaseLinkInstance(link), 0);
}

TEST_F(AsyncLink, NothingArrivesUntilTheOwnerResumes)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunks = 40;
    r.stream.chunkSize = 1000;
    Dev().GetScript().Add(r);
    Collector col;
    int32_t index = Open(kStreamCmd, &col);
    Exchange(index, kStreamCmd);
    // Gives the device time to send its stream. A link that posted receives on its own after the
    // reply would have delivered something by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(col.List().empty());

    // The argument 1 starts the receives. What the device sent in the meantime has waited in the
    // socket and must arrive complete, from the first byte.
    ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
    EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) { return TotalBytes(l) >= 40000; }));
    // Closing before the list is read means no delivery can be added while the chunks are checked.
    EXPECT_EQ(CloseCommandConnection(index), 0);
    Bytes all;
    for (const Delivery& d : col.List()) {
        EXPECT_EQ(d.error, 0u);
        all = Cat(all, d.data);
    }
    ASSERT_EQ(all.size(), 40000u);
    for (uint32_t seq = 0; seq < 40; ++seq) {
        // Deliveries need not end where chunks do, so the data was joined first. Each 1000-byte
        // piece must then carry its own position as sequence number, which rules out loss,
        // repetition and reordering.
        EXPECT_EQ(simdev::CheckStreamChunk(&all[seq * 1000], 1000), seq);
    }
}

TEST_F(AsyncLink, ReplyTimeOutStopsTheLink)
{
    simdev::Rule r = Answer(kPacketCmd, simdev::ReplySpec::Status(1));
    r.faults.silent = true;
    Dev().GetScript().Add(r);
    int32_t index = Open(kPacketCmd);
    RECV_BUF recv{};
    // The device takes the request and stays silent, so the call ends by this time-out, with error
    // 10.
    recv.dwTimeout = 300;
    EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), -1);
    EXPECT_EQ(LastError(), 10u);
    // Stopped: nothing more goes out or comes in.
    recv = RECV_BUF{};
    recv.dwTimeout = 300;
    // Error 8 instead of 10 tells the two failures apart: this call is refused because the link is
    // stopped, not because another wait ran out.
    EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), -1);
    EXPECT_EQ(LastError(), 8u);
    EXPECT_EQ(SuspendRecvInConnection(index, 1), -1);
    // A stopped link is still registered and still has to be closed by its owner.
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

TEST_F(AsyncLink, ReplyBodiesIntoTheCallersBufferOrOneOfTheLinks)
{
    Bytes body = Pattern(5000, 3);
    Dev().GetScript().Add(Answer(kPacketCmd, simdev::ReplySpec::Status(1, body)));
    int32_t index = Open(kPacketCmd);
    // With no buffer given, the link allocates one of the body's size and hands it over; the
    // caller frees it with std::free. Both length fields report the 5000 bytes.
    RECV_BUF recv{};
    EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), 0) << LastError();
    ASSERT_NE(recv.pBuf, nullptr);
    EXPECT_EQ(recv.len, body.size());
    EXPECT_EQ(recv.dwRecvLen, body.size());
    const uint8_t* got = static_cast<const uint8_t*>(recv.pBuf);
    EXPECT_EQ(Bytes(got, got + recv.len), body);
    std::free(recv.pBuf);

    // A caller's buffer is not replaced by a larger one: 100 bytes for a 5000-byte body fail with
    // error 43.
    uint8_t small[100];
    recv = RECV_BUF{};
    recv.pBuf = small;
    recv.len = sizeof small;
    EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), -1);
    EXPECT_EQ(LastError(), 43u);
    EXPECT_EQ(CloseCommandConnection(index), 0);

    // A refusal: the status's error, and failure.
    Dev().GetScript().Clear();
    Dev().GetScript().Add(Answer(kPacketCmd, simdev::ReplySpec::Status(4)));
    index = Open(kPacketCmd);
    recv = RECV_BUF{};
    EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), -1);
    // The call fails, yet the device's status is filled in, so the caller can see the raw 4 beside
    // the error number 2 it was turned into.
    EXPECT_EQ(recv.nDvrStatus, 4u);
    EXPECT_EQ(LastError(), 2u);
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

TEST_F(AsyncLink, RequestHeadsKeepByteSixZero)
{
    Dev().GetScript().Add(Answer(kPacketCmd, simdev::ReplySpec::Status(1)));
    LINK_PARAM p = Param(kPacketCmd, Dev().TcpPort());
    // The link flag is set on purpose, so that the zero expected in byte 6 below is not just the
    // result of an empty parameter.
    p.byLinkFlag = 1;
    p.dwUserID = 0x1234;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0);
    uint8_t content[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    SEND_BUF send{content, sizeof content, 0};
    RECV_BUF recv{};
    ASSERT_EQ(SendCommandWithRecv(index, kPacketCmd, &send, &recv), 0) << LastError();
    ASSERT_TRUE(Dev().GetRecorder().WaitRequests(1, 2000));
    Bytes raw = Dev().GetRecorder().Requests().back().raw;
    // The head takes 32 bytes and the content 10. The total of 42 stands in the first word and
    // counts the head too; the command is at offset 12, the user id at 20 and the content from 32
    // on.
    ASSERT_EQ(raw.size(), 42u);
    EXPECT_EQ(simdev::GetBe32(&raw[0]), 42u);
    EXPECT_EQ(raw[6], 0);
    EXPECT_EQ(simdev::GetBe32(&raw[12]), kPacketCmd);
    EXPECT_EQ(simdev::GetBe32(&raw[20]), 0x1234u);
    EXPECT_EQ(Bytes(raw.begin() + 32, raw.end()), Bytes(content, content + 10));
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

TEST_F(AsyncLink, PacketsSplitAndJoinedAcrossCompletions)
{
    Bytes a = Lp(Pattern(100, 1));
    Bytes b = Lp(Pattern(200, 2));
    Bytes c = Lp(Pattern(0x1000, 3));
    // The length word is part of the size: 0x50000 - 4 content bytes make a packet of exactly
    // 0x50000 bytes.
    Bytes big = Lp(Pattern(0x50000 - 4, 4));
    Bytes after = Lp(Pattern(10, 5));
    struct Case {
        const char* name;
        Bytes sent;
        std::vector<size_t> splits;  // offsets in `sent` where the device pauses
        std::vector<Bytes> packets;
    };
    const Case cases[] = {
        {"two packets in one write", Cat(a, b), {}, {a, b}},
        {"a packet cut inside its length word", Cat(a, c), {a.size() + 2}, {a, c}},
        {"a length-4 packet", Cat(Lp({}), a), {}, {Lp({}), a}},
        {"a 0x50000-byte packet, then a small one", Cat(big, after), {}, {big, after}},
        {"a big packet whose last two bytes come alone", Cat(big, after), {big.size() - 2, big.size()}, {big, after}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Dev().GetScript().Clear();
        // The head announces a reply of 16 bytes, so the packets behind it are not its body. The
        // link must read exactly those 16 bytes and leave the rest for the receives started later,
        // even when all of it arrives together.
        simdev::Rule r = Answer(kPacketCmd, simdev::ReplySpec::Raw(Cat(ReplyHeadBytes(16, 1), k.sent)));
        for (size_t s : k.splits) {
            // Split offsets are counted within the packets, and the reply head comes first on the
            // wire. The first packet is 104 bytes long, so a cut at 104 + 2 becomes 122: two bytes
            // of the next length word arrive, then a pause.
            r.faults.splits.push_back(16 + s);
        }
        r.faults.splitGapMs = 100;
        Dev().GetScript().Add(r);
        Collector col;
        int32_t index = Open(kPacketCmd, &col);
        Exchange(index, kPacketCmd);
        ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
        size_t n = k.packets.size();
        EXPECT_TRUE(col.WaitFor([n](const std::vector<Delivery>& l) { return l.size() >= n; }));
        // The wait above ends as soon as enough packets are there. This pause gives a surplus
        // delivery the chance to show up, which the exact count below would then catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(CloseCommandConnection(index), 0);
        std::vector<Delivery> l = col.List();
        ASSERT_EQ(l.size(), n);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(l[i].error, 0u) << i;
            // The delivered data includes the length word. Comparing inside EXPECT_TRUE keeps a
            // mismatch in the 0x50000-byte case from printing both blocks; the message gives the
            // size instead.
            EXPECT_TRUE(l[i].data == k.packets[i]) << i << ": " << l[i].data.size() << " bytes";
        }
    }
}

TEST_F(AsyncLink, BadInputGivesClearErrorsAndTheLinkStillCloses)
{
    Bytes lengthWord(4);
    struct Case {
        const char* name;
        Bytes reply;     // the reply, and what follows it
        bool resume;     // the error comes through the callback
        bool rst;
        bool silent;
        uint32_t error;  // of the call, or of the one delivery
    };
    // Builds a good 16-byte reply followed by a packet with any length word and eight filler
    // bytes. The word counts itself, so 0 to 3 are impossible values, while 4 is accepted in the
    // test before this one; 0xA00000 is refused as too long.
    auto packetOf = [](uint32_t len) {
        Bytes b = Cat(ReplyHeadBytes(16, 1), Bytes(4));
        simdev::PutBe32(&b[16], len);
        return Cat(b, Bytes(8, 0xAB));
    };
    const Case cases[] = {
        {"reply total 0", ReplyHeadBytes(0, 1), false, false, false, 6},
        {"reply total 15", ReplyHeadBytes(15, 1), false, false, false, 6},
        {"reply total huge", ReplyHeadBytes(0xFFFFFFF0u, 1), false, false, false, 41},
        {"reply cut, then reset", Raw({0, 0, 0, 16, 0, 0}), false, true, false, 9},
        {"silence", Bytes{}, false, false, true, 10},
        {"packet length 0", packetOf(0), true, false, false, 11},
        {"packet length 1", packetOf(1), true, false, false, 11},
        {"packet length 2", packetOf(2), true, false, false, 11},
        {"packet length 3", packetOf(3), true, false, false, 11},
        {"packet length 0x9FFFFF + 1", packetOf(0xA00000), true, false, false, 11},
        {"reset while receiving packets", Cat(ReplyHeadBytes(16, 1), Raw({0, 0})), true, true, false, 73},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dev().GetScript().Clear();
        simdev::Rule r = Answer(kPacketCmd, simdev::ReplySpec::Raw(c.reply));
        r.faults.rst = c.rst;
        // A reset also needs the device to close the connection, so both switches follow the same
        // column.
        r.faults.close = c.rst;
        r.faults.silent = c.silent;
        if (c.rst && c.resume) {
            // The reset comes after the reply was read: one that overtakes
            // unread bytes discards them.
            r.faults.splits = {16};
            r.faults.splitGapMs = 150;
        }
        Dev().GetScript().Add(r);
        Collector col;
        int32_t index = Open(kPacketCmd, &col);
        RECV_BUF recv{};
        // Bounds the silent case, which would otherwise hold the test for the default wait.
        recv.dwTimeout = 300;
        // Where the reply itself is good, the exchange succeeds and the error can reach the owner
        // through the callback alone: exactly one delivery, with the error number and no data. In
        // the other cases the call reports it.
        if (c.resume) {
            EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), 0) << LastError();
            EXPECT_EQ(SuspendRecvInConnection(index, 1), 0);
            EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) { return !l.empty(); }));
            std::vector<Delivery> l = col.List();
            EXPECT_EQ(l.size(), 1u);
            if (!l.empty()) {
                EXPECT_EQ(l[0].error, c.error);
                EXPECT_TRUE(l[0].data.empty());
            }
        } else {
            EXPECT_EQ(SendCommandWithRecv(index, kPacketCmd, nullptr, &recv), -1);
            EXPECT_EQ(LastError(), c.error);
            // A failed call leaves the pointer null, so the caller has nothing to free.
            EXPECT_EQ(recv.pBuf, nullptr);
        }
        EXPECT_EQ(CloseCommandConnection(index), 0);
    }
}

// Blocks in its first delivery until told to go on.
struct SlowCallback {
    static int32_t Callback(void* user, void*, uint32_t, uint32_t)
    {
        SlowCallback* s = static_cast<SlowCallback*>(user);
        // The atomic count lets just the first delivery block, even if deliveries arrive on
        // several threads. The flag entered is set before the sleep and left after it, so a test
        // can tell that it acted while the callback was running.
        if (s->calls.fetch_add(1) == 0) {
            s->entered = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            s->left = 1;
        }
        return 0;
    }
    std::atomic<int> calls{0};
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
};

TEST_F(AsyncLink, ClearingTheCallbackWaitsForEveryPostedOperation)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = 1000;
    r.stream.rate = 200000;
    Dev().GetScript().Add(r);
    // The object is used directly rather than through an index, because the test looks at
    // Outstanding(). It is therefore not in the registry, and the test must close and destroy it
    // itself.
    IOrvAsyncIOInstance* link = IOrvAsyncIOInstance::Create();
    ASSERT_NE(link, nullptr);
    LINK_PARAM p = Param(kStreamCmd, Dev().TcpPort());
    ASSERT_EQ(link->OpenConnection(&p), 0) << LastError();
    SlowCallback slow;
    ASSERT_EQ(link->SetRecvDataCallBack(&SlowCallback::Callback, &slow), 0);
    RECV_BUF recv{};
    ASSERT_EQ(link->SendCommandWithRecv(kStreamCmd, nullptr, &recv), 0);
    ASSERT_EQ(link->SuspendRecv(1), 0);
    // Waits at most 500 times 5 ms for the callback to be inside its sleep; the calls below prove
    // something only if they overlap it.
    for (int i = 0; i < 500 && slow.entered.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(slow.entered.load(), 1);
    // Stopping comes first, so that the stream does not keep the link posting new receives while
    // the next call waits for the old ones.
    link->StopLinkInConnection();
    // This must not return while the callback is still running, since its user record is a local
    // variable here. Seeing left set directly afterwards proves the wait, and the zero from
    // Outstanding() shows that no posted operation remains.
    EXPECT_EQ(link->SetRecvDataCallBack(nullptr, nullptr), 0);
    EXPECT_EQ(slow.left.load(), 1);
    EXPECT_EQ(link->Outstanding(), 0);
    EXPECT_EQ(link->CloseConnection(), 0);
    // Closing ends the connection but leaves the object in place; its pool block goes back here,
    // which TearDown checks.
    IOrvAsyncIOInstance::Destroy(link);
}

// Closes its own link from the first delivery. The result starts at -9, which neither success nor
// the usual -1 produces, and it is stored before done, so whoever sees done set can read it.
struct SelfClose {
    static int32_t Callback(void* user, void*, uint32_t, uint32_t)
    {
        SelfClose* s = static_cast<SelfClose*>(user);
        if (s->calls.fetch_add(1) == 0) {
            s->result = CloseCommandConnection(s->index.load());
            s->done = 1;
        }
        return 0;
    }
    std::atomic<int32_t> index{-1};
    std::atomic<int> calls{0};
    std::atomic<int> result{-9};
    std::atomic<int> done{0};
};

TEST_F(AsyncLink, CloseFromTheLinksOwnCallback)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = 1000;
    r.stream.rate = 500000;
    Dev().GetScript().Add(r);
    SelfClose s;
    LINK_PARAM p = Param(kStreamCmd, Dev().TcpPort());
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, &SelfClose::Callback, &s, &index), 0);
    // The callback reads this index, so it must be stored before receiving starts two lines below.
    // Until then no delivery can run, and the gap after opening does no harm.
    s.index = index;
    Exchange(index, kStreamCmd);
    ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
    for (int i = 0; i < 500 && s.done.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(s.result.load(), 0);
    // The stream goes on, but after the close no further delivery may reach the callback.
    EXPECT_EQ(s.calls.load(), 1);
    // The flag done is set while the callback is still running, and the completion that called it
    // still uses the object. The pool block can thus come back a little later; TearDown would fail
    // without this wait of up to one second.
    for (int i = 0; i < 200 && IOrvAsyncIOInstance::Pool().BlocksInUse() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Links close themselves from their first callback while one thread keeps taking
// and giving back uses of every index, so that the last use of a link is often
// that thread's rather than the callback's, and another closes every second link
// from outside at the same moment. The completion that ran the callback goes on
// after the link is closed: it must never find the object gone.
TEST_F(AsyncLink, SelfClosesWhileOtherThreadsHoldAndCloseTheLinks)
{
    simdev::Rule r = Answer(kStreamCmd, simdev::ReplySpec::Status(1));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunkSize = 1000;
    r.stream.rate = 100000;
    Dev().GetScript().Add(r);
    const int kLinks = 50;
    const int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Declared before closeLeft and so destroyed after it: the callbacks' records are still
        // there while the remaining links are closed.
        std::vector<std::unique_ptr<SelfClose>> closers;
        std::vector<int32_t> links;
        // On a failed assertion the links still open are closed before their
        // callbacks' records go.
        struct CloseLeft {
            std::vector<int32_t>& links;
            ~CloseLeft()
            {
                for (int32_t index : links) {
                    CloseCommandConnection(index);
                }
            }
        } closeLeft{links};
        for (int i = 0; i < kLinks; ++i) {
            closers.emplace_back(new SelfClose);
            LINK_PARAM p = Param(kStreamCmd, Dev().TcpPort());
            int32_t index = -1;
            ASSERT_EQ(OpenCommandConnection(&p, &SelfClose::Callback, closers.back().get(), &index), 0) << LastError();
            closers.back()->index = index;
            links.push_back(index);
            Exchange(index, kStreamCmd);
        }
        // Both threads spin on this flag, so that they start together with the loop that resumes
        // the links and the calls really collide.
        std::atomic<bool> go{false};
        std::thread holder([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            // Until every link has left the registry (bounded).
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool any = true;
            while (any && std::chrono::steady_clock::now() < end) {
                any = false;
                for (int32_t index : links) {
                    // The call stands left of the || so that it is made for each index in every
                    // pass. The other way round, the first link still alive would cut the
                    // evaluation short and the later ones would go unused.
                    any = SetRecvTimeoutInConnection(index, 5000) == 0 || any;
                }
            }
        });
        // One element per link, written by the outside thread and read after it was joined, so no
        // lock is needed.
        std::vector<int> outsideResults(kLinks, 0);
        std::thread outside([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kLinks; i += 2) {
                // On failure the error number is fetched at once and in the same thread, before
                // another call can replace it.
                outsideResults[static_cast<size_t>(i)] =
                    CloseCommandConnection(links[static_cast<size_t>(i)]) == 0 ? 0 : static_cast<int>(GetLastErrorNumber());
            }
        });
        go = true;
        for (int32_t index : links) {
            // Fails once the link is gone, closed from outside or by itself.
            SuspendRecvInConnection(index, 1);
        }
        // No assertion stands between the start of the threads and these joins: leaving the round
        // early would destroy a joinable thread, which ends the process.
        outside.join();
        holder.join();
        // An index can be gone while another thread still has the link in use, so both counts are
        // awaited, for at most ten seconds.
        for (int i = 0; i < 1000 && (RegisteredLinkCount() != 0 || IOrvAsyncIOInstance::Pool().BlocksInUse() != 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(RegisteredLinkCount(), 0u);
        ASSERT_EQ(IOrvAsyncIOInstance::Pool().BlocksInUse(), 0u);
        for (int i = 0; i < kLinks; ++i) {
            SCOPED_TRACE(i);
            const SelfClose& s = *closers[static_cast<size_t>(i)];
            if (i % 2 == 0) {
                // Closed from outside before its callback ran, meanwhile, or after
                // the link had closed itself (then the index is gone: 17).
                EXPECT_LE(s.calls.load(), 1);
                EXPECT_TRUE(outsideResults[static_cast<size_t>(i)] == 0 || outsideResults[static_cast<size_t>(i)] == 17)
                    << outsideResults[static_cast<size_t>(i)];
            } else {
                // Links with odd numbers are closed by nobody but their own callback, so it must
                // have run, and once.
                EXPECT_EQ(s.calls.load(), 1);
            }
            // If the callback ran, its own close has to report success, also on links that the
            // other thread was closing at that moment.
            if (s.calls.load() != 0) {
                EXPECT_EQ(s.done.load(), 1);
                EXPECT_EQ(s.result.load(), 0);
            }
        }
    }
}

TEST_F(AsyncLink, SentContentIsTheLinksOwnOnceTheCallReturns)
{
    DeafPeer peer;
    LINK_PARAM p = Param(kPacketCmd, peer.Port());
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), 0) << LastError();
    int far = peer.Accept();
    ASSERT_GE(far, 0);
    ShrinkSocketBufferInConnection(index, 8, 0);
    // More than the socket buffers take: the later sends wait in the queue
    // while the caller's buffer is reused for the next one.
    const size_t kPiece = 200000;
    // Four pieces of 200000 bytes make 800000 in all. They start with 0, 31, 62 and 93, so a piece
    // sent twice or out of order differs from the expected data.
    std::vector<uint8_t> buf(kPiece);
    Bytes expected;
    for (uint8_t round = 0; round < 4; ++round) {
        for (size_t i = 0; i < kPiece; ++i) {
            buf[i] = static_cast<uint8_t>(round * 31 + i);
        }
        expected.insert(expected.end(), buf.begin(), buf.end());
        SEND_BUF send{buf.data(), static_cast<uint32_t>(kPiece), 0};
        ASSERT_EQ(SendContentWithoutRecvInConnection(index, &send, 0), 0);
    }
    // Spoils the last piece as well. If a queued send still pointed into the caller's buffer, the
    // peer would receive 0xEE bytes in place of the pattern.
    std::fill(buf.begin(), buf.end(), 0xEE);
    Bytes got;
    std::vector<uint8_t> chunk(65536);
    while (got.size() < expected.size()) {
        // Reading makes room for the sends that were waiting. Each wait is limited to five
        // seconds, so a link that stops sending fails the test instead of hanging it.
        pollfd pfd{far, POLLIN, 0};
        ASSERT_GT(poll(&pfd, 1, 5000), 0);
        ssize_t n = recv(far, chunk.data(), chunk.size(), 0);
        ASSERT_GT(n, 0);
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    // Finds the first position that differs, so a failure names one offset rather than printing
    // two large blocks.
    size_t first = 0;
    while (first < got.size() && got[first] == expected[first]) {
        ++first;
    }
    EXPECT_EQ(first, expected.size()) << "first difference";
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

TEST_F(AsyncLink, ClosingWithPendingOperationsAcrossManyLinks)
{
    DeafPeer peer;
    const int kLinks = 100;
    const int kRounds = 10;
    // 256 KiB per link, far above the peer's small receive buffer, and the peer reads none of it.
    // Each link therefore has a send under way as well as a posted receive when it is closed.
    std::vector<uint8_t> content(256 * 1024, 0x5A);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<int32_t> links;
        std::vector<std::unique_ptr<Collector>> cols;
        for (int i = 0; i < kLinks; ++i) {
            cols.emplace_back(new Collector);
            LINK_PARAM p = Param(kPacketCmd, peer.Port());
            int32_t index = -1;
            ASSERT_EQ(OpenCommandConnection(&p, &Collector::Callback, cols.back().get(), &index), 0) << LastError();
            links.push_back(index);
            // Accepting after each open keeps the connections from piling up in the listener's
            // queue.
            ASSERT_GE(peer.Accept(), 0);
            ShrinkSocketBufferInConnection(index, 8, 0);
            ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
            SEND_BUF send{content.data(), static_cast<uint32_t>(content.size()), 0};
            ASSERT_EQ(SendContentWithoutRecvInConnection(index, &send, 0), 0);
        }
        // Closed from two threads at once, half each.
        std::thread other([&] {
            for (int i = 0; i < kLinks; i += 2) {
                EXPECT_EQ(CloseCommandConnection(links[static_cast<size_t>(i)]), 0);
            }
        });
        for (int i = 1; i < kLinks; i += 2) {
            EXPECT_EQ(CloseCommandConnection(links[static_cast<size_t>(i)]), 0);
        }
        other.join();
        for (auto& c : cols) {
            // The peer sends nothing, and operations ended by the owner's close must not be
            // reported to the callback as errors.
            EXPECT_TRUE(c->List().empty());
        }
        // Frees the peer's ends before the next round; otherwise ten rounds would hold 1000
        // descriptors.
        peer.CloseAccepted();
    }
}

TEST_F(AsyncLink, AdoptedPushSocketReadsPushMessagesAndFramesRequestsWithPushHeads)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Bytes first = simdev::MakePushMessage(0x111FFF, Pattern(16, 9));
    // Here the device is the side that connects, as for a push connection, and it sends the
    // message straight away. The bytes can be waiting in the socket before the link takes it over.
    uint64_t conn = Dev().Connect("127.0.0.1", ntohs(a.sin_port), first, false, true);
    ASSERT_NE(conn, 0u);
    int sock = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    ASSERT_GE(sock, 0);

    LINK_PARAM p = Param(0x111FFF, 0);
    p.byPushLink = 1;
    // The link is given a connected socket, so the port in its parameters stays 0. The test does
    // not close the descriptor after handing it over.
    p.iSocket = sock;
    Collector col;
    int32_t index = -1;
    ASSERT_EQ(OpenCommandConnection(&p, &Collector::Callback, &col, &index), 0) << LastError();
    ASSERT_EQ(SuspendRecvInConnection(index, 1), 0);
    ASSERT_TRUE(col.WaitFor([&](const std::vector<Delivery>& l) { return TotalBytes(l) >= first.size(); }));
    Bytes got;
    for (const Delivery& d : col.List()) {
        got = Cat(got, d.data);
    }
    // Push messages are delivered whole, with their own heads, though possibly in several parts.
    EXPECT_TRUE(got == first);

    uint8_t body[6] = {1, 2, 3, 4, 5, 6};
    SEND_BUF send{body, sizeof body, 0};
    ASSERT_EQ(SendHeaderWithoutRecvInConnection(index, 0x111020, &send), 0);
    ASSERT_TRUE(Dev().GetRecorder().WaitRequests(1, 3000));
    simdev::Request req = Dev().GetRecorder().Requests().back();
    // The size is asserted first because the checks below index into the head. This layout differs
    // from an ordinary request: the command is at offset 8 and the word at 28 counts just the 6
    // content bytes, which follow the 32-byte head, 38 in all.
    ASSERT_GE(req.raw.size(), 38u);
    EXPECT_EQ(Bytes(req.raw.begin(), req.raw.begin() + 4), Raw({0xD7, 0xC9, 0xCE, 0xC4}));
    EXPECT_EQ(req.raw[4], 3);
    EXPECT_EQ(req.raw[5], 32);
    EXPECT_EQ(simdev::GetBe32(&req.raw[8]), 0x111020u);
    EXPECT_EQ(simdev::GetBe32(&req.raw[28]), 6u);
    EXPECT_EQ(Bytes(req.raw.begin() + 32, req.raw.end()), Bytes(body, body + 6));
    EXPECT_EQ(CloseCommandConnection(index), 0);
}

TEST_F(AsyncLink, WithoutQueueTheLinkCannotOpen)
{
    // Stand-in for a process without its queue: a link opened after the queue
    // went reports error 12 and leaves nothing behind.
    Dev();
    // The queue is shared by the whole process, so it has to be created again at the end, or later
    // tests in the same process could not open their links.
    ASSERT_EQ(DestroyAsyncIOQueue(), 0);
    LINK_PARAM p = Param(kPacketCmd, Dev().TcpPort());
    int32_t index = -1;
    EXPECT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &index), -1);
    EXPECT_EQ(LastError(), 12u);
    ASSERT_EQ(CreateAsyncIOQueue(), 0);
}

}  // namespace
