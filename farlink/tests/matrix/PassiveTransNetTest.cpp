// Passive transcode against the simulated transcoding device on the scaled
// time base: the start body against an independent description, bad starts,
// the first packet's checks, input with its prefix and its bounds, pausing,
// the returned stream with and without RTP repacking, and the relink.
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "JobTestSupport.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/config/picture/PictureCfg.h"
#include "module/matrix/PassiveTransSession.h"

using namespace jobtest;
using simdev::Bytes;

namespace {

// Runs the passive transcode engine against a scripted device, with data going both ways. Record
// builds the start parameters and DeviceRule the device's answer: a reply naming its channel, then
// a link whose uploads are logged. The device's first packet has to pass the session's checks and
// is delivered to the Output callback as type 1; later stream data follows as type 2, or as types
// 4 and 5 when RTP repacking is on. Blocks given to Input go to the device and are compared with
// the log. Each Output has to outlive its job, because the callback writes into it.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// The i * 17 term repeats every 256 bytes; the shift adds one more every 512 bytes, so a block
// whose parts were swapped or repeated does not compare equal to the original.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(seed + i * 17 + (i >> 9));
    return b;
}

// Two digits make one byte, so "0aff" gives 0A FF. An empty string gives no bytes, which is how a
// vector without extra data is read.
Bytes Hex(const std::string& h)
{
    Bytes out(h.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(std::strtoul(h.substr(2 * i, 2).c_str(), nullptr, 16));
    return out;
}

// {03 00, length LE, RTP head with the payload type and the SSRC 55667788, payload}.
Bytes RtpFrame(uint8_t payloadType, size_t payload, uint8_t seed)
{
    // The 16 bytes are a 4-byte frame head and a 12-byte RTP head. Sequence number and timestamp
    // stay zero.
    Bytes f(16 + payload);
    f[0] = 0x03;
    // The length counts the frame head as well: 3000 payload bytes make 3016, which is 0x0BC8 and
    // goes out as C8 0B.
    f[2] = uint8_t(f.size());
    f[3] = uint8_t(f.size() >> 8);
    // 0x80 is RTP version 2 with no padding, extension or contributing sources, so the head is
    // exactly 12 bytes.
    f[4] = 0x80;
    f[5] = payloadType;
    f[12] = 0x55;
    f[13] = 0x66;
    f[14] = 0x77;
    f[15] = 0x88;
    // Payload bytes rise by one, so 03 is followed by 04 inside a payload and the frame mark 03 00
    // can't turn up there by chance.
    for (size_t i = 16; i < f.size(); ++i)
        f[i] = uint8_t(seed + i);
    return f;
}

// Gathers the session's callbacks. On runs on whatever thread delivers the data while the test
// polls Calls, so both take the lock; On copies the bytes and Calls returns a copy, so a check
// works on a list that no longer changes.
struct Output {
    struct Call {
        uint32_t type;
        Bytes data;
    };
    std::mutex mu;
    std::vector<Call> calls;
    static void On(int32_t, uint32_t type, uint8_t* data, uint32_t length, void* self)
    {
        Output* o = static_cast<Output*>(self);
        std::lock_guard<std::mutex> g(o->mu);
        o->calls.push_back({type, Bytes(data, data + length)});
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> g(mu);
        return calls;
    }
};

class PassiveTrans : public JobTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        JobTest::SetUp();
        GetGlobalCtrl()->GetReconnect(&m_reconnect, &m_interval);
        Script().Add(simdev::AnyBodyJobRule(kPassiveTransStopCommand, {}));
        m_extra = Pattern(100, 3);
        // 40 bytes is the header length that the session accepts; a first packet that claims 41
        // ends the job in one of the tests below.
        m_header = Pattern(40, 0x40);
    }
    void TearDown() override
    {
        GetGlobalCtrl()->SetReconnect(m_reconnect, m_interval);
        JobTest::TearDown();
    }
    CPassiveTransEngine* E() { return GetPassiveTransEngineInstance(); }
    // The record points at m_extra and does not own it, so the fixture keeps those bytes alive for
    // the whole test. Data mode 1 puts a prefix before each input block and mode 2 sends blocks
    // bare; repackByte 2 turns RTP repacking on.
    PASSIVE_TRANS_START Record(Output* out, uint8_t dataMode = 1, uint8_t repackByte = 0)
    {
        PASSIVE_TRANS_START s;
        s.user = m_user;
        s.struStreamInfo.dwSize = sizeof s.struStreamInfo;
        // Copies the 11 characters without a terminator. The stop request is later checked for the
        // same 11 bytes.
        std::memcpy(s.struStreamInfo.byID, "stream-0001", 11);
        s.struStreamInfo.dwChannel = 1;
        s.struTransInfo.dwSize = sizeof s.struTransInfo;
        s.struTransInfo.byDataMode = dataMode;
        s.struTransInfo.wExtraLength = uint16_t(m_extra.size());
        s.struTransInfo.pExtraData = m_extra.data();
        simdev::PutLe32(s.byCompression, kPassiveTransCompressionSize);
        s.byCompression[24] = repackByte;
        s.fnDataCallBack = &Output::On;
        s.pUserData = out;
        return s;
    }
    // The 8-byte reply holds the device's channel at 0 and its UDP port at 4, both big-endian. The
    // port stays 0 here; the UDP tests replace the reply with one that names their own socket.
    simdev::Rule DeviceRule(std::shared_ptr<simdev::UploadLog> log, simdev::TranscodeSpec spec, uint32_t channel = 9)
    {
        simdev::Rule r = simdev::AnyBodyJobRule(kPassiveTransStartCommand, {});
        Bytes reply(8, 0);
        simdev::PutBe32(&reply[0], channel);
        r.reply = simdev::ReplySpec::Status(1, reply);
        r.content = simdev::ContentKind::Channel;
        r.channel = simdev::TranscodePeer(std::move(log), std::move(spec));
        return r;
    }
    int Start(const PASSIVE_TRANS_START& s, int32_t* h)
    {
        E()->Init();
        *h = -1;
        return E()->StartPassiveTransCode(&s, h);
    }
    // An empty vector may pass a null pointer here, so the zero-length case calls the engine
    // directly with another valid address.
    int Input(int32_t h, const Bytes& b) { return E()->TransCodeInputData(h, b.data(), uint32_t(b.size())); }
    uint32_t m_reconnect = 0, m_interval = 0;
    Bytes m_extra, m_header;
};

TEST(PassiveTransBody, MatchesTheIndependentDescription)
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/trans_vectors/trans_vectors.txt");
    std::string line;
    std::map<std::string, std::string> c;
    int cases = 0;
    // Lines of key and value fill the map until an "end" line runs the case. The map is not
    // cleared between cases, so a key that a case leaves out keeps its value from the case before.
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        // A line without a space is a key with an empty value.
        const std::string key = line.substr(0, sp), val = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key != "end") {
            c[key] = val;
            continue;
        }
        SCOPED_TRACE(c["case"]);
        ++cases;
        PASSIVE_TRANS_START s;
        s.struStreamInfo.dwSize = 72;
        const Bytes id = Hex(c["id"]);
        std::memcpy(s.struStreamInfo.byID, id.data(), id.size());
        s.struStreamInfo.dwChannel = uint32_t(std::stoul(c["channel"]));
        s.struTransInfo.dwSize = sizeof s.struTransInfo;
        s.struTransInfo.byStreamSelector = uint8_t(std::stoul(c["selector"]));
        s.struTransInfo.byLinkMode = uint8_t(std::stoul(c["linkmode"]));
        s.struTransInfo.byValue6 = uint8_t(std::stoul(c["value6"]));
        s.struTransInfo.byDataMode = uint8_t(std::stoul(c["datamode"]));
        const Bytes extra = Hex(c["extra"]);
        s.struTransInfo.wExtraLength = uint16_t(extra.size());
        simdev::PutLe32(s.byCompression, kPassiveTransCompressionSize);
        // Each byte after the size word holds its own index, so a field taken from the wrong place
        // shows up as a different value.
        for (size_t i = 4; i < kPassiveTransCompressionSize; ++i)
            s.byCompression[i] = uint8_t(i);
        std::vector<uint8_t> body;
        ASSERT_EQ(PackPassiveTransBody(s, extra.data(), &body), 0);
        Bytes want = Hex(c["body"]);
        // The compression record's place holds what its own converter writes.
        uint8_t compression[kPassiveTransCompressionSize];
        std::memcpy(compression, s.byCompression, sizeof compression);
        // The converter writes over the vector's compression part, which starts at byte 72. The
        // comparison then checks the layout around that part and that the packer uses this
        // converter's result, not the conversion itself.
        ASSERT_EQ(ConvertCompressionCfg(WireSpan{want.data() + 72, kPassiveTransCompressionSize},
                                        ApiSpan{compression, kPassiveTransCompressionSize}, 0),
                  0);
        EXPECT_EQ(Bytes(body.begin(), body.end()), want);
    }
    // Without this count, a fixture file that can't be opened would run no case and still pass.
    EXPECT_EQ(cases, 3);
}

TEST_F(PassiveTrans, BadStartsAreRefused)
{
    auto log = std::make_shared<simdev::UploadLog>();
    Script().Add(DeviceRule(log, {}));
    Output out;
    const struct {
        const char* what;
        uint8_t dataMode;
        bool nullExtra;
        uint16_t extraLength;
    } cases[] = {
        {"data mode 0", 0, false, 100}, {"data mode 3", 3, false, 100},
        {"no extra data", 1, true, 0},  {"2049 extra bytes", 1, false, 2049},
    };
    // Large enough to back all 2049 claimed bytes, so that case is refused for its length and not
    // for a short buffer.
    Bytes big(4096, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PASSIVE_TRANS_START s = Record(&out, c.dataMode);
        s.struTransInfo.pExtraData = c.nullExtra ? nullptr : big.data();
        s.struTransInfo.wExtraLength = c.extraLength;
        int32_t h = 5;
        EXPECT_EQ(Start(s, &h), -1);
        EXPECT_EQ(GetLastErrorNumber(), 17u);
        EXPECT_EQ(h, -1);
    }
    // All four cases failed on the client's side; the device saw no start request.
    EXPECT_EQ(log->Count(), 0u);
    int32_t h = 5;
    E()->Init();
    EXPECT_EQ(E()->StartPassiveTransCode(nullptr, &h), -1);
    EXPECT_EQ(GetLastErrorNumber(), 17u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, BadFirstPacketsEndTheJobWithoutRelink)
{
    // Relinking is switched on so that its absence means something: a bad first packet has to end
    // the job for good, while a lost link would be tried again.
    GetGlobalCtrl()->SetReconnect(1, 1000);
    const struct {
        const char* what;
        Bytes first;
    } cases[] = {
        {"59 bytes", simdev::TranscodeFirstPacket(Pattern(40, 1), 1, 40, 59)},
        {"61 bytes", simdev::TranscodeFirstPacket(Pattern(40, 1), 1, 40, 61)},
        {"header length 41", simdev::TranscodeFirstPacket(Pattern(40, 1), 1, 41)},
        {"status 23", simdev::TranscodeFirstPacket(Pattern(40, 1), 23, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_exceptions->Watch(m_user);
        Script().Clear();
        Script().Add(simdev::AnyBodyJobRule(kPassiveTransStopCommand, {}));
        auto log = std::make_shared<simdev::UploadLog>();
        simdev::TranscodeSpec spec;
        spec.firstPacket = c.first;
        Script().Add(DeviceRule(log, spec));
        Output out;
        int32_t h = -1;
        // The start itself succeeds, because the first packet comes only after the reply. The
        // failure reaches the user as one ended report.
        ASSERT_EQ(Start(Record(&out), &h), 0) << GetLastErrorNumber();
        ASSERT_EQ(m_exceptions->Of(kPassiveTransEnded).size(), 1u);
        // The send thread has ended: input is refused instead of waiting for ever.
        ASSERT_TRUE(usertest::WaitUntil([&] { return Input(h, Pattern(10, 1)) == -1 && GetLastErrorNumber() == 12; },
                                        10000));
        EXPECT_TRUE(out.Calls().empty());
        EXPECT_EQ(log->Count(), 1u);
        EXPECT_EQ(m_exceptions->Count(kPassiveTransRelinked), 0u);
        // A job that ended by itself still has its handle, and stopping it must succeed.
        EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    }
    EXPECT_TRUE(LinksBack());
}

// A device that reads nothing: once the link's buffers are full a send times
// out on the send thread, and the waiting caller gets that failure's error.
TEST_F(PassiveTrans, AFailedSendHandsItsErrorToTheWaitingCaller)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    spec.prefixed = false;
    simdev::Rule deaf = DeviceRule(log, spec);
    // The device takes the start but then reads nothing from the link, so sent data piles up in
    // the socket buffers.
    deaf.channelDeaf = true;
    Script().Add(deaf);
    Output out;
    int32_t h = -1;
    ASSERT_EQ(Start(Record(&out, 2), &h), 0) << GetLastErrorNumber();
    const Bytes block = Pattern(0x3FFFF, 4);
    int rc = 0;
    // 400 blocks of 262143 bytes are about 105 MB, a bound well above what the buffers are
    // expected to hold. The loop ends at the first block that fails.
    for (int i = 0; i < 400 && rc == 0; ++i) {
        // Cleared before each call, so a number other than 0 after the loop was set by the failing
        // call and is not left over from an earlier one.
        SetLastErrorNumber(0);
        rc = Input(h, block);
    }
    EXPECT_EQ(rc, -1) << "the buffers never filled";
    EXPECT_NE(GetLastErrorNumber(), 0u);
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
}

TEST_F(PassiveTrans, InputGoesBehindItsPrefixAndTheStreamComesBack)
{
    const Bytes d1 = Pattern(3000, 1), d2 = Pattern(20, 2);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    spec.output = {simdev::TranscodePacket(1, d1), simdev::TranscodePacket(1, d2)};
    Script().Add(DeviceRule(log, spec, 42));
    Output out;
    int32_t h = -1;
    ASSERT_EQ(Start(Record(&out), &h), 0) << GetLastErrorNumber();
    EXPECT_EQ(E()->GetPassiveTransChanNum(h), 42);
    // The stream header must come through before input is tried; the two packets of output are
    // awaited further down.
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 1; }, 10000));
    // With a prefix the longest block is 65535 bytes. 65536 is refused with error 17, as is
    // 262144, and a zero-length block is valid and sends a prefix of 0.
    const struct {
        size_t length;
        int rc;
    } blocks[] = {{1000, 0}, {65535, 0}, {65536, -1}, {262144, -1}, {0, 0}};
    std::vector<uint32_t> prefixes;
    Bytes sent;
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.length);
        const Bytes data = Pattern(b.length, uint8_t(b.length));
        EXPECT_EQ(E()->TransCodeInputData(h, data.empty() ? m_extra.data() : data.data(), uint32_t(b.length)), b.rc);
        if (b.rc != 0) {
            EXPECT_EQ(GetLastErrorNumber(), 17u);
            continue;
        }
        prefixes.push_back(uint32_t(b.length));
        simdev::Append(sent, data);
    }
    // The accepted blocks are 1000, 65535 and 0 bytes. The empty one goes last, so once its prefix
    // is logged the 66535 bytes ahead of it on the same link have been read too, and the data
    // needs no wait of its own.
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].prefixes.size() >= prefixes.size(); }, 10000));
    EXPECT_EQ(log->Uploads()[0].prefixes, prefixes);
    EXPECT_EQ(log->Uploads()[0].data, sent);
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 3; }, 10000));
    const std::vector<Output::Call> calls = out.Calls();
    EXPECT_EQ(calls[0].type, 1u);
    EXPECT_EQ(calls[0].data, m_header);
    EXPECT_EQ(calls[1].type, 2u);
    EXPECT_EQ(calls[1].data, d1);
    EXPECT_EQ(calls[2].data, d2);
    const Bytes request = log->Uploads()[0].request;
    // The fixed part of the start body is 236 bytes and the extra data follows it: 236 + 100 =
    // 336.
    ASSERT_EQ(request.size(), 236u + m_extra.size());
    EXPECT_EQ(Bytes(request.begin() + 236, request.end()), m_extra);
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    // The stop names the stream and the device's channel.
    const std::vector<Bytes> stops = Bodies(kPassiveTransStopCommand);
    ASSERT_EQ(stops.size(), 1u);
    // The channel at byte 36 is the 42 that the device gave in its reply, not the channel 1 of the
    // start record. The stream's name sits at byte 4 in both requests.
    EXPECT_EQ(simdev::GetBe32(&stops[0][36]), 42u);
    EXPECT_EQ(Bytes(stops[0].begin() + 4, stops[0].begin() + 15), Bytes(request.begin() + 4, request.begin() + 15));
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, UnprefixedBlocksKeepTheLongLimit)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    // Data mode 2 sends no prefixes, so the device has to log the bytes as they come instead of
    // reading lengths out of them.
    spec.prefixed = false;
    Script().Add(DeviceRule(log, spec));
    Output out;
    int32_t h = -1;
    ASSERT_EQ(Start(Record(&out, 2), &h), 0) << GetLastErrorNumber();
    // 262143 bytes is four times what a prefixed block may hold, yet it passes in mode 2 because
    // no prefix has to carry its length.
    const Bytes b = Pattern(262143, 7);
    EXPECT_EQ(Input(h, b), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return log->Uploads()[0].data.size() >= b.size(); }, 10000));
    EXPECT_EQ(log->Uploads()[0].data, b);
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, StatusTwoPausesInputUntilStatusOne)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    Script().Add(DeviceRule(log, spec));
    Output out;
    int32_t h = -1;
    ASSERT_EQ(Start(Record(&out), &h), 0) << GetLastErrorNumber();
    const uint64_t conn = Connections(kPassiveTransStartCommand).back();
    // The header has to be taken first; a status 2 that overtook it would be judged as the first
    // packet and end the job.
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 1; }, 10000));
    ASSERT_TRUE(m_dev->Send(conn, simdev::TranscodePacket(2, {})));
    // The status is handled on the receiving side at some later moment, and blocks sent before
    // that still succeed. The test therefore repeats small blocks until one is refused with 24.
    ASSERT_TRUE(usertest::WaitUntil([&] { return Input(h, Pattern(10, 1)) == -1 && GetLastErrorNumber() == 24; },
                                    10000));
    ASSERT_TRUE(m_dev->Send(conn, simdev::TranscodePacket(1, {})));
    ASSERT_TRUE(usertest::WaitUntil([&] { return Input(h, Pattern(10, 1)) == 0; }, 10000));
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, RtpFramesSplitAcrossPacketsAreDeliveredOnce)
{
    const Bytes f96 = RtpFrame(96, 3000, 1), f0 = RtpFrame(0, 100, 2), f98 = RtpFrame(98, 10, 3);
    Bytes stream = {0xAA, 0xBB, 0xCC};  // garbage before the first frame
    simdev::Append(stream, f96);
    simdev::Append(stream, f0);
    simdev::Append(stream, f98);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    // The stream is 3 + 3016 + 116 + 26 = 3161 bytes, cut into four packets of 700 and one of 361.
    // The first frame runs across all five, and the last packet holds its final 219 bytes and both
    // short frames.
    for (size_t at = 0; at < stream.size(); at += 700)
        spec.output.push_back(simdev::TranscodePacket(
            1, Bytes(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + 700)))));
    Script().Add(DeviceRule(log, spec));
    Output out;
    int32_t h = -1;
    ASSERT_EQ(Start(Record(&out, 1, 2), &h), 0) << GetLastErrorNumber();
    ASSERT_EQ(Input(h, Pattern(100, 1)), 0) << GetLastErrorNumber();
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 4; }, 10000));
    // The wait above ends as soon as four calls are there. This pause gives a frame delivered
    // twice the time to show up as a fifth.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Output::Call> calls = out.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].type, 1u);
    // Payload type 96 is delivered as type 4, and types 0 and 98 as type 5. The data starts at the
    // RTP head, so the first frame arrives as 3012 bytes without its 4-byte frame head.
    const struct {
        uint32_t type;
        const Bytes& frame;
    } want[] = {{4, f96}, {5, f0}, {5, f98}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i + 1].type, want[i].type) << i;
        EXPECT_EQ(calls[i + 1].data, Bytes(want[i].frame.begin() + 4, want[i].frame.end())) << i;
    }
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, ChannelReadsMinusOneWhileRelinking)
{
    GetGlobalCtrl()->SetReconnect(1, 1000);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    simdev::Rule first = DeviceRule(log, spec, 5);
    // The good rule serves the first start only. Later starts meet the refusal below, which keeps
    // the job in its relinking state for as long as the test needs.
    first.uses = 1;
    Script().Add(first);
    Script().Add(simdev::RefuseRule(kPassiveTransStartCommand, 23, -1));
    Output out;
    int32_t h = -1;
    ASSERT_EQ(Start(Record(&out), &h), 0) << GetLastErrorNumber();
    EXPECT_EQ(E()->GetPassiveTransChanNum(h), 5);
    ASSERT_TRUE(m_dev->Drop(Connections(kPassiveTransStartCommand).back(), true));
    ASSERT_TRUE(usertest::WaitUntil([&] { return E()->GetPassiveTransChanNum(h) == -1; }, 10000));
    // While the link is down a block is refused at once with 24; it is neither queued nor sent
    // after the relink.
    EXPECT_EQ(Input(h, Pattern(10, 1)), -1);
    EXPECT_EQ(GetLastErrorNumber(), 24u);
    // The device takes the job again.
    Script().Clear();
    Script().Add(simdev::AnyBodyJobRule(kPassiveTransStopCommand, {}));
    Script().Add(DeviceRule(log, spec, 6));
    ASSERT_EQ(m_exceptions->Of(kPassiveTransRelinked).size(), 1u);
    // The channel comes from the new reply, so a caller must not keep the 5 it read before the
    // loss.
    EXPECT_EQ(E()->GetPassiveTransChanNum(h), 6);
    ASSERT_TRUE(usertest::WaitUntil([&] { return Input(h, Pattern(10, 1)) == 0; }, 10000));
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    // Refused relink attempts do not end the job; only the relinked report is made.
    EXPECT_EQ(m_exceptions->Count(kPassiveTransEnded), 0u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, UdpModeCarriesDataBothWaysAndKeepsTheJobAlive)
{
    // The device's UDP port: a datagram socket of its own on the device's address.
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
    // Waits up to 10 s for one datagram and also returns its sender, which is how the test learns
    // where to send the transcoded stream. False means a time-out or a failed read.
    auto receive = [&](Bytes* out, sockaddr_in* from) {
        pollfd pfd{udp, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0)
            return false;
        uint8_t d[65536];
        socklen_t fl = sizeof *from;
        const ssize_t n = recvfrom(udp, d, sizeof d, 0, reinterpret_cast<sockaddr*>(from), &fl);
        if (n < 0)
            return false;
        out->assign(d, d + n);
        return true;
    };

    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    spec.prefixed = false;  // the TCP link then carries only request heads: kept as they came
    simdev::Rule rule = DeviceRule(log, spec, 8);
    Bytes reply(8, 0);
    simdev::PutBe32(&reply[0], 8);
    // The client learns the data port from the second word of the reply, so the socket must be
    // bound before the rule is built.
    simdev::PutBe32(&reply[4], ntohs(a.sin_port));
    rule.reply = simdev::ReplySpec::Status(1, reply);
    Script().Add(rule);
    Output out;
    PASSIVE_TRANS_START s = Record(&out);
    s.struTransInfo.byLinkMode = 1;
    int32_t h = -1;
    ASSERT_EQ(Start(s, &h), 0) << GetLastErrorNumber();
    // The client's fore-send names its end of the data link.
    Bytes got;
    sockaddr_in client{};
    ASSERT_TRUE(receive(&got, &client));
    // The single byte 0x55 carries no stream data. It must be read off here, or it would be taken
    // for the input block received below.
    EXPECT_EQ(got, (Bytes{0x55}));
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 1; }, 10000));
    EXPECT_EQ(out.Calls()[0].type, 1u);
    // Datagrams from the device are the transcoded stream.
    const Bytes d1 = Pattern(1400, 1);
    ASSERT_EQ(sendto(udp, d1.data(), d1.size(), 0, reinterpret_cast<sockaddr*>(&client), sizeof client),
              ssize_t(d1.size()));
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 2; }, 10000));
    EXPECT_EQ(out.Calls()[1].type, 2u);
    EXPECT_EQ(out.Calls()[1].data, d1);
    // Input goes on the data link, without a prefix.
    const Bytes in = Pattern(3000, 2);
    ASSERT_EQ(Input(h, in), 0) << GetLastErrorNumber();
    // The 3000 bytes arrive as one datagram that equals the block, so no prefix was added although
    // the data mode is 1.
    ASSERT_TRUE(receive(&got, &client));
    EXPECT_EQ(got, in);
    // The heart thread keeps the job alive every 5 s of device time.
    auto hearts = [&] {
        const Bytes tcp = log->Uploads()[0].data;
        const uint8_t command[4] = {0x00, 0x11, 0xA0, 0x08};
        size_t n = 0;
        for (size_t i = 0; i + 4 <= tcp.size(); ++i)
            n += std::equal(command, command + 4, tcp.begin() + long(i));
        return n;
    };
    ASSERT_TRUE(usertest::WaitUntil([&] { return hearts() >= 2; }, 20000));
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    close(udp);
    EXPECT_EQ(m_exceptions->Count(kPassiveTransEnded), 0u);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, UdpDataBeforeTheFirstTcpPacketIsNotDelivered)
{
    // The device holds its first packet back; a datagram handed to the session's
    // UDP receive callback in that time (as the link's receive loop hands it, but
    // with no race against the TCP link) is dropped, and one after it is not.
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    // No first packet is set in the spec, so the session stays in the state before it until the
    // test sends the packet by hand.
    spec.prefixed = false;
    simdev::Rule rule = DeviceRule(log, spec, 8);
    Bytes reply(8, 0);
    simdev::PutBe32(&reply[0], 8);
    simdev::PutBe32(&reply[4], ntohs(a.sin_port));
    rule.reply = simdev::ReplySpec::Status(1, reply);
    Script().Add(rule);
    Output out;
    PASSIVE_TRANS_START s = Record(&out);
    s.struTransInfo.byLinkMode = 1;
    int32_t h = -1;
    ASSERT_EQ(Start(s, &h), 0) << GetLastErrorNumber();
    // The test calls the receive callback on this session itself, so the pointer is used only
    // while the job is still running.
    CPassiveTransSession* session = CPassiveTransEngine::GetSession(h);
    ASSERT_NE(session, nullptr);
    Bytes early = Pattern(500, 9);
    // The callback returns 0 for a dropped datagram as well as for a delivered one, so only the
    // Output tells them apart. It runs on this thread, so its effect can be checked without a
    // wait.
    EXPECT_EQ(CPassiveTransSession::PassiveTransUdpRecvCallBack(session, early.data(), uint32_t(early.size()), 0), 0);
    EXPECT_TRUE(out.Calls().empty());
    ASSERT_TRUE(m_dev->Send(Connections(kPassiveTransStartCommand).back(), simdev::TranscodeFirstPacket(m_header)));
    ASSERT_TRUE(usertest::WaitUntil([&] { return out.Calls().size() == 1; }, 10000));
    EXPECT_EQ(out.Calls()[0].type, 1u);
    EXPECT_EQ(out.Calls()[0].data, m_header);
    Bytes later = Pattern(700, 4);
    EXPECT_EQ(CPassiveTransSession::PassiveTransUdpRecvCallBack(session, later.data(), uint32_t(later.size()), 0), 0);
    const std::vector<Output::Call> calls = out.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].type, 2u);
    EXPECT_EQ(calls[1].data, later);
    EXPECT_EQ(E()->StopPassiveTransCode(h), 0);
    close(udp);
    EXPECT_TRUE(LinksBack());
}

TEST_F(PassiveTrans, StartInputAndStopFromSeveralThreads)
{
    auto log = std::make_shared<simdev::UploadLog>();
    simdev::TranscodeSpec spec;
    spec.firstPacket = simdev::TranscodeFirstPacket(m_header);
    spec.output = {simdev::TranscodePacket(1, Pattern(5000, 1))};
    Script().Add(DeviceRule(log, spec));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // The job's callback writes into this object, so the job must be stopped before
                // the round ends. Round 2 does that in the other thread, which is joined, and the
                // other rounds do it at their end.
                Output out;
                int32_t h = -1;
                if (Start(Record(&out), &h) != 0) {
                    ++failures;
                    continue;
                }
                std::thread other([&] {
                    if (round == 2)
                        E()->StopPassiveTransCode(h);
                });
                // In round 2 the stop races with these blocks, so a refused one is not a failure
                // there. In rounds 0 and 1 all three must be accepted; 20000 bytes stays within
                // the prefixed limit.
                for (int i = 0; i < 3; ++i)
                    if (Input(h, Pattern(20000, uint8_t(t))) != 0 && round != 2)
                        ++failures;
                other.join();
                if (round != 2)
                    E()->StopPassiveTransCode(h);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(LinksBack());
}

} // namespace
