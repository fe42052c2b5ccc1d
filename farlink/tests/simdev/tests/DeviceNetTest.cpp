// The simulated device on loopback, seen from raw sockets.
#include "Device.h"
#include "Login.h"
#include "Push.h"
#include "RawClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace simdev;
using namespace simdev_test;

namespace {

// Starts devices inside the test process, talks to them over real loopback sockets and compares
// both what the client receives and what the device's recorder or fault log kept. Most tests
// follow one path: Options loads a profile, LoginOld opens a session, ParseRule and the device's
// script set the behaviour, and OneShot or Exchange sends a request and reads the answer. For
// pushes the roles turn round, and ListenServer or AnswerUdp stands in for the receiving side.
// Each test makes its own devices and takes the port from them, so tests do not depend on fixed
// ports.
const char* kHost = "127.0.0.2";

// Gives a fresh set of options with a named profile loaded. A failed load is reported as a test
// failure, but the options are still returned.
DeviceOptions Options(const char* profile = "old")
{
    DeviceOptions o;
    std::string error;
    EXPECT_TRUE(LoadNamedProfile(profile, o.profile, error)) << error;
    return o;
}

// One reply as read from the wire; ok is set only when the head and the whole body that it
// announces have arrived.
struct Answer {
    ReplyHead head;
    Bytes body;
    bool ok = false;
};

// Sends one request and reads one reply, first the 16-byte head and then as many bytes as its
// total leaves. The total must be at least 16, since the subtraction is unsigned; the fault test,
// which provokes smaller totals, reads its replies by hand.
Answer Exchange(RawClient& c, const Bytes& request)
{
    Answer a;
    if (!c.Send(request))
        return a;
    Bytes h = c.Read(16);
    if (h.size() != 16)
        return a;
    a.head = ReadReplyHead(h.data());
    a.body = c.Read(a.head.total - 16);
    a.ok = a.body.size() == a.head.total - 16;
    return a;
}

// Uses a new connection for the one request, so a session that works here is shown not to be tied
// to the connection that opened it.
Answer OneShot(Device& d, uint32_t command, uint32_t session, const Bytes& body = {})
{
    RawClient c;
    EXPECT_EQ(c.Connect(kHost, d.TcpPort()), 0);
    return Exchange(c, CommandHead(command, session, body, c.LocalIPv4Value()));
}

// Logs in with the first account of profile "old", so the device under test must serve that
// profile. Returns the session from the first four body bytes, or 0 when the body is shorter.
uint32_t LoginOld(Device& d)
{
    RawClient c;
    EXPECT_EQ(c.Connect(kHost, d.TcpPort()), 0);
    Profile p = Options().profile;
    Bytes fields = ScrambledFields(p.accounts[0], DefaultProtocolValues());
    Answer a = Exchange(c, LoginHead(kCmdLogin, 90, fields, c.LocalIPv4Value()));
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.head.status, 1u);
    return a.body.size() >= 4 ? GetBe32(a.body.data()) : 0;
}

// Linux lists one entry per thread of the process in this directory; the entries "." and ".." are
// left out of the count.
int ThreadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    while (dirent* e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST(SimdevDevice, SessionsKeepAliveLogoutRebootAndUnsupported)
{
    Device d(Options());
    ASSERT_NE(d.TcpPort(), 0);
    uint32_t s = LoginOld(d);
    ASSERT_NE(s, 0u);

    EXPECT_EQ(OneShot(d, kCmdKeepAlive, s).head.status, 1u);
    // The neighbouring number was not handed out, so it stands for an unknown session and gets 30.
    EXPECT_EQ(OneShot(d, kCmdKeepAlive, s + 1).head.status, 30u);
    EXPECT_EQ(OneShot(d, 0x20000, s).head.status, 13u);  // no rule: not supported
    d.Reboot();
    EXPECT_EQ(OneShot(d, kCmdKeepAlive, s).head.status, 30u);
    // The same command gave 13 while the session was known. Now it gives 30, which shows that the
    // session is checked before the missing rule matters.
    EXPECT_EQ(OneShot(d, 0x20000, s).head.status, 30u);

    uint32_t s2 = LoginOld(d);
    EXPECT_EQ(OneShot(d, kCmdLogout, s2).head.status, 1u);
    EXPECT_EQ(OneShot(d, kCmdKeepAlive, s2).head.status, 30u);
    // The first logout ended the session, so a second one is treated like any unknown session.
    EXPECT_EQ(OneShot(d, kCmdLogout, s2).head.status, 30u);

    // The recorded requests read back as heads with their raw bytes.
    std::vector<Request> reqs = d.GetRecorder().Requests();
    // Each request was answered before the next was sent, so the order is fixed: the login stands
    // at 0 and the first keep-alive at 1.
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(reqs[0].kind, HeadKind::Login);
    EXPECT_EQ(reqs[0].head.loginWord, 0x04013049u);
    EXPECT_EQ(reqs[0].head.byte34, 3);
    EXPECT_EQ(reqs[0].head.clientIPv4, 0x7F000001u);  // the client's own address, as it wrote it
    // A 36-byte login head and 48 bytes of scrambled fields.
    EXPECT_EQ(reqs[0].raw.size(), 36u + 48u);
    EXPECT_EQ(reqs[1].kind, HeadKind::Command);
    EXPECT_EQ(reqs[1].head.command, kCmdKeepAlive);
    EXPECT_EQ(reqs[1].head.userId, s);
    // Every byte is recorded, in order, per connection.
    Bytes in = d.GetRecorder().ReceivedBytes(reqs[1].conn);
    EXPECT_EQ(in, reqs[1].raw);
    // A keep-alive answer is a bare reply head.
    EXPECT_EQ(d.GetRecorder().SentBytes(reqs[1].conn).size(), 16u);
}

// The fault log holds what the device did on purpose, in order: declared losses, the
// faults its rules applied, every status 30, and the sessions a reboot or a shutdown
// forgot; a device restarted on a shared log goes on in it.
TEST(SimdevDevice, FaultLogRecordsFaultsRepliesOf30AndForgottenSessions)
{
    // The log is held through a shared pointer by the test and the options, so it outlives the
    // first device and the second one can go on in it.
    auto log = std::make_shared<FaultLog>();
    DeviceOptions o = Options();
    o.faultLog = log;
    auto d = std::make_unique<Device>(o);
    // The port is kept so that the second device can take the same one; the records are checked
    // against it at the end.
    uint16_t port = d->TcpPort();
    uint32_t s = LoginOld(*d);
    uint32_t s2 = LoginOld(*d);
    std::vector<Request> logins = d->GetRecorder().Requests();
    ASSERT_EQ(logins.size(), 2u);
    // The login's note names the session it opened.
    char opened[32];
    std::snprintf(opened, sizeof opened, " session=0x%08X", s);
    EXPECT_NE(logins[0].note.find(opened), std::string::npos) << logins[0].note;

    std::string error;
    Rule r;
    // With uses=1 the rule serves one request and is then spent, so the later keep-alive of the
    // same session is answered normally.
    ASSERT_TRUE(ParseRule({"cmd=0x10200", "uses=1", "rst"}, r, error)) << error;
    d->GetScript().Add(r);
    ASSERT_TRUE(ParseRule({"cmd=0x20000", "uses=1", "status=30"}, r, error)) << error;
    d->GetScript().Add(r);
    // The two loss marks enclose the reset, so the log must show the fault between them.
    d->StartLoss("resets");
    {
        RawClient c;
        ASSERT_EQ(c.Connect(kHost, port), 0);
        ASSERT_TRUE(c.Send(CommandHead(kCmdKeepAlive, s, {}, c.LocalIPv4Value())));
        EXPECT_EQ(c.WaitEnd(), End::Reset);
    }
    d->EndLoss("resets");
    // The session is valid here, and the 30 comes from the rule. The log must hold it just like a
    // 30 for an unknown session.
    EXPECT_EQ(OneShot(*d, 0x20000, s).head.status, 30u);  // scripted 30
    EXPECT_EQ(OneShot(*d, kCmdKeepAlive, s).head.status, 1u);  // a plain answer leaves nothing
    EXPECT_EQ(OneShot(*d, kCmdKeepAlive, s + 100).head.status, 30u);
    d->Reboot();
    EXPECT_EQ(OneShot(*d, 0x20000, s2).head.status, 30u);  // no rule left, unknown session
    uint32_t s3 = LoginOld(*d);
    // The first device must be gone before the second is built: assigning directly would construct
    // the new one while the old still held the port, and "up" would come before "down".
    d.reset();
    o.port = port;
    d = std::make_unique<Device>(o);

    std::vector<FaultRecord> f = log->Records();
    std::vector<std::string> what;
    for (const FaultRecord& x : f)
        what.push_back(x.what + (x.detail.empty() ? "" : " " + x.detail));
    // The first two "reply 30" are the scripted one and the unknown session s + 100; the third is
    // s2 after the reboot. The keep-alive answered with 1 leaves no record.
    EXPECT_EQ(what, (std::vector<std::string>{"up", "loss start resets", "fault rst", "loss end resets", "reply 30",
                                              "reply 30", "sessions forgotten", "reply 30", "down", "up"}));
    // Stops the test if the count is off, because the checks below index up to f[9].
    ASSERT_EQ(f.size(), 10u);
    // Equal times are allowed, since two records may fall on the same clock reading.
    for (size_t i = 1; i < f.size(); ++i)
        EXPECT_LE(f[i - 1].timeNs, f[i].timeNs);
    for (const FaultRecord& x : f)
        EXPECT_EQ(x.port, port);
    EXPECT_EQ(f[2].command, kCmdKeepAlive);
    EXPECT_EQ(f[2].session, s);
    EXPECT_NE(f[2].conn, 0u);
    EXPECT_EQ(f[4].command, 0x20000u);
    EXPECT_EQ(f[4].session, s);
    EXPECT_EQ(f[5].command, kCmdKeepAlive);
    EXPECT_EQ(f[5].session, s + 100);
    // Both sessions were open at the reboot and are listed in the order of their logins. The
    // shutdown record below names s3 alone, because the other two were forgotten already.
    EXPECT_EQ(f[6].sessions, (std::vector<uint32_t>{s, s2}));
    EXPECT_EQ(f[7].session, s2);
    EXPECT_EQ(f[8].sessions, (std::vector<uint32_t>{s3}));
    EXPECT_TRUE(f[9].sessions.empty());
}

TEST(SimdevDevice, ScriptedRulesMatchBodyBytesAndCountUses)
{
    Device d(Options());
    uint32_t s = LoginOld(d);
    std::string error;
    Rule r;
    // The rule asks for the bytes BE EF at offset 2 of the body. Value, raw word and body are set
    // to distinct values, so a field written in the wrong place would show.
    ASSERT_TRUE(ParseRule({"cmd=0x20000", "match=2:beef", "uses=1", "status=1", "value=7", "raw-word=0x55",
                           "body=0102030405"}, r, error)) << error;
    d.GetScript().Add(r);
    // Rules are tried in the order they were added. This one has no match condition and takes the
    // requests the first leaves, which is how the test sees that the first is used up.
    ASSERT_TRUE(ParseRule({"cmd=0x20000", "status=23"}, r, error));
    d.GetScript().Add(r);

    Answer a = OneShot(d, 0x20000, s, Bytes{0, 0, 0xBE, 0xEF});
    EXPECT_EQ(a.head.status, 1u);
    EXPECT_EQ(a.head.value, 7u);
    EXPECT_EQ(a.head.rawWord, 0x55u);
    EXPECT_EQ(a.body, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(OneShot(d, 0x20000, s, Bytes{0, 0, 0xBE, 0xEF}).head.status, 23u);  // first rule used up
    EXPECT_EQ(OneShot(d, 0x20000, s, Bytes{1}).head.status, 23u);
    // Neither rule says any-session, so an unknown session gets 30 and not the scripted 23.
    EXPECT_EQ(OneShot(d, 0x20000, s + 5).head.status, 30u);  // rules need a session unless told
    // A scripted login status overrides the profile.
    ASSERT_TRUE(ParseRule({"cmd=0x10000", "status=52"}, r, error));
    d.GetScript().Add(r);
    RawClient c;
    ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
    // The login fields are 48 zero bytes, and the status still is the rule's 52, so the rule
    // decides without regard to them.
    EXPECT_EQ(Exchange(c, LoginHead(kCmdLogin, 90, Bytes(48), 0)).head.status, 52u);
}

TEST(SimdevDevice, ContentAfterTheReply)
{
    Device d(Options());
    uint32_t s = LoginOld(d);
    Rule r;
    std::string error;
    // With content=lp the device expects a length-prefixed message on the same connection after
    // its reply, and answers that message with the bytes of content-reply.
    ASSERT_TRUE(ParseRule({"cmd=0x1111ED", "content=lp", "content-reply=0000000c0000000100000000"}, r, error)) << error;
    d.GetScript().Add(r);
    RawClient c;
    ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
    EXPECT_EQ(Exchange(c, CommandHead(0x1111ED, s, Bytes{0, 0, 0, 9}, 0)).head.status, 1u);
    // The prefix counts itself, so these five bytes go out with a length of 9.
    ASSERT_TRUE(c.Send(WriteLengthPrefixed(Bytes{9, 8, 7, 6, 5})));
    EXPECT_EQ(ToHex(c.Read(12)), "0000000c0000000100000000");
    // The login, the command and the content make three requests: the content is recorded as one
    // of its own and not as part of the command.
    ASSERT_TRUE(d.GetRecorder().WaitRequests(3, 5000));
    Request last = d.GetRecorder().Requests().back();
    EXPECT_EQ(last.kind, HeadKind::LengthPrefixed);
    EXPECT_EQ(last.body, (Bytes{9, 8, 7, 6, 5}));
}

TEST(SimdevDevice, MalformedHeadsAreRecordedAndClosedByDefault)
{
    Device d(Options());
    // Sixteen bytes each. The totals 0, 2 and 12 are smaller than a head, 0x7fffffff is beyond the
    // device's bound, and the last head has a fitting total of 32 but a version byte of 7.
    const char* heads[] = {"00000000 5a000000 00000000 00020000", "00000002 5a000000 00000000 00020000",
                           "0000000c 5a000000 00000000 00020000", "7fffffff 5a000000 00000000 00020000",
                           "00000020 07000000 00000000 00020000"};
    for (const char* hex : heads) {
        SCOPED_TRACE(hex);
        Bytes b;
        ASSERT_TRUE(ParseHex(hex, b));
        RawClient c;
        ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
        ASSERT_TRUE(c.Send(b));
        // The device ends these connections in an orderly way and not with a reset.
        EXPECT_EQ(c.WaitEnd(), End::Fin);
    }
    std::vector<Request> reqs = d.GetRecorder().Requests();
    ASSERT_EQ(reqs.size(), 5u);
    for (const Request& r : reqs)
        EXPECT_EQ(r.kind, HeadKind::Malformed);

    // A script can answer them instead.
    Rule r;
    std::string error;
    ASSERT_TRUE(ParseRule({"malformed", "status=6"}, r, error));
    d.GetScript().Add(r);
    RawClient c;
    ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
    Bytes b;
    ParseHex(heads[0], b);
    // The same head with total 0 that was met with a close above now gets a reply, since the rule
    // applies to malformed heads.
    ASSERT_TRUE(c.Send(b));
    Bytes reply = c.Read(16);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(ReadReplyHead(reply.data()).status, 6u);
}

TEST(SimdevDevice, InjectedFaultsAsTheClientSeesThem)
{
    // Halves device time, so the rule's delay of 400 becomes the 200 ms of real time that the
    // first row asks for. It is set before the devices are made.
    setenv("FARLINK_TIME_SCALE", "0.5", 1);
    // One fault and what the client must see of it. The total word is checked apart from the byte
    // count because they may differ: a body of 5 bytes announces 21, yet close-after=10 lets 10
    // through. For the garbage row the first four bytes are simply read as if they were a total.
    struct Row {
        const char* name;
        std::vector<std::string> rule;
        size_t bytes;             // reply bytes the client gets
        End end;                  // how the connection ends after them
        int64_t minFirstMs;       // real time before the first byte, at least
        std::vector<size_t> cuts; // the client sees the bytes arrive cut here
        uint32_t total;           // the total word of the reply
        bool refused = false;     // the device binds and never listens
    } rows[] = {
        {"delay 400 device ms", {"delay=400"}, 16, End::Open, 200, {}, 16},
        {"split at 4 and 10", {"body=00112233445566778899", "split=4,10", "split-gap=1000"}, 26, End::Open, 0, {4, 10}, 26},
        {"close after 10", {"body=0011223344", "close-after=10"}, 10, End::Fin, 0, {}, 21},
        {"reset after 10", {"body=0011223344", "close-after=10", "rst"}, 10, End::Reset, 0, {}, 21},
        {"reset after the reply", {"rst"}, 16, End::Reset, 0, {}, 16},
        {"close after the reply", {"close"}, 16, End::Fin, 0, {}, 16},
        {"total 0", {"total=0"}, 16, End::Open, 0, {}, 0},
        {"total 3", {"total=3"}, 16, End::Open, 0, {}, 3},
        {"total 15", {"total=15"}, 16, End::Open, 0, {}, 15},
        {"total far too large", {"total=0x7fffffff"}, 16, End::Open, 0, {}, 0x7fffffff},
        {"garbage", {"raw=deadbeefdeadbeef"}, 8, End::Open, 0, {}, 0xdeadbeef},
        {"silent", {"silent"}, 0, End::Open, 0, {}, 0},
        {"refused", {}, 0, End::Open, 0, {}, 0, true},
    };
    Device d(Options());
    // Refusing is a property of a whole device and not of a rule, so that row needs a second
    // device, which holds its port without listening.
    DeviceOptions refusing = Options();
    refusing.refuse = true;
    Device refuser(refusing);
    uint32_t s = LoginOld(d);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.refused) {
            RawClient c;
            EXPECT_EQ(c.Connect(kHost, refuser.TcpPort()), ECONNREFUSED);
            continue;
        }
        // Clears the rule of the row before, which would match the same command and answer in
        // place of the new one.
        d.GetScript().Clear();
        Rule r;
        std::string error;
        std::vector<std::string> words = {"cmd=0x20000", "any-session"};
        words.insert(words.end(), row.rule.begin(), row.rule.end());
        ASSERT_TRUE(ParseRule(words, r, error)) << error;
        d.GetScript().Add(r);

        RawClient c;
        ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
        int64_t sent = MonotonicNs();
        ASSERT_TRUE(c.Send(CommandHead(0x20000, s, {}, 0)));
        Bytes got;
        std::vector<size_t> arrivals;
        int64_t first = 0;
        // Notes the running length after each read, so a pause in the sending shows up as an
        // entry: a split at 4 and 10 gives 4, 10 and then 26.
        while (got.size() < row.bytes) {
            Bytes part = c.ReadSome(5000);
            if (part.empty())
                break;
            if (first == 0)
                first = MonotonicNs();
            Append(got, part);
            arrivals.push_back(got.size());
        }
        EXPECT_EQ(got.size(), row.bytes);
        // The time counts from before the send and has a lower bound only, so a slow machine
        // cannot make the check fail.
        if (row.minFirstMs > 0) {
            EXPECT_GE(first - sent, row.minFirstMs * 1000000);
        }
        // The cut must be among the points where a read ended; further cuts, which TCP is free to
        // make, do no harm.
        for (size_t cut : row.cuts)
            EXPECT_NE(std::find(arrivals.begin(), arrivals.end(), cut), arrivals.end()) << "no cut at " << cut;
        if (got.size() >= 4) {
            EXPECT_EQ(GetBe32(got.data()), row.total);
        }
        // For an open end the test must show that nothing follows, so it waits a short while for
        // stray bytes before it looks at the state.
        if (row.end == End::Open) {
            // Nothing more comes and the connection stays up.
            EXPECT_TRUE(c.ReadSome(150).empty());
            EXPECT_EQ(c.Ended(), End::Open);
        } else {
            EXPECT_EQ(c.WaitEnd(), row.end);
        }
    }
    // The environment belongs to the whole process; later tests would otherwise run on halved
    // time.
    unsetenv("FARLINK_TIME_SCALE");
}

TEST(SimdevDevice, SilentDevice)
{
    DeviceOptions quiet = Options();
    quiet.silent = true;
    Device q(quiet);
    RawClient s;
    ASSERT_EQ(s.Connect(kHost, q.TcpPort()), 0);
    ASSERT_TRUE(s.Send(LoginHead(kCmdLogin, 90, Bytes(48), 0)));
    // Silence alone could also mean a lost connection, so the next check makes sure that it is
    // still open.
    EXPECT_TRUE(s.ReadSome(300).empty());
    EXPECT_EQ(s.Ended(), End::Open);
    // It still records what came.
    EXPECT_EQ(q.GetRecorder().TotalReceived(), 36u + 48u);
}

struct StreamCase {
    const char* name;
    std::vector<std::string> words;
    size_t headLength;  // bytes before each payload
};

TEST(SimdevDevice, StreamsCarrySequenceNumbers)
{
    // Each framing puts a head of another length before the payload: none for raw, 4 bytes for the
    // length prefix and the given head length for a push. The payload with its sequence number is
    // the same in each.
    const StreamCase cases[] = {
        {"raw", {"stream=raw", "chunk=100", "chunks=20"}, 0},
        {"length-prefixed", {"stream=lp", "chunk=100", "chunks=20"}, 4},
        {"push v3", {"stream=push", "chunk=100", "chunks=20"}, 32},
        {"push v1", {"stream=push", "push-version=1", "push-head=20", "chunk=100", "chunks=20"}, 20},
        {"push v2", {"stream=push", "push-version=2", "push-head=20", "chunk=100", "chunks=20"}, 20},
        {"push v5 head 24", {"stream=push", "push-version=5", "push-head=24", "chunk=100", "chunks=20"}, 24},
        {"at a rate", {"stream=raw", "chunk=1000", "chunks=20", "rate=400000"}, 0},
    };
    Device d(Options());
    uint32_t s = LoginOld(d);
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        d.GetScript().Clear();
        Rule r;
        std::string error;
        std::vector<std::string> words = {"cmd=0x30000"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        ASSERT_TRUE(ParseRule(words, r, error)) << error;
        d.GetScript().Add(r);
        RawClient cl;
        ASSERT_EQ(cl.Connect(kHost, d.TcpPort()), 0);
        Answer a = Exchange(cl, CommandHead(0x30000, s, {}, 0));
        ASSERT_EQ(a.head.status, 1u);
        // Count and size are taken from the parsed rule, so the loop follows what the words of the
        // case say.
        for (uint32_t seq = 0; seq < r.stream.chunks; ++seq) {
            Bytes head = cl.Read(c.headLength);
            ASSERT_EQ(head.size(), c.headLength);
            // The prefix counts its own four bytes: a payload of 100 announces 104.
            if (c.headLength == 4) {
                EXPECT_EQ(GetBe32(head.data()), 4 + r.stream.chunkSize);
            }
            if (c.headLength >= 20) {
                PushHead ph;
                // The length found by parsing must equal the length that the rule asked for, and
                // mismatch must stay unset for versions 1, 2, 3 and 5 alike.
                ASSERT_EQ(ReadPushHead(head.data(), head.size(), ph), c.headLength);
                EXPECT_FALSE(ph.mismatch);
                EXPECT_EQ(ph.contentLength, r.stream.chunkSize);
            }
            Bytes payload = cl.Read(r.stream.chunkSize);
            ASSERT_EQ(payload.size(), r.stream.chunkSize);
            // The check gives back the sequence number found in the payload, so a lost, repeated
            // or reordered chunk fails as surely as a wrong byte.
            EXPECT_EQ(CheckStreamChunk(payload.data(), payload.size()), int64_t(seq));
        }
        // The stream must stop at its count, with no bytes after the last chunk.
        EXPECT_TRUE(cl.ReadSome(100).empty());
    }
}

// A listen server standing in for the client's: reads what a push device sends.
class ListenServer {
public:
    ListenServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        // The port is left at 0, so the kernel picks a free one and getsockname below finds out
        // which.
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Once it listens, the kernel completes connections by itself, so a test can let the
        // device connect first and call Accept afterwards in the same thread.
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~ListenServer() { close(fd_); }
    uint16_t Port() const { return port_; }
    // Waits up to five seconds and returns -1 if no connection comes. The caller owns the returned
    // descriptor and must close it.
    int Accept()
    {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return -1;
        return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_;
    uint16_t port_ = 0;
};

// Reads up to n bytes and returns fewer when the peer closes, an error occurs or five seconds pass
// without data. Callers tell these from success by the length.
Bytes ReadFd(int fd, size_t n)
{
    Bytes out;
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            break;
        uint8_t buf[4096];
        // Does not ask for more than is still wanted, so bytes of the next message stay in the
        // socket for the next call.
        ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0)
            break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

TEST(SimdevDevice, PushDeviceSendsAnAlarmAndServesAPushConnection)
{
    DeviceOptions o = Options();
    // The device opens no listeners; what it does here goes over connections that it makes itself.
    o.tcp = o.udp = o.tcp6 = false;
    Device d(o);
    ListenServer server;

    ASSERT_NE(d.Connect("127.0.0.1", server.Port(), MakeAlarmMessage(Bytes{0xA1, 0xA2}), true, false), 0u);
    int a = server.Accept();
    ASSERT_GE(a, 0);
    // A hundred bytes are asked for and six come: the length word counts itself and the two
    // content bytes. The exact match also shows that nothing else was sent.
    EXPECT_EQ(ToHex(ReadFd(a, 100)), "00000006a1a2");  // then the device closes
    close(a);

    Rule r;
    std::string error;
    // This rule answers a request that comes back over the pushed connection, where no login has
    // taken place, hence any-session.
    ASSERT_TRUE(ParseRule({"cmd=0x111FFF", "any-session", "status=1", "stream=push", "chunk=64", "chunks=3"}, r, error));
    d.GetScript().Add(r);
    uint64_t id = d.Connect("127.0.0.1", server.Port(), MakePushMessage(0x111110, Bytes{1, 2, 3, 4}), false, true);
    ASSERT_NE(id, 0u);
    int p = server.Accept();
    ASSERT_GE(p, 0);
    // A push head of 32 bytes and the four content bytes.
    Bytes hello = ReadFd(p, 36);
    PushHead ph;
    ASSERT_EQ(ReadPushHead(hello.data(), hello.size(), ph), 32u);
    EXPECT_EQ(ph.command, 0x111110u);
    EXPECT_EQ(ph.contentLength, 4u);
    // A request framed with a push head gets a push-framed reply, then push data.
    Bytes req = WritePushHead(3, 32, 0x111FFF, 0);
    ASSERT_EQ(send(p, req.data(), req.size(), MSG_NOSIGNAL), ssize_t(req.size()));
    // The ordinary 16-byte reply head travels as the content of a push head, which is why the
    // content length below is 16.
    Bytes reply = ReadFd(p, 32 + 16);
    ASSERT_EQ(ReadPushHead(reply.data(), reply.size(), ph), 32u);
    EXPECT_EQ(ph.contentLength, 16u);
    EXPECT_EQ(ReadReplyHead(&reply[32]).status, 1u);
    for (uint32_t seq = 0; seq < 3; ++seq) {
        // Each chunk has its own 32-byte push head before the 64 payload bytes, 96 in all.
        Bytes chunk = ReadFd(p, 32 + 64);
        ASSERT_EQ(chunk.size(), 96u);
        EXPECT_EQ(CheckStreamChunk(&chunk[32], 64), int64_t(seq));
    }
    // More push data on the same connection when a test asks for it.
    StreamSpec more;
    more.kind = StreamKind::Push;
    more.chunkSize = 40;
    more.chunks = 1;
    // The id from Connect names the connection to send on. One chunk of 40 bytes with its head
    // makes the 72 bytes read next.
    EXPECT_TRUE(d.StartStream(id, more));
    EXPECT_EQ(ReadFd(p, 72).size(), 72u);
    close(p);
    ASSERT_TRUE(d.GetRecorder().WaitRequests(1, 5000));
    EXPECT_EQ(d.GetRecorder().Requests()[0].kind, HeadKind::Push);
}

// UDP listen servers that answer a push request rightly, or with one byte wrong.
void AnswerUdp(int fd, int wrongByte)
{
    uint8_t buf[1024];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    pollfd p{fd, POLLIN, 0};
    // Gives up after five seconds without answering, so the thread ends and the test can join it
    // even if no request came.
    if (poll(&p, 1, 5000) != 1)
        return;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 32)
        return;
    // The answer starts as a copy of the request's first 32 bytes, and only the bytes that must
    // differ are changed. The address record of 28 bytes then brings it to 60.
    Bytes a(buf, buf + 32);
    a[4] = 3;
    a[5] = 32;
    a[7] |= 0x80;
    PutBe32(&a[16], 1);
    Bytes rec(28, 0);
    // Address and port are copied as they stand in the socket address, which already holds them in
    // network order. The record starts at 32, so the port lands at offset 56.
    memcpy(&rec[0], &from.sin_addr, 4);
    memcpy(&rec[24], &from.sin_port, 2);
    Append(a, rec);
    if (wrongByte >= 0)
        a[size_t(wrongByte)] ^= 0xFF;
    sendto(fd, a.data(), a.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
}

TEST(SimdevDevice, UdpPushRequestChecksTheAnswerByteByByte)
{
    // The value -1 leaves the answer right. The others hit one part each: 16 is in the head word
    // set to 1, 33 is the second byte of the IPv4 address and 57 the second byte of the port.
    for (int wrong : {-1, 16, 33, 57}) {
        SCOPED_TRACE(wrong);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000001);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // The socket is bound already, so a request sent before the thread starts to wait is held
        // by the kernel and not lost.
        std::thread server(AnswerUdp, fd, wrong);
        UdpPushResult r = SendUdpPushRequest("127.0.0.1", ntohs(a.sin_port), MakeUdpPushRequest(), 5000);
        // Joined before the socket is closed and before any check that may leave the function:
        // destroying a thread that is still joinable would end the whole program.
        server.join();
        close(fd);
        ASSERT_TRUE(r.answered) << r.error;
        EXPECT_EQ(r.answer.size(), 60u);
        if (wrong < 0) {
            EXPECT_TRUE(r.Ok());
        } else {
            ASSERT_EQ(r.mismatches.size(), 1u);
            // One damaged byte must be reported once and at its own offset, not as a general
            // failure.
            EXPECT_EQ(r.mismatches[0], size_t(wrong));
        }
    }
}

TEST(SimdevDevice, UdpAndIpv6Requests)
{
    Device d(Options());
    uint32_t s = LoginOld(d);
    // A keep-alive in one datagram to the UDP port.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(d.UdpPort());
    inet_pton(AF_INET, kHost, &to.sin_addr);
    Bytes req = CommandHead(kCmdKeepAlive, s, {}, 0);
    sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    uint8_t buf[64];
    // The buffer is larger than a reply, so 16 shows that the datagram holds the reply head and
    // nothing more.
    ASSERT_EQ(recv(fd, buf, sizeof buf, 0), 16);
    EXPECT_EQ(ReadReplyHead(buf).status, 1u);
    close(fd);

    // The IPv6 command head over ::1.
    RawClient c;
    ASSERT_EQ(c.Connect("::1", d.Tcp6Port()), 0);
    // The 48-byte head is built by hand: byte 5 is 1 for the IPv6 form, and the address fills the
    // last 16 bytes, so offset 47 holds the final 1 of ::1.
    Bytes h(48, 0);
    PutBe32(&h[0], 48);
    h[4] = 90;
    h[5] = 1;
    PutBe32(&h[12], kCmdKeepAlive);
    PutBe32(&h[20], s);
    h[32 + 15] = 1;
    // The session was opened over TCP on IPv4 and is accepted here as it was over UDP, so the
    // listeners share their sessions.
    EXPECT_EQ(Exchange(c, h).head.status, 1u);
    Request last = d.GetRecorder().Requests().back();
    EXPECT_EQ(last.head.addressForm, 1);
    EXPECT_EQ(last.head.clientIPv6[15], 1);
}

TEST(SimdevDevice, ResolveServerBothForms)
{
    DeviceOptions o;
    o.resolve = true;
    o.udp = o.tcp6 = false;
    o.resolveAnswer.address = "10.1.2.3";
    o.resolveAnswer.port = 8000;
    // Two different values, so a swap of the words in the answer would show.
    o.resolveAnswer.wordA = 0x11;
    o.resolveAnswer.wordB = 0x22;
    {
        Device d(o);
        RawClient c;
        ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
        ASSERT_TRUE(c.Send(WriteResolveRequest(1, "ab", "123", 0)));
        // This protocol is little-endian, unlike the command heads. The total of 19 counts its own
        // four bytes; then come a word at 4, the kind at 8, the second word unaligned at 9 and the
        // address at 13.
        Bytes r = c.Read(4 + 15);
        ASSERT_EQ(r.size(), 19u);
        EXPECT_EQ(GetLe32(&r[0]), 19u);
        EXPECT_EQ(GetLe32(&r[4]), 0x11u);
        EXPECT_EQ(r[8], 1);
        EXPECT_EQ(GetLe32(&r[9]), 0x22u);
        EXPECT_EQ(ToHex(&r[13], 4), "0a010203");
        ASSERT_TRUE(d.GetRecorder().WaitRequests(1, 5000));
        Request req = d.GetRecorder().Requests()[0];
        EXPECT_EQ(req.raw.size(), 30u);
    }
    {
        // Kind 3: a 32-byte text for a query by address.
        DeviceOptions o3 = o;
        o3.resolveAnswer.kind = 3;
        o3.resolveAnswer.text = "front-door";
        Device d(o3);
        RawClient c;
        ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
        ASSERT_TRUE(c.Send(WriteResolveRequest(2, "", "", 0x0A000001)));
        // The same 13 bytes stand in front, now followed by a text field of 32 bytes, which makes
        // 45.
        Bytes r = c.Read(4 + 9 + 32);
        ASSERT_EQ(r.size(), 45u);
        EXPECT_EQ(GetLe32(&r[0]), 45u);
        EXPECT_EQ(r[8], 3);
        // Read as a C string, so the ten characters must be followed by a zero inside the field.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[13])), "front-door");
    }
    // Each row changes the answer in one way and names a text that must appear and one that must
    // not; a null pointer leaves the second check out.
    const struct {
        const char* name;
        void (*change)(ResolveAnswer&);
        const char* present;
        const char* absent;
    } http[] = {
        {"found", [](ResolveAnswer&) {}, "<commport>8000</commport>", nullptr},
        {"refused", [](ResolveAnswer& a) { a.ret = 1; }, "<ret>1</ret>", nullptr},
        {"no commport", [](ResolveAnswer& a) { a.omitCommport = true; }, "<ip>", "<commport>"},
        {"no length", [](ResolveAnswer& a) { a.omitContentLength = true; }, "<ret>", "Content-Length"},
        {"too long", [](ResolveAnswer& a) { a.padTo = 3000; }, "Content-Length", nullptr},
    };
    for (const auto& c : http) {
        SCOPED_TRACE(c.name);
        // The options are the same ones that served the binary form above: the device tells the
        // two apart by the request, not by a setting.
        DeviceOptions oh = o;
        c.change(oh.resolveAnswer);
        Device d(oh);
        RawClient cl;
        ASSERT_EQ(cl.Connect(kHost, d.TcpPort()), 0);
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request serial =\"SN1\" version=\"1.0\"></request>";
        std::string req = "POST /deviceService/queryDeviceInfoBySerial.do HTTP/1.1\r\nHost: 127.0.0.2\r\n"
                          "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_TRUE(cl.Send(Bytes(req.begin(), req.end())));
        // Asks for more than the answer holds, so the read goes on until the device closes. That
        // close is the only mark of the end in the row without a content length.
        Bytes r = cl.Read(8192);
        std::string text(r.begin(), r.end());
        EXPECT_EQ(cl.Ended(), End::Fin);
        EXPECT_NE(text.find(c.present), std::string::npos) << text;
        if (c.absent) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
        if (oh.resolveAnswer.padTo) {
            EXPECT_GE(text.size(), 3000u);
        }
        ASSERT_TRUE(d.GetRecorder().WaitRequests(1, 5000));
        EXPECT_EQ(d.GetRecorder().Requests()[0].note, "resolve http");
    }
}

TEST(SimdevDevice, ConnectionLimit)
{
    DeviceOptions o = Options();
    o.maxConnections = 2;
    Device d(o);
    RawClient a, b, c;
    ASSERT_EQ(a.Connect(kHost, d.TcpPort()), 0);
    ASSERT_EQ(b.Connect(kHost, d.TcpPort()), 0);
    ASSERT_TRUE(a.Send(CommandHead(kCmdKeepAlive, 1, {}, 0)));
    ASSERT_TRUE(b.Send(CommandHead(kCmdKeepAlive, 1, {}, 0)));
    // A connect alone completes in the kernel. The two replies prove that the device has taken
    // both connections, so the limit is reached before the third one arrives. Their status does
    // not matter.
    ASSERT_EQ(a.Read(16).size(), 16u);
    ASSERT_EQ(b.Read(16).size(), 16u);
    ASSERT_EQ(c.Connect(kHost, d.TcpPort()), 0);
    // The third client can still connect, because the kernel accepts for the device, but is then
    // cut off; an orderly close and a reset are both allowed.
    EXPECT_NE(c.WaitEnd(), End::Open);
    bool over = false;
    // Compares the first ten characters, the length of "over limit", so further text after them is
    // allowed.
    for (const ConnEvent& e : d.GetRecorder().Events())
        over = over || e.what.compare(0, 10, "over limit") == 0;
    EXPECT_TRUE(over);
}

TEST(SimdevDevice, DestroyingABusyDeviceJoinsThreadsAndClosesSockets)
{
    // The clients live outside the inner block, so they are still connected when the device is
    // destroyed at its end.
    std::vector<std::unique_ptr<RawClient>> clients;
    int during = 0;
    {
        DeviceOptions o = Options();
        o.threads = 3;
        Device d(o);
        uint32_t s = LoginOld(d);
        Rule r;
        std::string error;
        // The rule gives no chunk count, so the streams are still running when the device goes.
        ASSERT_TRUE(ParseRule({"cmd=0x30000", "stream=raw", "chunk=4096"}, r, error));
        d.GetScript().Add(r);
        for (int i = 0; i < 8; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            ASSERT_EQ(clients.back()->Connect(kHost, d.TcpPort()), 0);
            ASSERT_TRUE(clients.back()->Send(CommandHead(0x30000, s, {}, 0)));
            // Reading the reply head makes sure that each stream has been answered before the next
            // client is started.
            ASSERT_EQ(clients.back()->Read(16).size(), 16u);
        }
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_EQ(clients.back()->Connect(kHost, d.TcpPort()), 0);  // idle
        // Counted while the device lives, so the difference after its destructor is the number of
        // its own threads.
        during = ThreadCount();
    }
    // Its three loop threads are gone once the destructor returns.
    EXPECT_EQ(ThreadCount(), during - 3);
    for (auto& c : clients) {
        // Streams end with the device: what is buffered drains, then the end shows.
        for (int i = 0; i < 10000 && c->Ended() == End::Open; ++i)
            if (c->ReadSome(2000).empty() && c->Ended() == End::Open)
                break;
        EXPECT_NE(c->Ended(), End::Open);
    }
}

} // namespace
