// The user table, its keep-alive and the commands over a user's link, against the
// simulated device on 127.0.0.2 with every wait a hundred times faster.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "UserTableTestSupport.h"
#include "base/usercontrol/CommandWithUser.h"

using namespace logintest;
using namespace usertest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

class UserTableEnvironment : public LoginEnvironment {
public:
    void SetUp() override
    {
        LoginEnvironment::SetUp();
        LogWatch::Get().Secret(kPassword);
        LogWatch::Get().Secret(kUser);
    }
};

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new UserTableEnvironment);

const uint32_t kKeepAlive = 0x10200;
const uint32_t kLogin = 0x10000;

simdev::DeviceOptions DeviceOpts(const std::string& base = "old")
{
    return Options("base " + base + "\n" + std::string(kAccount));
}

void AddRule(simdev::Device& d, const std::string& text) { d.GetScript().Add(MakeRule(text)); }

// Every test leaves the table empty, with the keep-alive at its defaults.
class UserTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, UserCount());
        GetGlobalCtrl()->SetKeepAlive(120000, 1);
        GetGlobalCtrl()->EnableRelogon(1);
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < kMaxUsers; ++i) {
            if (GetUserCtrl()->CheckUserIndexValid(i) == 0) {
                GetUserCtrl()->DelUser(i);
            }
        }
        EXPECT_EQ(0u, UserCount());
        GetGlobalCtrl()->SetKeepAlive(120000, 1);
        GetGlobalCtrl()->EnableRelogon(1);
    }
};

TEST_F(UserTable, RecordsKeepTheirWidthsAndTheSummaryItsMapping)
{
    FLK_DEVICE_INFO info;
    uint8_t* b = reinterpret_cast<uint8_t*>(&info);
    for (int i = 0; i < 80; ++i) {
        b[i] = static_cast<uint8_t>(i + 1);
    }
    USER_LOGIN_DATA data;
    std::memset(&data, 0xEE, sizeof data);
    FillDevSummary(&info, &data.struSummary);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(&data) + 216;
    // summary offset -> device info byte (+1 for the pattern)
    const int map[][2] = {{48, 51}, {49, 52}, {50, 53}, {51, 48}, {52, 49}, {53, 50}, {54, 54}, {55, 59},
                          {56, 60}, {57, 64}, {58, 65}, {59, 61}, {60, 66}, {61, 67}, {62, 62}, {63, 63},
                          {71, 69}, {72, 73}, {80, 55}, {81, 68}, {82, 74}};
    for (const auto& m : map) {
        EXPECT_EQ(m[1] + 1, s[m[0]]) << "summary byte " << m[0];
    }
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(i + 1, s[i]);
    }
    // Bytes the device does not own stay as they were.
    for (int off : {64, 65, 66, 67, 68, 69, 70, 73, 74, 75, 76, 77, 78, 79, 83}) {
        EXPECT_EQ(0xEE, s[off]) << "summary byte " << off;
    }
}

TEST_F(UserTable, UserIdsComeRoundRobinAndChecksGiveTheirCodes)
{
    simdev::Device d(DeviceOpts());
    UserCtrl* u = GetUserCtrl();
    int32_t a = LoginUser("127.0.0.2", d.TcpPort());
    int32_t b = LoginUser("127.0.0.2", d.TcpPort());
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    EXPECT_EQ(0, u->DelUser(a));
    EXPECT_EQ(2, LoginUser("127.0.0.2", d.TcpPort()));

    struct Check {
        int32_t index;
        int checked;
        uint32_t checkedError;
        int valid;
        uint32_t validError;
    } cases[] = {{2048, -1, 17, -1, 17}, {-1, -1, 17, -1, 17}, {0, -1, 102, -1, 47}, {1, 0, 0, 0, 0},
                 {2, 0, 0, 0, 0}, {3, -1, 102, -1, 47}};
    for (const Check& c : cases) {
        SCOPED_TRACE(c.index);
        SetLastErrorNumber(0);
        EXPECT_EQ(c.checked, u->CheckUserIndex(c.index));
        EXPECT_EQ(c.checkedError, GetLastErrorNumber());
        SetLastErrorNumber(0);
        EXPECT_EQ(c.valid, u->CheckUserIndexValid(c.index));
        EXPECT_EQ(c.validError, GetLastErrorNumber());
    }
    // A reserved entry (an asynchronous login still running) is not logged in.
    USER_LOGIN_DATA data = MakeLoginData("127.0.0.2", d.TcpPort());
    int32_t reserved = -1;
    ASSERT_EQ(0, u->AddUser(&data, &reserved, 1));
    EXPECT_EQ(3, reserved);
    EXPECT_EQ(-1, u->CheckUserIndex(reserved));
    EXPECT_EQ(102u, GetLastErrorNumber());
    EXPECT_EQ(0, u->CheckUserIndexValid(reserved));
    EXPECT_EQ(0u, u->GetUserState(reserved));
    u->SetAsynLogonResult(reserved, 0, nullptr);
    EXPECT_EQ(2u, u->GetUserState(reserved));
    EXPECT_EQ(-1, u->CheckUserIndex(reserved));
    EXPECT_EQ(102u, GetLastErrorNumber());

    EXPECT_EQ(0, u->DelUser(1));
    EXPECT_EQ(0, u->DelUser(2));
    EXPECT_EQ(0, u->DelUser(3));
    EXPECT_EQ(-1, u->DelUser(3));
    EXPECT_EQ(47u, GetLastErrorNumber());
    EXPECT_EQ(0, LoginUser("127.0.0.2", d.TcpPort()));
}

TEST_F(UserTable, TheTableHolds2048AndTheNextGets46)
{
    UserCtrl* u = GetUserCtrl();
    // Push-mode entries: the keep-alive has nothing to do with them.
    USER_LOGIN_DATA data = MakeLoginData("127.0.0.9", 9, 1);
    for (int32_t i = 0; i < kMaxUsers; ++i) {
        int32_t id = -1;
        ASSERT_EQ(0, u->AddUser(&data, &id, 0));
        ASSERT_EQ(i, id);
    }
    EXPECT_EQ(2048u, UserCount());
    int32_t id = 77;
    EXPECT_EQ(-1, u->AddUser(&data, &id, 0));
    EXPECT_EQ(46u, GetLastErrorNumber());
    EXPECT_EQ(77, id);
    // One freed in the middle is found by the search that starts after the last taken.
    ASSERT_EQ(0, u->DelUser(1000));
    ASSERT_EQ(0, u->AddUser(&data, &id, 0));
    EXPECT_EQ(1000, id);
}

TEST_F(UserTable, FindByAddressAndRefreshKeepOrRebuildTheAddress)
{
    UserCtrl* u = GetUserCtrl();
    USER_LOGIN_DATA data = MakeLoginData("127.0.0.5", 8000, 1);
    int32_t id = -1;
    ASSERT_EQ(0, u->AddUser(&data, &id, 0));
    int32_t found = 5;
    EXPECT_EQ(0, u->FindUserByAddress("127.0.0.5", &found));
    EXPECT_EQ(id, found);
    EXPECT_EQ(-1, u->FindUserByAddress("127.0.0.50", &found));
    EXPECT_EQ(-1, found);

    struct Row {
        const char* text;
        int result;
        const char* after;  // the address text afterwards
    } rows[] = {
        {"127.0.0.7", 0, "127.0.0.7"},
        {"localhost.localdomain.invalid.", -1, "127.0.0.7"},  // no resolution: the old address stays
        {"0.1.2.3", -1, "127.0.0.7"},
        {"1234567890.1234567", -1, "127.0.0.7"},
        {"::1", 0, "::1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The address text is the caller's; rewrite it in place as a new login would.
        USER_LOGIN_DATA* live = &usertable::g_entries[id].struLoginData;
        std::memset(live->sDevAddress, 0, sizeof live->sDevAddress);
        std::strcpy(live->sDevAddress, r.text);
        EXPECT_EQ(r.result, u->RefreshDevAddrByIndex(id));
        XRT_ADDR_T a;
        u->GetDevAddrByIndex(id, &a);
        char text[64];
        EXPECT_STREQ(r.after, XRT_GetAddrString(&a, text, sizeof text));
        EXPECT_EQ(8000, XRT_GetAddrPort(&a));
    }
}

TEST_F(UserTable, SessionCountersPerModuleAndTheExtraModule)
{
    UserCtrl* u = GetUserCtrl();
    USER_LOGIN_DATA data = MakeLoginData("127.0.0.5", 8000, 1);
    int32_t id = -1;
    ASSERT_EQ(0, u->AddUser(&data, &id, 0));
    int32_t before = 0;
    ASSERT_EQ(0, u->GetModuleSessionTotal(3, &before));
    EXPECT_EQ(0, u->IncModuleSession(3, id));
    EXPECT_EQ(0, u->IncModuleSession(3, id));
    EXPECT_EQ(-1, u->IncModuleSession(29, id));
    EXPECT_EQ(-1, u->IncModuleSession(3, 2048));
    int32_t total = 0;
    EXPECT_EQ(0, u->GetModuleSessionTotal(3, &total));
    EXPECT_EQ(before + 2, total);
    EXPECT_EQ(2u, usertable::g_entries[id].dwSessionCount.load());
    EXPECT_EQ(0, u->DecModuleSession(3, id));
    EXPECT_EQ(0, u->DecModuleSession(3, id));
    EXPECT_EQ(-1, u->GetModuleSessionTotal(29, &total));
    EXPECT_EQ(-1, u->GetModuleSessionTotal(3, nullptr));
    EXPECT_EQ(0u, usertable::g_entries[id].dwSessionCount.load());
    int32_t extra = 0;
    ASSERT_EQ(0, u->GetExtraSessionTotal(0, &extra));
    EXPECT_EQ(0, u->IncExtraSession(0));
    EXPECT_EQ(-1, u->IncExtraSession(1));
    int32_t extra2 = 0;
    EXPECT_EQ(0, u->GetExtraSessionTotal(0, &extra2));
    EXPECT_EQ(extra + 1, extra2);
    EXPECT_EQ(0, u->DecExtraSession(0));
    EXPECT_EQ(-1, u->GetExtraSessionTotal(1, &extra2));
}

TEST(CommandRecvTimeout, FactorsByCommand)
{
    GetGlobalCtrl()->SetRecvTimeOut(5000);
    struct Row {
        uint32_t command;
        uint32_t timeout;
        uint32_t expected;
    } rows[] = {{0x110010, 0, 60000}, {0x20A01, 0, 30000}, {0x111051, 0, 15000}, {0x123456, 0, 5000},
                {0x110010, 2000, 2000}, {0x30009, 0, 60000}, {0xFF1111, 0, 15000}, {0x110061, 0, 30000}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.expected, GetCommandRecvTimeout(r.command, r.timeout)) << std::hex << r.command;
    }
    GetGlobalCtrl()->SetRecvTimeOut(kLoginTestRecvTimeout);
}

// ---- the keep-alive, one pass at a time ----

// A device whose port can go away (connections refused) and come back, with every
// keep-alive answered whatever the session.
class FlakyDevice {
public:
    FlakyDevice() { Up(); }
    void Up()
    {
        simdev::DeviceOptions o = DeviceOpts();
        o.port = m_port;
        o.tcp6 = false;
        // The old listener's connections may still hold the port for a moment.
        for (int i = 0; i < 500 && !m_device; ++i) {
            try {
                m_device.reset(new simdev::Device(o));
            } catch (const std::runtime_error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(m_device != nullptr);
        m_port = m_device->TcpPort();
        AddRule(*m_device, "cmd=0x10200 any-session status=1");
    }
    void Down() { m_device.reset(); }
    uint16_t Port() const { return m_port; }
    simdev::Device& Get() { return *m_device; }

private:
    uint16_t m_port = 0;
    std::unique_ptr<simdev::Device> m_device;
};

void Pass(int32_t id) { usertable::UserExchangeWorker(reinterpret_cast<void*>(static_cast<intptr_t>(id))); }

TEST_F(UserTable, KeepAliveReportsAfterTheFailureCountAndClearsOnSuccess)
{
    FlakyDevice dev;
    // Push-mode: the keep-alive thread leaves it alone, and the test runs the passes.
    int32_t id = LoginUser("127.0.0.2", dev.Port(), 1);
    ASSERT_GE(id, 0);
    GetGlobalCtrl()->SetKeepAlive(30000, 3);
    // 'd' down, 'u' up; the flag after each pass.
    struct Row {
        const char* passes;
        const char* flags;
    } rows[] = {
        {"dddu", "0010"},
        {"ddudu", "00010"},  // a plain success does not reset the count
        {"ddddddu", "0011110"},  // the flag stays until a success clears it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.passes);
        // Start from a clean count: a report resets it.
        dev.Down();
        while (ReportFlag(id) == 0) {
            Pass(id);
        }
        dev.Up();
        Pass(id);
        ASSERT_EQ(0, ReportFlag(id));
        std::string seen;
        for (const char* p = r.passes; *p != 0; ++p) {
            if (*p == 'd') {
                dev.Down();
            } else {
                dev.Up();
            }
            Pass(id);
            seen += static_cast<char>('0' + ReportFlag(id));
        }
        EXPECT_EQ(r.flags, seen);
    }
    // Other failures are reported at once.
    dev.Up();
    dev.Get().GetScript().Clear();
    AddRule(dev.Get(), "cmd=0x10200 any-session status=13");
    Pass(id);
    EXPECT_EQ(1, ReportFlag(id));
}

TEST_F(UserTable, KeepAliveStatus30LogsInOncePerPass)
{
    simdev::Device d(DeviceOpts());
    AddRule(d, "cmd=0x10200 status=1");
    int32_t id = LoginUser("127.0.0.2", d.TcpPort(), 1);
    ASSERT_GE(id, 0);
    uint32_t oldSession = GetUserCtrl()->GetDevUserIDByIndex(id);
    d.Reboot();
    size_t mark = d.GetRecorder().Requests().size();
    Pass(id);
    // The pass, the probe, the new login, and the pass again at once.
    EXPECT_EQ((std::vector<uint32_t>{kKeepAlive, kKeepAlive, kLogin, kKeepAlive}), Commands(d, mark));
    EXPECT_NE(oldSession, GetUserCtrl()->GetDevUserIDByIndex(id));
    EXPECT_EQ(0, ReportFlag(id));

    // A device that forgets every session: one login in the pass, no more.
    d.GetScript().Clear();
    AddRule(d, "cmd=0x10200 any-session status=30");
    mark = d.GetRecorder().Requests().size();
    Pass(id);
    EXPECT_EQ((std::vector<uint32_t>{kKeepAlive, kKeepAlive, kLogin, kKeepAlive}), Commands(d, mark));
    EXPECT_EQ(1, ReportFlag(id));
}

}  // namespace

namespace {

// ---- commands over a user's link ----

const uint32_t kCommand = 0x20000;

class Commands30 : public UserTable {
protected:
    void SetUp() override
    {
        UserTable::SetUp();
        m_device.reset(new simdev::Device(DeviceOpts()));
        AddRule(*m_device, "cmd=0x20000 status=1 body=0102030405060708");
        AddRule(*m_device, "cmd=0x10200 status=1");
        m_id = LoginUser("127.0.0.2", m_device->TcpPort());
        ASSERT_GE(m_id, 0);
    }
    int Send(uint32_t* actual)
    {
        uint8_t buf[32] = {0};
        int r = SimpleCommandToDvr(m_id, kCommand, "ab", 2, 0, buf, sizeof buf, actual, 0, 0);
        if (r == 0) {
            EXPECT_EQ(0, std::memcmp(buf, "\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        }
        return r;
    }
    std::vector<uint32_t> Sessions(size_t from)
    {
        std::vector<uint32_t> out;
        std::vector<simdev::Request> reqs = m_device->GetRecorder().Requests();
        for (size_t i = from; i < reqs.size(); ++i) {
            out.push_back(reqs[i].head.userId);
        }
        return out;
    }
    std::unique_ptr<simdev::Device> m_device;
    int32_t m_id = -1;
};

TEST_F(Commands30, AForgottenSessionIsLoggedInAgainAndTheCommandRepeated)
{
    uint32_t actual = 0;
    ASSERT_EQ(0, Send(&actual));
    EXPECT_EQ(8u, actual);
    uint32_t oldSession = GetUserCtrl()->GetDevUserIDByIndex(m_id);
    m_device->Reboot();
    size_t mark = m_device->GetRecorder().Requests().size();
    ASSERT_EQ(0, Send(&actual));
    EXPECT_EQ(8u, actual);
    uint32_t newSession = GetUserCtrl()->GetDevUserIDByIndex(m_id);
    EXPECT_NE(oldSession, newSession);
    EXPECT_EQ((std::vector<uint32_t>{kCommand, kKeepAlive, kLogin, kCommand}), Commands(*m_device, mark));
    std::vector<uint32_t> s = Sessions(mark);
    ASSERT_EQ(4u, s.size());
    EXPECT_EQ(oldSession, s[0]);
    EXPECT_EQ(oldSession, s[1]);
    EXPECT_EQ(newSession, s[3]);
}

TEST_F(Commands30, WithReLogonOffTheCommandFailsWith47)
{
    GetGlobalCtrl()->EnableRelogon(0);
    m_device->Reboot();
    size_t mark = m_device->GetRecorder().Requests().size();
    uint32_t actual = 99;
    EXPECT_EQ(-1, Send(&actual));
    EXPECT_EQ(47u, GetLastErrorNumber());
    EXPECT_EQ((std::vector<uint32_t>{kCommand}), Commands(*m_device, mark));
    EXPECT_EQ(-1, ReLogonDevice(m_id));
    EXPECT_EQ(47u, GetLastErrorNumber());
}

TEST_F(Commands30, ADeviceThatKeepsAnswering30GetsOneReLogon)
{
    m_device->GetScript().Clear();
    AddRule(*m_device, "cmd=0x20000 any-session status=30");
    AddRule(*m_device, "cmd=0x10200 status=1");
    size_t mark = m_device->GetRecorder().Requests().size();
    uint32_t actual = 0;
    EXPECT_EQ(-1, Send(&actual));
    EXPECT_EQ(47u, GetLastErrorNumber());
    // The probe finds the session alive: no login, one repeat, then the call gives up.
    EXPECT_EQ((std::vector<uint32_t>{kCommand, kKeepAlive, kCommand}), Commands(*m_device, mark));
}

// Without a reply buffer the link reads the body into one of its own; that one,
// and the one a refusal with a body leaves on each try, must not outlive the call
// (the leak checker at exit says so).
TEST_F(Commands30, WithoutAReplyBufferNoBodyIsLeftBehind)
{
    uint32_t actual = 0;
    EXPECT_EQ(0, SimpleCommandToDvr(m_id, kCommand, "ab", 2, 0, nullptr, 0, &actual, 0, 0));
    EXPECT_EQ(8u, actual);
    m_device->GetScript().Clear();
    AddRule(*m_device, "cmd=0x20000 any-session status=30 body=0102030405060708");
    AddRule(*m_device, "cmd=0x10200 status=1");
    size_t mark = m_device->GetRecorder().Requests().size();
    EXPECT_EQ(-1, SimpleCommandToDvr(m_id, kCommand, "ab", 2, 0, nullptr, 0, &actual, 0, 0));
    EXPECT_EQ(47u, GetLastErrorNumber());
    EXPECT_EQ((std::vector<uint32_t>{kCommand, kKeepAlive, kCommand}), Commands(*m_device, mark));
    // With a buffer of the caller's, the repeat reads into that buffer again.
    uint8_t buf[16] = {0};
    EXPECT_EQ(-1, SimpleCommandToDvr(m_id, kCommand, "ab", 2, 0, buf, sizeof buf, &actual, 0, 0));
    EXPECT_EQ(0, std::memcmp(buf, "\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}

// The keep-alive and the re-login's probe read no reply body: one the device
// adds anyway must not be left behind (the leak checker at exit says so).
TEST_F(Commands30, KeepAliveAndProbeBodiesAreNotLeftBehind)
{
    m_device->GetScript().Clear();
    AddRule(*m_device, "cmd=0x10200 status=1 body=0102030405060708");
    size_t mark = m_device->GetRecorder().Requests().size();
    EXPECT_EQ(0, ReLogonDevice(m_id));
    Pass(m_id);
    std::vector<uint32_t> sent = Commands(*m_device, mark);
    EXPECT_GE(std::count(sent.begin(), sent.end(), kKeepAlive), 2);
    EXPECT_EQ(0, ReportFlag(m_id));
}

TEST_F(Commands30, ReLogonOnAWorkingSessionSendsOnlyTheProbe)
{
    size_t mark = m_device->GetRecorder().Requests().size();
    uint32_t session = GetUserCtrl()->GetDevUserIDByIndex(m_id);
    EXPECT_EQ(0, ReLogonDevice(m_id));
    EXPECT_EQ((std::vector<uint32_t>{kKeepAlive}), Commands(*m_device, mark));
    EXPECT_EQ(session, GetUserCtrl()->GetDevUserIDByIndex(m_id));
}

TEST_F(Commands30, BadUsersAndUnscriptedCommands)
{
    uint32_t actual = 5;
    uint8_t buf[8];
    EXPECT_EQ(-1, SimpleCommandToDvr(2048, kCommand, nullptr, 0, 0, buf, 8, &actual, 0, 0));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, SimpleCommandToDvr(m_id + 1, kCommand, nullptr, 0, 0, buf, 8, &actual, 0, 0));
    EXPECT_EQ(102u, GetLastErrorNumber());
    // The device refuses an unknown command with status 13: no re-login.
    size_t mark = m_device->GetRecorder().Requests().size();
    EXPECT_EQ(-1, SimpleCommandToDvr(m_id, 0x20001, nullptr, 0, 0, buf, 8, &actual, 0, 0));
    EXPECT_EQ((std::vector<uint32_t>{0x20001}), Commands(*m_device, mark));
    // A push-mode user has no heart link yet.
    USER_LOGIN_DATA data = MakeLoginData("127.0.0.2", m_device->TcpPort(), 1);
    int32_t push = -1;
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&data, &push, 0));
    mark = m_device->GetRecorder().Requests().size();
    EXPECT_EQ(-1, SimpleCommandToDvr(push, kCommand, nullptr, 0, 0, buf, 8, &actual, 0, 0));
    EXPECT_EQ(12u, GetLastErrorNumber());
    EXPECT_EQ(0u, actual);
    EXPECT_EQ(mark, m_device->GetRecorder().Requests().size());
}

TEST_F(Commands30, ContentTravelsAfterItsHead)
{
    struct Row {
        uint32_t command;
        std::string content;  // hex
        std::string rule;
        std::string headBody;  // hex
        std::string sentContent;
    } rows[] = {
        {0x1111ED, "000102030405060708090a0b0c0d0e0f10111213", "cmd=0x1111ED no-reply content=raw:4 uses=1",
         "000102030405060708090a0b0c0d0e0f", "10111213"},
        {0x20A01, "a1a2a3a4a5", "cmd=0x20A01 no-reply content=raw:5 uses=1", "00000005", "a1a2a3a4a5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        AddRule(*m_device, r.rule + " content-reply=0000000c0000000100000000");
        simdev::Bytes content;
        ASSERT_TRUE(simdev::ParseHex(r.content, content));
        size_t mark = m_device->GetRecorder().Requests().size();
        EXPECT_EQ(0, SendContentWithUser(m_id, r.command, content.data(), static_cast<uint32_t>(content.size())));
        std::vector<simdev::Request> reqs = m_device->GetRecorder().Requests();
        ASSERT_EQ(mark + 2, reqs.size());
        EXPECT_EQ(r.command, reqs[mark].head.command);
        EXPECT_EQ(r.headBody, simdev::ToHex(reqs[mark].body));
        EXPECT_EQ(r.sentContent, simdev::ToHex(reqs[mark + 1].raw));
    }
    // A 16-byte content under 0x1111ED is all head: the content after it is empty.
    AddRule(*m_device, "cmd=0x1111ED raw=0000000c0000000100000000");
    uint8_t head16[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    size_t mark = m_device->GetRecorder().Requests().size();
    EXPECT_EQ(0, SendContentWithUser(m_id, 0x1111ED, head16, 16));
    std::vector<simdev::Request> reqs = m_device->GetRecorder().Requests();
    ASSERT_EQ(mark + 1, reqs.size());
    EXPECT_EQ("09090909090909090909090909090909", simdev::ToHex(reqs[mark].body));
    // Refused content and a status from the device.
    EXPECT_EQ(-1, SendContentWithUser(m_id, 0x1111ED, head16, 15));
    EXPECT_EQ(17u, GetLastErrorNumber());
    EXPECT_EQ(-1, SendContentWithUser(m_id, 0x20A02, nullptr, 4));
    EXPECT_EQ(17u, GetLastErrorNumber());
    AddRule(*m_device, "cmd=0x20A02 no-reply content=raw:2 content-reply=0000000c0000000d00000000");
    EXPECT_EQ(-1, SendContentWithUser(m_id, 0x20A02, head16, 2));
    EXPECT_EQ(23u, GetLastErrorNumber());  // status 13
}

}  // namespace

namespace {

// ---- the keep-alive thread (the races have programs of their own) ----

size_t CountOf(simdev::Device& d, uint32_t command, size_t from = 0)
{
    size_t n = 0;
    for (uint32_t c : Commands(d, from)) {
        n += c == command ? 1 : 0;
    }
    return n;
}

TEST_F(UserTable, TheKeepAliveRunsWhileDirectUsersAreIn)
{
    simdev::Device d(DeviceOpts());
    AddRule(d, "cmd=0x10200 status=1");
    GetGlobalCtrl()->SetKeepAlive(30000, 1);
    EXPECT_FALSE(usertable::KeepAliveRunning());
    // Push-mode users start nothing.
    USER_LOGIN_DATA push = MakeLoginData("127.0.0.2", d.TcpPort(), 1);
    int32_t pushId = -1;
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&push, &pushId, 0));
    EXPECT_FALSE(usertable::KeepAliveRunning());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int32_t id = LoginUser("127.0.0.2", d.TcpPort());
        ASSERT_GE(id, 0);
        EXPECT_TRUE(usertable::KeepAliveRunning());
        size_t mark = d.GetRecorder().Requests().size();
        // Passes come at the period (300 ms at this scale); each sends one keep-alive.
        EXPECT_TRUE(WaitUntil([&] { return CountOf(d, kKeepAlive, mark) >= 2; }));
        EXPECT_EQ(0, ReportFlag(id));
        ASSERT_EQ(0, GetUserCtrl()->DelUser(id));
        EXPECT_FALSE(usertable::KeepAliveRunning());
        size_t after = d.GetRecorder().Requests().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(after, d.GetRecorder().Requests().size());
    }
    EXPECT_EQ(0, GetUserCtrl()->DelUser(pushId));
}

}  // namespace

namespace {

TEST_F(UserTable, ShutDownFreesEveryUserWithoutALogout)
{
    simdev::Device d(DeviceOpts());
    AddRule(d, "cmd=0x10200 status=1");
    int32_t a = LoginUser("127.0.0.2", d.TcpPort());
    int32_t b = LoginUser("127.0.0.2", d.TcpPort());
    USER_LOGIN_DATA push = MakeLoginData("127.0.0.2", d.TcpPort(), 1);
    int32_t c = -1;
    ASSERT_EQ(0, GetUserCtrl()->AddUser(&push, &c, 0));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(0, GetUserCtrl()->IncModuleSession(2, b));
    size_t mark = d.GetRecorder().Requests().size();
    EXPECT_EQ(0, usertable::CloseAllUserLinks());
    EXPECT_EQ(0u, UserCount());
    EXPECT_FALSE(usertable::KeepAliveRunning());
    for (int32_t id : {a, b, c}) {
        EXPECT_EQ(-1, GetUserCtrl()->CheckUserIndexValid(id));
    }
    EXPECT_EQ(0u, CountOf(d, 0x10100, mark));
    GetUserCtrl()->DecModuleSession(2, b);  // the module count goes back; the user is gone
}

}  // namespace
