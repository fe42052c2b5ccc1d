// LogonDev against the simulated device: one row per device profile and variant, every
// request compared with what the device recorded, faults in each state, many logins
// at once, and a log that carries no secret.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Crypto.h"
#include "LoginTestSupport.h"
#include "base/crypto/LoginKey.h"
#include "xrt/XrtTime.h"

using namespace logintest;
using simdev::Bytes;
using simdev::ToHex;

namespace {

// Every wait of link and device runs ten times faster; xrt reads this once.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

// The same name and password appear in kAccount, which tells the simulated device whom to accept.
// The three constants must change together, or the rows that expect a login fail.
const char* const kUser = "opQ7user";
const char* const kPassword = "Zx9pw-41q";
const char* const kAccount = "account opQ7user Zx9pw-41q\n";

// Selects which simdev encoder CheckRequests uses to rebuild the 48 credential bytes. Hmac also
// needs the challenge from an earlier reply, so it can't be the first step on a connection.
enum class Form { Scramble, Hmac, Cipher };

// One request the device should have recorded. The connection is an index in order of first
// appearance, not the device's own connection id, so rows stay independent of how ids are handed
// out.
struct Step {
    uint32_t command;
    uint8_t version;
    Form form;
    int conn;  // 0: the first connection, 1: the second
};

// The profile configures the device, while user and password are what the client sends. They
// differ on purpose in WrongPassword, where the request must still be encoded from the wrong
// password. Initializers are positional, so a new field in the middle shifts every row.
struct Row {
    const char* name;
    std::string profile;
    std::string rule;  // a scripted answer, or empty
    std::string user;
    std::string password;
    int result;
    uint32_t error;
    std::vector<Step> steps;
    // May be null. Failing rows leave it so, because result, error and the recorded requests
    // already say what matters there.
    std::function<void(const Outcome&)> check;
    std::vector<std::string> logTexts;
};

// The three requests that the steps are built from. kA and kB share a command and differ in
// version and credential form, which is why a rule meant for the second must skip one match. kC
// has its own command and goes over a second connection.
const Step kA = {0x10000, 90, Form::Scramble, 0};
const Step kB = {0x10000, 99, Form::Hmac, 0};
const Step kC = {0x10010, 90, Form::Cipher, 1};

// The device saw every connection end (bounded in real time).
bool NoConnectionsLeft(simdev::Device& d)
{
    // The device notices a close a little after the client returns, so the count is polled: 500
    // waits of 10 ms, about 5 s. sleep_for is not touched by the scaled time. The count is read
    // once more after the loop, so a close during the last wait still passes.
    for (int i = 0; i < 500 && d.OpenConnections() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return d.OpenConnections() == 0;
}

// The length is capped at 48, so a serial that fills the field without a terminating zero is not
// read past its end.
std::string Serial(const FLK_DEVICE_INFO& i)
{
    return std::string(reinterpret_cast<const char*>(i.sSerialNumber), strnlen(reinterpret_cast<const char*>(i.sSerialNumber), 48));
}

// Checks the device's record of the exchange against the steps: order, connection,
// head, and the credential fields byte for byte.
void CheckRequests(simdev::Device& d, const Row& row)
{
    std::vector<simdev::Request> reqs = d.GetRecorder().Requests();
    // The loop indexes row.steps by request number, so a count mismatch has to stop here. ASSERT
    // leaves only this function; the calling test goes on with its remaining checks.
    ASSERT_EQ(row.steps.size(), reqs.size());
    std::vector<uint64_t> conns;
    simdev::Account account{row.user, row.password};
    const simdev::ProtocolValues& v = simdev::DefaultProtocolValues();
    // Counts, per connection, the requests already passed. As each one is taken to have had one
    // reply, the count minus one is the index of the reply that came just before the current
    // request.
    std::map<uint64_t, size_t> repliesUsed;
    for (size_t i = 0; i < reqs.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        const simdev::Request& r = reqs[i];
        const Step& s = row.steps[i];
        // The id is added before the lookup below, so the lookup finds it. With ids 7, 7, 9 the
        // positions are 0, 0, 1, which is what Step::conn holds.
        if (std::find(conns.begin(), conns.end(), r.conn) == conns.end()) {
            conns.push_back(r.conn);
        }
        EXPECT_EQ(s.conn, std::find(conns.begin(), conns.end(), r.conn) - conns.begin());
        EXPECT_EQ(simdev::HeadKind::Login, r.head.kind);
        EXPECT_EQ(s.command, r.head.command);
        EXPECT_EQ(s.version, r.head.version);
        EXPECT_EQ(kLoginClientWord, r.head.loginWord);
        // A login request is its head plus 32 user bytes and 16 password bytes. The second check
        // ties the length the head announces to the bytes that really arrived.
        EXPECT_EQ(r.head.headLength + 48, r.head.total);
        EXPECT_EQ(r.raw.size(), r.head.total);
        Bytes want;
        if (s.form == Form::Scramble) {
            want = simdev::ScrambledFields(account, v);
        } else if (s.form == Form::Cipher) {
            want = simdev::CipherFields(account, v);
        } else {
            // Keyed with the challenge of the device's previous reply on this connection.
            std::vector<Bytes> replies = Replies(d.GetRecorder().SentBytes(r.conn));
            // Guards the subtraction below: the count is unsigned, and 0 - 1 would wrap. For the
            // steps kA, kB, kB the second kB sees a count of 2 and uses reply 1, the repeated
            // challenge, not reply 0.
            ASSERT_GT(repliesUsed[r.conn], 0u) << "a challenge answers an earlier request";
            size_t k = repliesUsed[r.conn] - 1;
            ASSERT_LT(k, replies.size());
            // Status 100 in bytes 8 to 11 marks a challenge reply. Its Base64 text runs from byte
            // 16 to the end, and the decoded bytes, not the text, key the expected fields.
            ASSERT_EQ(100u, simdev::GetBe32(&replies[k][8]));
            std::string text(replies[k].begin() + 16, replies[k].end());
            Bytes challenge;
            ASSERT_TRUE(simdev::Base64Decode(text, challenge));
            // Both forms of the challenge are registered as secrets, since a log line could carry
            // either the decoded bytes or the Base64 text.
            LogWatch::Get().SecretBytes(challenge);
            LogWatch::Get().Secret(text);
            want = simdev::HmacFields(account, std::string(challenge.begin(), challenge.end()), v);
        }
        // Counted after use and for each form, not only Hmac: the kB step relies on the kA request
        // before it having moved the count to 1.
        ++repliesUsed[r.conn];
        EXPECT_EQ(ToHex(want), ToHex(r.body));
        // User and password fields are registered apart, so that a log line holding just one of
        // them can still be matched.
        LogWatch::Get().SecretBytes(Bytes(r.body.begin(), r.body.begin() + 32));
        LogWatch::Get().SecretBytes(Bytes(r.body.begin() + 32, r.body.end()));
    }
}

// Rows with error 1 are refused credentials; the other failing rows expect 11, an answer the
// client won't accept. Many rows come in pairs around a limit, such as a challenge of 63 or 64
// characters, or two and three repeats, so a moved limit breaks one of the pair.
std::vector<Row> Rows()
{
    const std::string old = "base old\n";
    const std::string ch = "base challenge\n";
    const std::string ci = "base cipher\n";
    // The inner lambda captures by value because it runs long after this call has returned and its
    // parameters are gone.
    auto loggedIn = [](uint32_t session, uint32_t version, uint32_t protocol) {
        return [=](const Outcome& o) {
            EXPECT_EQ(session, o.session);
            EXPECT_EQ(version, o.version);
            EXPECT_EQ(protocol, o.stream.dwStreamProtocol);
        };
    };
    return {
        {"OldDeviceAfterOneExchange", old + kAccount, "", kUser, kPassword, 0, 0, {kA},
         [](const Outcome& o) {
             EXPECT_EQ(0x10005u, o.session);
             // The highest version this table shows being accepted from the old device;
             // FirstReplyTooNew sends one more, 0x02011A0E, and is refused.
             EXPECT_EQ(0x02011A0Du, o.version);
             EXPECT_EQ("SIMDEV-OLD-0001", Serial(o.info));
             EXPECT_EQ(0x21, o.info.byDevType8);
             EXPECT_EQ(0x21, o.info.wDevType);
             EXPECT_EQ(1, o.info.byInfo54);
             EXPECT_EQ(0x0F0Fu, o.stream.dwStreamProtocol);
             // A source byte of 0 gives 0xC0 here, because bits 6 and 7 are inverted; see the long
             // body row, where 0x41 becomes 0x81.
             EXPECT_EQ(0xC0, o.info.byCapabilityD);
             EXPECT_EQ(0, o.info.byInfo66);
         },
         {"LogonDev1 127.0.0.2:", " out, dev_ver=020120060813, protocol=0xf0f", "sn=     SIMDEV-OLD-0001"}},
        {"SessionOutsideTheOldRange", old + "session-mode new\nsession-first 0x20000\n" + kAccount, "", kUser,
         kPassword, -1, 11, {kA}, nullptr, {"REG3 user id is wrong"}},
        {"BodyOf59Bytes", old + "body-length 59\n" + kAccount, "", kUser, kPassword, -1, 11, {kA}, nullptr,
         {"REG3 data len is wrong"}},
        {"WrongCheckWord", old + "checkword wrong\n" + kAccount, "", kUser, kPassword, -1, 11, {kA}, nullptr,
         {"REG3 check sum is wrong"}},
        {"FirstReplyTooNew", old + "version 0x02011A0E\n" + kAccount, "", kUser, kPassword, -1, 11, {kA}, nullptr,
         {"REG3 version is mismatch"}},
        {"WrongPassword", old + kAccount, "", kUser, "Wrong-pw-9", -1, 1, {kA}, nullptr, {", status=3"}},
        {"ChallengeFromAnOldVersion", ch + "version 0x0300209B\n" + kAccount, "", kUser, kPassword, -1, 11, {kA},
         nullptr, {", version is mismatch"}},
        {"ChallengeThenHmacOnTheSameLink", ch + kAccount, "", kUser, kPassword, 0, 0, {kA, kB},
         [](const Outcome& o) {
             EXPECT_EQ(0x5A000001u, o.session);
             // The matching lower limit: ChallengeFromAnOldVersion sends one less, 0x0300209B, and
             // the login ends after the first request.
             EXPECT_EQ(0x0300209Cu, o.version);
             EXPECT_EQ("SIMDEV-CHALLENGE-0002", Serial(o.info));
             EXPECT_EQ(0x0312, o.info.wDevType);
             EXPECT_EQ(4, o.info.byInfo54) << "80-byte body: byte 66";
             EXPECT_EQ(0x80, o.info.byCapabilityA);
             EXPECT_EQ(0, o.info.byMainTransport);
             EXPECT_EQ(1, o.info.bySubTransport) << "sub code from byte 59";
             // The main code sits in the high byte and the sub code in the low byte: 0x0F and 0xF0
             // give 0x0FF0. A code of 0x0F sets the transport field to 0, 0xF0 to 1 and 0xFF to 2.
             EXPECT_EQ(0x0FF0u, o.stream.dwStreamProtocol);
         },
         {"SubStream 0xf0, RTP/RTSP[1], Private and RTSP[0], streamPacketType[0x0]"}},
        {"WrongAnswerToTheChallenge", ch + "challenge-final 3\n" + kAccount, "", kUser, kPassword, -1, 1, {kA, kB},
         nullptr, {}},
        {"ThreeChallengesOnOneLink", ch + "challenge-repeats 2\n" + kAccount, "", kUser, kPassword, 0, 0,
         {kA, kB, kB, kB}, loggedIn(0x5A000001, 0x0300209C, 0x0FF0), {}},
        {"FourthChallengeRefused", ch + "challenge-repeats 3\n" + kAccount, "", kUser, kPassword, -1, 11,
         {kA, kB, kB, kB}, nullptr, {"too many challenges"}},
        {"ChallengeOf63Fits", ch + "challenge-length 63\n" + kAccount, "", kUser, kPassword, 0, 0, {kA, kB},
         loggedIn(0x5A000001, 0x0300209C, 0x0FF0), {}},
        {"ChallengeOf64Refused", ch + "challenge-length 64\n" + kAccount, "", kUser, kPassword, -1, 11, {kA},
         nullptr, {"challenge is too long"}},
        {"BodyOf58Bytes", ch + "body-length 58\n" + kAccount, "", kUser, kPassword, 0, 0, {kA, kB},
         [](const Outcome& o) {
             // A 58-byte body ends at byte 57, before the sub code at byte 59, so the result is
             // 0x0F in both halves, as with the old device.
             EXPECT_EQ(0x0F0Fu, o.stream.dwStreamProtocol);
             EXPECT_EQ(1, o.info.byInfo54);
             EXPECT_EQ(0, o.info.bySubTransport);
             EXPECT_EQ(0, o.info.wDevType) << "short bodies carry no 16-bit type";
         },
         {}},
        {"MainCode03CountsAs0F", ch + "stream-main 0x03\n" + kAccount, "", kUser, kPassword, 0, 0, {kA, kB},
         [](const Outcome& o) {
             // The log shows the raw 0x3, but the result carries 0x0F in the high byte, the same
             // value as in the plain challenge row.
             EXPECT_EQ(0x0FF0u, o.stream.dwStreamProtocol);
             EXPECT_EQ(0, o.info.byMainTransport);
         },
         {"MainStream 0x3"}},
        {"SubCode03KeptAndLogged", ch + "stream-sub 0x03\n" + kAccount, "", kUser, kPassword, 0, 0, {kA, kB},
         [](const Outcome& o) {
             // Unlike the main code, a sub code of 0x03 is not replaced: it stays in the low byte,
             // the transport stays 0, and the login succeeds despite the error line in the log.
             EXPECT_EQ(0x0F03u, o.stream.dwStreamProtocol);
             EXPECT_EQ(0, o.info.bySubTransport);
         },
         {"Error sub stream protocol 0x3"}},
        {"LongBodyCutTo92", ch + "body-length 100\nbyte 60 5\nbyte 68 0x12\nbyte 66 0x03\nbyte 67 0x12\nbyte 69 0x41\nbyte 73 1\nbyte 78 0x5A\nbyte 95 0x77\n" + kAccount,
         "", kUser, kPassword, 0, 0, {kA, kB},
         [](const Outcome& o) {
             EXPECT_EQ(0xFFFFu, o.stream.dwStreamProtocol) << "both forms offered";
             EXPECT_EQ(2, o.info.byMainTransport);
             EXPECT_EQ(2, o.info.bySubTransport);
             EXPECT_EQ(5, o.info.byInfo55);
             EXPECT_EQ(33, o.info.byInfo66) << "derived from byte 55";
             EXPECT_EQ(0x12, o.info.byCapabilityC);
             EXPECT_EQ(0x81, o.info.byCapabilityD) << "bits 6 and 7 inverted";
             EXPECT_EQ(0x5A, o.info.byInfo73);
             // Bytes 66 and 67 are set to 0x03 and 0x12 in the profile, so the type is read high
             // byte first. Byte 66 feeds byInfo54 in the 80-byte body, so the body length decides
             // what it means.
             EXPECT_EQ(0x0312, o.info.wDevType) << "long body: bytes 66..67";
         },
         {"Private and RTSP[1]"}},
        {"CipherOnANewLinkWithType42", ci + kAccount, "", kUser, kPassword, 0, 0, {kA, kC},
         [](const Outcome& o) {
             EXPECT_EQ(0x00C0FFEEu, o.session);
             EXPECT_EQ(0x42, o.info.byDevType8);
             EXPECT_EQ(2, o.info.byMainTransport);
             EXPECT_EQ(2, o.info.bySubTransport);
             EXPECT_EQ(0xFFFFu, o.stream.dwStreamProtocol);
             EXPECT_EQ(2, o.stream.byStreamPacketType) << "the sub code's packet type wins";
         },
         {}},
        {"CipherWithAnotherType", "base cipher-other-type\n" + std::string(kAccount), "", kUser, kPassword, -1, 11,
         {kA, kC}, nullptr, {"LogonDev2 127.0.0.2:"}},
        {"CipherUserOf20Characters", ci + "account abcdefghijklmnopqrst Zx9pw-41q\n", "", "abcdefghijklmnopqrst",
         kPassword, 0, 0, {kA, kC}, loggedIn(0x00C0FFEE, 0x0300209C, 0xFFFF), {}},
        {"Status39InTheCipherState", ci + kAccount, "cmd=0x10010 any-session status=39", kUser, kPassword, -1, 11,
         {kA, kC}, nullptr, {}},
        {"Status100InTheCipherState", ci + kAccount, "cmd=0x10010 any-session status=100 value=0x0300209C", kUser,
         kPassword, -1, 11, {kA, kC}, nullptr, {}},
    };
}

class LoginRows : public ::testing::TestWithParam<Row> {};

// The order matters: the script rule is added before the login, and the recorder is read only
// after Login has returned, when the exchange is complete.
TEST_P(LoginRows, AgainstTheDevice)
{
    const Row& row = GetParam();
    simdev::Device d(Options(row.profile));
    if (!row.rule.empty()) {
        d.GetScript().Add(MakeRule(row.rule));
    }
    Outcome o = Login("127.0.0.2", d.TcpPort(), row.user, row.password);
    EXPECT_EQ(row.result, o.result);
    EXPECT_EQ(row.error, o.error);
    if (row.check) {
        row.check(o);
    }
    CheckRequests(d, row);
    // The name is a const char*, so one side is made a std::string to compare text instead of
    // pointers.
    if (row.name == std::string("CipherUserOf20Characters")) {
        std::vector<simdev::Request> reqs = d.GetRecorder().Requests();
        ASSERT_EQ(2u, reqs.size());
        // CheckRequests compares against CipherFields, which would hide an error shared by both
        // encoders. This pins the literal result: a 20-character user goes out as 32 zero bytes,
        // and the row still expects the login to succeed.
        EXPECT_EQ(Bytes(32, 0), Bytes(reqs[1].body.begin(), reqs[1].body.begin() + 32)) << "a zero user field";
    }
    // Holds for successful rows as well as failed ones: no link may stay registered once the
    // helper has returned.
    EXPECT_EQ(0u, RegisteredLinkCount());
    EXPECT_TRUE(NoConnectionsLeft(d));
    for (const std::string& t : row.logTexts) {
        LogWatch::Get().Expect(t);
    }
}

// The row name becomes the test name, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Profiles, LoginRows, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

TEST(LoginOverIPv6, OldDeviceOnLoopback)
{
    simdev::Device d(Options("base old\n" + std::string(kAccount)));
    Outcome o = Login("::1", d.Tcp6Port(), kUser, kPassword);
    EXPECT_EQ(0, o.result);
    EXPECT_EQ(0x10005u, o.session);
    std::vector<simdev::Request> reqs = d.GetRecorder().Requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(1, reqs[0].head.addressForm);
    // The head is 52 bytes in this address form, so the whole request is 100 bytes. The credential
    // fields are the same as over IPv4.
    EXPECT_EQ(52u + 48u, reqs[0].head.total);
    EXPECT_EQ(ToHex(simdev::ScrambledFields({kUser, kPassword}, simdev::DefaultProtocolValues())), ToHex(reqs[0].body));
    EXPECT_EQ(0u, RegisteredLinkCount());
}

// The connection itself fails, so the error is 7 and no login request is expected. The log must
// still name the address that was tried.
TEST(LoginOpen, NoDeviceListening)
{
    simdev::DeviceOptions opt = Options("base old\n" + std::string(kAccount));
    opt.refuse = true;
    simdev::Device d(opt);
    Outcome o = Login("127.0.0.2", d.TcpPort(), kUser, kPassword);
    EXPECT_EQ(-1, o.result);
    EXPECT_EQ(7u, o.error);
    EXPECT_EQ(0u, RegisteredLinkCount());
    LogWatch::Get().Expect("LogonDev1 OpenCommandConnection, 127.0.0.2:");
}

// The expected error belongs to the fault alone: the same fault must give the same code in
// whichever state it strikes.
struct FaultCase {
    const char* name;
    std::string fault;  // the rule's answer and faults
    uint32_t error;
};

// The rule picks the request to hit. State B needs skip=1 because the first request and the
// challenge answer both use command 0x10000; without it the fault would strike one exchange too
// early.
struct StateCase {
    const char* name;
    std::string profile;
    const char* rule;  // the command the fault hits, and where
};

// Gives n filler bytes as hex text for a rule's body. The sizes matter, not the content: 60 bytes
// are cut off by a close after 30, and 1025 is one byte over the limit of 1024.
std::string BodyHex(size_t n)
{
    return ToHex(Bytes(n, 0x3C));
}

class LoginFaults : public ::testing::TestWithParam<std::tuple<StateCase, FaultCase>> {};

// Runs 3 states by 4 faults, 12 cases. The delay of 3000 is well past the receive time-out of 1000
// set here, so the time-out fires first.
TEST_P(LoginFaults, EndWithAClearErrorAndNothingLeft)
{
    const StateCase& s = std::get<0>(GetParam());
    const FaultCase& f = std::get<1>(GetParam());
    simdev::Device d(Options(s.profile));
    d.GetScript().Add(MakeRule(std::string(s.rule) + " any-session " + f.fault));
    // The receive time-out at its floor: 1 s, a tenth of that in real time.
    GetGlobalCtrl()->SetRecvTimeOut(1000);
    Outcome o = Login("127.0.0.2", d.TcpPort(), kUser, kPassword);
    // The time-out is global, so it is put back before the checks; otherwise later tests would run
    // with the short one.
    GetGlobalCtrl()->SetRecvTimeOut(kLoginTestRecvTimeout);
    EXPECT_EQ(-1, o.result);
    EXPECT_EQ(f.error, o.error);
    EXPECT_EQ(0u, RegisteredLinkCount()) << "the link is closed";
    EXPECT_TRUE(NoConnectionsLeft(d));
}

INSTANTIATE_TEST_SUITE_P(
    EachState, LoginFaults,
    ::testing::Combine(::testing::Values(StateCase{"A", "base old\n" + std::string(kAccount), "cmd=0x10000"},
                                         StateCase{"B", "base challenge\n" + std::string(kAccount),
                                                   "cmd=0x10000 skip=1"},
                                         StateCase{"C", "base cipher\n" + std::string(kAccount), "cmd=0x10010"}),
                       ::testing::Values(FaultCase{"DelayPastTheTimeout", "status=1 delay=3000", 10},
                                         FaultCase{"Reset", "no-reply rst", 9},
                                         FaultCase{"CloseInTheReply", "status=1 close-after=30 body=" + BodyHex(60), 73},
                                         FaultCase{"BodyOver1024", "status=1 body=" + BodyHex(1025), 43})),
    [](const ::testing::TestParamInfo<std::tuple<StateCase, FaultCase>>& i) {
        // Joins state and fault, for example B_Reset, which keeps the 12 names unique.
        return std::string(std::get<0>(i.param).name) + "_" + std::get<1>(i.param).name;
    });

}  // namespace

namespace {

// Runs 12 threads of 6 logins, 72 in all, against three device kinds while another thread keeps
// installing key records. Worker threads only bump atomics, and the expectations run on the main
// thread after the joins.
TEST(LoginConcurrency, ManyThreadsWhileTheKeyIsReplaced)
{
    simdev::DeviceOptions opts[] = {Options("base old\n" + std::string(kAccount)),
                                    Options("base challenge\n" + std::string(kAccount)),
                                    Options("base cipher\n" + std::string(kAccount))};
    std::vector<std::unique_ptr<simdev::Device>> devices;
    for (simdev::DeviceOptions& o : opts) {
        o.maxConnections = 1024;
        devices.emplace_back(new simdev::Device(o));
    }
    const simdev::ProtocolValues& v = simdev::DefaultProtocolValues();
    std::atomic<bool> stop(false);
    std::atomic<int> records(0);
    // Key records with the shared key: a login that read a half-written key would fail.
    std::thread keys([&] {
        // The seed changes with each record, while the key and both pads stay the same, so any
        // complete record leaves the logins valid.
        uint32_t seed = 1;
        while (!stop.load()) {
            Bytes r = simdev::MakeLoginKeyRecord(v.loginKey, v.hmacInnerPad, v.hmacOuterPad,
                                                 uint64_t(XRT_TimeToSeconds(XRT_TimeNow())), seed++);
            // Only accepted records are counted. The check for more than zero at the end keeps the
            // test from passing when no key was ever replaced.
            if (SetLoginKeyRecord(r.data(), 128) == 0) {
                records.fetch_add(1);
            }
        }
    });
    const int kThreads = 12;
    const int kEach = 6;
    std::atomic<int> ok(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Thread and round number are added so that threads start on different devices.
                // Thread 1 visits 1, 2, 0, 1, 2, 0; each thread logs in twice per device, giving
                // 24 logins to each.
                simdev::Device& d = *devices[static_cast<size_t>((t + i) % 3)];
                Outcome o = Login("127.0.0.2", d.TcpPort(), kUser, kPassword);
                if (o.result == 0 && o.error == 0) {
                    ok.fetch_add(1);
                }
            }
        });
    }
    // The login threads are joined before stop is set, so key replacement goes on until the last
    // login is done. The key thread must then be joined too, as it uses locals of this test by
    // reference.
    for (std::thread& t : threads) {
        t.join();
    }
    stop.store(true);
    keys.join();
    EXPECT_EQ(kThreads * kEach, ok.load());
    EXPECT_GT(records.load(), 0);
    EXPECT_EQ(0u, RegisteredLinkCount());
}

// Mode 0 depends on the client word: 0x010214CE leaves the fields untouched, and 0x010214CF, one
// higher, scrambles them. Both return 0, so the return value alone doesn't tell whether anything
// was written.
TEST(LoginCredential, ModeZeroByClientWord)
{
    uint8_t user[32], pass[16];
    const struct {
        uint32_t word;
        bool scrambled;
    } cases[] = {{0x01001284, false}, {0x010214CE, false}, {0x010214CF, true}, {kLoginClientWord, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // Cleared for each case, since the unscrambled cases are recognized by 48 bytes that are
        // still zero; leftovers of an earlier case would spoil that.
        std::memset(user, 0, sizeof user);
        std::memset(pass, 0, sizeof pass);
        EXPECT_EQ(0, EncodeLoginCredential(0, kUser, kPassword, user, pass, "", c.word));
        Bytes fields(user, user + 32);
        fields.insert(fields.end(), pass, pass + 16);
        Bytes want = c.scrambled ? simdev::ScrambledFields({kUser, kPassword}, simdev::DefaultProtocolValues())
                                 : Bytes(48, 0);
        EXPECT_EQ(ToHex(want), ToHex(fields));
    }
    LogWatch::Get().Expect("The device version is v1.0");
    // Only 32 and 16 bytes of the texts count.
    const std::string longUser(40, 'u'), longPass(20, 'p');
    std::memset(user, 0, sizeof user);
    std::memset(pass, 0, sizeof pass);
    // Mode 2 takes the challenge as text and must give the same bytes as HmacFields. The 40 and 20
    // character texts would overrun the 32 and 16 byte fields if copied whole.
    EncodeLoginCredential(2, longUser.c_str(), longPass.c_str(), user, pass, "challengeText", kLoginClientWord);
    Bytes want = simdev::HmacFields({longUser, longPass}, "challengeText", simdev::DefaultProtocolValues());
    Bytes fields(user, user + 32);
    fields.insert(fields.end(), pass, pass + 16);
    EXPECT_EQ(ToHex(want), ToHex(fields));
}

// Calls with the setting off, then on, and with two device types. Each returns 0, so an unanswered
// query must not count as a failure.
TEST(LoginAbilityVersion, NothingToAskYet)
{
    FLK_DEVICE_INFO info;
    std::memset(&info, 0, sizeof info);
    info.wDevType = 9;
    // A nonzero start value, so that a cleared or rewritten field would show in the check below.
    info.byCapabilityD = 0xC0;
    uint8_t on = 0;
    ASSERT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_VERSION, &on));
    EXPECT_EQ(0, SetDeviceAbilityVersion(0, &info));
    on = 1;
    ASSERT_EQ(0, GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_VERSION, &on));
    // Type 9 takes "v20" and "v21", but the version query has nothing to call: no change.
    EXPECT_EQ(0, SetDeviceAbilityVersion(0, &info));
    EXPECT_EQ(0xC0, info.byCapabilityD);
    info.wDevType = 0x0312;
    EXPECT_EQ(0, SetDeviceAbilityVersion(0, &info));
    // The setting lives in the global control object, so it is switched off again for the tests
    // that follow.
    on = 0;
    GetGlobalCtrl()->SetSDKLocalCfg(LOCAL_CFG_TYPE_ABILITY_VERSION, &on);
}

}  // namespace
