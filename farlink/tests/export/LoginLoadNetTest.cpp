// Many threads logging in and out of several devices at once, each reading its
// own last error between the calls; nothing is left in the table at the end.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ExportTestSupport.h"

using namespace exporttest;

namespace {

// Workers each repeat a login, a logout that must fail and a logout that must succeed, spread over
// four simulated devices. Each result is checked together with the last error that the same thread
// reads right after it. The workers add to two atomic counters, which the test thread compares
// after the joins before it reads the login count from the SDK state.
const bool kScaled = setenv("FARLINK_TIME_SCALE", "0.01", 1) == 0;

#ifndef LOGIN_LOAD_ROUNDS
#define LOGIN_LOAD_ROUNDS 25
#endif

class LoginLoad : public Started {};

TEST_F(LoginLoad, SixtyFourThreadsOnFourDevices)
{
    const int threads = 64;
    const int rounds = LOGIN_LOAD_ROUNDS;
    std::vector<std::unique_ptr<simdev::Device>> devices;
    for (const char* profile : {"old", "challenge", "cipher", "old"}) {
        simdev::DeviceOptions o = ProfileOptions(profile);
        o.threads = 2;
        o.maxConnections = 1000;
        o.keepBytes = false;
        devices.emplace_back(new simdev::Device(o));
    }
    std::atomic<int> logins{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop goes on changing it; the rest is taken by reference and
        // outlives the workers, which are joined below.
        workers.emplace_back([&, t] {
            uint16_t port = devices[t % 4]->TcpPort();
            for (int r = 0; r < rounds; ++r) {
                int32_t id = FLK_Login_V30("127.0.0.2", port, kUser, kPassword, nullptr);
                if (id < 0 || FLK_GetLastError() != 0) {
                    failures.fetch_add(1);
                    continue;
                }
                logins.fetch_add(1);
                // Another thread's errors never show here.
                if (FLK_Logout(-1) != FALSE || FLK_GetLastError() != 17) {
                    failures.fetch_add(1);
                }
                if (FLK_Logout(id) != TRUE || FLK_GetLastError() != 0) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(0, failures.load());
    // With the default of 25 rounds, 64 threads must make 1600 logins, with 16 threads on each
    // device.
    EXPECT_EQ(threads * rounds, logins.load());
    SDK_STATE s;
    ASSERT_EQ(TRUE, FLK_GetSDKState(&s));
    EXPECT_EQ(0u, s.dwTotalLoginNum);
}

}  // namespace
