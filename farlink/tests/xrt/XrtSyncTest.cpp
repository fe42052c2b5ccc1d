// Semaphores, conditions, message queues, timers and the test time base.
#include "xrt/XrtSync.h"
#include "xrt/XrtTime.h"
#include "xrt/XrtTimeScale.h"

#include "ScaledChild.h"

#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using xrttest::WaitFor;

} // namespace

TEST(XrtSem, CountsAndLimits)
{
    XRT_SEM_T sem = nullptr;
    ASSERT_EQ(XRT_SemCreate(&sem, 0), 0);
    // A time of 0 makes this a plain try: it takes a count if there is one and never blocks.
    EXPECT_EQ(XRT_SemTimedWait(&sem, 0), -1) << "count 0, no wait";
    ASSERT_EQ(XRT_SemPost(&sem), 0);
    EXPECT_EQ(XRT_SemTimedWait(&sem, 0), 0);
    EXPECT_EQ(XRT_SemTimedWait(&sem, 0), -1) << "only once";
    EXPECT_EQ(XRT_SemTimedWait(&sem, 20), -1);
    ASSERT_EQ(XRT_SemDestroy(&sem), 0);

    // Starting at 65534, one post reaches the maximum and the next must fail without changing the
    // count.
    ASSERT_EQ(XRT_SemCreate(&sem, 65534), 0);
    EXPECT_EQ(XRT_SemPost(&sem), 0);
    EXPECT_EQ(XRT_SemPost(&sem), -1) << "past the maximum of 65535";
    EXPECT_EQ(XRT_SemWait(&sem), 0);
    ASSERT_EQ(XRT_SemDestroy(&sem), 0);

    EXPECT_EQ(XRT_SemCreate(nullptr, 0), -1);
    EXPECT_EQ(XRT_SemWait(nullptr), -1);
    EXPECT_EQ(XRT_SemPost(nullptr), -1);
    EXPECT_EQ(XRT_SemDestroy(nullptr), -1);

    // The class takes the starting count and its own maximum, here 0 and 2, so the third post is
    // the one refused.
    CXrtSem two(0, 2);
    EXPECT_EQ(two.Post(), 0);
    EXPECT_EQ(two.Post(), 0);
    EXPECT_EQ(two.Post(), -1);
    EXPECT_EQ(two.TimedWait(0), 0);
    EXPECT_EQ(two.Wait(), 0);
    EXPECT_EQ(two.TimedWait(0), -1);

    // Post(3) adds three counts in one call, which three separate waits use up; the fourth finds
    // nothing.
    CXrtCountingSem counting;
    EXPECT_EQ(counting.Post(3), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(counting.Wait(0), 0);
    EXPECT_EQ(counting.Wait(0), -1);
}

TEST(XrtSem, ProducersAndConsumersLoseNothing)
{
    XRT_SEM_T sem = nullptr;
    ASSERT_EQ(XRT_SemCreate(&sem, 0), 0);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 3; ++c) {
        threads.emplace_back([&] {
            // Waits and posts are equal in number, 3 x 1000 each. A lost post would leave a
            // consumer blocked and the join would hang; an extra one is found by the timed wait at
            // the end.
            for (int i = 0; i < 1000; ++i) {
                ASSERT_EQ(XRT_SemWait(&sem), 0);
                taken.fetch_add(1);
            }
        });
    }
    for (int p = 0; p < 3; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(XRT_SemPost(&sem), 0);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), 3000);
    EXPECT_EQ(XRT_SemTimedWait(&sem, 0), -1);
    XRT_SemDestroy(&sem);
}

TEST(XrtTimeBase, ScaledSemaphoreWaitAndTickCount)
{
    // A 5000 ms wait at a scale of 0.01 takes about 50 ms of real time.
    EXPECT_EQ(xrttest::RunScaledChild("XrtTimeBaseChild.FiveSecondsAtAHundredthOfTheTime", "0.01"), 0);
}

TEST(XrtTimeBaseChild, FiveSecondsAtAHundredthOfTheTime)
{
    XRT_SCALED_CHILD_ONLY();
    XRT_SEM_T sem = nullptr;
    ASSERT_EQ(XRT_SemCreate(&sem, 0), 0);
    // All three clocks are read before the wait so that scaled and real time cover the same span.
    const uint32_t tick0 = XRT_GetTickCount();
    const int64_t hr0 = XRT_GetHighResTime();
    const int64_t real0 = xrt::MonotonicNs();
    EXPECT_EQ(XRT_SemTimedWait(&sem, 5000), -1);
    const int64_t realNs = xrt::MonotonicNs() - real0;
    // About 50 ms is expected; the bound of a second leaves room for a busy machine and is still
    // far below the unscaled five.
    EXPECT_LT(realNs, 1000000000LL) << "well within a second";
    // The unsigned difference stays right even if the tick count wraps during the wait.
    EXPECT_GE(XRT_GetTickCount() - tick0, 5000u) << "the scaled tick count agrees with the wait";
    // This clock counts microseconds, so 5000 ms are 5000000.
    EXPECT_GE(XRT_GetHighResTime() - hr0, 5000000);
    XRT_SemDestroy(&sem);
    // Wall-clock time is not scaled.
    XRT_TIME_T now = XRT_TimeNow();
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // XRT_TimeNow is in microseconds and is brought to seconds here; a difference of one allows
    // for a second that turns between the two readings.
    EXPECT_LT(std::llabs(now / 1000000 - ts.tv_sec), 2);
}

TEST(XrtCond, SignalWithoutWaiterIsLostAndBroadcastWakesAll)
{
    XRT_COND_T* cond = nullptr;
    ASSERT_EQ(XRT_Cond_Create(&cond), 0);
    XRT_MUTEX_T m;
    XRT_MutexCreate(&m, 0);

    // Signalling with no waiter succeeds but leaves nothing behind, unlike a post on a semaphore.
    EXPECT_EQ(XRT_Cond_Signal(cond), 0);
    EXPECT_EQ(XRT_Cond_Broadcast(cond), 0);
    XRT_MutexLock(&m);
    EXPECT_EQ(XRT_Cond_TimedWait(cond, &m, 30), -1) << "the earlier signal had nobody to wake";
    XRT_MutexUnlock(&m);

    // Three waiters; one signal wakes exactly one, a broadcast the rest.
    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            XRT_MutexLock(&m);
            // Counting while holding the mutex is what the main thread relies on: once it sees 3
            // and gets the mutex itself, the last waiter must have released it by entering the
            // wait.
            waiting.fetch_add(1);
            if (XRT_Cond_TimedWait(cond, &m, 20000) == 0)
                woken.fetch_add(1);
            XRT_MutexUnlock(&m);
        });
    }
    ASSERT_TRUE(WaitFor([&] { return waiting.load() == 3; }));
    // Each waiter counts itself under the mutex before it waits.
    XRT_MutexLock(&m);
    XRT_MutexUnlock(&m);
    EXPECT_EQ(XRT_Cond_Signal(cond), 0);
    ASSERT_TRUE(WaitFor([&] { return woken.load() == 1; }));
    // Leaves time for a wrongly woken second waiter to show itself before the count is checked
    // again.
    XRT_Sleep(30);
    EXPECT_EQ(woken.load(), 1) << "one signal, one waiter";
    EXPECT_EQ(XRT_Cond_Broadcast(cond), 0);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(woken.load(), 3);

    EXPECT_EQ(XRT_Cond_TimedWait(nullptr, &m, 0), -1);
    EXPECT_EQ(XRT_Cond_TimedWait(cond, nullptr, 0), -1);
    EXPECT_EQ(XRT_Cond_Signal(nullptr), -1);
    EXPECT_EQ(XRT_Cond_Destroy(&cond), 0);
    // Destroy also clears the caller's pointer, so the old handle cannot be used by accident.
    EXPECT_EQ(cond, nullptr);
    XRT_MutexDestroy(&m);
}

namespace {

// Queue tests run between XRT_Init and XRT_Fini, each with its own pair, so one test's queues do
// not carry over to the next.
class XrtMsgQ : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(XRT_Init(), 0); }
    void TearDown() override { XRT_Fini(); }

    static XRT_MSG_T Msg(int32_t priority, uint32_t len, uint8_t fill)
    {
        // Only the first len bytes of data are filled, and len must not exceed the size of that
        // array. The kind is derived from the priority so that a receiver can check that both
        // belong together.
        XRT_MSG_T m;
        m.nKind = 100 + priority;
        m.nPriority = priority;
        m.nLength = len;
        std::memset(m.data, fill, len);
        return m;
    }
};

} // namespace

TEST_F(XrtMsgQ, PriorityOrderSizesAndTheTableOf100)
{
    XRT_MSGQ_T q = nullptr;
    ASSERT_EQ(XRT_MsgQ_Create(&q), 0);
    // Higher priority leaves first, and equal ones in order of arrival. With fills 0 to 3 given in
    // sending order, the queue returns 5/1, 5/2, 3/3 and 1/0.
    const int32_t sent[] = {1, 5, 5, 3};
    for (size_t i = 0; i < 4; ++i) {
        std::unique_ptr<XRT_MSG_T> m(new XRT_MSG_T(Msg(sent[i], 10, static_cast<uint8_t>(i))));
        ASSERT_EQ(XRT_MsgQ_Send(q, m.get(), 0), 0);
    }
    struct Expect {
        int32_t priority;
        uint8_t fill;
    } order[] = {{5, 1}, {5, 2}, {3, 3}, {1, 0}};
    for (const Expect& e : order) {
        auto* m = new XRT_MSG_T;
        // nLength works both ways: before the call it is the room in the buffer, afterwards the
        // length of the message. It must be set again before every receive.
        m->nLength = sizeof m->data;
        ASSERT_EQ(XRT_MsgQ_Receive(q, m, 0), 0);
        EXPECT_EQ(m->nPriority, e.priority);
        EXPECT_EQ(m->nKind, 100 + e.priority);
        EXPECT_EQ(m->nLength, 10u);
        EXPECT_EQ(m->data[9], e.fill) << "equal priorities keep their order";
        delete m;
    }
    XRT_MSG_T* big = new XRT_MSG_T(Msg(0, 8096, 7));
    EXPECT_EQ(XRT_MsgQ_Send(q, big, 0), 0);
    // 8096 bytes is the largest message; one more must be refused at the sending end.
    big->nLength = 8097;
    EXPECT_EQ(XRT_MsgQ_Send(q, big, 0), -1);
    XRT_MSG_T* out = new XRT_MSG_T;
    out->nLength = 8096;
    ASSERT_EQ(XRT_MsgQ_Receive(q, out, 0), 0);
    EXPECT_EQ(out->nLength, 8096u);
    EXPECT_EQ(XRT_MsgQ_Receive(q, out, 0), -1) << "the refused one never entered";

    // A buffer smaller than the message: -1, and the message is gone.
    *big = Msg(0, 200, 1);
    ASSERT_EQ(XRT_MsgQ_Send(q, big, 0), 0);
    out->nLength = 100;
    EXPECT_EQ(XRT_MsgQ_Receive(q, out, 0), -1);
    // With full room again the queue still has nothing to give, which shows that the failed
    // receive dropped the message.
    out->nLength = 8096;
    EXPECT_EQ(XRT_MsgQ_Receive(q, out, 0), -1);
    delete big;
    delete out;

    std::vector<XRT_MSGQ_T> more{q};
    // The loop starts at 1 because q already holds one place; 99 more fill the table of 100.
    for (int i = 1; i < 100; ++i) {
        XRT_MSGQ_T x = nullptr;
        ASSERT_EQ(XRT_MsgQ_Create(&x), 0) << i;
        more.push_back(x);
    }
    XRT_MSGQ_T extra = nullptr;
    EXPECT_EQ(XRT_MsgQ_Create(&extra), -1) << "the 101st queue";
    for (XRT_MSGQ_T x : more)
        EXPECT_EQ(XRT_MsgQ_Destroy(x), 0);
    EXPECT_EQ(XRT_MsgQ_Destroy(nullptr), -1);
    EXPECT_EQ(XRT_MsgQ_Send(q, nullptr, 0), -1);
}

TEST_F(XrtMsgQ, ReceiveWaitsForASenderAndTimesOut)
{
    XRT_MSGQ_T q = nullptr;
    ASSERT_EQ(XRT_MsgQ_Create(&q), 0);
    auto* m = new XRT_MSG_T;
    m->nLength = sizeof m->data;
    const int64_t start = xrt::MonotonicNs();
    EXPECT_EQ(XRT_MsgQ_Receive(q, m, 100), -1);
    EXPECT_GE(xrt::MonotonicNs() - start, static_cast<int64_t>(xrt::ScaledWaitNs(100) * 0.95));

    std::thread sender([&] {
        XRT_Sleep(20);
        XRT_MSG_T* s = new XRT_MSG_T(Msg(2, 4, 9));
        EXPECT_EQ(XRT_MsgQ_Send(q, s, 0), 0);
        delete s;
    });
    m->nLength = sizeof m->data;
    // A time of -1 waits without limit, so this returns only because the sender's message arrives.
    EXPECT_EQ(XRT_MsgQ_Receive(q, m, -1), 0);
    EXPECT_EQ(m->nLength, 4u);
    sender.join();

    // Many senders and one receiver: every message arrives once.
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            // One message object is sent 200 times and then deleted, perhaps while its messages
            // are still queued, so Send has to take a copy. The fill byte is the thread's number
            // and later picks the counter.
            XRT_MSG_T* s = new XRT_MSG_T(Msg(t, 1, static_cast<uint8_t>(t)));
            for (int i = 0; i < 200; ++i)
                EXPECT_EQ(XRT_MsgQ_Send(q, s, 0), 0);
            delete s;
        });
    }
    int counts[4] = {};
    for (int i = 0; i < 800; ++i) {
        // The received length of 1 has overwritten the room, so it is restored each time.
        m->nLength = sizeof m->data;
        ASSERT_EQ(XRT_MsgQ_Receive(q, m, 10000), 0);
        ++counts[m->data[0]];
    }
    for (auto& t : senders)
        t.join();
    for (int c : counts)
        EXPECT_EQ(c, 200);
    delete m;
    // Queued messages are freed with the queue.
    XRT_MSG_T* s = new XRT_MSG_T(Msg(1, 16, 0));
    XRT_MsgQ_Send(q, s, 0);
    delete s;
    EXPECT_EQ(XRT_MsgQ_Destroy(q), 0);
}

TEST(XrtMsgQueueClass, ValuesInOrderAndTimeOut)
{
    CXrtMsgQueue q;
    // Zero is not a value this queue carries; sending it fails and leaves the queue empty, as the
    // receive below confirms.
    EXPECT_EQ(q.Send(0), -1);
    uint32_t v = 0;
    EXPECT_EQ(q.Receive(&v, 0), -1);
    for (uint32_t i = 1; i <= 5; ++i)
        ASSERT_EQ(q.Send(i), 0);
    for (uint32_t i = 1; i <= 5; ++i) {
        ASSERT_EQ(q.Receive(&v, 100), 0);
        EXPECT_EQ(v, i);
    }
    EXPECT_EQ(q.Receive(&v, 20), -1);
    std::thread t([&] {
        XRT_Sleep(10);
        q.Send(42);
    });
    ASSERT_EQ(q.Receive(&v, -1), 0);
    EXPECT_EQ(v, 42u);
    t.join();
}

namespace {

// Written by the timer's callback and read by the test's thread at the same time, so the fields
// are atomic. The starting value of seenId is one no created timer has.
struct TimerProbe {
    std::atomic<int> calls{0};
    std::atomic<int> afterDestroy{0};
    std::atomic<bool> destroyed{false};
    std::atomic<int32_t> id{-1};
    std::atomic<int32_t> seenId{-2};
};

void CountTick(int32_t id, void* user)
{
    auto* p = static_cast<TimerProbe*>(user);
    p->seenId = id;
    if (p->destroyed.load())
        p->afterDestroy.fetch_add(1);
    p->calls.fetch_add(1);
    // The long callback makes it likely that a destroy falls into a running one, so the test also
    // covers the case where destroy must wait for it.
    XRT_USleep(2000);  // a callback that takes a while
}

void DestroySelf(int32_t id, void* user)
{
    auto* p = static_cast<TimerProbe*>(user);
    // fetch_add returns the count before the addition, so 2 means the third call.
    if (p->calls.fetch_add(1) == 2) {
        EXPECT_EQ(XRT_Timer_Destroy(id), 0);
    }
}

} // namespace

TEST(XrtTimer, BothKindsTickAndNothingArrivesAfterDestroy)
{
    for (int multimedia : {1, 0}) {
        TimerProbe p;
        int32_t id = -1;
        ASSERT_EQ(XRT_Timer_Create(CountTick, &p, 5, &id, multimedia), 0);
        ASSERT_GE(id, 0);
        ASSERT_TRUE(WaitFor([&] { return p.calls.load() >= 5; })) << "kind " << multimedia;
        EXPECT_EQ(p.seenId.load(), id);
        ASSERT_EQ(XRT_Timer_Destroy(id), 0);
        // Set only after destroy has returned; any callback that starts later sees it and is
        // counted in afterDestroy.
        p.destroyed = true;
        const int calls = p.calls.load();
        XRT_Sleep(30);
        EXPECT_EQ(p.calls.load(), calls) << "no callback once destroy returned";
        EXPECT_EQ(p.afterDestroy.load(), 0);
        EXPECT_EQ(XRT_Timer_Destroy(id), -1) << "already gone";
    }
    EXPECT_EQ(XRT_Timer_Destroy(-1), -1);
    EXPECT_EQ(XRT_Timer_Destroy(1000), -1);
    int32_t id;
    EXPECT_EQ(XRT_Timer_Create(nullptr, nullptr, 5, &id, 0), -1);
}

TEST(XrtTimer, DestroyFromItsOwnCallback)
{
    for (int multimedia : {1, 0}) {
        TimerProbe p;
        int32_t id = -1;
        // The destroy runs inside the callback it belongs to, so it must not wait for that
        // callback to end, or it would wait for itself.
        ASSERT_EQ(XRT_Timer_Create(DestroySelf, &p, 2, &id, multimedia), 0);
        ASSERT_TRUE(WaitFor([&] { return p.calls.load() >= 3; }));
        XRT_Sleep(30);
        EXPECT_EQ(p.calls.load(), 3) << "the third call destroyed it";
    }
}

TEST(XrtTimer, TableOf1000)
{
#if defined(__SANITIZE_THREAD__)
    // A thousand timer threads take the thread checker about a minute; the
    // table's bounds are no threading matter and run in the other builds.
    GTEST_SKIP() << "too slow under the thread checker";
#endif
    TimerProbe p;
    std::vector<int32_t> ids;
    for (int i = 0; i < 1000; ++i) {
        int32_t id = -1;
        // An interval of 3600000 ms is an hour, so no timer fires during the test. Both kinds are
        // created in turn because they share the one table.
        ASSERT_EQ(XRT_Timer_Create(CountTick, &p, 3600000, &id, i % 2), 0) << i;
        ids.push_back(id);
    }
    int32_t extra = -1;
    EXPECT_EQ(XRT_Timer_Create(CountTick, &p, 3600000, &extra, 0), -1) << "the 1001st timer";
    for (int32_t id : ids)
        EXPECT_EQ(XRT_Timer_Destroy(id), 0);
    // Destroying the timers must give their places back, otherwise the table would stay full.
    ASSERT_EQ(XRT_Timer_Create(CountTick, &p, 3600000, &extra, 0), 0) << "free again";
    EXPECT_EQ(XRT_Timer_Destroy(extra), 0);
}
