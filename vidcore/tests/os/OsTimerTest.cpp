/*
 * Checks the periodic timers and the stopwatch. Kind 0 uses the timer device, here a fake that
 * records its calls, kind 1 ticks from a thread without it, and kind 2 measures elapsed time. Live
 * kind 0 timers share one device resolution, begun with the first and ended with the last. The
 * callback tests destroy or change a timer from its own tick; there a mutex held across
 * OS_CreateTimer keeps the callback from using the handle before it is stored.
 */
#include "os/OsTimer.h"
#include "os/TimerDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// Stands in for the system timer. Tests set the range and the two failure switches, then read the
// recorded periods.
class FakeDevice : public ITimerDevice {
public:
    uint32_t minMs = 1, maxMs = 1000000;
    bool capsOk = true, beginOk = true;
    std::vector<uint32_t> begun, ended;
    bool GetCaps(uint32_t* mn, uint32_t* mx) override
    {
        *mn = minMs;
        *mx = maxMs;
        return capsOk;
    }
    bool BeginPeriod(uint32_t r) override
    {
        // Only a successful begin is recorded, so begun and ended can be compared as pairs.
        if (beginOk)
            begun.push_back(r);
        return beginOk;
    }
    bool EndPeriod(uint32_t r) override
    {
        ended.push_back(r);
        return true;
    }
};

class OsTimer : public ::testing::Test {
protected:
    void SetUp() override { SetTimerDevice(&m_dev); }
    // The fake is taken out before the fixture that holds it is destroyed.
    void TearDown() override { SetTimerDevice(nullptr); }
    FakeDevice m_dev;
};

struct Counter {
    // Atomic, since the timer's thread counts while the test thread reads.
    std::atomic<int> ticks{0};
    static void Tick(void* ctx) { static_cast<Counter*>(ctx)->ticks++; }
};

int TicksDuring(OS_TIMER, Counter& c, milliseconds span)
{
    const int before = c.ticks.load();
    std::this_thread::sleep_for(span);
    return c.ticks.load() - before;
}

// Waits, bounded, until pred holds.
template <class Pred> bool WaitFor(Pred pred, milliseconds limit = milliseconds(3000))
{
    const auto end = steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true without a
    // sleep.
    while (!pred()) {
        if (steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

} // namespace

TEST_F(OsTimer, ResolutionRule)
{
    // 10 ms is used where the device allows it, else the nearest end of its range: a minimum of 15
    // gives 15, a maximum of 5 gives 5.
    const struct { uint32_t mn, mx, expect; } table[] = {{1, 1000000, 10}, {15, 1000000, 15}, {1, 5, 5}};
    for (const auto& row : table) {
        m_dev.minMs = row.mn;
        m_dev.maxMs = row.mx;
        m_dev.begun.clear();
        m_dev.ended.clear();
        Counter c;
        OS_TIMER t = OS_CreateTimer(0, 20, Counter::Tick, &c);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Kind(), 0);
        EXPECT_EQ(t->EventResolution(), row.expect);
        EXPECT_EQ(CPeriodicTimer::ResolutionInForce(), row.expect);
        EXPECT_EQ(m_dev.begun, std::vector<uint32_t>{row.expect});
        EXPECT_EQ(OS_DestroyTimer(t), 0);
        EXPECT_EQ(m_dev.ended, std::vector<uint32_t>{row.expect});
    }
}

TEST_F(OsTimer, SecondTimerSharesTheResolution)
{
    Counter a, b;
    OS_TIMER t1 = OS_CreateTimer(0, 20, Counter::Tick, &a);
    OS_TIMER t2 = OS_CreateTimer(0, 30, Counter::Tick, &b);
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(CPeriodicTimer::LiveMultimediaTimers(), 2);
    // Two live timers but a single begin; the end is expected only when the second one goes.
    EXPECT_EQ(m_dev.begun.size(), 1u);
    EXPECT_EQ(OS_DestroyTimer(t1), 0);
    EXPECT_TRUE(m_dev.ended.empty());
    EXPECT_EQ(OS_DestroyTimer(t2), 0);
    EXPECT_EQ(m_dev.ended.size(), 1u);
    EXPECT_EQ(CPeriodicTimer::LiveMultimediaTimers(), 0);
}

TEST_F(OsTimer, DeviceFailureFallsBackToThreadTimer)
{
    for (int failure = 0; failure < 2; ++failure) {
        // Round 0 fails the capability query, round 1 the begin. Either way a kind 0 request must
        // yield a working kind 1 timer and leave no live device timer counted.
        m_dev.capsOk = failure != 0;
        m_dev.beginOk = failure == 0 ? true : false;
        Counter c;
        OS_TIMER t = OS_CreateTimer(0, 10, Counter::Tick, &c);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Kind(), 1) << failure;
        EXPECT_TRUE(WaitFor([&] { return c.ticks.load() >= 2; }));
        EXPECT_EQ(OS_DestroyTimer(t), 0);
        EXPECT_EQ(CPeriodicTimer::LiveMultimediaTimers(), 0);
    }
}

TEST_F(OsTimer, PeriodsHoldWithinTolerance)
{
    for (int kind : {0, 1}) {
        Counter c;
        OS_TIMER t = OS_CreateTimer(kind, 20, Counter::Tick, &c);
        ASSERT_NE(t, nullptr);
        // 400 ms at 20 ms is 20 ticks; a loaded machine may lose some, never gain many.
        const int n = TicksDuring(t, c, milliseconds(400));
        // The lower bound is loose for slow machines; the upper one would catch a timer ticking at
        // twice its rate.
        EXPECT_GE(n, 5) << kind;
        EXPECT_LE(n, 25) << kind;
        EXPECT_EQ(OS_DestroyTimer(t), 0);
    }
}

TEST_F(OsTimer, NewPeriodTakesEffect)
{
    for (int kind : {0, 1}) {
        Counter c;
        OS_TIMER t = OS_CreateTimer(kind, 500, Counter::Tick, &c);
        ASSERT_NE(t, nullptr);
        std::this_thread::sleep_for(milliseconds(20));
        EXPECT_EQ(OS_SetTimerPeriod(t, 10), 0);
        EXPECT_EQ(t->Period(), 10u);
        // The thread timer takes the new period at once (immediate re-arm is
        // picked up at its next tick; its first tick came at start).
        EXPECT_TRUE(WaitFor([&] { return c.ticks.load() >= 10; })) << kind;
        EXPECT_EQ(OS_DestroyTimer(t), 0);
    }
    EXPECT_EQ(OS_SetTimerPeriod(nullptr, 10), 1);
}

TEST_F(OsTimer, RemovedFromInsideItsOwnCallback)
{
    // Shared between the test and the callback. m guards timer: at a 5 ms period the first tick
    // can come before OS_CreateTimer has returned.
    struct Ctx {
        OS_TIMER timer = nullptr;
        std::atomic<int> ticks{0};
        std::atomic<int> destroyResult{-1};
        std::atomic<bool> returned{false};
        std::mutex m;
    };
    for (int kind : {0, 1}) {
        Ctx ctx;
        auto cb = [](void* p) {
            Ctx* c = static_cast<Ctx*>(p);
            // Only the first tick destroys the timer; a further one would raise ticks to 2 and
            // fail the check below.
            if (c->ticks++ == 0) {
                std::lock_guard<std::mutex> g(c->m);  // timer pointer published
                c->destroyResult = OS_DestroyTimer(c->timer);
            }
            c->returned = true;  // last touch of the context
        };
        {
            std::lock_guard<std::mutex> g(ctx.m);
            ctx.timer = OS_CreateTimer(kind, 5, cb, &ctx);
            ASSERT_NE(ctx.timer, nullptr);
        }
        ASSERT_TRUE(WaitFor([&] { return ctx.returned.load(); })) << kind;
        EXPECT_EQ(ctx.destroyResult.load(), 0);
        // Ten periods long, enough for a surviving timer to show itself.
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_EQ(ctx.ticks.load(), 1) << "no tick after removal, kind " << kind;
    }
    EXPECT_EQ(CPeriodicTimer::LiveMultimediaTimers(), 0);
}

// The threads of this process.
size_t ThreadCount()
{
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        // The folder has one entry per thread; names starting with a dot are the folder itself and
        // its parent.
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A tick thread left to end after its own callback removed the timer is
// joined at the library's end: none of its threads is left running.
TEST_F(OsTimer, TickThreadEndedInItsCallbackIsJoinedAtTheEnd)
{
    struct Ctx {
        OS_TIMER timer = nullptr;
        std::atomic<bool> returned{false};
        std::mutex m;
    };
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        // Taken before the timer exists, so any tick thread left over shows up as a higher count
        // at the end.
        const size_t before = ThreadCount();
        Ctx ctx;
        auto cb = [](void* p) {
            Ctx* c = static_cast<Ctx*>(p);
            std::lock_guard<std::mutex> g(c->m);
            // Clearing the pointer makes the removal happen once, even if another tick were to
            // come.
            if (c->timer) {
                OS_DestroyTimer(c->timer);
                c->timer = nullptr;
                // The guard still has to unlock c->m after this store, so the test relies on
                // EndTickers to join the thread before ctx is destroyed.
                c->returned = true;
            }
        };
        {
            std::lock_guard<std::mutex> g(ctx.m);
            ctx.timer = OS_CreateTimer(kind, 5, cb, &ctx);
            ASSERT_NE(ctx.timer, nullptr);
        }
        ASSERT_TRUE(WaitFor([&] { return ctx.returned.load(); }));
        EXPECT_TRUE(CPeriodicTimer::EndTickers());
        EXPECT_EQ(before, ThreadCount());
    }
    EXPECT_TRUE(CPeriodicTimer::EndTickers()) << "nothing left to join";
}

TEST_F(OsTimer, PeriodChangedFromInsideItsOwnCallback)
{
    struct Ctx {
        OS_TIMER timer = nullptr;
        std::atomic<int> ticks{0};
        std::atomic<int> inside{0}, overlap{0};
        std::mutex m;
    };
    Ctx ctx;
    auto cb = [](void* p) {
        Ctx* c = static_cast<Ctx*>(p);
        // inside counts the callbacks running now; a value above 0 on entry means two overlap.
        if (c->inside++ != 0)
            c->overlap++;
        if (c->ticks++ == 0) {
            std::lock_guard<std::mutex> g(c->m);
            OS_SetTimerPeriod(c->timer, 5);
            // Four of the new 5 ms periods pass while this callback is still running, so a thread
            // that did not wait would be caught as an overlap.
            std::this_thread::sleep_for(milliseconds(20));  // the new tick thread must wait
        }
        c->inside--;
    };
    {
        std::lock_guard<std::mutex> g(ctx.m);
        ctx.timer = OS_CreateTimer(0, 10, cb, &ctx);
        ASSERT_NE(ctx.timer, nullptr);
    }
    EXPECT_TRUE(WaitFor([&] { return ctx.ticks.load() >= 10; }));
    {
        // Only the first tick takes this mutex, and it is long over after ten ticks, so holding it
        // while destroying cannot block a callback.
        std::lock_guard<std::mutex> g(ctx.m);
        EXPECT_EQ(OS_DestroyTimer(ctx.timer), 0);
    }
    EXPECT_EQ(ctx.overlap.load(), 0);
    EXPECT_EQ(CPeriodicTimer::LiveMultimediaTimers(), 0);
}

TEST_F(OsTimer, NoCallbackAfterDestroyReturns)
{
    struct Ctx {
        std::atomic<bool> dead{false};
        std::atomic<int> late{0}, ticks{0};
    };
    // Kinds alternate over 40 rounds. With a 1 ms period and a callback of 300 microseconds or
    // more, some destroys are likely to land while a callback runs.
    for (int i = 0; i < 40; ++i) {
        const int kind = i % 2;
        Ctx ctx;
        OS_TIMER t = OS_CreateTimer(kind, 1, [](void* p) {
            Ctx* c = static_cast<Ctx*>(p);
            if (c->dead)
                c->late++;
            c->ticks++;
            std::this_thread::sleep_for(microseconds(300));
        }, &ctx);
        ASSERT_NE(t, nullptr);
        WaitFor([&] { return ctx.ticks.load() > 0; });
        EXPECT_EQ(OS_DestroyTimer(t), 0);
        // Set only after OS_DestroyTimer has returned, so a callback that sees it is late by
        // definition.
        ctx.dead = true;
        std::this_thread::sleep_for(milliseconds(3));
        ASSERT_EQ(ctx.late.load(), 0) << i;
    }
}

TEST_F(OsTimer, StopwatchAndKinds)
{
    OS_TIMER sw = OS_CreateTimer(2, 0, nullptr, nullptr);
    ASSERT_NE(sw, nullptr);
    // A start value the call must replace: left alone, it would fail the 10000 limit.
    uint32_t ms = 12345;
    EXPECT_EQ(OS_StartStopwatch(sw), 0);
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(OS_GetElapsedMs(sw, &ms), 0);
    EXPECT_GE(ms, 30u);
    EXPECT_LT(ms, 10000u);
    EXPECT_EQ(OS_RestartStopwatch(sw), 0);
    EXPECT_EQ(OS_GetElapsedMs(sw, &ms), 0);
    // At least 30 ms had passed before the restart, so a smaller value shows that counting began
    // again.
    EXPECT_LT(ms, 30u);
    EXPECT_EQ(OS_GetElapsedMs(sw, nullptr), 1);
    EXPECT_EQ(OS_DestroyTimer(sw), 0);

    Counter c;
    OS_TIMER periodic = OS_CreateTimer(0, 50, Counter::Tick, &c);
    ASSERT_NE(periodic, nullptr);
    // The stopwatch calls refuse a periodic timer with 1, the same result as for a null argument.
    EXPECT_EQ(OS_GetElapsedMs(periodic, &ms), 1);
    EXPECT_EQ(OS_StartStopwatch(periodic), 1);
    EXPECT_EQ(OS_DestroyTimer(periodic), 0);

    EXPECT_EQ(OS_CreateTimer(5, 40, Counter::Tick, &c), nullptr);
    EXPECT_EQ(OS_DestroyTimer(nullptr), 1);
    EXPECT_EQ(OS_StartStopwatch(nullptr), 1);

    // A timer never set up reports kind 3 and a period of 40.
    CPeriodicTimer none;
    EXPECT_EQ(none.Kind(), 3);
    EXPECT_EQ(none.Period(), 40u);
    EXPECT_FALSE(none.Remove()) << "nothing to stop";
}
