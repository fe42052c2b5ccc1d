// A nested start's cleanup while asynchronous logins are queued or running, and the
// last cleanup after it, 500 rounds through the exports against simulated devices.
// Every login is answered through its callback exactly once, and nothing waits for
// ever.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "ExportTestSupport.h"

using namespace exporttest;

namespace {

const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> result{99};
};

void OnResult(int32_t, uint32_t result, FLK_DEVICE_INFO*, void* user)
{
    Outcome* o = static_cast<Outcome*>(user);
    o->result = result;
    o->calls.fetch_add(1);
}

int32_t LoginAsyn(uint16_t port, Outcome* o)
{
    FLK_LOGIN_PARAM p;
    std::memset(&p, 0, sizeof p);
    std::strcpy(p.sDeviceAddress, "127.0.0.2");
    p.wPort = port;
    std::strcpy(p.sUserName, kUser);
    std::strcpy(p.sPassword, kPassword);
    p.bUseAsynLogin = 1;
    p.cbLoginResult = OnResult;
    p.pUser = o;
    return FLK_Login_V40(&p, nullptr);
}

TEST(CleanupRace, ANestedCleanupWhileLoginsAreQueuedEndsEveryLoginOnce)
{
    simdev::DeviceOptions good = ProfileOptions("old");
    good.keepBytes = false;
    good.threads = 2;
    good.maxConnections = 1000;
    simdev::Device d(good);
    simdev::DeviceOptions refusing = ProfileOptions("old");
    refusing.refuse = true;
    simdev::Device r(refusing);
    // The outer start stays for the run, so that most rounds cost no start of the
    // SDK; one round in fifty ends it with the logins of the nested start queued.
    ASSERT_EQ(TRUE, FLK_Init());
    FLK_SetRecvTimeOut(kRecvTimeout);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(TRUE, FLK_Init());
        // Now and then more logins than the pool has threads, so that some wait in
        // its queue when the cleanups come.
        const int n = i % 100 == 50 ? 136 : 4;
        std::vector<std::unique_ptr<Outcome>> outs;
        std::vector<int32_t> ids;
        for (int k = 0; k < n; ++k) {
            outs.emplace_back(new Outcome);
            ids.push_back(LoginAsyn(k % 4 == 3 ? r.TcpPort() : d.TcpPort(), outs.back().get()));
            ASSERT_GE(ids.back(), 0) << k << " error " << FLK_GetLastError();
        }
        // The nested start's cleanup leaves the SDK started and its logins running.
        ASSERT_EQ(TRUE, FLK_Cleanup());
        ASSERT_NE(0xFFFFFFFFu, FLK_GetSDKVersion());
        if (i % 50 != 49) {
            for (int k = 0; k < n; ++k) {
                ASSERT_TRUE(WaitUntil([&] { return outs[k]->calls.load() == 1; })) << k;
                ASSERT_EQ(TRUE, FLK_Logout(ids[k])) << k;
            }
            SDK_STATE s;
            ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
            ASSERT_EQ(0u, s.dwTotalLoginNum);
        } else {
            // The last cleanup at once: running logins finish, queued ones fail, and
            // every callback has come when it returns.
            ASSERT_EQ(TRUE, FLK_Cleanup());
            ASSERT_EQ(0xFFFFFFFFu, FLK_GetSDKVersion());
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(1, outs[k]->calls.load()) << k;
            }
            ASSERT_EQ(TRUE, FLK_Init());
            FLK_SetRecvTimeOut(kRecvTimeout);
        }
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(1, outs[k]->calls.load()) << k;
            if (k % 4 == 3) {
                ASSERT_EQ(0u, outs[k]->result.load()) << k;
            }
        }
    }
    EXPECT_EQ(TRUE, FLK_Cleanup());
    EXPECT_EQ(0xFFFFFFFFu, FLK_GetSDKVersion());
}

}  // namespace
