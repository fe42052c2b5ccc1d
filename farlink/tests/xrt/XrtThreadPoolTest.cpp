// Fixed and flexible thread pools.
#include "xrt/XrtThreadPool.h"
#include "xrt/XrtTimeScale.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <random>
#include <thread>
#include <vector>

namespace {

// Brackets each fixed-pool test with XRT_Init, which must succeed, and XRT_Fini. The flexible-pool
// tests further down use plain TEST and do without it.
class XrtFixedPool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(XRT_Init(), 0); }
    void TearDown() override { XRT_Fini(); }
};

// Work that blocks until released.
struct Gate {
    XRT_SEM_T sem = nullptr;
    // Raised before a worker blocks, so started minus finished is the number of workers held at
    // the gate.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    // The count starts at 0, so a worker blocks until Release posts, and one post lets one worker
    // through. A gate has to outlive the work that was given its address.
    Gate() { XRT_SemCreate(&sem, 0); }
    ~Gate() { XRT_SemDestroy(&sem); }
    void Release(int n)
    {
        for (int i = 0; i < n; ++i)
            XRT_SemPost(&sem);
    }
};

void GatedWork(void* arg)
{
    auto* g = static_cast<Gate*>(arg);
    g->started.fetch_add(1);
    XRT_SemWait(&g->sem);
    g->finished.fetch_add(1);
}

using xrttest::WaitFor;

// Takes the pool's own lock, because workers change the count as they come and go.
uint32_t CurrentCount(XRT_THREADPOOL_T* pool)
{
    XRT_MutexLock(&pool->lock);
    uint32_t n = pool->nCurrCount;
    XRT_MutexUnlock(&pool->lock);
    return n;
}

} // namespace

// The large pool takes one record and the loop 63 more, which fills the table of 64. The size
// limit is tested on both sides: 513 workers are refused, 512 accepted.
TEST_F(XrtFixedPool, SizeLimitsAndTheTableOf64)
{
    EXPECT_EQ(XRT_ThreadPool_Create(0, 513, 0, -1), nullptr);
    XRT_THREADPOOL_T* big = XRT_ThreadPool_Create(0, 512, 0, -1);
    ASSERT_NE(big, nullptr);
    std::vector<XRT_THREADPOOL_T*> pools{big};
    for (int i = 1; i < 64; ++i) {
        XRT_THREADPOOL_T* p = XRT_ThreadPool_CreateSimple(0, 1);
        ASSERT_NE(p, nullptr) << i;
        pools.push_back(p);
    }
    EXPECT_EQ(XRT_ThreadPool_CreateSimple(0, 1), nullptr) << "the 65th pool";
    EXPECT_EQ(XRT_ThreadPool_Destroy(pools.back()), 0);
    pools.pop_back();
    XRT_THREADPOOL_T* again = XRT_ThreadPool_CreateSimple(1, 1);
    ASSERT_NE(again, nullptr) << "a destroyed pool's record is free again";
    pools.push_back(again);
    for (XRT_THREADPOOL_T* p : pools)
        EXPECT_EQ(XRT_ThreadPool_Destroy(p), 0);
    EXPECT_EQ(XRT_ThreadPool_Destroy(nullptr), -1);
    EXPECT_EQ(XRT_ThreadPool_Work(nullptr, GatedWork, nullptr, 0), -1);
}

TEST_F(XrtFixedPool, FullPoolRefusesOrWaitsForAnIdleWorker)
{
    XRT_THREADPOOL_T* pool = XRT_ThreadPool_Create(1, 10, 0x10000, -1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(XRT_ThreadPool_Work(pool, nullptr, nullptr, 0), -1);
    Gate gate;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(XRT_ThreadPool_WorkNoWait(pool, GatedWork, &gate), 0) << i;
    // The pool began with one worker, so ten starts behind a closed gate prove that it grew to ten
    // and that all of them are busy. The refusal below depends on that state.
    ASSERT_TRUE(WaitFor([&] { return gate.started.load() == 10; }));
    EXPECT_EQ(CurrentCount(pool), 10u);
    EXPECT_EQ(XRT_ThreadPool_WorkNoWait(pool, GatedWork, &gate), -1) << "the eleventh without waiting";

    std::atomic<bool> posted{false};
    // The last argument 1 asks the call to wait for an idle worker. It blocks, so it needs a
    // thread of its own while this one opens the gate.
    std::thread waiter([&] {
        EXPECT_EQ(XRT_ThreadPool_Work(pool, GatedWork, &gate, 1), 0);
        posted = true;
    });
    XRT_Sleep(50);
    EXPECT_FALSE(posted.load()) << "the eleventh waits while all ten are busy";
    gate.Release(1);
    ASSERT_TRUE(WaitFor([&] { return posted.load(); }));
    waiter.join();
    ASSERT_TRUE(WaitFor([&] { return gate.started.load() == 11; }));
    // Eleven have started and one has finished, so the extra work began after a place became free.
    EXPECT_EQ(gate.finished.load(), 1) << "ten at once at most";
    // Eleven started less one finished leaves ten to let go.
    gate.Release(10);
    ASSERT_TRUE(WaitFor([&] { return gate.finished.load() == 11; }));
    EXPECT_EQ(XRT_ThreadPool_Destroy(pool), 0);
}

TEST_F(XrtFixedPool, WorkersAboveTheInitialCountEndWhenIdle)
{
    // Pairs an idle time with the number of workers expected to remain: with 30 the pool shrinks
    // from three to its initial one, with -1 it keeps all three.
    struct Case {
        int32_t idle;
        uint32_t expectAfter;
    } cases[] = {{30, 1}, {-1, 3}};
    for (const Case& c : cases) {
        XRT_THREADPOOL_T* pool = XRT_ThreadPool_Create(1, 3, 0x10000, c.idle);
        ASSERT_NE(pool, nullptr);
        Gate gate;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(XRT_ThreadPool_WorkNoWait(pool, GatedWork, &gate), 0);
        ASSERT_TRUE(WaitFor([&] { return gate.started.load() == 3; }));
        gate.Release(3);
        ASSERT_TRUE(WaitFor([&] { return gate.finished.load() == 3; }));
        if (c.idle > 0) {
            EXPECT_TRUE(WaitFor([&] { return CurrentCount(pool) == 1; })) << "the two extra workers end";
        } else {
            // Waits longer than the idle time of the other case, so a worker that wrongly ended
            // would have had time to do so.
            XRT_Sleep(100);
            EXPECT_EQ(CurrentCount(pool), 3u) << "idle time -1: nobody ends";
        }
        // The pool still works after its workers came and went.
        ASSERT_EQ(XRT_ThreadPool_Work(pool, GatedWork, &gate, 1), 0);
        // The gate is used again and its counters are not reset, so this fourth piece of work
        // brings finished to 4.
        gate.Release(1);
        ASSERT_TRUE(WaitFor([&] { return gate.finished.load() == 4; }));
        EXPECT_EQ(XRT_ThreadPool_Destroy(pool), 0);
    }
}

TEST_F(XrtFixedPool, DestroyLetsABusyWorkerFinishAndRefusesNewWork)
{
    XRT_THREADPOOL_T* pool = XRT_ThreadPool_Create(2, 4, 0, -1);
    ASSERT_NE(pool, nullptr);
    Gate gate;
    ASSERT_EQ(XRT_ThreadPool_WorkNoWait(pool, GatedWork, &gate), 0);
    ASSERT_TRUE(WaitFor([&] { return gate.started.load() == 1; }));
    // Destroy waits for the busy worker, so it runs on another thread; called here, it would block
    // before the gate could be opened.
    std::thread destroyer([&] { EXPECT_EQ(XRT_ThreadPool_Destroy(pool), 0); });
    // The gate opens after bQuit has been seen. Otherwise the worker might finish before Destroy
    // begins, and the test would not show that Destroy waits.
    ASSERT_TRUE(WaitFor([&] {
        XRT_MutexLock(&pool->lock);
        bool quit = pool->bQuit != 0;
        XRT_MutexUnlock(&pool->lock);
        return quit;
    }));
    gate.Release(1);
    destroyer.join();
    // Read without WaitFor, because Destroy may return only after the worker has finished.
    EXPECT_EQ(gate.finished.load(), 1);
}

// ---- flexible pool ----

namespace {

// Keeps the values in the order they were handled and the stack size of the latest worker, both
// guarded by lock. With a gate set, the value 1 blocks in Collect.
struct Collector {
    std::mutex lock;
    std::vector<uintptr_t> values;
    size_t stack = 0;
    Gate* gate = nullptr;
};

// The callback receives just the posted value, so its collector is passed through this global. It
// must be set before work is posted and stay valid until the pool is destroyed.
Collector* g_collector = nullptr;

// A value is recorded after the gate, so one that is still blocked does not count yet.
void Collect(void* value)
{
    if (g_collector->gate && reinterpret_cast<uintptr_t>(value) == 1)
        GatedWork(g_collector->gate);
    pthread_attr_t attr;
    size_t stack = 0;
    // Asks for the attributes of the running thread, which shows the stack it really has rather
    // than the size requested. On failure stack stays 0 and the lower bound in the stack test
    // fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    std::lock_guard<std::mutex> g(g_collector->lock);
    g_collector->values.push_back(reinterpret_cast<uintptr_t>(value));
    g_collector->stack = stack;
}

size_t Count(Collector& c)
{
    std::lock_guard<std::mutex> g(c.lock);
    return c.values.size();
}

} // namespace

TEST(XrtFlexPool, ArgumentsAndStackRules)
{
    EXPECT_EQ(XRT_ThreadPoolFlex_Create(0, 100, Collect, 0), nullptr);
    EXPECT_EQ(XRT_ThreadPoolFlex_Create(1, 100, nullptr, 0), nullptr);
    EXPECT_EQ(XRT_ThreadPoolFlex_Create(1, 100, Collect, -1), nullptr);
    EXPECT_EQ(XRT_ThreadPoolFlex_Work(nullptr, nullptr), -1);
    XRT_ThreadPoolFlex_Destroy(nullptr);

    // Stack sizes asked for and expected: 4096 is raised to the minimum 0x10000, 0 selects the
    // default 0x100000, and 0x30000 is used as given.
    struct Case {
        int32_t given;
        uint32_t used;
    } cases[] = {{4096, 0x10000}, {0, 0x100000}, {0x30000, 0x30000}};
    for (const Case& c : cases) {
        Collector col;
        g_collector = &col;
        XRT_THREADPOOL_FLEX_T* pool = XRT_ThreadPoolFlex_Create(2, 1000, Collect, c.given);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->nStackSize, c.used);
        ASSERT_EQ(XRT_ThreadPoolFlex_Work(pool, reinterpret_cast<void*>(7)), 0);
        ASSERT_TRUE(WaitFor([&] { return Count(col) == 1; }));
        // Destroy comes before the checks because col.stack is then read without the lock.
        XRT_ThreadPoolFlex_Destroy(pool);
        EXPECT_GE(col.stack, c.used) << c.given;
#if !defined(__SANITIZE_THREAD__)
        // The thread checker raises small stacks to a minimum of its own.
        EXPECT_LT(col.stack, c.used + 0x10000) << c.given;
#endif
        g_collector = nullptr;
    }
}

// One worker is used because several could record their values in another order than they took
// them. The 50 values run from 10 to 59, so entry i must be 10 + i.
TEST(XrtFlexPool, ValuesRunFirstInFirstOut)
{
    Collector col;
    g_collector = &col;
    XRT_THREADPOOL_FLEX_T* pool = XRT_ThreadPoolFlex_Create(1, 1000, Collect, 0);
    ASSERT_NE(pool, nullptr);
    for (uintptr_t v = 10; v < 60; ++v)
        ASSERT_EQ(XRT_ThreadPoolFlex_Work(pool, reinterpret_cast<void*>(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return Count(col) == 50; }));
    for (uintptr_t i = 0; i < 50; ++i)
        EXPECT_EQ(col.values[i], 10 + i);
    XRT_ThreadPoolFlex_Destroy(pool);
    g_collector = nullptr;
}

TEST(XrtFlexPool, DestroyDropsQueuedValues)
{
    Collector col;
    Gate gate;
    col.gate = &gate;
    g_collector = &col;
    XRT_THREADPOOL_FLEX_T* pool = XRT_ThreadPoolFlex_Create(1, 1000, Collect, 0);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(XRT_ThreadPoolFlex_Work(pool, reinterpret_cast<void*>(1)), 0);
    // Once the worker is held at the gate with value 1, the values 2 to 6 can do nothing but queue
    // behind it.
    ASSERT_TRUE(WaitFor([&] { return gate.started.load() == 1; }));
    for (uintptr_t v = 2; v < 7; ++v)
        ASSERT_EQ(XRT_ThreadPoolFlex_Work(pool, reinterpret_cast<void*>(v)), 0);
    std::thread destroyer([&] { XRT_ThreadPoolFlex_Destroy(pool); });
    // bQuit is read atomically here because no lock is taken, unlike in the fixed-pool test.
    // Seeing it set before the gate opens ensures that the worker finds the quit request when it
    // comes back for more.
    ASSERT_TRUE(WaitFor([&] { return __atomic_load_n(&pool->bQuit, __ATOMIC_SEQ_CST) != 0; }));
    gate.Release(1);
    destroyer.join();
    ASSERT_EQ(col.values.size(), 1u) << "only the value already running";
    EXPECT_EQ(col.values[0], 1u);
    g_collector = nullptr;
}

TEST(XrtFlexPool, PostsAtTheIdleExpiryAreNeverStranded)
{
    // A worker whose idle wait ends just as a value is posted must take it, or
    // leave only once a new worker will.
    Collector col;
    g_collector = &col;
    const int32_t idleMs = 4;
    XRT_THREADPOOL_FLEX_T* pool = XRT_ThreadPoolFlex_Create(1, idleMs, Collect, 0);
    ASSERT_NE(pool, nullptr);
    std::mt19937 rng(12345);
    // Spreads the posts up to 0.6 ms to either side of the expiry, so that some arrive before it
    // and some after. If the scaled wait is 4 ms, the sleeps last 3.4 to 4.6 ms.
    std::uniform_int_distribution<int> jitterUs(-600, 600);
    const int64_t idleNs = xrt::ScaledWaitNs(idleMs);
    for (size_t round = 1; round <= 300; ++round) {
        ASSERT_EQ(XRT_ThreadPoolFlex_Work(pool, reinterpret_cast<void*>(round)), 0);
        // Each value must be handled before the next is posted, so the count equals the round, and
        // a stranded value shows up in its own round instead of being picked up by a later post.
        ASSERT_TRUE(WaitFor([&] { return Count(col) == round; }, 5000)) << "value " << round << " stranded";
        // Sleep to about the moment the worker's idle wait runs out.
        timespec ts = xrt::NsToTimespec(idleNs + jitterUs(rng) * 1000LL);
        nanosleep(&ts, nullptr);
    }
    XRT_ThreadPoolFlex_Destroy(pool);
    g_collector = nullptr;
}
