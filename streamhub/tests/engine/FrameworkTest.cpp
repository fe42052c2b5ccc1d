/*
 * Checks the engine's containers, byte buffer, decoder, executor and log sink, with each test
 * building its own objects. The executor tests share one scheme: every task gets a RecordArg
 * pointing at a Recorder, RecordTask notes its number and thread there, and the test reads the
 * Recorder once the tasks have ended. Two of them also install a LogCapture first and judge the
 * pool by its log lines.
 */
#include "LogCapture.h"
#include "ShubArrayList.h"
#include "ShubBlockingQueue.h"
#include "ShubByteBuffer.h"
#include "ShubCircleQueue.h"
#include "ShubExecutor.h"
#include "ShubLog.h"
#include "ShubMsgDecoder.h"
#include "ShubThreadPool.h"
#include "ShubTimerHeap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Applies the same random steps to the heap and to a sorted model, then drains both. The fixed
// seed makes a failing step repeatable. As the model keeps ties in insertion order, the heap must
// pop equal deadlines first in, first out.
TEST(TimerHeap, RandomOperationsMatchAnOrderedMultimap)
{
    std::mt19937 rng(12345);
    SHUB_TimerHeap heap;
    std::vector<SHUB_TimerItem> items(400);
    // Deadline -> item; a multimap keeps equal keys in insertion order.
    std::multimap<std::pair<int64_t, int64_t>, SHUB_TimerItem*> model;
    // Equal deadlines share one key, so the range is searched for the very pointer. FAIL leaves
    // only the lambda, not the test.
    auto erase = [&](SHUB_TimerItem* it) {
        auto range = model.equal_range({it->sec, it->usec});
        for (auto i = range.first; i != range.second; ++i)
            if (i->second == it) {
                model.erase(i);
                return;
            }
        FAIL() << "item not in the model";
    };
    for (int step = 0; step < 20000; ++step) {
        int op = static_cast<int>(rng() % 10);
        SHUB_TimerItem* it = &items[rng() % items.size()];
        if (op < 5) {
            // heapIndex doubles as the membership flag. A deadline is changed only while the item
            // is out, because the model finds it by that key.
            if (it->heapIndex >= 0)
                continue;
            // Few distinct deadlines, so ties are common.
            it->sec = static_cast<int64_t>(rng() % 4);
            it->usec = static_cast<int64_t>(rng() % 3) * 1000;
            ASSERT_TRUE(heap.Insert(it));
            model.emplace(std::make_pair(it->sec, it->usec), it);
        } else if (op < 8) {
            if (it->heapIndex < 0)
                continue;
            erase(it);
            heap.Remove(it);
            ASSERT_EQ(-1, it->heapIndex);
        } else {
            SHUB_TimerItem* top = heap.Pop();
            if (model.empty()) {
                ASSERT_EQ(nullptr, top);
                continue;
            }
            ASSERT_EQ(model.begin()->second, top) << "step " << step;
            ASSERT_EQ(-1, top->heapIndex);
            model.erase(model.begin());
        }
        ASSERT_EQ(static_cast<int32_t>(model.size()), heap.Count());
        if (!model.empty()) {
            ASSERT_EQ(model.begin()->second, heap.Top());
        }
    }
    while (SHUB_TimerItem* top = heap.Pop()) {
        ASSERT_EQ(model.begin()->second, top);
        model.erase(model.begin());
    }
    EXPECT_TRUE(model.empty());
}

// Index -1 means the last element for both Take and Get. For Take, -2 or an index equal to the
// count yields null and leaves the list unchanged.
TEST(ArrayList, AppendTakeAndGrowth)
{
    SHUB_ArrayList l;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(nullptr, l.Take(-1));
    EXPECT_EQ(0, l.Count());
    EXPECT_EQ(-1, l.Append(nullptr));
    std::vector<int32_t> caps;
    std::vector<int> vals(20);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, l.Append(&vals[i]));
        if (caps.empty() || caps.back() != l.Capacity())
            caps.push_back(l.Capacity());
    }
    // Each capacity c is followed by c + c/2 + 1 in integer arithmetic: 2 + 1 + 1 = 4, then 4 + 2
    // + 1 = 7, up to 17 + 8 + 1 = 26.
    EXPECT_EQ((std::vector<int32_t>{2, 4, 7, 11, 17, 26}), caps);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(&vals[i], l.Get(i));
    SHUB_ArrayList three;
    three.Append(&a);
    three.Append(&b);
    three.Append(&c);
    struct Case {
        int32_t index;
        void* taken;
        std::vector<void*> left;
    };
    const Case cases[] = {
        {0, &a, {&b, &c}}, {-1, &c, {&a, &b}}, {1, &b, {&a, &c}}, {3, nullptr, {&a, &b, &c}}, {-2, nullptr, {&a, &b, &c}},
    };
    for (const Case& k : cases) {
        SHUB_ArrayList t;
        t.Append(&a);
        t.Append(&b);
        t.Append(&c);
        EXPECT_EQ(k.taken, t.Take(k.index)) << k.index;
        ASSERT_EQ(static_cast<int32_t>(k.left.size()), t.Count()) << k.index;
        for (size_t i = 0; i < k.left.size(); ++i)
            EXPECT_EQ(k.left[i], t.Get(static_cast<int32_t>(i))) << k.index;
    }
    EXPECT_EQ(&c, three.Get(-1));
}

TEST(CircleQueue, WrapsThenGrowsInOrder)
{
    SHUB_CircleQueue q;
    std::vector<int> vals(100);
    int next = 0, expect = 0;
    // Push 6, pop 5: the head sits near the end of the 8-slot ring.
    for (int i = 0; i < 6; ++i)
        q.Push(&vals[next++]);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(&vals[expect++], q.Pop());
    std::vector<int32_t> caps{q.Capacity()};
    // Wrap past the end and then grow twice.
    for (int i = 0; i < 25; ++i) {
        q.Push(&vals[next++]);
        if (caps.back() != q.Capacity())
            caps.push_back(q.Capacity());
    }
    // One item left over plus 25 pushes makes 26, so the ring passes 8, 13 and 20 and stops at 31.
    // The oldest item, vals[5], must still come first after the moves.
    EXPECT_EQ((std::vector<int32_t>{8, 13, 20, 31}), caps);
    EXPECT_EQ(&vals[expect], q.Top());
    while (q.Count() > 0)
        EXPECT_EQ(&vals[expect++], q.Pop());
    EXPECT_EQ(next, expect);
    EXPECT_EQ(nullptr, q.Pop());
    EXPECT_EQ(nullptr, q.Top());
}

TEST(BlockingQueue, PopWaitsForAPushAndMayReturnNull)
{
    SHUB_BlockingQueue q;
    int v = 7;
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        q.Push(&v);
    });
    EXPECT_EQ(&v, q.Pop());
    t.join();
    // The event is left set by a push whose item another pop took.
    q.Push(&v);
    EXPECT_EQ(&v, q.TryPop());
    // Pop returns null at once here instead of blocking, so a caller has to accept null as a
    // normal result.
    EXPECT_EQ(nullptr, q.Pop());
}

namespace {

// Shared result of one batch of tasks. m guards order and threads; running and peak are atomics,
// so counting does not serialise the tasks being measured.
struct Recorder {
    std::mutex m;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
};

struct RecordArg {
    Recorder* r;
    int n;
    int sleepMs;
};

void RecordTask(void* p)
{
    RecordArg* a = static_cast<RecordArg*>(p);
    int now = ++a->r->running;
    int prev = a->r->peak.load();
    // Raises peak to now unless it is already as high. A failed exchange reloads prev, so if
    // another task stored 3 while this one holds 2, the loop ends without lowering it.
    while (now > prev && !a->r->peak.compare_exchange_weak(prev, now)) {
    }
    if (a->sleepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(a->sleepMs));
    {
        std::lock_guard<std::mutex> g(a->r->m);
        a->r->order.push_back(a->n);
        a->r->threads.insert(std::this_thread::get_id());
    }
    --a->r->running;
}

} // namespace

// With one thread the tasks run in queue order and the pool logs no thread creation. Counts of 0
// and -3 both give a pool maximum of 2.
TEST(Executor, RunsTasksByItsThreadCount)
{
    struct Case {
        int32_t threads;
        int tasks;
        int sleepMs;
        bool inOrder;         // one thread: queue order on one thread
        int32_t poolMaximum;
        int maxThreads;       // distinct threads that ran tasks, at most
    };
    const Case cases[] = {
        {1, 20, 0, true, 1, 1},
        {10, 30, 5, false, 10, 10},
        {0, 12, 5, false, 2, 2},
        {-3, 12, 5, false, 2, 2},
    };
    for (const Case& k : cases) {
        // Declared first so it outlives the executor; constructing it also clears the lines of the
        // previous case.
        LogCapture log;
        Recorder r;
        std::vector<RecordArg> args(static_cast<size_t>(k.tasks));
        {
            SHUB_Executor ex("case", k.threads);
            ASSERT_TRUE(ex.Started());
            EXPECT_EQ(k.poolMaximum, ex.Pool()->Maximum());
            for (int i = 0; i < k.tasks; ++i) {
                // Execute gets a bare pointer, so the element must stay put until its task has
                // run; args is sized up front and outlives ex.
                args[static_cast<size_t>(i)] = RecordArg{&r, i, k.sleepMs};
                ex.Execute(&RecordTask, &args[static_cast<size_t>(i)]);
            }
            if (k.poolMaximum >= 2) {
                EXPECT_LE(ex.Pool()->ThreadCount(), k.poolMaximum);
            }
            // Shutting down runs every queued task.
            ex.Shutdown();
            EXPECT_EQ(2, ex.State());
        }
        ASSERT_EQ(static_cast<size_t>(k.tasks), r.order.size()) << k.threads;
        EXPECT_LE(static_cast<int>(r.threads.size()), k.maxThreads) << k.threads;
        EXPECT_LE(r.peak.load(), k.maxThreads) << k.threads;
        if (k.inOrder) {
            for (int i = 0; i < k.tasks; ++i)
                EXPECT_EQ(i, r.order[static_cast<size_t>(i)]);
            EXPECT_FALSE(LogCapture::Contains("[tp@case] create thread#"));
        } else {
            EXPECT_TRUE(LogCapture::Contains("[tp@case] create thread#"));
            EXPECT_LE(LogCapture::CountOf("[tp@case] create thread#"), k.maxThreads);
        }
        EXPECT_TRUE(LogCapture::Contains("[ex@case] Thread #"));
    }
}

TEST(Executor, StartsPoolThreadsOnlyAsTasksArriveAndReusesIdleOnes)
{
    SHUB_Executor ex("lazy", 10);
    EXPECT_EQ(0, ex.Pool()->ThreadCount());
    Recorder r;
    std::vector<RecordArg> args(6);
    // The recorded count alone is not enough: RecordTask records before it returns, so its thread
    // may not be idle yet and the next Execute could start a second one. After 2000 sleeps it
    // gives up silently and leaves the verdict to the checks below.
    auto waitIdle = [&](size_t done) {
        for (int w = 0; w < 2000; ++w) {
            {
                std::lock_guard<std::mutex> g(r.m);
                if (r.order.size() == done && ex.Pool()->IdleCount() == ex.Pool()->ThreadCount())
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // One task at a time: the idle thread takes each one.
    for (size_t i = 0; i < args.size(); ++i) {
        args[i] = RecordArg{&r, static_cast<int>(i), 0};
        ex.Execute(&RecordTask, &args[i]);
        waitIdle(i + 1);
    }
    EXPECT_EQ(1, ex.Pool()->ThreadCount());
    EXPECT_EQ(1u, r.threads.size());
    // Called explicitly because r and args are declared after ex and are therefore destroyed
    // before it.
    ex.Shutdown();
}

TEST(Executor, DispatcherRunsTasksWhenThePoolCannotMakeThreads)
{
    LogCapture log;
    Recorder r;
    std::vector<RecordArg> args(5);
    SHUB_Executor ex("nothread", 4);
    // Set before the first Execute, since pool threads are created only when tasks arrive.
    ex.Pool()->SetFailThreadCreationForTest(true);
    for (int i = 0; i < 5; ++i) {
        args[static_cast<size_t>(i)] = RecordArg{&r, i, 0};
        ex.Execute(&RecordTask, &args[static_cast<size_t>(i)]);
    }
    ex.Shutdown();
    EXPECT_EQ(5u, r.order.size());
    EXPECT_EQ(1u, r.threads.size());
    EXPECT_TRUE(LogCapture::Contains("[tp@nothread] cannot create thread"));
}

// The default decoder does no framing: whatever the input holds becomes the message, NUL bytes
// included, and the input is emptied. Result 0 means a message was taken, 1 that there was nothing
// to take.
TEST(DefaultMsgDecoder, EveryReadIsOneMessage)
{
    struct Case {
        std::string input;
        int32_t result;
    };
    const Case cases[] = {{"", 1}, {"a", 0}, {std::string("x\0y\r\n", 5), 0}, {std::string(70000, 'q'), 0}};
    for (const Case& k : cases) {
        SHUB_DefaultMsgDecoder d;
        SHUB_ByteBuffer in;
        if (!k.input.empty())
            in.Append(k.input.data(), static_cast<int32_t>(k.input.size()));
        EXPECT_EQ(k.result, d.Decode(&in));
        EXPECT_EQ(0u, in.Length());
        EXPECT_EQ(k.input.size(), d.Message()->Length());
        if (!k.input.empty()) {
            EXPECT_EQ(0, memcmp(k.input.data(), d.Message()->Text(), k.input.size()));
        }
    }
}

TEST(ByteBuffer, AppendFormatTextAndRemove)
{
    SHUB_ByteBuffer b;
    EXPECT_STREQ("", b.Text());
    b.Append("abc", 0); // up to the NUL
    b.AppendFormat("%d-%s", 42, "x");
    b.AppendFormat("100%% plain");
    // No '%': appended as it stands.
    const char noPercent[] = "tail";
    b.AppendFormat(noPercent);
    EXPECT_STREQ("abc42-x100% plaintail", b.Text());
    EXPECT_EQ(strlen("abc42-x100% plaintail"), b.Length());
    SHUB_ByteBuffer c;
    SHUB_ByteBuffer::CopyAll(&b, &c);
    EXPECT_EQ(b.Length(), c.Length());
    // Zeroed and one byte longer than the removal, so out ends in a NUL for the string comparison.
    char out[4] = {};
    EXPECT_EQ(3, c.Remove(out, 3));
    EXPECT_STREQ("abc", out);
    EXPECT_STREQ("42-x100% plaintail", c.Text());
    // A text view over many chains is one contiguous text.
    SHUB_ByteBuffer big;
    std::string expect;
    for (int i = 0; i < 3000; ++i) {
        big.AppendFormat("%04d", i);
        char t[8];
        snprintf(t, sizeof t, "%04d", i);
        expect += t;
    }
    EXPECT_EQ(expect, std::string(big.Text()));
    EXPECT_EQ(expect.size(), big.Length());
}

// Points descriptor 1 at a temporary file for the length of one sink call and reads back what was
// written. Of the 1100 characters, 1023 are kept and a line feed follows.
TEST(Log, DefaultSinkCutsLongTextAndAddsNoSecondLineFeed)
{
    struct Case {
        std::string text;
        std::string written; // after "#<tid> "
    };
    const std::string longText(1100, 'L');
    const Case cases[] = {
        {"hello", "hello\n"},
        {"line\n", "line\n"},
        {longText, std::string(1023, 'L') + "\n"},
    };
    for (const Case& k : cases) {
        // Flushes earlier output now, or stdio could write it into the temporary file after the
        // switch.
        fflush(stdout);
        char path[] = "/tmp/shublogXXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        int saved = dup(1);
        dup2(fd, 1);
        SHUB_DefaultLogSink(5, "%s", k.text.c_str());
        // Must come before descriptor 1 is restored, or text still buffered would go to the real
        // output.
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        // dup2 makes both descriptors share one file offset, which now stands after the written
        // text.
        lseek(fd, 0, SEEK_SET);
        std::string got(4096, '\0');
        ssize_t n = read(fd, &got[0], got.size());
        close(fd);
        unlink(path);
        ASSERT_GT(n, 0);
        got.resize(static_cast<size_t>(n));
        ASSERT_EQ('#', got[0]);
        size_t sp = got.find(' ');
        ASSERT_NE(std::string::npos, sp);
        // For "#123 hello" sp is 4, so the 3 characters from index 1 are the thread id. The sink
        // ran on this thread, hence gettid().
        EXPECT_EQ(std::to_string(gettid()), got.substr(1, sp - 1));
        EXPECT_EQ(k.written, got.substr(sp + 1));
    }
}
