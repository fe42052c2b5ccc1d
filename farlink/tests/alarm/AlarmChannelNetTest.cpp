// The alarm channel against the simulated device on 127.0.0.2: the arming
// command and body each login asks for, silence and loss detected by the
// time-out proxy and answered by re-arming (or by the loss report when
// reconnecting is off), a close during the reconnect wait, the module's cap,
// and the re-login after a reply of 30. Times run on the scaled time base.
#include <sys/resource.h>

#include <algorithm>

#include "AlarmTestSupport.h"

using namespace alarmtest;
using simdev::Bytes;

namespace {

// One proxy tick (5000 ms) is 250 ms of real time.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.05", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AlarmEnvironment);

// Each test starts with an empty Collector and with reconnecting on at a 5000 ms interval, so a
// test that wants another setting changes it after SetUp. TearDown logs every user out and then
// expects no live alarm session and no registered link, so a test that leaves a channel open fails
// in its own name and not in the next one.
class AlarmChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        Collector::Get().Clear();
        GetGlobalCtrl()->SetReconnect(1, 5000);
    }
    void TearDown() override
    {
        LogoutAll();
        EXPECT_EQ(0, CAlarmEngine::LiveCount());
        EXPECT_EQ(0u, RegisteredLinkCount());
    }
};

// The first two rows sit on either side of the boundary: 0x0300209B still gets 0x30400, and one
// build higher gets 0x111020. The third row shows that a nonzero command is sent as passed, even
// where the version would choose the other one.
TEST_F(AlarmChannel, CommandZeroChoosesTheArmingCommandByDeviceVersion)
{
    struct Case {
        uint32_t version;
        uint32_t command;  // passed
        uint32_t expected;
    };
    const Case cases[] = {
        {0x0300209B, 0, 0x30400},
        {0x0300209C, 0, 0x111020},
        {0x0300209C, 0x30400, 0x30400},  // the oldest export passes its command itself
    };
    for (const Case& c : cases) {
        DeviceTraits traits;
        traits.version = c.version;
        auto dev = MakeDevice(traits);
        int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
        ASSERT_GE(user, 0);
        int32_t handle = -1;
        ASSERT_EQ(0, Arm(user, c.command, &handle)) << GetLastErrorNumber();
        std::vector<simdev::Request> arms = ArmRequests(*dev);
        ASSERT_EQ(1u, arms.size());
        EXPECT_EQ(c.expected, arms[0].head.command) << std::hex << c.version;
        EXPECT_EQ(0, Disarm(handle));
        // The logout comes while this round's device still exists, because dev is destroyed at the
        // end of the loop body and the next round starts another one.
        LogoutAll();
    }
}

// Each row changes one input of the rule and compares the whole body. Byte 6, the confirmation
// request, is expected as 1 for A 0, B 1 and ability 0x10; setting A to 1 or taking the ability
// away turns it to 0 while the other bytes stay as they were.
TEST_F(AlarmChannel, ArmingBodyFollowsCapabilityParameterAndConfirmationRule)
{
    auto param = [](uint32_t size, uint8_t a, uint8_t b) {
        ALARM_ARM_PARAM p;
        std::memset(&p, 0, sizeof p);
        p.dwSize = size;
        p.byOptionA = a;
        p.byOptionB = b;
        // C and D get different nonzero values, so a body that drops them or swaps them cannot
        // match bytes 7 and 8.
        p.byOptionC = 0x33;
        p.byOptionD = 0x44;
        return p;
    };
    const Bytes zeros(20, 0);
    auto body = [](uint8_t a, uint8_t b, uint8_t confirm) {
        Bytes x(20, 0);
        // The length goes out big-endian, 00 00 00 14, whereas dwSize in the parameter is an
        // ordinary host integer.
        simdev::PutBe32(&x[0], 20);
        x[4] = a;
        x[5] = b;
        x[6] = confirm;
        x[7] = 0x33;
        x[8] = 0x44;
        return x;
    };
    struct Case {
        const char* what;
        uint8_t capB;
        uint8_t capE;
        bool withParam;
        ALARM_ARM_PARAM p;
        Bytes expected;
    };
    const Case cases[] = {
        {"no body without bit 0x04", 0x00, 0x10, true, param(20, 0, 1), {}},
        {"no parameter: 20 zero bytes", 0x04, 0x10, false, param(0, 0, 0), zeros},
        {"size 19: 20 zero bytes", 0x04, 0x10, true, param(19, 0, 1), zeros},
        {"A 0, B 1, ability 0x10: confirmation asked", 0x04, 0x10, true, param(20, 0, 1), body(0, 1, 1)},
        {"A 1: no confirmation", 0x04, 0x10, true, param(20, 1, 1), body(1, 1, 0)},
        {"no ability bit: no confirmation", 0x04, 0x00, true, param(20, 0, 1), body(0, 1, 0)},
    };
    for (const Case& c : cases) {
        DeviceTraits traits;
        traits.capB = c.capB;
        traits.capE = c.capE;
        auto dev = MakeDevice(traits);
        int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
        ASSERT_GE(user, 0) << c.what;
        int32_t handle = -1;
        ASSERT_EQ(0, Arm(user, 0, &handle, c.withParam ? &c.p : nullptr)) << c.what << " " << GetLastErrorNumber();
        std::vector<simdev::Request> arms = ArmRequests(*dev);
        ASSERT_EQ(1u, arms.size()) << c.what;
        EXPECT_EQ(simdev::ToHex(c.expected), simdev::ToHex(arms[0].body)) << c.what;
        EXPECT_EQ(0, Disarm(handle));
        LogoutAll();
    }
}

// The device's last armed connection.
uint64_t ArmedConnection(simdev::Device& d)
{
    // The newest arming is the last element, so after a re-arming this gives the new connection
    // and not the lost one. The result is 0 when the device has seen no arming.
    std::vector<simdev::Request> arms = ArmRequests(d);
    return arms.empty() ? 0 : arms.back().conn;
}

// The test arms once and then sends nothing itself until a second arming reaches the device. The
// gap between the two arrival times, both taken by the device, shows when the silence was judged.
TEST_F(AlarmChannel, SilenceRearmsAtTheSeventhTickThenAlarmsFlowAgain)
{
    auto dev = MakeDevice();
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    int32_t handle = -1;
    ASSERT_EQ(0, Arm(user, 0, &handle));
    std::vector<simdev::Request> first = ArmRequests(*dev);
    ASSERT_EQ(1u, first.size());
    ASSERT_TRUE(WaitArmRequests(*dev, 2, 20000));
    std::vector<simdev::Request> arms = ArmRequests(*dev);
    // Six ticks raise the count to the limit; the seventh starts the reconnect.
    const double tickNs = 5000.0 * 0.05 * 1e6;
    // A tick is 5000 x 0.05 = 250 ms of real time, so the bound is 1625 ms. It lies between the
    // sixth tick at 1500 ms and the seventh at 1750 ms, and a reconnect that starts one tick early
    // fails here.
    EXPECT_GE(double(arms[1].timeNs - first[0].timeNs), 6.5 * tickNs);
    std::vector<Collector::Exception> ex = Collector::Get().Exceptions(2);
    ASSERT_GE(ex.size(), 2u);
    // The order matters: the reconnect report has to come before the restored one, and the first
    // must carry the user and the handle of the original arming.
    EXPECT_EQ(kExceptionAlarmReconnect, ex[0].type);
    EXPECT_EQ(kExceptionAlarmRestored, ex[1].type);
    EXPECT_EQ(user, ex[0].user);
    EXPECT_EQ(handle, ex[0].handle);
    // The fresh link carries alarms.
    Bytes rec(24, 0);
    simdev::PutBe32(&rec[0], 3);
    // The alarm goes to the connection of the second arming, since the first link is the one given
    // up for its silence.
    ASSERT_TRUE(dev->Send(arms[1].conn, AlarmMessage(20, rec)));
    std::vector<Alarm> got = Collector::Get().Alarms(1);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1100, got[0].command);
    EXPECT_EQ(0, Disarm(handle));
}

TEST_F(AlarmChannel, LossWithReconnectOffReportsLostAndKeepsTheSession)
{
    GetGlobalCtrl()->SetReconnect(0, 5000);
    auto dev = MakeDevice();
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    int32_t handle = -1;
    ASSERT_EQ(0, Arm(user, 0, &handle));
    ASSERT_TRUE(dev->Drop(ArmedConnection(*dev), true));
    std::vector<Collector::Exception> ex = Collector::Get().Exceptions(1);
    ASSERT_EQ(1u, ex.size());
    EXPECT_EQ(kExceptionAlarmLost, ex[0].type);
    // Nothing re-arms; the session stays until it is closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The 600 ms of real time stand for 12000 ms on the scaled base, more than two reconnect
    // intervals, so a re-arming would have had time to show up as a second request.
    EXPECT_EQ(1u, ArmRequests(*dev).size());
    EXPECT_EQ(1, CAlarmEngine::LiveCount());
    EXPECT_EQ(0, Disarm(handle));
}

TEST_F(AlarmChannel, CloseDuringTheReconnectWaitReturnsPromptlyWithoutFurtherReports)
{
    // A long interval: the wait can only end through the close.
    GetGlobalCtrl()->SetReconnect(1, 600000);
    auto dev = MakeDevice(DeviceTraits(), 1, 256, false);
    // The two rules work in sequence: the first accepts one arming and is then used up, so the
    // re-arming after the drop meets status 13 and the channel enters its long wait.
    dev->GetScript().Add(logintest::MakeRule("cmd=0x111020 status=1 uses=1"));
    dev->GetScript().Add(logintest::MakeRule("cmd=0x111020 status=13"));
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    int32_t handle = -1;
    ASSERT_EQ(0, Arm(user, 0, &handle));
    ASSERT_TRUE(dev->Drop(ArmedConnection(*dev), false));
    ASSERT_TRUE(WaitArmRequests(*dev, 2, 20000));  // the refused re-arming
    std::vector<Collector::Exception> ex = Collector::Get().Exceptions(1);
    ASSERT_EQ(1u, ex.size());
    EXPECT_EQ(kExceptionAlarmReconnect, ex[0].type);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, Disarm(handle));
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(10));  // the wait alone is 30 s
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still a single report after the pause: the close ended the wait without adding a lost or a
    // restored report to the first reconnect report.
    EXPECT_EQ(1u, Collector::Get().Exceptions(0, 0).size());
}

TEST_F(AlarmChannel, StatusThirtyLogsInAgainAndArmsAgain)
{
    auto dev = MakeDevice(DeviceTraits(), 1, 256, false);
    ArmAccepted(*dev);
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    dev->Reboot();  // the arming meets a forgotten session: 30
    // The mark is taken after the first login and the reboot, so the list below holds just what
    // Arm caused.
    size_t mark = dev->GetRecorder().RequestCount();
    int32_t handle = -1;
    ASSERT_EQ(0, Arm(user, 0, &handle)) << GetLastErrorNumber();
    std::vector<uint32_t> cmds = usertest::Commands(*dev, mark);
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(0x111020u, cmds.front());
    EXPECT_EQ(0x111020u, cmds.back());
    // The expected course is arming, login, arming: the first 0x111020 is answered with 30, the
    // login opens a new session, and the second 0x111020 succeeds. Exactly two armings means that
    // no further retry took place.
    EXPECT_EQ(2u, std::count(cmds.begin(), cmds.end(), 0x111020u));
    EXPECT_NE(cmds.end(), std::find(cmds.begin(), cmds.end(), simdev::kCmdLoginCipher));
    EXPECT_EQ(0, Disarm(handle));
}

TEST_F(AlarmChannel, FailedReloginFailsTheSetupWithItsError)
{
    auto dev = MakeDevice(DeviceTraits(), 1, 256, false);
    ArmAccepted(*dev);
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    dev->Reboot();
    dev->GetScript().Add(logintest::MakeRule("cmd=0x10000 status=3 any-session"));
    // A start value other than -1 lets the check below prove that the failed call wrote the
    // handle.
    int32_t handle = 7;
    // Clearing the error first makes sure that the 1 read below was set by this call.
    SetLastErrorNumber(0);
    EXPECT_EQ(-1, Arm(user, 0, &handle));
    EXPECT_EQ(1u, GetLastErrorNumber());  // the refused login's error, not the arming's 47
    EXPECT_EQ(-1, handle);
    EXPECT_EQ(0, CAlarmEngine::LiveCount());
}

TEST_F(AlarmChannel, RepeatedThirtyWithSuccessfulReloginsIsBounded)
{
    auto dev = MakeDevice(DeviceTraits(), 1, 256, false);
    // Each arming is answered with 30 whatever session it carries, while logins still succeed, so
    // nothing but the retry limit can end the loop.
    dev->GetScript().Add(logintest::MakeRule("cmd=0x111020 status=30 any-session"));
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    int32_t handle = -1;
    EXPECT_EQ(-1, Arm(user, 0, &handle));
    EXPECT_EQ(47u, GetLastErrorNumber());
    EXPECT_EQ(4u, ArmRequests(*dev).size());  // the first attempt and three after re-logins
}

TEST_F(AlarmChannel, AllSlotsArmAndOneMoreGivesFortySix)
{
    rlimit lim;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
    // The device runs in the test's own process, so each link takes a descriptor at both ends. The
    // soft limit is raised only when the hard limit allows 4096.
    if (lim.rlim_cur < 4096 && lim.rlim_max >= 4096) {
        lim.rlim_cur = 4096;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    // Replies under load: this case does not count silences.
    SetAlarmTimeout(20000);
    auto dev = MakeDevice(DeviceTraits(), 2, 1200);
    std::vector<int32_t> handles;
    // A failed ASSERT returns from the test at once; this guard then still closes the handles
    // gathered so far and puts the time-out back. It is declared after handles and dev, so it runs
    // before either is destroyed.
    struct CloseAll {
        std::vector<int32_t>& h;
        ~CloseAll()
        {
            for (int32_t x : h) {
                Disarm(x);
            }
            SetAlarmTimeout(5000);
        }
    } closeAll{handles};
    int32_t user = usertest::LoginUser(dev->Address(), dev->TcpPort());
    ASSERT_GE(user, 0);
    KeepAlivePacer pacer(*dev);  // arming every slot outlasts the silence limit
    for (int i = 0; i < ALARM_NUM; ++i) {
        int32_t h = -1;
        ASSERT_EQ(0, Arm(user, 0, &h)) << i << " " << GetLastErrorNumber();
        handles.push_back(h);
    }
    int32_t h = -1;
    EXPECT_EQ(-1, Arm(user, 0, &h));
    EXPECT_EQ(46u, GetLastErrorNumber());
    // Every channel carries an alarm.
    std::vector<simdev::Request> arms = ArmRequests(*dev);
    // An exact count shows that the refused extra arming sent no request to the device, and that
    // no channel had to re-arm while the slots were being filled.
    ASSERT_EQ(size_t(ALARM_NUM), arms.size());
    Bytes rec(24, 0);
    for (const simdev::Request& r : arms) {
        ASSERT_TRUE(dev->Send(r.conn, AlarmMessage(20, rec)));
    }
    EXPECT_EQ(size_t(ALARM_NUM), Collector::Get().Alarms(ALARM_NUM, 20000).size());
    for (int32_t x : handles) {
        EXPECT_EQ(0, Disarm(x));
    }
    // The list is emptied because its handles are closed by now; otherwise the guard's destructor
    // would disarm each of them a second time.
    handles.clear();
}

}  // namespace
