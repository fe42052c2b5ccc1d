// 32 threads start, stop and force-close 10,000 sessions of one module; at the
// end every pool block is back and the counts are 0.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestModule.h"

using namespace flktest;

namespace {

// Drives one 512-slot session table from many threads and then checks that nothing leaked. Each
// thread starts sessions, remembers their indexes and ends them by index, by user or by the size
// of its list. Users and slots are shared between threads, so closes constantly hit sessions that
// others started. The totals are compared after the joins and a last close of everything.
TestModuleLoader<512> g_load;
using M = TestModule<512>;

TEST(BaseModuleStressTest, StartStopCloseFromManyThreads)
{
    LastErrorSlotCreate();
    const int kThreads = 32;
    const int kSessions = 10000;
    std::atomic<int> next{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int32_t> mine;
            // The shared counter gives each number to exactly one thread, so the total stays at
            // 10000 however the threads are scheduled.
            for (int n = next.fetch_add(1); n < kSessions; n = next.fetch_add(1)) {
                // Eight users for 32 threads means four threads per user, so a close by user also
                // ends sessions of three other threads.
                int32_t user = t % 8;
                M::EngineInit();
                int32_t index = -1;
                if (StartTestSession<512>(user, &index) == 0) {
                    started.fetch_add(1);
                    mine.push_back(index);
                }
                switch (n % 5) {
                case 0:
                    // Another thread's close may have ended it, or its slot may hold a new session.
                    M::ModuleStop(mine.back());
                    mine.pop_back();
                    break;
                case 1:
                    M::ForceCloseSessions(user);
                    mine.clear();
                    break;
                case 2:
                    // Picks a slot without regard to its owner, for example slot 5 for n = 517. It
                    // may be empty, running or still starting.
                    M::ModuleStop(static_cast<int32_t>(n % 512));
                    break;
                default:
                    break;
                }
                // Keeps at most 8 remembered sessions per thread between rounds. With one more
                // during a round that is 32 * 9 = 288, under the 512 slots.
                if (mine.size() > 8) {
                    M::ModuleStop(mine.front());
                    mine.erase(mine.begin());
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_GT(started.load(), kSessions / 2);
    M::ForceCloseSessions(-1);
    EXPECT_EQ(0, M::LiveCount());
    EXPECT_EQ(0u, CTestSession<512>::Pool()->BlocksInUse());
    auto& c = CTestSession<512>::Counters();
    // Equal totals mean that no session was destroyed or stopped twice or missed, even when two
    // closes raced for it.
    EXPECT_EQ(started.load(), c.destroyed.load());
    EXPECT_EQ(started.load(), c.stops.load());
}

}  // namespace
