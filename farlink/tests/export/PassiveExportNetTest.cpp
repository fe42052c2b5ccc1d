// Passive decode and transcode sessions through the exports against the
// simulated decoder and transcoder on the scaled time base: the link request,
// announced blocks and their bounds, pause and resume, the redirect to a
// second device, the transcoded stream coming back, input
// that ends when the link breaks, the logout that closes a user's sessions,
// and two users' sessions fed and stopped from several threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Channels.h"
#include "ExportTestSupport.h"
#include "FlkMatrixDecode.h"
#include "FlkTools.h"
#include "Jobs.h"

using namespace exporttest;
using simdev::Bytes;

namespace {

// Runs during static initialisation, before main starts a test. The last argument replaces a value
// already in the environment, and setenv returns 0 on success, so kScaled is true only if the
// scale was really set.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

const uint32_t kDecodeStart = 0x40538, kDecodeStop = 0x40539;
const uint32_t kTransStart = 0x11A006, kTransStop = 0x11A007;

// Each byte is seed + 7i + i/1024, cut to 8 bits. The 7i part alone repeats after 256 bytes, so a
// lost or swapped 1 KiB piece would compare equal; the i >> 10 term prevents that. With seed 1,
// byte 0 is 1, byte 1 is 8 and byte 1024 is 1 + 7168 + 1 = 7170, which is 2. The whole pattern
// repeats only after 0x40000 bytes, one more than the largest block sent here.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = uint8_t(seed + i * 7 + (i >> 10));
    }
    return b;
}

// Answers a decode start with status 1 and then turns that connection into a channel whose sink
// writes to the log. The caller keeps its own shared pointer to the log and reads from it what
// arrived. The default spec answers announcements by itself; a test that wants to play the
// device's part passes its own.
simdev::Rule DecoderRule(std::shared_ptr<simdev::UploadLog> log, simdev::PassiveSinkSpec spec = {})
{
    simdev::Rule r = simdev::AnyBodyJobRule(kDecodeStart, {});
    r.reply = simdev::ReplySpec::Status(1);
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::PassiveDecodeSink(std::move(log), spec);
    r.anySession = true;
    return r;
}

// Answers a transcode start with an 8-byte body: the channel number in network order, then four
// zero bytes. Channel 42 goes as 0000002a 00000000 and is what FLK_GetPassiveTransChanNum later
// returns. With deaf set, the device does not read the link, so the sender's buffers can fill.
simdev::Rule TranscoderRule(std::shared_ptr<simdev::UploadLog> log, simdev::TranscodeSpec spec, uint32_t channel,
                            bool deaf = false)
{
    simdev::Rule r = simdev::AnyBodyJobRule(kTransStart, {});
    Bytes reply(8, 0);
    simdev::PutBe32(&reply[0], channel);
    r.reply = simdev::ReplySpec::Status(1, reply);
    r.content = simdev::ContentKind::Channel;
    r.channel = simdev::TranscodePeer(std::move(log), std::move(spec));
    r.channelDeaf = deaf;
    return r;
}

FLK_PASSIVE_LINK_PARAM LinkParam(uint8_t mode)
{
    FLK_PASSIVE_LINK_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.wTransport = 0;
    p.wPassivePort = 8000;
    std::strcpy(p.sAddress, "192.168.1.2");
    p.byStreamMode = mode;
    return p;
}

// Collects what the transcode callback delivers. The session is given a pointer to this object as
// its user argument, so the object has to outlive the session. The callback runs while the test
// thread polls, hence the lock on both sides; On copies the bytes and Calls returns a copy, so a
// comparison never holds up the callback.
struct Output {
    std::mutex mu;
    std::vector<std::pair<uint32_t, Bytes>> calls;
    static void On(int32_t, uint32_t type, uint8_t* data, uint32_t length, void* self)
    {
        Output* o = static_cast<Output*>(self);
        std::lock_guard<std::mutex> g(o->mu);
        o->calls.emplace_back(type, Bytes(data, data + length));
    }
    std::vector<std::pair<uint32_t, Bytes>> Calls()
    {
        std::lock_guard<std::mutex> g(mu);
        return calls;
    }
};

// The transcode records: the stream, the compression, the session's own.
struct TransRecords {
    // trans.pHeader points into this object's own header, which its member initialiser has filled
    // before the constructor body runs. A copied TransRecords would still point at the header of
    // the original, so make a new one for each user instead of copying.
    FLK_STREAM_INFO stream;
    uint8_t compression[116];
    FLK_PASSIVE_TRANS_PARAM trans;
    Bytes header = Pattern(100, 3);
    explicit TransRecords(uint8_t dataMode = 1)
    {
        std::memset(&stream, 0, sizeof stream);
        stream.dwSize = sizeof stream;
        // Copies the 11 characters without a terminator; the memset before it supplies the zeros
        // that follow.
        std::memcpy(stream.byID, "stream-0001", 11);
        stream.dwChannel = 1;
        std::memset(compression, 0, sizeof compression);
        // The record's own length, 116, in the first byte of its size field. It fits in one byte,
        // so the zeros from the memset complete the little-endian value.
        compression[0] = 116;
        std::memset(&trans, 0, sizeof trans);
        trans.dwSize = sizeof trans;
        trans.byDataMode = dataMode;
        trans.wHeaderLength = uint16_t(header.size());
        trans.pHeader = header.data();
    }
};

// Logs one user in to a fresh simulated device for each test. TearDown logs out before it destroys
// the device, since the logout still needs a peer to talk to. A test that has already logged out
// sets m_user to -1 so that TearDown leaves it alone.
class PassiveExport : public Started {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes ahead on an
        // unscaled time base.
        ASSERT_TRUE(kScaled);
        Started::SetUp();
        m_dev = MakeDevice(true);
        m_user = Login(*m_dev);
        ASSERT_GE(m_user, 0) << FLK_GetLastError();
    }
    void TearDown() override
    {
        if (m_user >= 0) {
            EXPECT_EQ(TRUE, FLK_Logout(m_user));
        }
        m_dev.reset();
        Started::TearDown();
    }
    // longChannel: capability bits B 0x40.
    static std::unique_ptr<simdev::Device> MakeDevice(bool longChannel)
    {
        // The profile is text, one setting to a line, with decimal numbers: "byte 64 64" puts 64,
        // that is 0x40, at offset 64.
        simdev::DeviceOptions o = Options(std::string("base cipher\nbody-length 84\nbyte 64 ") +
                                          (longChannel ? "64" : "0") + "\n" + kAccount);
        o.tcp6 = false;
        o.maxConnections = 1100;
        std::unique_ptr<simdev::Device> d(new simdev::Device(o));
        // The stop commands get their answers here for both session kinds, so a test adds only the
        // rule for its start.
        d->GetScript().Add(simdev::AnyBodyJobRule(kDecodeStop, {}));
        d->GetScript().Add(simdev::AnyBodyJobRule(kTransStop, {}));
        return d;
    }
    static int32_t Login(simdev::Device& d) { return FLK_Login_V30("127.0.0.2", d.TcpPort(), kUser, kPassword, nullptr); }
    // Gives the connection that carried the latest request of this command. A start's connection
    // stays on as the session's link, so tests use it to send status records to the session or to
    // drop it. The result is 0 if no such request arrived.
    uint64_t LastConn(uint32_t command)
    {
        std::vector<simdev::Request> r = WaitRequestsFor(*m_dev, command, 1);
        return r.empty() ? 0 : r.back().conn;
    }

    std::unique_ptr<simdev::Device> m_dev;
    int32_t m_user = -1;
};

}  // namespace

TEST_F(PassiveExport, DecodeSessionFromRequestToStop)
{
    auto log = std::make_shared<simdev::UploadLog>();
    // With answer off the sink stays silent after an announcement, so the test decides when the
    // device asks for the data and can check that nothing is sent earlier.
    simdev::PassiveSinkSpec deaf;
    deaf.answer = false;
    m_dev->GetScript().Add(DecoderRule(log, deaf));
    FLK_PASSIVE_LINK_PARAM p = LinkParam(2);
    // Channel 300 does not fit in one byte: it must appear as 0000012c both in the start request
    // and in the body of the stop.
    const int32_t h = FLK_MatrixStartPassiveDecode(m_user, 300, &p);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(0u, FLK_GetLastError());
    ASSERT_EQ(1u, log->Count());
    // The 32-bit channel field, then the 36-byte head: transport, port, the
    // address as its four parts last first, the stream mode.
    const Bytes request = log->Uploads()[0].request;
    ASSERT_EQ(40u, request.size());
    EXPECT_EQ("0000012c", Hex(request.data(), 4));
    EXPECT_EQ("00001f4002" "01a8c0", Hex(request.data() + 4, 8));
    EXPECT_EQ(2, request[4 + 28]);
    // No status yet.
    EXPECT_EQ(-1, FLK_MatrixGetPassiveDecodeStatus(h));
    EXPECT_EQ(12u, FLK_GetLastError());

    const uint64_t conn = LastConn(kDecodeStart);
    // Mode 2: each block is announced and waits for the device's request.
    const Bytes big = Pattern(0x3FFFF, 1);
    // The send blocks until the device asks for the block, so it runs on its own thread while this
    // one plays the device. The -1 is neither TRUE nor FALSE, so a result that was never stored
    // cannot pass for one.
    std::atomic<int> rc{-1};
    std::thread sender([&] { rc = FLK_MatrixSendData(h, (char*)big.data(), uint32_t(big.size())); });
    ASSERT_TRUE(WaitUntil([&] { return log->Uploads()[0].prefixes.size() == 1; }));
    EXPECT_TRUE(log->Uploads()[0].data.empty()) << "nothing before the device asks";
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(1)));
    sender.join();
    EXPECT_EQ(TRUE, rc.load()) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return log->Uploads()[0].data.size() == big.size(); }));
    EXPECT_TRUE(log->Uploads()[0].data == big);
    EXPECT_EQ((std::vector<uint32_t>{0x3FFFF}), log->Uploads()[0].prefixes);
    EXPECT_EQ(1, FLK_MatrixGetPassiveDecodeStatus(h));
    // 0x40000 bytes are one too many.
    std::vector<char> tooBig(0x40000, 1);
    EXPECT_EQ(FALSE, FLK_MatrixSendData(h, tooBig.data(), uint32_t(tooBig.size())));
    EXPECT_EQ(17u, FLK_GetLastError());

    // Paused: 24 until the device reports resume.
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(2)));
    // Sending the record does not mean the session has read it. Waiting for the status to change
    // keeps the next send from running before the pause is known.
    ASSERT_TRUE(WaitUntil([&] { return FLK_MatrixGetPassiveDecodeStatus(h) == 2; }));
    char small[100] = {};
    EXPECT_EQ(FALSE, FLK_MatrixSendData(h, small, sizeof small));
    EXPECT_EQ(24u, FLK_GetLastError());
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(3)));
    ASSERT_TRUE(WaitUntil([&] { return FLK_MatrixGetPassiveDecodeStatus(h) == 3; }));
    std::thread again([&] { rc = FLK_MatrixSendData(h, small, sizeof small); });
    // Resumed does not mean free to send: the block is announced like the first and waits for
    // status 1 again. The count is expected to be 2, as the oversized and the paused sends were
    // refused without an announcement.
    ASSERT_TRUE(WaitUntil([&] { return log->Uploads()[0].prefixes.size() == 2; }));
    ASSERT_TRUE(m_dev->Send(conn, simdev::StatusRecord(1)));
    again.join();
    EXPECT_EQ(TRUE, rc.load());

    // There are 512 sessions at most, so handle 512 is past the last slot counted from 0 and gives
    // 17. A handle in range whose session is already closed gives 12, as the second stop below
    // shows.
    EXPECT_EQ(FALSE, FLK_MatrixStopPassiveDecode(512));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_EQ(TRUE, FLK_MatrixStopPassiveDecode(h));
    EXPECT_EQ(0u, FLK_GetLastError());
    std::vector<simdev::Request> stops = RequestsFor(*m_dev, kDecodeStop);
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ("0000012c", Hex(stops[0].body.data(), stops[0].body.size()));
    EXPECT_EQ(FALSE, FLK_MatrixStopPassiveDecode(h));
    EXPECT_EQ(12u, FLK_GetLastError());
}

// Without the announcement the data goes out at once; a success leaves the
// earlier last error in place.
TEST_F(PassiveExport, DecodeDataWithoutAnnouncementAndTheRedirect)
{
    // A redirect (status 955) to a second decoder, where the request is repeated.
    simdev::DeviceOptions o = Options(std::string("base old\n") + kAccount);
    o.tcp6 = false;
    simdev::Device other(o);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::PassiveSinkSpec plain;
    plain.handshake = false;
    simdev::Rule accept = DecoderRule(log, plain);
    accept.reply.value = 1;  // no handshake
    other.GetScript().Add(accept);
    Bytes body(32, 0);
    simdev::PutBe32(&body[0], 0x7F000002);
    simdev::PutBe16(&body[24], other.TcpPort());
    simdev::PutBe32(&body[28], 9);
    simdev::Rule redirect = simdev::AnyBodyJobRule(kDecodeStart, {});
    redirect.reply = simdev::ReplySpec::Status(955, body);
    // The redirect is good for one request; the check below that the first device saw a single
    // start confirms that the repeat went to the other one.
    redirect.uses = 1;
    m_dev->GetScript().Add(redirect);
    FLK_PASSIVE_LINK_PARAM p = LinkParam(0);
    const int32_t h = FLK_MatrixStartPassiveDecode(m_user, 4, &p);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const std::vector<simdev::Request> first = RequestsFor(*m_dev, kDecodeStart);
    ASSERT_EQ(1u, first.size());
    ASSERT_EQ(1u, log->Count());
    const Bytes second = log->Uploads()[0].request;
    EXPECT_EQ("00000004", Hex(first[0].body.data(), 4));
    // Compares the 36-byte head after the channel field; the field itself is left out of the
    // comparison.
    EXPECT_EQ(Hex(first[0].body.data() + 4, 36), Hex(second.data() + 4, 36)) << "the same head at the new address";
    const Bytes b = Pattern(25000, 4);
    // A call meant to fail, to leave a last error other than 0. With 0 there beforehand, a send
    // that cleared the error could not be told from one that left it alone.
    FLK_GetSDKState(nullptr);
    const uint32_t marker = FLK_GetLastError();
    ASSERT_NE(0u, marker);
    ASSERT_EQ(TRUE, FLK_MatrixSendData(h, (char*)b.data(), uint32_t(b.size()))) << FLK_GetLastError();
    EXPECT_EQ(marker, FLK_GetLastError());
    ASSERT_TRUE(WaitUntil([&] { return log->Uploads()[0].data.size() == b.size(); }));
    EXPECT_TRUE(log->Uploads()[0].data == b);
    EXPECT_TRUE(log->Uploads()[0].prefixes.empty());
    EXPECT_EQ(TRUE, FLK_MatrixStopPassiveDecode(h));
}

// On a UDP data link the datagrams show the pieces: at most 10240 bytes each.
TEST_F(PassiveExport, DecodeDataInPiecesOfAtMost10240Bytes)
{
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    ASSERT_EQ(0, bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a));
    socklen_t len = sizeof a;
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
    auto log = std::make_shared<simdev::UploadLog>();
    m_dev->GetScript().Add(DecoderRule(log));
    FLK_PASSIVE_LINK_PARAM p = LinkParam(2);
    p.wTransport = 1;
    p.wPassivePort = ntohs(a.sin_port);
    const int32_t h = FLK_MatrixStartPassiveDecode(m_user, 2, &p);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const Bytes b = Pattern(25000, 9);
    ASSERT_EQ(TRUE, FLK_MatrixSendData(h, (char*)b.data(), uint32_t(b.size()))) << FLK_GetLastError();
    Bytes got;
    std::vector<size_t> sizes;
    while (got.size() < b.size()) {
        pollfd pfd{udp, POLLIN, 0};
        ASSERT_GT(poll(&pfd, 1, 10000), 0);
        // One recv returns one datagram, and the buffer is larger than a UDP payload can be, so
        // each n is the true size of a piece. The 25000 bytes come as 10240 + 10240 + 4520.
        uint8_t d[65536];
        const ssize_t n = recv(udp, d, sizeof d, 0);
        ASSERT_GT(n, 0);
        sizes.push_back(size_t(n));
        got.insert(got.end(), d, d + n);
    }
    close(udp);
    EXPECT_EQ((std::vector<size_t>{10240, 10240, 4520}), sizes);
    EXPECT_TRUE(got == b);
    EXPECT_EQ((std::vector<uint32_t>{25000}), log->Uploads()[0].prefixes) << "announced first on the command link";
    EXPECT_EQ(TRUE, FLK_MatrixStopPassiveDecode(h));
}

TEST_F(PassiveExport, TranscodeSessionStreamComesBackAndInputWaitsForTheSend)
{
    const Bytes header = Pattern(40, 0x40), d1 = Pattern(3000, 1);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(header);
    spec.output = {simdev::TranscodePacket(1, d1)};
    m_dev->GetScript().Add(TranscoderRule(log, spec, 42));
    TransRecords r;
    Output out;
    // A missing record is 17 before anything is asked.
    EXPECT_EQ(-1, FLK_StartPassiveTransCode(m_user, &r.stream, nullptr, &r.trans, &Output::On, &out));
    EXPECT_EQ(17u, FLK_GetLastError());
    EXPECT_TRUE(RequestsFor(*m_dev, kTransStart).empty());
    const int32_t h = FLK_StartPassiveTransCode(m_user, &r.stream, r.compression, &r.trans, &Output::On, &out);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    EXPECT_EQ(42, FLK_GetPassiveTransChanNum(h));
    // The 236-byte head and the stream header.
    const Bytes request = log->Uploads()[0].request;
    // 236 + 100 = 336 bytes, as TransRecords makes a header of 100 bytes.
    ASSERT_EQ(236u + r.header.size(), request.size());
    EXPECT_TRUE(Bytes(request.begin() + 236, request.end()) == r.header);
    ASSERT_TRUE(WaitUntil([&] { return out.Calls().size() == 1; }));
    EXPECT_EQ(1u, out.Calls()[0].first);
    EXPECT_TRUE(out.Calls()[0].second == header);
    // Back from the call, the block has gone out.
    const Bytes block = Pattern(5000, 9);
    ASSERT_EQ(TRUE, FLK_TransCodeInputData(h, (char*)block.data(), uint32_t(block.size()))) << FLK_GetLastError();
    ASSERT_TRUE(WaitUntil([&] { return log->Uploads()[0].data.size() == block.size(); }));
    EXPECT_TRUE(log->Uploads()[0].data == block);
    ASSERT_TRUE(WaitUntil([&] { return out.Calls().size() == 2; }));
    EXPECT_EQ(2u, out.Calls()[1].first);
    EXPECT_TRUE(out.Calls()[1].second == d1);
    // Plants a last error by a failing call, so that the check after the stop can see it survive.
    // The stop of a decode session differs: it sets the last error to 0.
    FLK_GetSDKState(nullptr);
    const uint32_t marker = FLK_GetLastError();
    EXPECT_EQ(TRUE, FLK_StopPassiveTransCode(h));
    EXPECT_EQ(marker, FLK_GetLastError()) << "the stop leaves the last error";
    EXPECT_EQ(1u, RequestsFor(*m_dev, kTransStop).size());
    EXPECT_EQ(-1, FLK_GetPassiveTransChanNum(h));
}

// A device that stops reading and then drops the link: the input in progress
// ends with FALSE instead of waiting for ever.
TEST_F(PassiveExport, TranscodeInputEndsWhenTheLinkBreaksDuringASend)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(Pattern(40, 1));
    spec.prefixed = false;
    m_dev->GetScript().Add(TranscoderRule(log, spec, 3, true));
    TransRecords r(2);
    Output out;
    const int32_t h = FLK_StartPassiveTransCode(m_user, &r.stream, r.compression, &r.trans, &Output::On, &out);
    ASSERT_GE(h, 0) << FLK_GetLastError();
    const uint64_t conn = LastConn(kTransStart);
    std::atomic<int> calls{0};
    std::atomic<int> failed{0};
    std::atomic<bool> done{false};
    // Up to 400 blocks of 262143 bytes, about 105 MB, are far more than the link's buffers are
    // meant to take, so with a device that does not read, a send should still be under way when
    // the link is dropped.
    std::thread feeder([&] {
        const Bytes block = Pattern(0x3FFFF, 2);
        for (int i = 0; i < 400; ++i) {
            if (FLK_TransCodeInputData(h, (char*)block.data(), uint32_t(block.size())) != TRUE) {
                // The offset of 1000 tells "no send failed" (0) from "failed with last error 0"
                // (1000); both miss the check for at least 1001 below. An error of 12 would be
                // stored as 1012. It is read on this thread, right after the call that failed.
                failed = int(FLK_GetLastError()) + 1000;
                break;
            }
            ++calls;
        }
        done = true;
    });
    // A few blocks go into the link's buffers; then the link breaks under the
    // sends that follow.
    ASSERT_TRUE(WaitUntil([&] { return calls.load() >= 3 || done.load(); }));
    ASSERT_TRUE(m_dev->Drop(conn, true));
    EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 20000)) << "the input returns";
    // Closes the session if the feeder is still inside a send, to give the join below a chance to
    // return instead of hanging the test.
    if (!done) {
        FLK_StopPassiveTransCode(h);
    }
    feeder.join();
    EXPECT_GE(failed.load(), 1000 + 1) << "FALSE with the session's error, " << failed.load() - 1000;
    EXPECT_EQ(TRUE, FLK_StopPassiveTransCode(h));
}

TEST_F(PassiveExport, LogoutV30ClosesTheUsersSessions)
{
    auto log = std::make_shared<simdev::UploadLog>();
    m_dev->GetScript().Add(DecoderRule(log));
    auto tlog = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(Pattern(40, 1));
    m_dev->GetScript().Add(TranscoderRule(tlog, spec, 5));
    FLK_PASSIVE_LINK_PARAM p = LinkParam(0);
    const int32_t d = FLK_MatrixStartPassiveDecode(m_user, 1, &p);
    ASSERT_GE(d, 0) << FLK_GetLastError();
    TransRecords r;
    Output out;
    const int32_t t = FLK_StartPassiveTransCode(m_user, &r.stream, r.compression, &r.trans, &Output::On, &out);
    ASSERT_GE(t, 0) << FLK_GetLastError();
    ASSERT_EQ(TRUE, FLK_Logout_V30(m_user));
    // Tells TearDown that this user is already logged out.
    m_user = -1;
    char b[10] = {};
    EXPECT_EQ(FALSE, FLK_MatrixSendData(d, b, sizeof b));
    EXPECT_EQ(12u, FLK_GetLastError());
    EXPECT_EQ(FALSE, FLK_TransCodeInputData(t, b, sizeof b));
    EXPECT_EQ(12u, FLK_GetLastError());
    // The logout has closed both sessions, so their handles can no longer be stopped either.
    EXPECT_EQ(FALSE, FLK_MatrixStopPassiveDecode(d));
    EXPECT_EQ(FALSE, FLK_StopPassiveTransCode(t));
}

// Two users' sessions fed from several threads while other threads stop them.
TEST_F(PassiveExport, TwoUsersSessionsFedAndStoppedFromSeveralThreads)
{
    // The second device lacks the long-channel bit, so the threads run against both kinds of
    // device at the same time.
    std::unique_ptr<simdev::Device> second = MakeDevice(false);
    const int32_t other = Login(*second);
    ASSERT_GE(other, 0) << FLK_GetLastError();
    auto log = std::make_shared<simdev::UploadLog>();
    m_dev->GetScript().Add(DecoderRule(log));
    second->GetScript().Add(DecoderRule(log));
    auto tlog = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(Pattern(40, 1));
    m_dev->GetScript().Add(TranscoderRule(tlog, spec, 5));
    second->GetScript().Add(TranscoderRule(tlog, spec, 6));
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 work for the first user, 1 and 3 for the second, so each user has
            // two threads starting and stopping sessions at once. The parameters, records and
            // output are separate for each thread.
            const int32_t user = t % 2 == 0 ? m_user : other;
            FLK_PASSIVE_LINK_PARAM p = LinkParam(0);
            TransRecords r;
            Output out;
            for (int round = 0; round < 3; ++round) {
                const int32_t d = FLK_MatrixStartPassiveDecode(user, uint32_t(t), &p);
                const int32_t x = FLK_StartPassiveTransCode(user, &r.stream, r.compression, &r.trans, &Output::On, &out);
                if (d < 0 || x < 0) {
                    ++unexpected;
                    continue;
                }
                const Bytes b = Pattern(30000, uint8_t(t));
                // The stops race with the sends below, so a send may succeed or find its session
                // gone; the results are deliberately not checked. What counts is that the starts
                // of each round succeed and that the threads finish.
                std::thread stopper([&] {
                    FLK_MatrixStopPassiveDecode(d);
                    FLK_StopPassiveTransCode(x);
                });
                for (int i = 0; i < 3; ++i) {
                    FLK_MatrixSendData(d, (char*)b.data(), uint32_t(b.size()));
                    FLK_TransCodeInputData(x, (char*)b.data(), 20000);
                }
                // The stopper uses d and x by reference, and both end with this round, so it has
                // to be joined before the round does.
                stopper.join();
                // Whoever came second finds the slot empty.
                FLK_MatrixStopPassiveDecode(d);
                FLK_StopPassiveTransCode(x);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, unexpected.load());
    EXPECT_EQ(TRUE, FLK_Logout(other));
}

// The old road of remote-control command 9032 (mode byte 0, a device without
// bit 0x20 of capability bits C) goes through FLK_MatrixSetRemotePlay.
TEST_F(PassiveExport, RemoteControl9032OldRoadReachesSetRemotePlay)
{
    m_dev->GetScript().Add(MakeRule("cmd=0x40530 status=1"));
    std::vector<uint8_t> rec(428, 0);
    const uint32_t size = 428, channel = 6;
    // The caller's record is in host order, its size at 0 and channel at 4; the request carries
    // the channel in network order, as 00000006.
    std::memcpy(rec.data(), &size, 4);
    std::memcpy(rec.data() + 4, &channel, 4);
    rec[8] = 0;
    std::strcpy(reinterpret_cast<char*>(rec.data() + 100), "10.1.2.3");
    std::strcpy(reinterpret_cast<char*>(rec.data() + 12), "front-door");
    ASSERT_EQ(TRUE, FLK_RemoteControl(m_user, 9032, rec.data(), uint32_t(rec.size()))) << FLK_GetLastError();
    std::vector<simdev::Request> sent = RequestsFor(*m_dev, 0x40530);
    ASSERT_EQ(1u, sent.size());
    const Bytes& body = sent[0].body;
    ASSERT_EQ(244u, body.size());
    EXPECT_EQ("00000006", Hex(body.data(), 4));
    EXPECT_EQ("000000f0", Hex(body.data() + 4, 4)) << "the 240-byte wire record of the 252-byte one";
    EXPECT_EQ("0302010a", Hex(body.data() + 8, 4));
    // The name lies at offset 12 of the wire record, hence 4 + 12 in the body. Reading it as a C
    // string also checks that a zero follows its last character.
    EXPECT_EQ(std::string("front-door"), std::string(reinterpret_cast<const char*>(body.data() + 4 + 12)));
}
