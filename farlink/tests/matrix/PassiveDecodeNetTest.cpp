// Passive decode against the simulated decoder on the scaled time base: the
// start request, blocks with and without the handshake, pause and resume, the
// redirect, status records however the link cuts them, the relink with its
// marker, the loss, and stops from other threads.
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <thread>

#include "JobTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/matrix/PassiveDecodeSession.h"

using namespace jobtest;
using simdev::Bytes;

namespace {

// Runs the passive decode engine against a scripted device and compares what the client sent with
// what the device recorded. DecoderRule ties the start command to a sink that writes each link's
// request, announced lengths and data into a shared upload log. The tests start a job, push blocks
// through Send, inject status records or drop the connection, then read the log, the job's status
// and the last error. The device's side is asynchronous, so results are polled with a time bound.
// SetUp saves the global reconnect settings and TearDown restores them, because several tests
// change them.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// The i * 3 term alone repeats every 256 bytes, so a lost or swapped piece could go unseen. The
// shift adds one more every 2048 bytes: byte 10240 is seed + 5 where byte 0 is seed, so two
// neighbouring 10240-byte pieces differ from their first byte on.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 3 + (i >> 11));
    return b;
}

// The rule answers a start with status 1 and then turns the connection into the recording channel.
// noHandshake travels as the reply's value, by which the device tells the client that it need not
// wait for an answer to each announced length.
simdev::Rule DecoderRule(std::shared_ptr<simdev::UploadLog> log, simdev::PassiveSinkSpec spec, uint32_t noHandshake = 0)
{
    simdev::Rule r = simdev::AnyBodyJobRule(kPassiveDecodeStartCommand, {});
    r.bodySize = kPassiveDecodeRequestSize;
    r.reply = simdev::ReplySpec::Status(1);
    r.reply.value = noHandshake;
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::PassiveDecodeSink(std::move(log), spec);
    return r;
}

// Zeroes the record first, so fields a test does not set go into the request as zeros. Transport 1
// is the UDP link, and mode 2 forces the handshake whatever the device replies.
FLK_PASSIVEDECODE_PARAM Param(uint16_t transport = 0, uint8_t mode = 0)
{
    FLK_PASSIVEDECODE_PARAM p = {};
    p.wTransport = transport;
    p.wPort = 8000;
    std::snprintf(p.sIpV4, sizeof p.sIpV4, "192.168.1.2");
    p.byDataMode = mode;
    return p;
}

class PassiveDecode : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        // The reconnect settings belong to the process-wide control object, not to the job, so a
        // test that leaves them changed would alter the tests after it.
        GetGlobalCtrl()->GetReconnect(&m_reconnect, &m_interval);
        // StopPassiveDecode sends this command to the device. A test that clears the script has to
        // add the rule again before it stops a job.
        Script().Add(simdev::AnyBodyJobRule(kPassiveDecodeStopCommand, {}));
    }
    void TearDown() override
    {
        GetGlobalCtrl()->SetReconnect(m_reconnect, m_interval);
        JobTest::TearDown();
    }
    CPassiveDecodeEngine* E() { return GetPassiveDecodeEngineInstance(); }
    // The handle is set to -1 before the call, so a test never goes on with the handle of an
    // earlier job when a start fails.
    int Start(const FLK_PASSIVEDECODE_PARAM& p, int32_t* h, uint32_t channel = 3)
    {
        E()->Init();
        *h = -1;
        return E()->StartPassiveDecode(m_user, channel, &p, h);
    }
    // An empty vector may hand out a null pointer, so a zero-length block borrows the address of a
    // static byte. The engine then sees a valid pointer with length 0, which is a legal block.
    int Send(int32_t h, const Bytes& b) { static const uint8_t kNone = 0;
        return E()->SendData(h, b.empty() ? &kNone : b.data(), uint32_t(b.size())); }
    int32_t ModuleLinks()
    {
        // Starts at -1 so that a failed query can't pass for a count of zero links.
        int32_t n = -1;
        GetUserCtrl()->GetModuleSessionTotal(ModuleParams::PassiveDecode.id, &n);
        return n;
    }
    uint32_t m_reconnect = 0, m_interval = 0;
};

TEST(PassiveDecodeBlock, LinkRequestBlock)
{
    FLK_PASSIVEDECODE_PARAM p = Param(1, 2);
    // The buffer is left unset on purpose of the comparison: all 36 bytes are checked, so the
    // builder has to write the zero bytes too.
    uint8_t block[36];
    BuildPassiveLinkBlock(p, false, block);
    Bytes want(36, 0);
    // Transport and port are big-endian words: 1 gives 00 01 and 8000 gives 1F 40. The address
    // after them is stored last octet first, 02 01 A8 C0.
    want[1] = 1;
    want[2] = 0x1F;
    want[3] = 0x40;
    want[4] = 0x02;
    want[5] = 0x01;
    want[6] = 0xA8;
    want[7] = 0xC0;
    want[28] = 2;
    want[30] = 1;
    EXPECT_EQ(Bytes(block, block + 36), want);
    BuildPassiveLinkBlock(p, true, block);
    // Byte 29 is the relink marker and the only byte that the second argument changes.
    want[29] = 1;
    EXPECT_EQ(Bytes(block, block + 36), want);
    // Text that does not parse gives four zero bytes. The block still holds the address of the
    // call before, so the zeros must have been written by this one.
    std::snprintf(p.sIpV4, sizeof p.sIpV4, "not an address");
    BuildPassiveLinkBlock(p, false, block);
    EXPECT_EQ(Bytes(block + 4, block + 8), Bytes(4, 0));
}

TEST_F(PassiveDecode, StartRequestAndBlocksWithTheHandshake)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DecoderRule(log, {}));
    int32_t h = -1;
    ASSERT_EQ(Start(Param(), &h, 3), 0) << GetLastErrorNumber();
    EXPECT_EQ(ModuleLinks(), 1);
    ASSERT_EQ(log->Count(), 1u);
    // A start body is 4 bytes of channel followed by the 36-byte link block, which is why later
    // tests look for block byte n at request[4 + n].
    Bytes want(40, 0);
    want[0] = 3;  // the channel as one byte for a device without the long-channel bit
    uint8_t block[36];
    BuildPassiveLinkBlock(Param(), false, block);
    std::copy(block, block + 36, want.begin() + 4);
    EXPECT_EQ(log->Uploads()[0].request, want);

    // No status record has arrived yet, so the status reads -1 with error 12. After the blocks
    // below, the device's answers have brought it to 1.
    EXPECT_EQ(E()->GetPassiveDecodeStatus(h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 12u);
    const struct {
        size_t length;
        int rc;
    } cases[] = {{262143, 0}, {262144, -1}, {0, 0}, {10240, 0}, {10241, 0}, {1, 0}};
    // Only accepted blocks are added here. The five of them announce 262143, 0, 10240, 10241 and
    // 1, in total 282625 bytes; the refused 262144 must leave neither a length nor data on the
    // link.
    Bytes sent;
    std::vector<uint32_t> announced;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes b = Pattern(c.length, uint8_t(c.length));
        EXPECT_EQ(Send(h, b), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(GetLastErrorNumber(), 17u);
            continue;
        }
        simdev::Append(sent, b);
        announced.push_back(uint32_t(c.length));
    }
    // SendData returning 0 does not mean the device has read the bytes, so the log is polled. The
    // test uses >= so that surplus bytes end the wait and then fail the exact comparison instead
    // of running into the time-out.
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].data.size() >= sent.size(); }, 20000));
    const simdev::UploadRecord u = log->Uploads()[0];
    EXPECT_FALSE(u.malformed);
    EXPECT_EQ(u.prefixes, announced);
    EXPECT_EQ(u.data, sent);
    EXPECT_EQ(E()->GetPassiveDecodeStatus(h), 1);
    EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_EQ(Bodies(kPassiveDecodeStopCommand).size(), 1u);
    // The stop names the channel in the same 4-byte form as the start.
    EXPECT_EQ(Bodies(kPassiveDecodeStopCommand)[0], (Bytes{3, 0, 0, 0}));
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, NoHandshakeFlagSendsAtOnceUnlessDataModeTwo)
{
    // The device's reply carries the no-handshake flag in all three cases. Modes 0 and 1 obey it
    // and send raw data without lengths; mode 2 ignores it, so the sink has to expect two
    // announced lengths.
    const struct {
        uint8_t mode;
        bool handshake;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const auto& c : cases) {
        // The cast makes the trace print a number; a uint8_t would print as a character.
        SCOPED_TRACE(int(c.mode));
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(kPassiveDecodeStopCommand, {}));
        auto log = std::make_shared<simdev::UploadLog>();
        simdev::PassiveSinkSpec spec;
        spec.handshake = c.handshake;
        Script().Add(DecoderRule(log, spec, 1));
        int32_t h = -1;
        ASSERT_EQ(Start(Param(0, c.mode), &h), 0) << GetLastErrorNumber();
        const Bytes b = Pattern(30000, 1);
        ASSERT_EQ(Send(h, b), 0) << GetLastErrorNumber();
        ASSERT_EQ(Send(h, b), 0) << GetLastErrorNumber();
        ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].data.size() >= 2 * b.size(); }, 20000));
        const simdev::UploadRecord u = log->Uploads()[0];
        EXPECT_EQ(u.prefixes.size(), c.handshake ? 2u : 0u);
        EXPECT_FALSE(u.malformed);
        Bytes both = b;
        simdev::Append(both, b);
        EXPECT_EQ(u.data, both);
        EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, PauseWakesAWaitingSendAndResumeLetsBlocksThrough)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::PassiveSinkSpec spec;
    // The sink records announced lengths but does not answer them, so a Send stays blocked until
    // the test injects a status record itself.
    spec.answer = false;
    Script().Add(DecoderRule(log, spec));
    int32_t h = -1;
    ASSERT_EQ(Start(Param(), &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kPassiveDecodeStartCommand).back();
    const Bytes b = Pattern(5000, 2);
    // Starts at a value that Send is not expected to return, so a result that was never stored
    // can't pass for 0 or -1.
    std::atomic<int> rc{1};
    std::atomic<uint32_t> error{0};
    // A zero-length block: the device's count of data still due stays right.
    std::thread sender([&] {
        rc = Send(h, Bytes());
        error = GetLastErrorNumber();
    });
    // Waiting for the announced length proves that the sender has got as far as waiting for the
    // device, so status 2 wakes a blocked call instead of merely refusing a new one.
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].prefixes.size() == 1; }, 10000));
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(2)));
    sender.join();
    EXPECT_EQ(rc.load(), -1);
    EXPECT_EQ(error.load(), 24u);
    // While paused, a block is refused at once and without announcing a length. The resumed send
    // below is therefore the second announcement, not the third.
    EXPECT_EQ(Send(h, b), -1);
    EXPECT_EQ(GetLastErrorNumber(), 24u);
    // The status word is stored once the record's effects are in place.
    EXPECT_TRUE(usertest::WaitUntil([&] { return E()->GetPassiveDecodeStatus(h) == 2; }, 10000));
    EXPECT_TRUE(log->Uploads()[0].data.empty());

    // Status 3 lifts the pause but does not ask for data: the next Send announces its length and
    // waits again until status 1 lets the 5000 bytes go.
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(3)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return E()->GetPassiveDecodeStatus(h) == 3; }, 10000));
    std::thread again([&] { rc = Send(h, b); });
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].prefixes.size() == 2; }, 10000));
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(1)));
    again.join();
    EXPECT_EQ(rc.load(), 0);
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].data.size() == b.size(); }, 10000));
    EXPECT_EQ(log->Uploads()[0].data, b);
    // A device that never asks: the send gives up after its wait.
    EXPECT_EQ(Send(h, b), -1);
    EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, StatusRecordsHoweverTheLinkCutsThem)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DecoderRule(log, {}));
    int32_t h = -1;
    ASSERT_EQ(Start(Param(), &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kPassiveDecodeStartCommand).back();
    // The later record has the lower number, so a final 4 shows that the status follows the last
    // record and is not a maximum.
    Bytes two = simdev::StatusRecord(5);
    simdev::Append(two, simdev::StatusRecord(4));
    const Bytes seven = simdev::StatusRecord(7);
    // The record of 7 arrives as 3 bytes, 12 bytes and the rest, and must not count before its
    // last piece. The 20-byte piece completes the 5, and the piece after it completes the 4.
    const struct {
        Bytes piece;
        int32_t status;  // after the piece
    } steps[] = {
        {Bytes(seven.begin(), seven.begin() + 3), -1},
        {Bytes(seven.begin() + 3, seven.begin() + 15), -1},
        {Bytes(seven.begin() + 15, seven.end()), 7},
        {Bytes(two.begin(), two.begin() + 20), 5},
        {Bytes(two.begin() + 20, two.end()), 4},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(m_dev->Send(conn, s.piece));
        if (s.status == -1) {
            // Nothing signals that an incomplete record was ignored, so the test gives the
            // receiver a short time to get it wrong.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(E()->GetPassiveDecodeStatus(h), -1);
        } else {
            EXPECT_TRUE(usertest::WaitUntil([&] { return E()->GetPassiveDecodeStatus(h) == s.status; }, 10000))
                << s.status;
        }
    }
    EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, RedirectSendsTheNextRequestToTheNewAddress)
{
    simdev::DeviceOptions o = logintest::Options("base old\n" + std::string(usertest::kAccount));
    simdev::Device other(o);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::Rule accept = DecoderRule(log, {});
    // The second device has seen no login from this user, so its rule must accept a request of
    // whatever session.
    accept.anySession = true;
    other.GetScript().Add(accept);
    Bytes body(32, 0);
    // The redirect body holds the address at 0, the port at 24 and the new channel at 28. Channel
    // 0x0107 goes out as the single byte 7, again because the device lacks the long-channel bit.
    simdev::PutBe32(&body[0], 0x7F000002);
    simdev::PutBe16(&body[24], other.TcpPort());
    simdev::PutBe32(&body[28], 0x0107);
    simdev::Rule redirect = simdev::AnyBodyJobRule(kPassiveDecodeStartCommand, {});
    redirect.reply = simdev::ReplySpec::Status(955, body);
    // The redirect answers one request only.
    redirect.uses = 1;
    Script().Add(redirect);
    int32_t h = -1;
    ASSERT_EQ(Start(Param(), &h, 3), 0) << GetLastErrorNumber();
    ASSERT_EQ(Bodies(kPassiveDecodeStartCommand).size(), 1u);
    ASSERT_EQ(log->Count(), 1u);
    const Bytes first = Bodies(kPassiveDecodeStartCommand)[0];
    const Bytes second = log->Uploads()[0].request;
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 4), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(Bytes(second.begin(), second.begin() + 4), (Bytes{7, 0, 0, 0}));
    EXPECT_EQ(Bytes(first.begin() + 4, first.end()), Bytes(second.begin() + 4, second.end()));
    // Data goes to the new address.
    const Bytes b = Pattern(1000, 5);
    ASSERT_EQ(Send(h, b), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].data.size() == b.size(); }, 10000));
    EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, RelinkReadsThreeAndCarriesTheMarker)
{
    // Relinking is on, so the dropped connection below leads to a second start request and a
    // second entry in the log.
    GetGlobalCtrl()->SetReconnect(1, 1000);
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DecoderRule(log, {}));
    int32_t h = -1;
    ASSERT_EQ(Start(Param(), &h), 0) << GetLastErrorNumber();
    ASSERT_TRUE(m_dev->Drop(Connections(kPassiveDecodeStartCommand).back(), true));
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Count() == 2; }, 20000));
    ASSERT_TRUE(usertest::WaitUntil([&] { return E()->GetPassiveDecodeStatus(h) == 3; }, 10000));
    const std::vector<simdev::UploadRecord> ups = log->Uploads();
    // Byte 29 of the link block is 0 on the first start and 1 on the relink; by this the device
    // can tell a resumed job from a new one.
    EXPECT_EQ(ups[0].request[4 + 29], 0);
    EXPECT_EQ(ups[1].request[4 + 29], 1);
    const Bytes b = Pattern(20000, 6);
    ASSERT_EQ(Send(h, b), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[1].data.size() == b.size(); }, 10000));
    EXPECT_EQ(m_exceptions->Count(kPassiveDecodeLinkLost), 0u);
    EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, LossWithoutRelinkAndStopDuringRelinkReportTheLoss)
{
    // With relinking off, the loss is reported without a stop. With it on, the client waits to
    // relink, and the report comes when the stop ends that wait; hence the stop stands before the
    // check in one round and after it in the other.
    for (uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        m_exceptions->Watch(m_user);
        // A long interval: the stop comes while the thread waits to relink.
        GetGlobalCtrl()->SetReconnect(on, 600000);
        auto log = std::make_shared<simdev::UploadLog>();
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(kPassiveDecodeStopCommand, {}));
        Script().Add(DecoderRule(log, {}));
        int32_t h = -1;
        ASSERT_EQ(Start(Param(), &h), 0) << GetLastErrorNumber();
        ASSERT_TRUE(m_dev->Drop(Connections(kPassiveDecodeStartCommand).back(), false));
        const Bytes b = Pattern(100, 1);
        // Sends may still succeed until the client notices the drop, so the test repeats them
        // until one fails with 24.
        ASSERT_TRUE(usertest::WaitUntil([&] { return Send(h, b) == -1 && GetLastErrorNumber() == 24; }, 10000));
        if (on != 0)
            EXPECT_EQ(E()->StopPassiveDecode(h), 0);
        const std::vector<Exception> lost = m_exceptions->Of(kPassiveDecodeLinkLost);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].handle, h);
        if (on == 0)
            EXPECT_EQ(E()->StopPassiveDecode(h), 0);
        EXPECT_EQ(log->Count(), 1u);
    }
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, BadStarts)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DecoderRule(log, {}));
    int32_t h = 5;
    E()->Init();
    EXPECT_EQ(E()->StartPassiveDecode(m_user, 1, nullptr, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    // Transport 2 is refused before a request goes out, as the log's count of 0 shows. The refusal
    // by the device further down does go over the link, and must leave no module link open.
    EXPECT_EQ(Start(Param(2), &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(log->Count(), 0u);
    Script().Clear();
    Script().Add(simdev::RefuseRule(kPassiveDecodeStartCommand, 963, -1));
    EXPECT_EQ(Start(Param(), &h), -1);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, DataOnTheUdpLink)
{
    // The decoder's data port: a datagram socket of its own on the device's address.
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    // Port 0 lets the system pick a free port; getsockname then reads it back for the start
    // parameters.
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
    const int big = 4 << 20;
    setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);

    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DecoderRule(log, {}));
    FLK_PASSIVEDECODE_PARAM p = Param(1);
    p.wPort = ntohs(a.sin_port);
    int32_t h = -1;
    ASSERT_EQ(Start(p, &h), 0) << GetLastErrorNumber();
    EXPECT_EQ(log->Uploads()[0].request[4 + 1], 1);  // the transport in the request
    const Bytes b = Pattern(25000, 9);
    ASSERT_EQ(Send(h, b), 0) << GetLastErrorNumber();
    // The announcement on the TCP link, the data in datagrams of at most 10240 bytes.
    Bytes got;
    std::vector<size_t> sizes;
    // 25000 bytes arrive as 10240 + 10240 + 4520. The poll's bound turns a lost datagram into a
    // failure instead of a hang, and the 65536-byte buffer is larger than a datagram can be, so
    // none is cut short.
    while (got.size() < b.size()) {
        pollfd pfd{udp, POLLIN, 0};
        ASSERT_GT(poll(&pfd, 1, 10000), 0);
        uint8_t d[65536];
        const ssize_t n = recv(udp, d, sizeof d, 0);
        ASSERT_GT(n, 0);
        sizes.push_back(size_t(n));
        got.insert(got.end(), d, d + n);
    }
    close(udp);
    EXPECT_EQ(sizes, (std::vector<size_t>{10240, 10240, 4520}));
    EXPECT_EQ(got, b);
    EXPECT_EQ(log->Uploads()[0].prefixes, (std::vector<uint32_t>{25000}));
    EXPECT_TRUE(log->Uploads()[0].data.empty());
    EXPECT_EQ(E()->StopPassiveDecode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveDecode, StartSendAndStopFromSeveralThreads)
{
    GetGlobalCtrl()->SetReconnect(1, 1000);
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DecoderRule(log, {}));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Rounds 0 and 1 stop the job after their sends, so these must succeed. Round 2 stops
            // it from a second thread while the sends run, so a failed send is expected there and
            // not counted. Four threads of three rounds make 12 jobs.
            for (int round = 0; round < 3; ++round) {
                int32_t h = -1;
                if (Start(Param(), &h, uint32_t(t)) != 0) {
                    ++failures;
                    continue;
                }
                const Bytes b = Pattern(40000, uint8_t(t));
                std::thread stopper([&] {
                    if (round == 2)
                        E()->StopPassiveDecode(h);
                });
                for (int i = 0; i < 3; ++i)
                    if (Send(h, b) != 0 && round != 2)
                        ++failures;
                // The stopper captures this round's handle by reference, so it must be joined
                // before the round ends.
                stopper.join();
                if (round != 2)
                    E()->StopPassiveDecode(h);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ModuleLinks(), 0);
    EXPECT_TRUE(LinksBack());
}

} // namespace
