// The live-view request against the simulated device on 127.0.0.2: the body
// the device checks byte for byte, the stream head of its answer, the stream
// that follows on private TCP, redirects (followed, and bounded), and answers
// cut short. No case leaves a link open. Zero channel (0x130000) and stream ID
// (0x30003) requests go on private links; the channel request 0x30000 on an
// asynchronous one.
#include "LinkTestSupport.h"
#include "base/baseengine/LinkRequestLoop.h"
#include "base/protocol/LinkRegistry.h"
#include "base/protocol/OrvAsyncIOInstance.h"
#include "module/preview/PreviewLinkToDvr.h"

using namespace linktest;
using simdev::Bytes;

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdkEnvironment);

// Takes two hex digits per byte, so "616263" gives 0x61, 0x62, 0x63. Adjacent literals join before
// the call, which lets callers split a body into fields. An odd last digit is dropped silently,
// and a pair that does not start with a hex digit makes stoul throw.
Bytes Hex(const char* s)
{
    Bytes b;
    for (size_t i = 0; s[i] != 0 && s[i + 1] != 0; i += 2) {
        b.push_back(static_cast<uint8_t>(std::stoul(std::string(s + i, 2), nullptr, 16)));
    }
    return b;
}

// Forty bytes running from 0x40 to 0x67, no two alike, so a header copied from the wrong offset or
// cut short cannot compare equal.
Bytes MediaHeader()
{
    Bytes h(40);
    for (size_t i = 0; i < h.size(); ++i) {
        h[i] = static_cast<uint8_t>(0x40 + i);
    }
    return h;
}

// Length word, media header, then the mode's fields.
Bytes HeadReply(uint32_t stated, size_t size)
{
    // 4 bytes of length and 40 of header come to 44. The final resize either cuts or pads with
    // zeros: size 45 leaves one mode byte at index 44, while size 30 keeps only 26 header bytes
    // although the length word still states 40.
    Bytes b(44, 0);
    simdev::PutBe32(&b[0], stated);
    Bytes h = MediaHeader();
    std::copy(h.begin(), h.end(), b.begin() + 4);
    b.resize(size);
    return b;
}

// The pattern is anchored at offset 0 of the request body. Some tests give only its leading bytes,
// such as the four bytes of the channel.
simdev::Rule Request(uint32_t command, const Bytes& body, const simdev::ReplySpec& reply)
{
    simdev::Rule r = Answer(command, reply);
    r.bodyMatch.push_back({0, body});
    return r;
}

class PreviewLink : public ::testing::Test {
protected:
    // Runs after each test body, while the device still exists. A test must therefore close every
    // link it opened; an ASSERT that returns before the close makes this check fail as well.
    void TearDown() override { EXPECT_EQ(RegisteredLinkCount(), 0u); }

    // The device is built on first use and then kept, so the script, the port and the recorder in
    // one test all belong to the same device. Each test gets a new fixture and with it a new
    // device.
    simdev::Device& Dev()
    {
        if (!m_device) {
            m_device.reset(new simdev::Device(DeviceOptions()));
        }
        return *m_device;
    }

    // The result points at para, the collector and m_stopping instead of copying them, so these
    // must outlive every use of it. A null collector leaves the callback null too, for tests that
    // look only at the answer.
    PREVIEW_LINK_INPUT Input(const PREVIEW_PARA& para, Collector* c)
    {
        PREVIEW_LINK_INPUT in{};
        in.handle = 5;
        in.para = &para;
        in.caps = PREVIEW_DEVICE_CAPS{0x0F0F, 0, 0, 0, 0, 0};
        LINK_PARAM p = Param(0, Dev().TcpPort());
        in.deviceAddr = p.struDevAddr;
        in.deviceUserId = 0x1234;
        in.connectTimeoutMs = 3000;
        in.callback = c != nullptr ? &Collector::Callback : nullptr;
        in.callbackUser = c;
        in.stopping = &m_stopping;
        return in;
    }

    std::unique_ptr<simdev::Device> m_device;
    // Zero lets requests through; the last test sets it to 1 to see a request refused before
    // anything is sent.
    std::atomic<int> m_stopping{0};
};

PREVIEW_PARA ZeroChannel(int32_t mode, int32_t channel)
{
    PREVIEW_PARA p{};
    p.nPreviewMode = mode;
    p.lChannel = channel;
    p.dwSourceKind = PREVIEW_SOURCE_ZERO_CHANNEL;
    return p;
}

TEST_F(PreviewLink, PrivateTcpRequestHeadAndStream)
{
    Bytes reply = HeadReply(40, 45);
    reply[44] = 1;
    // The expected body is three big-endian words: channel 2, then two zeros.
    simdev::Rule r = Request(0x130000, Hex("00000002" "00000000" "00000000"), simdev::ReplySpec::Status(1, reply));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunks = 40;
    r.stream.chunkSize = 1000;
    Dev().GetScript().Add(r);
    PREVIEW_PARA para = ZeroChannel(0, 2);
    Collector col;
    PREVIEW_LINK_INPUT in = Input(para, &col);
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    ASSERT_EQ(0, PreviewLinkToDvr(in, &s)) << LastError();
    ASSERT_GE(s.mainLink, 0);
    EXPECT_EQ(0x130000u, s.command);
    EXPECT_EQ(1, s.head.streamFormat);
    EXPECT_EQ(40u, s.head.privateHeaderLength);
    EXPECT_EQ(MediaHeader(), Bytes(s.head.privateHeader, s.head.privateHeader + 40));
    // A second request while the main link is open.
    SetLastErrorNumber(0);
    // The state still holds an open main link, so the call must fail. The error was zeroed just
    // before, so 12 comes from this call, and the single recorded request checked at the end shows
    // that nothing more was sent.
    EXPECT_EQ(-1, PreviewLinkToDvr(in, &s));
    EXPECT_EQ(12u, LastError());
    // The receive loop runs once the session is ready for the stream.
    ASSERT_EQ(0, SuspendRecvInConnection(s.mainLink, 1));
    // Bytes are counted, not deliveries, because TCP does not keep the sender's chunk boundaries:
    // 40 chunks of 1000 may arrive in any split.
    EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) {
        size_t n = 0;
        for (const Delivery& d : l) {
            n += d.data.size();
        }
        return n >= 40000;
    }));
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
    Bytes all;
    for (const Delivery& d : col.List()) {
        EXPECT_EQ(0u, d.error);
        all.insert(all.end(), d.data.begin(), d.data.end());
    }
    // Must be an ASSERT: the loop below indexes up to byte 39999.
    ASSERT_EQ(40000u, all.size());
    for (uint32_t seq = 0; seq < 40; ++seq) {
        // Each chunk yields its own sequence number, so comparing it with its position catches
        // lost, repeated or reordered data.
        EXPECT_EQ(seq, simdev::CheckStreamChunk(&all[seq * 1000], 1000));
    }
    std::vector<simdev::Request> req = Dev().GetRecorder().Requests();
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ(0x1234u, req[0].head.userId);
}

TEST_F(PreviewLink, MainChannelGoesOnAnAsynchronousLink)
{
    Bytes reply = HeadReply(40, 45);
    reply[44] = 1;
    // This rule matches on the command alone; the request body is not checked here.
    simdev::Rule r = Answer(0x30000, simdev::ReplySpec::Status(1, reply));
    r.stream.kind = simdev::StreamKind::Raw;
    r.stream.chunks = 40;
    r.stream.chunkSize = 1000;
    Dev().GetScript().Add(r);
    PREVIEW_PARA para{};
    para.nPreviewMode = 0;
    para.lChannel = 1;
    para.dwSourceKind = PREVIEW_SOURCE_CHANNEL;
    Collector col;
    PREVIEW_LINK_INPUT in = Input(para, &col);
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    ASSERT_EQ(0, PreviewLinkToDvr(in, &s)) << LastError();
    ASSERT_GE(s.mainLink, 0);
    EXPECT_EQ(0x30000u, s.command);
    EXPECT_EQ(40u, s.head.privateHeaderLength);
    EXPECT_EQ(MediaHeader(), Bytes(s.head.privateHeader, s.head.privateHeader + 40));
    // This is the evidence that the link is asynchronous: it holds one block of the pool while
    // open, and the count returns to 0 after the close. The counts are absolute, so a block left
    // over from another test would break them.
    EXPECT_EQ(1u, IOrvAsyncIOInstance::Pool().BlocksInUse());
    // Nothing is received until the session asks for the stream.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(col.List().empty());
    // Despite its name, the call with 1 starts reception: the list was empty until now and fills
    // afterwards.
    ASSERT_EQ(0, SuspendRecvInConnection(s.mainLink, 1));
    EXPECT_TRUE(col.WaitFor([](const std::vector<Delivery>& l) {
        size_t n = 0;
        for (const Delivery& d : l) {
            n += d.data.size();
        }
        return n >= 40000;
    }));
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
    EXPECT_EQ(0u, IOrvAsyncIOInstance::Pool().BlocksInUse());
    Bytes all;
    for (const Delivery& d : col.List()) {
        EXPECT_EQ(0u, d.error);
        all.insert(all.end(), d.data.begin(), d.data.end());
    }
    ASSERT_EQ(40000u, all.size());
    for (uint32_t seq = 0; seq < 40; ++seq) {
        EXPECT_EQ(seq, simdev::CheckStreamChunk(&all[seq * 1000], 1000));
    }
}

TEST_F(PreviewLink, RtpByStreamIdGoesAsUdpAndTheAnswerGivesItsPorts)
{
    // After the 44 common bytes come 8 for this mode: the port offset as a big-endian word at 44,
    // and the UDP port at 50, where 0x20, 0x14 reads as 0x2014.
    Bytes reply = HeadReply(40, 52);
    simdev::PutBe32(&reply[44], 200);
    reply[48] = 1;
    reply[50] = 0x20, reply[51] = 0x14;
    // Channel -1 goes out as ffffffff, followed by two zero words and the stream ID "abc" as 61 62
    // 63. The two zero bytes after it check that the ID ends there.
    Dev().GetScript().Add(Request(0x30003, Hex("ffffffff" "00000000" "00000000" "616263" "0000"),
                                  simdev::ReplySpec::Status(1, reply)));
    PREVIEW_PARA para{};
    para.nPreviewMode = 3;
    para.lChannel = -1;
    para.dwSourceKind = PREVIEW_SOURCE_STREAM_ID;
    std::strcpy(para.sStreamID, "abc");
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    ASSERT_EQ(0, PreviewLinkToDvr(Input(para, nullptr), &s)) << LastError();
    // Mode 3 was asked for, but the state must report 1 as the mode in effect.
    EXPECT_EQ(1, s.mode.nEffectiveMode);
    EXPECT_EQ(200u, s.head.portOffset);
    EXPECT_EQ(0x2014, s.head.udpPort);
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
}

TEST_F(PreviewLink, RedirectSendsTheNextConnectionToTheNamedDevice)
{
    simdev::DeviceOptions o = DeviceOptions();
    o.ipv4 = "127.0.0.3";
    o.tcp6 = false;
    simdev::Device other(o);
    Bytes reply = HeadReply(40, 45);
    other.GetScript().Add(Request(0x130000, Hex("00000001"), simdev::ReplySpec::Status(1, reply)));
    // The redirect body carries the IPv4 address in bytes 0 to 3 and the port, high byte first, in
    // bytes 24 and 25. A port of 8000 (0x1F40) would be stored as 0x1F, 0x40.
    Bytes where(26, 0);
    where[0] = 127, where[1] = 0, where[2] = 0, where[3] = 3;
    where[24] = static_cast<uint8_t>(other.TcpPort() >> 8);
    where[25] = static_cast<uint8_t>(other.TcpPort());
    simdev::Rule redirect = Answer(0x130000, simdev::ReplySpec::Status(955, where));
    // The rule answers once only, so a second request to the first device would not be redirected
    // again.
    redirect.uses = 1;
    Dev().GetScript().Add(redirect);
    PREVIEW_PARA para = ZeroChannel(0, 1);
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    ASSERT_EQ(0, PreviewLinkToDvr(Input(para, nullptr), &s)) << LastError();
    EXPECT_EQ(1, s.redirectActive);
    EXPECT_STREQ("127.0.0.3", s.redirect.host);
    EXPECT_EQ(other.TcpPort(), s.redirect.port);
    EXPECT_EQ(1u, Dev().GetRecorder().Requests().size());
    EXPECT_EQ(1u, other.GetRecorder().Requests().size());
    EXPECT_EQ(0, CloseCommandConnection(s.mainLink));
}

TEST_F(PreviewLink, EndlessRedirectsAreBounded)
{
    Bytes where(26, 0);
    where[0] = 127, where[1] = 0, where[2] = 0, where[3] = 2;
    where[24] = static_cast<uint8_t>(Dev().TcpPort() >> 8);
    where[25] = static_cast<uint8_t>(Dev().TcpPort());
    // The address names this same device and the rule has no use limit, so every followed redirect
    // meets another one.
    Dev().GetScript().Add(Answer(0x130000, simdev::ReplySpec::Status(955, where)));
    PREVIEW_PARA para = ZeroChannel(0, 1);
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    EXPECT_EQ(-1, PreviewLinkToDvr(Input(para, nullptr), &s));
    EXPECT_EQ(-1, s.mainLink);
    // The first request is not a redirect, hence the 1 added to the limit.
    EXPECT_EQ(size_t(1 + kMaxRedirectsPerAttempt), Dev().GetRecorder().Requests().size());
}

TEST_F(PreviewLink, BadAnswersFailWithoutALink)
{
    // An error of 0 in the table means that any non-zero error will do.
    struct {
        const char* what;
        simdev::ReplySpec reply;
        uint32_t error;
    } cases[] = {
        {"a head cut short", simdev::ReplySpec::Status(1, HeadReply(40, 30)), 11},
        {"no body at all", simdev::ReplySpec::Status(1), 11},
        {"a refusal", simdev::ReplySpec::Status(23), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the previous case's rule would stay in the script and could answer in place
        // of the new one.
        Dev().GetScript().Clear();
        Dev().GetScript().Add(Answer(0x130000, c.reply));
        PREVIEW_PARA para = ZeroChannel(0, 1);
        PREVIEW_LINK_STATE s;
        InitPreviewLinkState(&s);
        SetLastErrorNumber(0);
        EXPECT_EQ(-1, PreviewLinkToDvr(Input(para, nullptr), &s));
        if (c.error != 0) {
            EXPECT_EQ(c.error, LastError());
        } else {
            EXPECT_NE(0u, LastError());
        }
        EXPECT_EQ(-1, s.mainLink);
        EXPECT_EQ(0u, RegisteredLinkCount());
    }
    // A body the device does not expect gets its refusal (no rule matches).
    Dev().GetScript().Clear();
    // The rule wants channel 9 while the request carries channel 1.
    Dev().GetScript().Add(Request(0x130000, Hex("00000009"), simdev::ReplySpec::Status(1, HeadReply(40, 45))));
    PREVIEW_PARA para = ZeroChannel(0, 1);
    PREVIEW_LINK_STATE s;
    InitPreviewLinkState(&s);
    EXPECT_EQ(-1, PreviewLinkToDvr(Input(para, nullptr), &s));
    EXPECT_EQ(-1, s.mainLink);
    // A stopping session asks nothing.
    m_stopping = 1;
    // The recorder already holds this test's earlier requests, so the check compares counts before
    // and after instead of expecting zero. The state has no main link at this point, so an open
    // link cannot be the cause of the failure.
    size_t before = Dev().GetRecorder().Requests().size();
    EXPECT_EQ(-1, PreviewLinkToDvr(Input(para, nullptr), &s));
    EXPECT_EQ(before, Dev().GetRecorder().Requests().size());
}

}  // namespace
