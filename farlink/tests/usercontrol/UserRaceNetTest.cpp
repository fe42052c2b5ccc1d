// Re-logins racing a logout and each other, 500 rounds each against one simulated
// device. The time base runs ten times faster only: a re-login gives up after a
// hundred tries of the user's lock 50 ms apart, and that bound must outlast a
// re-login of the other thread on a loaded machine.
#include <atomic>
#include <thread>
#include <vector>

#include "UserTableTestSupport.h"
#include "base/usercontrol/CommandWithUser.h"

using namespace logintest;
using namespace usertest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.1", 1) == 0;

class RaceEnvironment : public LoginEnvironment {
public:
    void SetUp() override
    {
        LoginEnvironment::SetUp();
        LogWatch::Get().Secret(kPassword);
        LogWatch::Get().Secret(kUser);
    }
};

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new RaceEnvironment);

const uint32_t kLogin = 0x10000;
const uint32_t kCommand = 0x20000;

size_t CountOf(simdev::Device& d, uint32_t command, size_t from)
{
    size_t n = 0;
    for (uint32_t c : Commands(d, from)) {
        n += c == command ? 1 : 0;
    }
    return n;
}

class UserRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, UserCount());
        GetGlobalCtrl()->SetKeepAlive(120000, 1);
        GetGlobalCtrl()->EnableRelogon(1);
        simdev::DeviceOptions o = Options("base old\n" + std::string(kAccount));
        o.keepBytes = false;  // commands and sessions are all the rounds look at
        m_device.reset(new simdev::Device(o));
        m_device->GetScript().Add(MakeRule("cmd=0x10200 status=1"));
        m_device->GetScript().Add(MakeRule("cmd=0x20000 status=1"));
    }
    void TearDown() override
    {
        for (int32_t i = 0; i < kMaxUsers; ++i) {
            if (GetUserCtrl()->CheckUserIndexValid(i) == 0) {
                GetUserCtrl()->DelUser(i);
            }
        }
        EXPECT_EQ(0u, UserCount());
    }
    std::unique_ptr<simdev::Device> m_device;
};

TEST_F(UserRace, ALogoutDuringAReLogonEndsBoth)
{
    simdev::Device& d = *m_device;
    for (int i = 0; i < 500; ++i) {
        int32_t id = LoginUser("127.0.0.2", d.TcpPort());
        ASSERT_GE(id, 0);
        d.Reboot();
        std::thread relogon([id] { ReLogonDevice(id); });
        // The logout falls before, during or after the re-login's probe and login.
        for (int y = 0; y < i % 5; ++y) {
            std::this_thread::yield();
        }
        ASSERT_EQ(0, GetUserCtrl()->DelUser(id));
        relogon.join();
        ASSERT_EQ(-1, GetUserCtrl()->CheckUserIndexValid(id));
        ASSERT_EQ(0u, GetUserCtrl()->GetDevUserIDByIndex(id));  // nothing stored into the freed entry
    }
    EXPECT_EQ(0u, UserCount());
}

TEST_F(UserRace, TwoThreadsThatSee30LogInOnce)
{
    simdev::Device& d = *m_device;
    int32_t id = LoginUser("127.0.0.2", d.TcpPort());
    ASSERT_GE(id, 0);
    for (int i = 0; i < 500; ++i) {
        d.Reboot();
        size_t mark = d.GetRecorder().RequestCount();
        int results[2] = {-2, -2};
        uint32_t errors[2] = {0, 0};
        auto send = [&](int k) {
            results[k] = SimpleCommandToDvr(id, kCommand, nullptr, 0, 0, nullptr, 0, nullptr, 0, 0);
            errors[k] = GetLastErrorNumber();
        };
        std::thread a(send, 0);
        std::thread b(send, 1);
        a.join();
        b.join();
        ASSERT_EQ(0, results[0]) << i << " error " << errors[0];
        ASSERT_EQ(0, results[1]) << i << " error " << errors[1];
        ASSERT_EQ(1u, CountOf(d, kLogin, mark)) << i;
    }
}

}  // namespace
