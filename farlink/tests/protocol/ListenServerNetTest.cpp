// The listen server against the simulated device connecting to it as an alarm
// sender and as a push device, on loopback: messages and their limits, the UDP
// answer, stops, overload, and a push socket adopted into an asynchronous link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <set>

#include "../base/LogCapture.h"
#include "../messcallback/ExceptionReports.h"
#include "LinkTestSupport.h"
#include "Push.h"
#include "base/protocol/MonitorServer.h"
#include "base/protocol/OrvAsyncIOInstance.h"
#include "module/messcallback/MsgCallBack.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// Takes the first part by value, so the caller's buffer stays as it was and calls can be nested to
// join several messages into one send.
Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fills n bytes that step by 11 and wrap at 256: seed 4 gives 4, 15, 26 and so on. As 11 is odd, a
// value comes back only after 256 bytes, so a short shift or a lost byte shows up in a comparison.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(seed + i * 11);
    }
    return b;
}

// A length-prefixed message with the total as given.
Bytes Message(uint32_t total, const Bytes& rest)
{
    // The total counts these four bytes too, so eight bytes of rest go with 12. It is not checked
    // against rest: a total of 100 with one byte behind it makes a message that stays incomplete.
    Bytes b(4);
    simdev::PutBe32(&b[0], total);
    return Cat(b, rest);
}

// Builds a push head whose last four bytes hold the content length. With a headLength of 20 the
// word at offset 8 fills bytes 8 to 11 and the length bytes 16 to 19. The arguments are not
// checked, so that the tests can build heads the server has to refuse.
Bytes PushHead(uint8_t version, uint8_t headLength, uint32_t contentLength)
{
    Bytes b = {0xD7, 0xC9, 0xCE, 0xC4, version, headLength, 1, 0x80};
    // At least the eight fixed bytes are kept: a headLength of 0 or 7 is only claimed in byte 5,
    // while eight bytes still go out and no content length is written.
    b.resize(std::max<size_t>(8, headLength), 0);
    if (headLength >= 12) {
        simdev::PutBe32(&b[8], 0x111FFF);
    }
    if (headLength >= 8) {
        simdev::PutBe32(&b[headLength - 4], contentLength);
    }
    return b;
}

// Finds a port by letting the kernel choose one on the loopback address. The probe socket is
// closed again before the return, because the server has to bind that port itself.
uint16_t FreePort(int family)
{
    int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    // The port in the zeroed address is 0, which asks the kernel to pick one; getsockname then
    // overwrites the address with the choice.
    bind(s, reinterpret_cast<sockaddr*>(&ss), len);
    getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len);
    uint16_t port = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    close(s);
    return port;
}

// One call of the server's callback. The data is a copy, so it can be compared after the callback
// has returned. The socket is kept as a number only: when handed is not 0 and nobody adopted it,
// it is already closed by the time a test reads it.
struct Message_ {
    Bytes data;
    uint32_t error;
    int32_t sock;
    int32_t handed;
    uint16_t peerPort;
};

// Keeps every call; closes handed-over sockets unless told to adopt them.
class Inbox {
public:
    // Runs on the server's threads, several at once. A call is counted in entered before it can be
    // held and is put on the list as its last step, so entered counts the calls begun and the list
    // those that got past the gate.
    static void Callback(XRT_ADDR_T* peer, void* user, char* msg, uint32_t len, uint32_t error, int32_t sock,
                         int32_t handed)
    {
        Inbox* in = static_cast<Inbox*>(user);
        in->entered.fetch_add(1);
        if (in->slowMs.load() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(in->slowMs.load()));
        }
        if (in->gate.load() != 0) {
            std::unique_lock<std::mutex> g(in->m_gateLock);
            in->m_gateCv.wait(g, [in] { return in->gate.load() == 0; });
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(msg);
        bool keep = false;
        // A handed-over socket belongs to this callback. adopt runs without m_lock and before the
        // call is listed, so what it stores is there for a test that has waited for the count.
        if (handed != 0 && in->adopt) {
            keep = in->adopt(sock, Bytes(p, p + len));
        }
        // Covers both a missing adopt and one that returned false; without this close the
        // descriptor would stay open.
        if (handed != 0 && !keep) {
            close(sock);
        }
        std::lock_guard<std::mutex> g(in->m_lock);
        in->m_list.push_back(Message_{Bytes(p, p + len), error, sock, handed, XRT_GetAddrPort(peer)});
        in->m_cv.notify_all();
    }

    // n counts from the start of the Inbox, since the list is never emptied; a test with several
    // cases has to pass a running total. Returns false when the time runs out first.
    bool WaitCount(size_t n, int ms = 5000)
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_list.size() >= n; });
    }
    // Returns a copy made under the lock, so a test can walk through it while further calls
    // arrive.
    std::vector<Message_> List()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_list;
    }
    // The gate changes under m_gateLock: otherwise a callback that has just seen it closed, but is
    // not asleep yet, could miss the notification and wait forever.
    void Open()
    {
        {
            std::lock_guard<std::mutex> g(m_gateLock);
            gate = 0;
        }
        m_gateCv.notify_all();
    }

    std::atomic<int> entered{0};
    std::atomic<int> slowMs{0};
    // While not 0, callbacks stop here before they are listed, each keeping its server thread
    // busy. Open() lets them go.
    std::atomic<int> gate{0};
    // Returns true to keep the socket open, which makes the adopter its owner. It is read without
    // a lock, so it has to be set before the server starts.
    std::function<bool(int32_t, const Bytes&)> adopt;

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Message_> m_list;
    std::mutex m_gateLock;
    std::condition_variable m_gateCv;
};

// Fixture for one server and one device. Its TearDown doubles as a leak check: records in work,
// registered links and threads must be back where they were. A test that stops the server itself
// sets m_handle to -1, or TearDown would stop it a second time and fail.
class ListenServer : public ::testing::Test {
protected:
    // Counted before a server or device exists, as the level TearDown expects to return to.
    void SetUp() override { m_threads = ThreadCount(); }
    void TearDown() override
    {
        if (m_handle >= 0) {
            EXPECT_EQ(StopMonitorServer(m_handle), 0);
        }
        EXPECT_EQ(MessInfoInUse(), 0u);
        EXPECT_EQ(RegisteredLinkCount(), 0u);
        // The device goes before the threads are counted, because its own threads are in this
        // process too.
        m_device.reset();
        EXPECT_TRUE(ThreadsBackTo(m_threads, 10000)) << ThreadCount() << " threads, " << m_threads << " before";
    }

    // Created on first use, so a test that makes no device connection runs without the device's
    // threads.
    simdev::Device& Dev()
    {
        if (!m_device) {
            simdev::DeviceOptions o = DeviceOptions();
            o.threads = 2;
            m_device.reset(new simdev::Device(o));
        }
        return *m_device;
    }

    // A colon in host selects IPv6. The port is new for each start, and m_host and m_port are kept
    // for Send to connect to.
    void Start(Inbox* in, bool udp = false, const char* host = "127.0.0.1", bool hostOrder = false)
    {
        int family = std::strchr(host, ':') != nullptr ? XRT_AF_INET6 : XRT_AF_INET;
        m_port = FreePort(family == XRT_AF_INET6 ? AF_INET6 : AF_INET);
        XRT_ADDR_T a;
        std::memset(&a, 0, sizeof a);
        XRT_MakeAddrByString(family, host, m_port, &a);
        ASSERT_EQ(StartMonitorServer(&a, &Inbox::Callback, in, udp ? 1 : 0, &m_handle, hostOrder ? 1 : 0, 0), 0)
            << LastError();
        m_host = host;
    }

    // The device connects and sends `bytes`; with close it hangs up after them.
    uint64_t Send(const Bytes& bytes, bool close = false, bool pushFramed = false)
    {
        // The number returned identifies the connection in the recorder's events and for streams;
        // 0 means that the connection failed.
        uint64_t c = Dev().Connect(m_host, m_port, bytes, close, pushFramed);
        EXPECT_NE(c, 0u);
        return c;
    }

    std::unique_ptr<simdev::Device> m_device;
    int m_threads = 0;
    int32_t m_handle = -1;
    uint16_t m_port = 0;
    std::string m_host;
};

TEST_F(ListenServer, LengthPrefixedMessages)
{
    // Byte 4 is 0xFF and byte 6 the number that decides: 18 here is dropped, 19 in the next
    // message is delivered.
    Bytes dropped = Message(12, Raw({0xFF, 0, 18, 0, 1, 2, 3, 4}));
    Bytes kept = Message(10, Raw({0xFF, 0, 19, 0, 5, 6}));
    Bytes large = Message(200004, Pattern(200000, 4));
    struct Case {
        const char* name;
        Bytes sent;
        std::vector<Bytes> delivered;
    };
    const Case cases[] = {
        {"a total of 4 comes at once", Message(4, {}), {Message(4, {})}},
        {"0xFF/18 is dropped and the next one is read", Cat(dropped, kept), {kept}},
        {"0xFF/2 and 0xFF/172 dropped too",
         Cat(Cat(Message(8, Raw({0xFF, 0, 2, 0})), Message(8, Raw({0xFF, 0, 172, 0}))), kept),
         {kept}},
        {"a message past the thread's area", large, {large}},
    };
    Inbox in;
    Start(&in);
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(c.sent);
        // A running total over the cases. Were a dropped message delivered after all, it would
        // come first, satisfy the count and then fail the comparison with the last entry.
        seen += c.delivered.size();
        ASSERT_TRUE(in.WaitCount(seen));
        std::vector<Message_> l = in.List();
        EXPECT_EQ(l.back().data, c.delivered.back());
        EXPECT_EQ(l.back().error, 0u);
        EXPECT_EQ(l.back().handed, 0);
    }
    // One message a connection: the server hangs up after it, abortively.
    ASSERT_TRUE(Dev().GetRecorder().WaitEvent("receive error Connection reset by peer", 3000));
}

TEST_F(ListenServer, HostOrderLengths)
{
    Inbox in;
    Start(&in, false, "127.0.0.1", true);
    // The length 8 in little-endian order, as a little-endian host stores it. Read in network
    // order the same bytes would mean 134217728.
    Bytes m = {8, 0, 0, 0, 1, 2, 3, 4};
    Send(m);
    ASSERT_TRUE(in.WaitCount(1));
    EXPECT_EQ(in.List()[0].data, m);
}

TEST_F(ListenServer, PushMessagesAndTheirHeads)
{
    struct Case {
        const char* name;
        Bytes sent;
        bool taken;
        const char* logged;  // the refusal's line
    };
    Bytes content = Pattern(40, 1);
    const Case cases[] = {
        {"version 3 with 32", Cat(PushHead(3, 32, 40), content), true, nullptr},
        {"version 1 with 20", Cat(PushHead(1, 20, 40), content), true, nullptr},
        {"version 2 with 129", Cat(PushHead(2, 129, 40), content), true, nullptr},
        {"version 2 with 255", Cat(PushHead(2, 255, 40), content), true, nullptr},
        {"version 2 with 0", PushHead(2, 0, 0), false, "byHeadLength = 0"},
        {"version 2 with 7", PushHead(2, 7, 0), false, "byHeadLength = 7"},
        {"version 3 with 20", Cat(PushHead(3, 20, 40), content), false, "byVersion =3"},
        {"version 4", Cat(PushHead(4, 32, 40), content), false, "byVersion =4"},
        {"content length 2", Cat(PushHead(3, 32, 2), Raw({1, 2})), false, "fatal head data error[2]"},
        {"content above 3 MiB", PushHead(3, 32, 0x300001), false, "fatal head data error[3145729]"},
    };
    // Started before the server, so that the refusal lines of every case are captured; they are
    // compared after the loop.
    flktest::LogCapture log;
    Inbox in;
    Start(&in);
    size_t taken = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t conn = Send(c.sent);
        if (c.taken) {
            ++taken;
            ASSERT_TRUE(in.WaitCount(taken));
            Message_ m = in.List().back();
            EXPECT_EQ(m.data, c.sent);
            // A push message comes with its socket. No adopt is set in this test, so the Inbox
            // closes it.
            EXPECT_EQ(m.handed, 1);
        } else {
            // Refused: the socket is closed and nothing is delivered.
            bool closed = false;
            // Looks every 10 ms for up to 3 s. Matching the connection number keeps the endings of
            // earlier cases from counting.
            for (int i = 0; i < 300 && !closed; ++i) {
                for (const simdev::ConnEvent& e : Dev().GetRecorder().Events()) {
                    // The server's close is abortive (no lingering).
                    closed = closed || (e.conn == conn && (e.what == "peer closed" || e.what.rfind("receive error", 0) == 0));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(closed);
            EXPECT_EQ(in.List().size(), taken);
        }
    }
    std::string text = log.Finish();
    for (const Case& c : cases) {
        if (c.logged != nullptr) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << c.logged;
        }
    }
}

TEST_F(ListenServer, BadLengthsSilenceAndResets)
{
    // Shortens the wait for the silent connection below. The setting is global and outlives the
    // test, hence the 5000 put back at the end.
    GetGlobalCtrl()->SetRecvTimeOut(300);
    Inbox in;
    Start(&in);
    // Refused lengths end the connection without a call.
    uint64_t c3 = Send(Message(3, {}));
    // One byte above 6 MiB; the total of 3 before it is smaller than the prefix itself.
    uint64_t cBig = Send(Message(0x600001, {}));
    // A read that fails calls back with length 0 and its error.
    Send(Bytes{});
    ASSERT_TRUE(in.WaitCount(1, 3000));
    // The first entry has to be the silent connection: the two refused ones were sent earlier and
    // must not have called back.
    Message_ silent = in.List()[0];
    EXPECT_EQ(silent.error, 10u);
    EXPECT_TRUE(silent.data.empty());
    EXPECT_EQ(silent.handed, 0);

    // Announces 100 bytes but sends 7, prefix included, so the server is left waiting for the
    // rest.
    uint64_t cut = Send(Message(100, Raw({1, 2, 3})));
    // Gives the server time to begin the read, yet stays well under the 300 ms after which it
    // would time out by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)cut;
    m_device.reset();  // the device goes: every connection it had ends
    ASSERT_TRUE(in.WaitCount(2, 3000));
    EXPECT_NE(in.List()[1].error, 0u);
    EXPECT_TRUE(in.List()[1].data.empty());
    (void)c3;
    (void)cBig;
    EXPECT_EQ(in.List().size(), 2u);
    GetGlobalCtrl()->SetRecvTimeOut(5000);
}

TEST_F(ListenServer, UdpAnswersThePushRequestOnly)
{
    Inbox in;
    m_port = FreePort(AF_INET);
    XRT_ADDR_T a;
    std::memset(&a, 0, sizeof a);
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", m_port, &a);
    ASSERT_EQ(StartMonitorServer(&a, &Inbox::Callback, &in, 1, &m_handle, 0, 0), 0);
    simdev::UdpPushResult r = simdev::SendUdpPushRequest("127.0.0.1", m_port, simdev::MakeUdpPushRequest(), 2000);
    EXPECT_TRUE(r.answered) << r.error;
    EXPECT_EQ(r.answer.size(), 60u);
    EXPECT_TRUE(r.Ok()) << r.mismatches.size() << " bytes differ";
    simdev::UdpPushResult old =
        simdev::SendUdpPushRequest("127.0.0.1", m_port, simdev::MakeUdpPushRequest(0x111420, 1, 20), 2000);
    EXPECT_TRUE(old.Ok()) << old.mismatches.size() << " bytes differ";
    // Silence is the expected result here, so the wait is only 500 ms.
    simdev::UdpPushResult other =
        simdev::SendUdpPushRequest("127.0.0.1", m_port, simdev::MakeUdpPushRequest(0x111421), 500);
    EXPECT_FALSE(other.answered);
    // A head longer than its datagram is no request.
    Bytes longHead = simdev::MakeUdpPushRequest(0x111420, 5, 200);
    longHead.resize(64);
    simdev::UdpPushResult cut = simdev::SendUdpPushRequest("127.0.0.1", m_port, longHead, 500);
    EXPECT_FALSE(cut.answered);
    // Push requests over UDP are answered by the server itself and do not reach the callback.
    EXPECT_TRUE(in.List().empty());
}

TEST_F(ListenServer, StopTwiceAndBadHandles)
{
    Inbox in;
    Start(&in);
    EXPECT_EQ(StopMonitorServer(m_handle), 0);
    // m_handle still holds the old number here, to show that a stopped handle is refused with
    // error 17. It is cleared only afterwards, for TearDown.
    EXPECT_EQ(StopMonitorServer(m_handle), -1);
    EXPECT_EQ(LastError(), 17u);
    m_handle = -1;
    EXPECT_EQ(StopMonitorServer(-1), -1);
    EXPECT_EQ(LastError(), 17u);
    EXPECT_EQ(StopMonitorServer(5000), -1);
    EXPECT_EQ(LastError(), 17u);
    int32_t h = -1;
    EXPECT_EQ(StartMonitorServer(nullptr, &Inbox::Callback, &in, 0, &h, 0, 0), -1);
    EXPECT_EQ(LastError(), 17u);
    // A port someone holds: the bind fails and nothing is left running.
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 again lets the kernel choose; getsockname below reads the port that the server is
    // then told to use.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t sl = sizeof sa;
    getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &sl);
    XRT_ADDR_T a;
    XRT_MakeAddrByString(XRT_AF_INET, "127.0.0.1", ntohs(sa.sin_port), &a);
    EXPECT_EQ(StartMonitorServer(&a, &Inbox::Callback, &in, 0, &h, 0, 0), -1);
    EXPECT_EQ(LastError(), 72u);
    close(holder);
}

TEST_F(ListenServer, ManyAlarmConnectionsEachArriveOnce)
{
    Inbox in;
    Start(&in);
    const uint32_t kCount = 2000;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kCount; ++i) {
        Bytes body(8);
        simdev::PutBe32(&body[0], 0xA1A2A3A4);
        // The index lands at offset 8 of the message, behind the prefix and a fixed word. The set
        // below uses it to tell a message delivered twice from one that is missing.
        simdev::PutBe32(&body[4], i);
        // The device hangs up right after sending, so the message must be delivered although its
        // sender has already gone.
        ASSERT_NE(Dev().Connect(m_host, m_port, Message(12, body), true, false), 0u) << i;
    }
    ASSERT_TRUE(in.WaitCount(kCount, 120000));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("%u connections delivered in %.2f s\n", kCount, seconds);
    std::set<uint32_t> seen;
    for (const Message_& m : in.List()) {
        ASSERT_EQ(m.data.size(), 12u);
        EXPECT_TRUE(seen.insert(simdev::GetBe32(&m.data[8])).second) << "twice: " << simdev::GetBe32(&m.data[8]);
    }
    EXPECT_EQ(seen.size(), kCount);
}

TEST_F(ListenServer, Ipv6Server)
{
    Inbox in;
    Start(&in, false, "::1");
    Bytes m = Message(9, Raw({1, 2, 3, 4, 5}));
    Send(m);
    ASSERT_TRUE(in.WaitCount(1));
    EXPECT_EQ(in.List()[0].data, m);
}

TEST_F(ListenServer, StopWhileConnectionsAreInWork)
{
    Inbox in;
    in.gate = 1;  // callbacks wait until the gate opens
    Start(&in);
    for (int i = 0; i < 5; ++i) {
        Send(Message(8, Raw({1, 2, 3, 4})));
    }
    for (int i = 0; i < 5; ++i) {
        // Announces 100 bytes and sends 5. These five connections must end with the stop, without
        // a call.
        Send(Message(100, Raw({1})));  // still being read
    }
    for (int i = 0; i < 1000 && in.entered.load() < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked before the opener thread exists: a failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the process.
    ASSERT_EQ(in.entered.load(), 5);
    // Opens the gate about 300 ms later, while the stop is under way. The stop therefore has to
    // wait for the five held callbacks.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        in.Open();
    });
    EXPECT_EQ(StopMonitorServer(m_handle), 0);
    m_handle = -1;
    // Read as soon as the stop returns: all five held calls must be listed by then, and the second
    // look 300 ms later must find no late one.
    size_t after = in.List().size();
    opener.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(in.List().size(), after);
    EXPECT_EQ(after, 5u);
}

// Opens `count` connections to port on 127.0.0.1 in a child process, each sending
// one alarm message, and keeps them until the pipe closes. The child makes system
// calls only: the parent has threads.
pid_t AlarmSenders(uint16_t port, int count, int* keepOpen)
{
    // The pipe carries no data. The child blocks reading it, and the end of file after the
    // parent's close tells it to leave.
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    // Allocated before the fork: in the child another thread's copy of the heap lock could be held
    // forever, so allocating there could hang.
    std::vector<int> socks(static_cast<size_t>(count), -1);
    pid_t pid = fork();
    if (pid == 0) {
        // The child has to drop its own copy of the write end, or its read would never see the end
        // of file.
        close(fds[1]);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        uint8_t msg[12] = {0, 0, 0, 12, 1, 2, 3, 4, 0, 0, 0, 0};
        for (int i = 0; i < count; ++i) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                _exit(2);
            }
            // The index goes in big-endian at offset 8, where the test reads it back: 258 becomes
            // 0, 0, 1, 2.
            msg[8] = static_cast<uint8_t>(i >> 24);
            msg[9] = static_cast<uint8_t>(i >> 16);
            msg[10] = static_cast<uint8_t>(i >> 8);
            msg[11] = static_cast<uint8_t>(i);
            if (send(s, msg, sizeof msg, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof msg)) {
                _exit(3);
            }
            socks[static_cast<size_t>(i)] = s;
        }
        char c;
        while (read(fds[0], &c, 1) > 0) {
        }
        // _exit skips the exit handlers and static destructors inherited from the parent; the
        // kernel closes the sockets. Codes 2 and 3 above tell a failed connect from a failed send.
        _exit(0);
    }
    close(fds[0]);
    *keepOpen = fds[1];
    return pid;
}

TEST_F(ListenServer, TenThousandConnectionsInWorkHoldTheAcceptSide)
{
    // More senders than there are records: with 10000 records this makes 10612, so the accept side
    // must come to a stop with connections still waiting.
    const int kSenders = kMaxMessInfoInUse + 512 + 100;
    flktest::LogCapture log;
    flktest::ExceptionReports reports;
    ASSERT_EQ(0, MsgCallBack_SetExceptionCallBack_V30(0, 0, &flktest::ExceptionReports::OnException, &reports));
    Inbox in;
    in.gate = 1;  // every pool thread stays in its callback
    Start(&in);
    int keepOpen = -1;
    pid_t child = AlarmSenders(m_port, kSenders, &keepOpen);
    ASSERT_GT(child, 0);
    bool full = false;
    for (int i = 0; i < 12000 && !full; ++i) {
        // Both limits have to be reached: every record in use and 512 callbacks held at the gate.
        full = MessInfoInUse() >= kMaxMessInfoInUse && in.entered.load() >= 512;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(full) << MessInfoInUse() << " in work, " << in.entered.load() << " in callbacks";
    // The accept side waits: no more are taken while the records are all in use.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(MessInfoInUse(), kMaxMessInfoInUse);
    EXPECT_EQ(in.entered.load(), 512);
    // The application hears of it while the records are all in use.
    for (int i = 0; i < 1000 && reports.Count() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(reports.Count(), 0u) << "no 0x8022 while 10000 connections were in work";
    in.Open();
    EXPECT_TRUE(in.WaitCount(static_cast<size_t>(kSenders), 180000)) << in.List().size();
    // Has to come before waitpid: the child leaves only when this end is closed, and the wait
    // would otherwise never return.
    close(keepOpen);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::set<uint32_t> seen;
    for (const Message_& m : in.List()) {
        // A failed read is listed with empty data and counts towards WaitCount, so only complete
        // messages are checked for their index.
        if (m.data.size() == 12) {
            seen.insert(simdev::GetBe32(&m.data[8]));
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kSenders));
    // Once the records came back the reports stop.
    size_t last = reports.Count();
    // Reports may still arrive just after the records are freed. The loop waits until two counts
    // 200 ms apart agree, for at most 10 s.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        size_t now = reports.Count();
        if (now == last) {
            break;
        }
        last = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(last, reports.Count()) << "0x8022 still reported with the records free";
    EXPECT_EQ(StopMonitorServer(m_handle), 0);
    m_handle = -1;
    MsgCallBack_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> g(reports.lock);
        // The set folds equal reports into one, so the comparison holds however many came, as long
        // as they are all of the same kind.
        std::set<flktest::ExceptionReport> kinds(reports.got.begin(), reports.got.end());
        EXPECT_EQ(std::set<flktest::ExceptionReport>{flktest::ExceptionReport(0x8022, -1, -1, 0)}, kinds)
            << "each report: too many connections in work, user ID -1, handle -1, error 0";
    }
    // The exception pool's threads end with the instance; the next one starts without them.
    DestroyMsgCallBackInstance();
    // The instance is process-wide, so it is created again for the tests that follow.
    CreateMsgCallBackInstance();
    std::string text = log.Finish();
    EXPECT_NE(text.find("private listen max messinfo number, mess number = 10000"), std::string::npos);
}

TEST_F(ListenServer, PushDeviceGoesOnStreamingThroughItsAdoptedLink)
{
    Collector col;
    std::atomic<int32_t> index{-1};
    Inbox in;
    // Runs inside the server's callback and turns the handed-over socket into a link. If that
    // fails it returns false, and the Inbox closes the socket.
    in.adopt = [&](int32_t sock, const Bytes&) {
        LINK_PARAM p = Param(0x111FFF, 0);
        p.byPushLink = 1;
        p.iSocket = sock;
        int32_t id = -1;
        if (OpenCommandConnection(&p, &Collector::Callback, &col, &id) != 0) {
            return false;
        }
        SuspendRecvInConnection(id, 1);
        index = id;
        return true;
    };
    Start(&in);
    Bytes first = simdev::MakePushMessage(0x111FFF, Pattern(20, 3));
    uint64_t conn = Send(first, false, true);
    ASSERT_TRUE(in.WaitCount(1));
    // Safe to read now: index was stored before the call was listed.
    ASSERT_GE(index.load(), 0);
    simdev::StreamSpec s;
    s.kind = simdev::StreamKind::Push;
    s.chunks = 200;
    s.chunkSize = 2000;
    s.pushCommand = 0x111FFF;
    ASSERT_TRUE(Dev().StartStream(conn, s));
    // The link frames its requests with push heads towards the device.
    uint8_t body[4] = {9, 8, 7, 6};
    SEND_BUF send{body, sizeof body, 0};
    EXPECT_EQ(SendHeaderWithoutRecvInConnection(index.load(), 0x111020, &send), 0);
    ASSERT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) {
        size_t n = 0;
        for (const Delivery& d : l) {
            n += d.data.size();
        }
        // Every chunk arrives with its 32-byte head, so 200 times 2032 makes 406400 bytes.
        return n >= 200 * (2000 + 32);
    }, 10000));
    ASSERT_TRUE(Dev().GetRecorder().WaitRequests(1, 3000));
    simdev::Request req = Dev().GetRecorder().Requests().back();
    EXPECT_EQ(req.kind, simdev::HeadKind::Push);
    EXPECT_EQ(CloseCommandConnection(index.load()), 0);
    simdev::Device::StreamTotal t = Dev().StreamTotals(conn);
    Bytes all;
    for (const Delivery& d : col.List()) {
        EXPECT_EQ(d.error, 0u);
        all = Cat(all, d.data);
    }
    // Compares sizes only: nothing of the stream was lost or delivered twice. The first message is
    // not in this sum, because the Inbox received it.
    EXPECT_EQ(all.size(), t.bytes);
}

}  // namespace
