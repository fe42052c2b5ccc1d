// Logins of push-mode devices to a server started with StartServer: the
// register record, the heartbeat parameters, the byte-exact answer, the user
// entry and its heart link, re-logins of the same device, refusals, and the
// requests the server closes unanswered.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "../base/LogCapture.h"
#include "Heartbeat.h"
#include "PushTestSupport.h"
#include "base/protocol/WireBytes.h"
#include "module/cms/CmsSession.h"
#include "module/monitor/ListenSession.h"

using namespace pushtest;
using simdev::Bytes;

namespace {

// Checks push-mode logins from both ends: simulated devices send raw messages, and the tests
// compare the answered bytes, the register callback's records, the reported exceptions, and the
// user and heart-link tables. A login passes from the device's first message through the register
// callback, which can refuse it or choose heartbeat values, to the answer and the user entry; the
// same connection then carries the keep-alives. Those tables and records are shared, so the login
// tests reset the register record before they log in. Malformed messages and the UDP address
// service are tested beside that path.
const bool kScaled = ScaleTime();
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new linktest::SdkEnvironment);

// The length is bounded by the field size, so a field filled to its last byte without a terminator
// is still read within its bounds.
std::string Text(const void* p, size_t n) { return std::string(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), n)); }

// A zero is replaced by its default on its own: {0, 7} gives 15 and 7, {25, 0} gives 25 and 3. A
// heartbeat that is not a multiple of 5, such as 12, or that lies above 180, such as 185, is
// refused.
TEST(TackleHeartParam, DefaultsAndRefusals)
{
    const struct {
        uint16_t heartbeat;
        uint8_t overtimes;
        int rc;
        uint16_t wantHeartbeat;
        uint8_t wantOvertimes;
    } rows[] = {
        {0, 0, 0, 15, 3},   {0, 7, 0, 15, 7},    {25, 0, 0, 25, 3}, {5, 1, 0, 5, 1}, {180, 2, 0, 180, 2},
        {12, 3, -1, 0, 0},  {185, 3, -1, 0, 0},  {181, 0, -1, 0, 0}, {1, 1, -1, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.heartbeat);
        uint16_t heartbeat = r.heartbeat;
        uint8_t overtimes = r.overtimes;
        // Cleared first, so that a 17 read below can only have been set by this call and not by an
        // earlier row.
        SetLastErrorNumber(0);
        EXPECT_EQ(TackleHeartParam(&overtimes, &heartbeat), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(heartbeat, r.wantHeartbeat);
            EXPECT_EQ(overtimes, r.wantOvertimes);
        } else {
            EXPECT_EQ(GetLastErrorNumber(), 17u);
        }
    }
}

// The time scale is checked before the server fixture is set up. A failed assertion here keeps the
// test body from running, so no test waits out its device periods in unscaled time.
class PushLogon : public PushServer {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kScaled);
        PushServer::SetUp();
    }
    // Walks the whole table by identifier, because a refused device gets no index to look up.
    // Slots without a valid user are passed over by the return code.
    static bool HasUser(const std::string& id)
    {
        for (int32_t i = 0; i < kMaxUsers; ++i) {
            USER_LOGIN_DATA d;
            if (GetUserCtrl()->GetUserDataByIndexValid(i, &d) == 0 && Text(d.sUserName, 64) == id) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(PushLogon, TheLoginIsRegisteredAnsweredAndBecomesTheHeartLink)
{
    // Both head forms of the request get the same answer form.
    for (uint8_t version : {3, 1}) {
        SCOPED_TRACE(int(version));
        Registers::Get().Reset(0, 0);
        // Opened anew for each head form, so the lines searched at the end belong to this login
        // alone.
        flktest::LogCapture log;
        const simdev::PushLogin l = Login(version == 3 ? "PUSHDEV-V3" : "PUSHDEV-V1");
        uint64_t conn = 0;
        const int32_t user = LogIn(l, &conn, version);
        ASSERT_GE(user, 0);

        // The answer: the request head with version 3, head length 32, status 1,
        // flag 0x80, the status word and the 28-byte content.
        const simdev::Request a = Answers(conn)[0];
        // 60 bytes are the 32-byte head and the 28-byte content. Content offsets are therefore 32
        // less than those used here: the user index at 36 is content byte 4, the heartbeat at 44
        // is content byte 12. Bytes not set below must be zero in the answer too, as the whole
        // message is compared.
        Bytes want(60, 0);
        const uint8_t head[8] = {0xD7, 0xC9, 0xCE, 0xC4, 3, 32, 1, 0x80};
        std::memcpy(want.data(), head, 8);
        simdev::PutBe32(&want[8], 0x10000);
        std::memcpy(&want[12], &a.raw[12], 4);  // the request's sequence, as it was
        simdev::PutBe32(&want[16], 1);
        simdev::PutBe32(&want[28], 28);
        simdev::PutBe16(&want[32], 28);
        want[34] = 1;
        simdev::PutBe32(&want[36], uint32_t(user));
        simdev::PutBe32(&want[40], 0x04013049);
        simdev::PutBe16(&want[44], 15);
        want[46] = 3;
        EXPECT_EQ(simdev::ToHex(a.raw), simdev::ToHex(want));
        EXPECT_TRUE(Exceptions::Get().Wait(0x8030, user));

        // The register record: identity, the password field in the clear, the port.
        const std::vector<Registration> regs = Registers::Get().Wait(1);
        ASSERT_EQ(regs.size(), 1u);
        EXPECT_EQ(regs[0].user, user);
        const PUSH_REGISTER_INFO& r = regs[0].info;
        // All 116 bytes are compared, so the gaps between the fields must be zero as well. The
        // port, 0x1F40 = 8000, is copied as it lies in memory and so is expected in host byte
        // order, unlike the big-endian numbers of the answer.
        Bytes wantRecord(116, 0);
        std::memcpy(&wantRecord[0], l.deviceId.data(), l.deviceId.size());
        std::memcpy(&wantRecord[32], l.password.data(), l.password.size());
        std::memcpy(&wantRecord[48], l.serial.data(), l.serial.size());
        const uint16_t port = 0x1F40;
        std::memcpy(&wantRecord[96], &port, 2);
        wantRecord[100] = 1;
        wantRecord[101] = l.periodByte;
        EXPECT_EQ(simdev::ToHex(Bytes(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + 116)),
                  simdev::ToHex(wantRecord));

        // The user entry as the modules read it.
        USER_LOGIN_DATA d;
        ASSERT_EQ(GetUserCtrl()->GetUserDataByIndex(user, &d), 0);
        EXPECT_EQ(d.dwDevUserID, l.deviceWord);
        EXPECT_EQ(d.dwDevVersion, l.versionWord);
        EXPECT_EQ(d.dwStreamProtocol, 0u);
        EXPECT_EQ(Text(d.sPassword, 64), l.password);
        EXPECT_EQ(Text(d.struSummary.sSerialNumber, 48), l.serial);
        // Built with an explicit length of 16, so the comparison does not depend on a terminator
        // behind the key.
        EXPECT_EQ(std::string(d.sStreamKey, 16), "ObwozwSyjJklezny");
        // These fields are read by byte offset, which pins the layout of the entry and not just
        // its values. The copies through memcpy avoid alignment trouble.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&d);
        uint32_t word264;
        std::memcpy(&word264, raw + 264, 4);
        EXPECT_EQ(word264, l.portWord);
        uint16_t port278;
        std::memcpy(&port278, raw + 278, 2);
        EXPECT_EQ(port278, port);
        EXPECT_EQ(raw[273], l.secondByte);
        EXPECT_EQ(raw[284], l.periodByte);
        EXPECT_EQ(raw[285], 1);
        char text[64] = {};
        XRT_GetAddrString(&d.struDevAddr, text, sizeof text);
        EXPECT_STREQ(text, "127.0.0.2");
        // The address is kept without a port; the device's port stands apart, at offset 278.
        EXPECT_EQ(XRT_GetAddrPort(&d.struDevAddr), 0);

        // The connection is the heart link now: its keep-alive is answered, at the
        // period the login byte chose.
        const int32_t cms = GetUserCtrl()->GetCmsHandleByIndex(user);
        ASSERT_GE(cms, 0);
        uint16_t heartbeat = 0;
        uint8_t overtimes = 0;
        ASSERT_EQ(GetCmsEngineInstance()->GetCmsHeartParam(cms, &heartbeat, &overtimes), 0);
        EXPECT_EQ(heartbeat, 15);
        EXPECT_EQ(overtimes, 3);
        // The login's answer is the first on this connection, so the keep-alive's is the second,
        // at index 1. It must carry the sequence 77 back.
        ASSERT_TRUE(m_dev->Send(conn, simdev::MakeHeartPacket(0x10200, 77, {})));
        ASSERT_TRUE(WaitAnswer(conn, 2));
        const simdev::Request k = Answers(conn)[1];
        EXPECT_EQ(k.push.command, 0x10200u);
        EXPECT_EQ(k.push.sequence, 77u);
        // Logged out before the capture is finished, so the search for the password covers the
        // logout's lines too.
        LogoutPushUser(user);
        EXPECT_TRUE(Closed(conn));
        // The password field never reaches a log line.
        const std::string lines = log.Finish();
        // Finding the login's own line shows that the capture worked; with an empty log the
        // password check below would pass without proving anything.
        EXPECT_NE(lines.find("push-device start logon"), std::string::npos);
        EXPECT_EQ(lines.find(l.password), std::string::npos);
    }
}

// Each row sets what the register callback gives back and follows it into the answer. Status 1 is
// a login, 33 a heartbeat out of range, 3 a refusal by the callback. Defaults are filled in only
// on the accepted path: zeros become 15 and 3 there, but come back as zeros when the callback
// refuses, and a bad 12 is returned unchanged.
TEST_F(PushLogon, HeartbeatParametersOutOfRangeAndRefusalsLeaveNoUser)
{
    const struct {
        const char* what;
        uint16_t heartbeat;
        uint8_t overtimes;
        bool refuse;
        uint8_t status;
        uint16_t wantHeartbeat;
        uint8_t wantOvertimes;
        const char* logLine;
    } rows[] = {
        {"defaults", 0, 0, false, 1, 15, 3, nullptr},
        {"as answered", 30, 5, false, 1, 30, 5, nullptr},
        {"not a multiple of 5", 12, 3, false, 33, 12, 3, "TackleHeartParam failed"},
        {"above 180", 185, 3, false, 33, 185, 3, "TackleHeartParam failed"},
        {"refused by the callback", 0, 0, true, 3, 0, 0, nullptr},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Both records start empty for each row: the check for exactly one registration relies on
        // it, and a user index can be given out again, so an old 0x8030 could be taken for this
        // row's.
        Registers::Get().Reset(r.heartbeat, r.overtimes, r.refuse);
        Exceptions::Get().Clear();
        flktest::LogCapture log;
        const std::string id = "ROWDEV" + std::to_string(n++);
        uint64_t conn = 0;
        // Opened without LogIn, since three of the rows end with no user index to return.
        const uint64_t c = Open(simdev::MakePushLogin(Login(id)));
        conn = c;
        ASSERT_TRUE(WaitAnswer(conn));
        const simdev::Request a = Answers(conn)[0];
        EXPECT_EQ(a.push.byte6, r.status);
        // The status is carried twice in the head, as a byte and as a word, and the two must
        // agree. A refusal has the same 28-byte content as a login.
        EXPECT_EQ(a.push.word16, r.status);
        ASSERT_EQ(a.body.size(), 28u);
        EXPECT_EQ(simdev::GetBe16(&a.body[12]), r.wantHeartbeat);
        EXPECT_EQ(a.body[14], r.wantOvertimes);
        if (r.status == 1) {
            const int32_t user = int32_t(simdev::GetBe32(&a.body[4]));
            EXPECT_TRUE(HasUser(id));
            EXPECT_TRUE(Exceptions::Get().Wait(0x8030, user));
            uint16_t heartbeat = 0;
            uint8_t overtimes = 0;
            ASSERT_EQ(GetCmsEngineInstance()->GetCmsHeartParam(GetUserCtrl()->GetCmsHandleByIndex(user), &heartbeat,
                                                               &overtimes),
                      0);
            EXPECT_EQ(heartbeat, r.wantHeartbeat);
            EXPECT_EQ(overtimes, r.wantOvertimes);
            LogoutPushUser(user);
        } else {
            // All bits set is -1 as a signed index: the device is told of no user.
            EXPECT_EQ(simdev::GetBe32(&a.body[4]), 0xFFFFFFFFu);
            EXPECT_TRUE(Closed(conn));
            EXPECT_FALSE(HasUser(id));
            // The user the register callback saw is gone again, with no 0x8030.
            const std::vector<Registration> regs = Registers::Get().Wait(1);
            ASSERT_EQ(regs.size(), 1u);
            EXPECT_NE(GetUserCtrl()->CheckUserIndexValid(regs[0].user), 0);
            EXPECT_EQ(Exceptions::Get().Count(0x8030, regs[0].user), 0u);
        }
        const std::string lines = log.Finish();
        if (r.logLine != nullptr) {
            EXPECT_NE(lines.find(r.logLine), std::string::npos);
        }
    }
}

// The same identifier and serial count as the same device. The second login must first log the
// older index out, and only then is the new one registered, so the application sees login, logout,
// login.
TEST_F(PushLogon, ALoginAgainReplacesTheEarlierOne)
{
    Registers::Get().Reset(0, 0);
    uint64_t first = 0;
    const int32_t older = LogIn(Login(), &first);
    ASSERT_GE(older, 0);
    const int32_t cms = GetUserCtrl()->GetCmsHandleByIndex(older);
    uint64_t second = 0;
    const int32_t newer = LogIn(Login(), &second);
    ASSERT_GE(newer, 0);
    // The new login has an index of its own, so a holder of the older index cannot reach the new
    // session by mistake.
    EXPECT_NE(newer, older);
    // Login, logout of the older index, login of the new one.
    const std::vector<Registration> regs = Registers::Get().Wait(3);
    ASSERT_EQ(regs.size(), 3u);
    EXPECT_EQ(regs[1].user, older);
    // byLogin 0 marks the logout; the record still names the device, so the application can tell
    // who has gone.
    EXPECT_EQ(regs[1].info.byLogin, 0);
    EXPECT_EQ(Text(regs[1].info.sDeviceID, 32), "PUSHDEV01");
    EXPECT_EQ(regs[2].user, newer);
    EXPECT_EQ(regs[2].info.byLogin, 1);
    // The older entry and its heart link are gone.
    EXPECT_NE(GetUserCtrl()->CheckUserIndexValid(older), 0);
    uint16_t heartbeat;
    uint8_t overtimes;
    // The old handle may already have been given to the new link. If both logins got handle 0,
    // say, reading its parameters succeeds although the older link is gone, so a handle now owned
    // by the newer user counts as gone too.
    EXPECT_TRUE(usertest::WaitUntil([&] {
        return GetCmsEngineInstance()->GetCmsHeartParam(cms, &heartbeat, &overtimes) != 0 ||
               GetUserCtrl()->GetCmsHandleByIndex(newer) == cms;
    }));
    EXPECT_TRUE(Closed(first));
    // Another device with the same identifier but another serial is another login.
    const int32_t other = LogIn(Login("PUSHDEV01", "SN-0002"));
    ASSERT_GE(other, 0);
    EXPECT_EQ(GetUserCtrl()->CheckUserIndexValid(newer), 0);
    uint32_t users = 0;
    // The two are the newer login and the one with the other serial; the replaced login must no
    // longer be counted.
    ASSERT_EQ(GetUserCtrl()->GetUserNum(&users), 0);
    EXPECT_EQ(users, 2u);
}

TEST_F(PushLogon, ReLoginsInARowNeverFillTheTable)
{
    Registers::Get().Reset(0, 0);
    int32_t last = -1;
    // Goes 16 logins past the table's size. Were one slot left behind at each re-login, the table
    // would be full after kMaxUsers of them and a later login would fail.
    for (int i = 0; i < kMaxUsers + 16; ++i) {
        const int32_t user = LogIn(Login());
        ASSERT_GE(user, 0) << "re-login " << i;
        last = user;
    }
    uint32_t users = 0;
    ASSERT_EQ(GetUserCtrl()->GetUserNum(&users), 0);
    EXPECT_EQ(users, 1u);
    EXPECT_EQ(GetUserCtrl()->CheckUserIndexValid(last), 0);
    // One heart link is left, with its device connection.
    EXPECT_TRUE(usertest::WaitUntil([&] { return m_dev->OpenConnections() == 1; }, 30000))
        << m_dev->OpenConnections();
}

TEST_F(PushLogon, TheDeviceBeatsAndIsHeldAlive)
{
    Registers::Get().Reset(0, 0);
    uint64_t conn = 0;
    const int32_t user = LogIn(Login(), &conn);
    ASSERT_GE(user, 0);
    simdev::Heartbeats beats(*m_dev);
    // A beat each 10 s lies within the 15 s period of the login. Eight of them take about 80 s of
    // device time, more than four periods, 60 s.
    beats.Start(conn, 10000);
    // Four periods of device time with beats: no loss, every beat answered.
    ASSERT_TRUE(usertest::WaitUntil([&] { return beats.Sent(conn) >= 8; }, 60000));
    // Stopped before the count is read, so that no further beat is sent between the count and the
    // wait for the answers. The one added there is the login's answer.
    beats.Stop(conn);
    const uint32_t sent = beats.Sent(conn);
    EXPECT_TRUE(WaitAnswer(conn, 1 + sent));
    EXPECT_EQ(Exceptions::Get().Count(0x8000, user), 0u);
}

// A request that no module takes is closed, answered only where it has an answer.
TEST_F(PushLogon, RequestsNoModuleTakesAreClosed)
{
    // Reconnecting is switched off so that the third row is refused. The flag in its content is
    // what makes that request a reconnect.
    GetGlobalCtrl()->SetReconnect(0, 5000);
    Bytes preview(28 + 4, 0);
    preview[11] = 1;  // reconnect flag
    simdev::PutBe16(&preview[24], 4);
    const struct {
        const char* what;
        Bytes request;
        bool answered;
        uint8_t status;
    } rows[] = {
        {"unknown command", simdev::MakePushMessage(0x99999, Bytes(8, 1)), false, 0},
        {"device logout", simdev::MakePushMessage(0x10100, Bytes(4, 0)), false, 0},
        {"reconnect while reconnecting is off", simdev::MakePushMessage(0x30000, preview), true, 13},
        {"short login", simdev::MakePushMessage(0x10000, Bytes(40, 0)), true, 33},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const uint64_t conn = Open(r.request);
        ASSERT_NE(conn, 0u);
        EXPECT_TRUE(Closed(conn));
        // The device may see the close before it has parsed what came with it.
        if (r.answered) {
            ASSERT_TRUE(WaitAnswer(conn));
            const std::vector<simdev::Request> got = Answers(conn);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].push.byte6, r.status);
        } else {
            EXPECT_TRUE(m_dev->GetRecorder().ReceivedBytes(conn).empty());
        }
    }
    // The setting is not part of the fixture's server but of the global control, so it is put back
    // for the tests that follow.
    GetGlobalCtrl()->SetReconnect(1, 5000);
}

// Straight into the server's entry: heads and lengths the listener's reader
// would not frame that way.
TEST(Process3GQuest, MalformedMessagesCloseTheConnectionUnanswered)
{
    // A well-formed message of 32 head bytes and 8 content bytes, with the content length at
    // offset 28. The rows made from it each spoil one thing, so a refusal can be laid to that.
    const Bytes good = simdev::MakePushMessage(0x99999, Bytes(8, 0));
    // The older head form, 20 bytes with no content; its row drops the last byte and leaves 19.
    const Bytes old = simdev::MakePushMessage(0x10000, {}, 1, 20);
    Bytes longContent = good;
    simdev::PutBe32(&longContent[28], 9);  // one byte more than there is
    Bytes wrapping = good;
    // Added to the 32-byte head in 32 bits this length wraps to 16, less than the 40 bytes there
    // are. A check that adds before it compares would let it through.
    simdev::PutBe32(&wrapping[28], 0xFFFFFFF0u);
    Bytes version2 = good;
    version2[4] = 2;
    const struct {
        const char* what;
        Bytes message;
    } rows[] = {
        {"content past the data", longContent},
        {"content length that wraps", wrapping},
        {"head of no accepted form", version2},
        {"shorter than any head", Bytes(good.begin(), good.begin() + 12)},
        {"old head cut short", Bytes(old.begin(), old.begin() + 19)},
    };
    // One session takes all rows, so a refused message must leave it able to take the next.
    CListenSession s;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        XRT_ADDR_T peer{};
        // The session takes over sv[0] and has to close it on refusal, which is why only sv[1] is
        // closed here. The read then returns 0 for the end of the stream; an answer would give a
        // positive count instead.
        EXPECT_EQ(s.Process3GQuest(r.message.data(), uint32_t(r.message.size()), &peer, sv[0]), -1);
        uint8_t b[64];
        EXPECT_EQ(read(sv[1], b, sizeof b), 0);  // closed, nothing said
        close(sv[1]);
    }
}

}  // namespace

namespace {

// The address service of a UDP server: the sender's address and port come back.
TEST_F(PushLogon, TheUdpServerAnswersAddressQueries)
{
    int32_t udp = -1;
    uint16_t port = 0;
    // A port found free can be taken by another process before the server binds it, so a failed
    // start is tried again with a new port.
    for (int tries = 0; tries < 5 && udp < 0; ++tries) {
        port = FreePort();
        if (m_engine->StartServer("127.0.0.1", port, 1, &udp, 1) != 0) {
            udp = -1;
        }
    }
    ASSERT_GE(udp, 0);
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    // 40000 is 0x9C40, whose two bytes differ: with the byte order swapped it would come back as
    // 0x409C = 16540 and fail the check.
    from.sin_port = htons(40000);
    if (bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        from.sin_port = 0;  // 40000 is taken on this machine: any port shows the rule
        ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        socklen_t len = sizeof from;
        getsockname(s, reinterpret_cast<sockaddr*>(&from), &len);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    Bytes noMagic = simdev::MakeUdpPushRequest(0x111420);
    noMagic[0] = 0;
    Bytes otherCommand = simdev::MakeUdpPushRequest(0x111421);
    Bytes good = simdev::MakeUdpPushRequest(0x111420);
    // The sequence marks this request. Both others go out ahead of it, so an answer to either
    // would be likely to come first and would show another sequence.
    simdev::PutBe32(&good[12], 0x5151);
    for (const Bytes* b : {&noMagic, &otherCommand, &good}) {
        ASSERT_EQ(sendto(s, b->data(), b->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(b->size()));
    }
    // Only the last is answered: the first answer to come is its own.
    pollfd p{s, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    uint8_t a[256];
    const ssize_t n = recv(s, a, sizeof a, 0);
    // 32 head bytes and 28 content bytes, as in the login's answer. The content begins at 32 with
    // the IPv4 address; the port is at 56.
    ASSERT_EQ(n, 60);
    EXPECT_EQ(simdev::GetBe32(a + 8), 0x111420u);
    EXPECT_EQ(simdev::GetBe32(a + 12), 0x5151u);
    EXPECT_EQ(a[4], 3);
    EXPECT_EQ(a[5], 32);
    EXPECT_EQ(a[7] & 0x80, 0x80);
    EXPECT_EQ(simdev::GetBe32(a + 16), 1u);
    const uint8_t ip[4] = {127, 0, 0, 2};
    EXPECT_EQ(std::memcmp(a + 32, ip, 4), 0);
    // Sixteen zero bytes, written as two hex digits each, make the 32 zeros.
    EXPECT_EQ(simdev::ToHex(a + 36, 16), std::string(32, '0'));
    // The socket address holds the port in network order, and GetBe16 gives a host number, so the
    // former is converted before they are compared.
    EXPECT_EQ(simdev::GetBe16(a + 56), ntohs(from.sin_port));
    EXPECT_EQ(simdev::GetBe16(a + 58), 0);
    EXPECT_EQ(poll(&p, 1, 0), 0);
    close(s);
    EXPECT_EQ(m_engine->StopListen_V30(udp), 0);
}

}  // namespace
