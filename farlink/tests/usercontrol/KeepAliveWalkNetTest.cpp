// The last logout against a keep-alive pass that is walking the table. The period
// is scaled to a few milliseconds so that every round meets a pass: the logout
// comes before the pass, while it waits for its walk, or while it walks.
#include <atomic>
#include <thread>

#include "UserTableTestSupport.h"

using namespace logintest;
using namespace usertest;

namespace {

// 30 s of keep-alive period is 3 ms of real time.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.0001", 1) == 0;
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new LoginEnvironment);

const uint32_t kKeepAlive = 0x10200;

size_t KeepAlivesSeen(simdev::Device& d)
{
    size_t n = 0;
    for (uint32_t c : Commands(d)) {
        n += c == kKeepAlive ? 1 : 0;
    }
    return n;
}

void SpinFor(std::chrono::microseconds us)
{
    auto end = std::chrono::steady_clock::now() + us;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
}

TEST(KeepAliveWalk, TheLastLogoutWhileAPassWalksEndsBoth)
{
    simdev::Device d(Options("base old\n" + std::string(kAccount)));
    d.GetScript().Add(MakeRule("cmd=0x10200 any-session status=1"));
    GetGlobalCtrl()->SetKeepAlive(30000, 1);
    USER_LOGIN_DATA data = MakeLoginData("127.0.0.2", d.TcpPort());
    for (int i = 0; i < 500; ++i) {
        int32_t id = -1;
        ASSERT_EQ(0, GetUserCtrl()->AddUser(&data, &id, 0)) << i;
        if (i % 4 == 0) {
            // The table lock held past the period: the pass waits for its walk when
            // the logout comes, and the two meet at the lock in either order.
            XRT_MutexLock(&usertable::g_tableLock);
            std::atomic<int> result{-2};
            std::thread logout([&] { result = GetUserCtrl()->DelUser(id); });
            SpinFor(std::chrono::microseconds(4000 + 500 * (i % 8)));
            XRT_MutexUnlock(&usertable::g_tableLock);
            logout.join();
            ASSERT_EQ(0, result.load()) << i;
        } else {
            // Logouts spread over a period and a half, so some fall inside a walk.
            SpinFor(std::chrono::microseconds(350 * (i % 13)));
            ASSERT_EQ(0, GetUserCtrl()->DelUser(id)) << i;
        }
        ASSERT_FALSE(usertable::KeepAliveRunning()) << i;
        ASSERT_EQ(0u, UserCount()) << i;
    }
    // The passes did run between the logins and logouts.
    EXPECT_GT(KeepAlivesSeen(d), 0u);
    GetGlobalCtrl()->SetKeepAlive(120000, 1);
}

}  // namespace
