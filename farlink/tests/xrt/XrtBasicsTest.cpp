// Start and stop, locks, atomics, threads, strings, sleeping, debug output and
// libraries of the runtime's basics.
#include "xrt/XrtBase.h"
#include "xrt/XrtSync.h"
#include "xrt/XrtThreadPool.h"
#include "xrt/XrtTimeScale.h"

#include "ScaledChild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Pins down what the runtime's basic calls return and leave behind, from start and stop through
// locks, threads and strings to library loading. The sleep check comes in two halves: one test
// launches the other under a larger time scale and judges it by its result. The debug check
// redirects descriptor 2 into a temporary file and compares the captured bytes. Some state belongs
// to the whole process, namely the start count, the FARLINK_DEBUG variable and descriptor 2, so a
// test that changes one of them has to put it back before it ends.
TEST(XrtStart, SecondInitOnlyCountsAndTheLastFiniStops)
{
    // Both entry points feed one count: two starts make 2, and the first stop below leaves 1, so
    // queues and pools must still be available.
    ASSERT_EQ(XRT_Init(), 0);
    ASSERT_EQ(XRT_InitEx(), 0);
    XRT_Fini();
    // Still started: the tables of the common start are there.
    XRT_MSGQ_T q = nullptr;
    ASSERT_EQ(XRT_MsgQ_Create(&q), 0);
    XRT_THREADPOOL_T* pool = XRT_ThreadPool_CreateSimple(0, 1);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(XRT_ThreadPool_Destroy(pool), 0);
    XRT_Fini();
    // Stopped: the common stop freed the queue and the tables.
    EXPECT_EQ(XRT_MsgQ_Create(&q), -1);
    // The pool call reports a stopped runtime with null, while the queue call reports it with -1.
    EXPECT_EQ(XRT_ThreadPool_CreateSimple(0, 1), nullptr);
    // A stray stop changes nothing; a new start works again.
    XRT_Fini();
    // A stray stop that took the count below zero would leave this start short of 1, and the queue
    // creation that follows would fail.
    ASSERT_EQ(XRT_Init(), 0);
    ASSERT_EQ(XRT_MsgQ_Create(&q), 0);
    XRT_Fini();
    // Read after the last stop, so the version must not depend on the runtime being started.
    EXPECT_EQ(XRT_GetVersion(), 0x01010009u);
}

TEST(XrtLocks, RecursiveAndTryLockAcrossThreads)
{
    XRT_MUTEX_T m;
    ASSERT_EQ(XRT_MutexCreate(&m, 0), 0);
    ASSERT_EQ(XRT_MutexLock(&m), 0);
    // Held by this thread: try succeeds and needs its own unlock.
    ASSERT_EQ(XRT_MutexTryLock(&m), 0);
    // 99 is neither success nor failure, so the first check also proves that the other thread made
    // its call.
    int other = 99;
    // The attempt needs another thread because the owner would simply gain one more level. Joining
    // at once makes it safe to read the result here.
    std::thread([&] { other = XRT_MutexTryLock(&m); }).join();
    EXPECT_EQ(other, -1);
    ASSERT_EQ(XRT_MutexUnlock(&m), 0);
    // One lock and one try made two levels; a single unlock leaves one, so the mutex still belongs
    // to this thread.
    std::thread([&] { other = XRT_MutexTryLock(&m); }).join();
    EXPECT_EQ(other, -1) << "one level is still held";
    ASSERT_EQ(XRT_MutexUnlock(&m), 0);
    // Whoever takes the mutex must release it on the same thread, and it has to be free before the
    // destroy below.
    std::thread([&] {
        other = XRT_MutexTryLock(&m);
        if (other == 0)
            XRT_MutexUnlock(&m);
    }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(XRT_MutexDestroy(&m), 0);

    EXPECT_EQ(XRT_MutexLock(nullptr), -1);
    EXPECT_EQ(XRT_MutexTryLock(nullptr), -1);
    EXPECT_EQ(XRT_MutexUnlock(nullptr), -1);
    EXPECT_EQ(XRT_MutexDestroy(nullptr), -1);
}

TEST(XrtLocks, GuardAndAtomicsUnderContention)
{
    CXrtMutex mutex;
    // Two counters test two mechanisms: this one relies on the atomic increment alone, the plain
    // one beside it on the mutex alone. Four threads of 10000 rounds must give 40000 in both, and
    // a lost update would leave less.
    volatile int32_t counter = 0;
    int64_t guarded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // Done before the lock is taken, so the threads really do collide on this
                // increment.
                XRT_AtomicInc(&counter);
                CXrtMutexGuard g(&mutex);
                // Without recursion the thread would block on itself here. The guards unwind in
                // reverse order, so the mutex is free only when the outer one goes.
                CXrtMutexGuard again(&mutex);  // recursive
                ++guarded;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(guarded, 40000);

    volatile int32_t v = 5;
    // Decrement returns the new value, but add and exchange return the old one: 5 becomes 4 and
    // gives 4, adding 10 gives 4 and stores 14, and exchanging in 3 gives 14.
    EXPECT_EQ(XRT_AtomicDec(&v), 4);
    EXPECT_EQ(XRT_AtomicAdd(&v, 10), 4);
    EXPECT_EQ(v, 14);
    EXPECT_EQ(XRT_AtomicExchange(&v, 3), 14);
    // The new value comes before the comparand. With 3 stored, comparand 2 leaves it alone and
    // comparand 3 stores 7; both calls return the 3 they found.
    EXPECT_EQ(XRT_AtomicCompareExchange(&v, 7, 2), 3) << "no store when the comparand differs";
    EXPECT_EQ(v, 3);
    EXPECT_EQ(XRT_AtomicCompareExchange(&v, 7, 3), 3);
    EXPECT_EQ(v, 7);
    int a, b;
    void* volatile p = &a;
    // The pointer form keeps the same argument order: the first call matches &a and stores &b, the
    // second no longer matches and returns &b.
    EXPECT_EQ(XRT_AtomicCompareExchangePtr(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(XRT_AtomicCompareExchangePtr(&p, &a, &a), &b);
    EXPECT_EQ(p, &b);
}

namespace {

// Adds one per run, so a test can tell no run from one run. The counter passed in must outlive the
// thread.
uint32_t Record(void* param)
{
    static_cast<std::atomic<int>*>(param)->fetch_add(1);
    return 0;
}

// Leaves through the exit call instead of a return, which works only because that call does not
// come back.
uint32_t ExitEarly(void* param)
{
    static_cast<std::atomic<int>*>(param)->store(1);
    XRT_Thread_Exit();
}

} // namespace

TEST(XrtThreads, SuspendedStartWaitsForResumeAndWaitJoins)
{
    EXPECT_EQ(XRT_Thread_Wait(nullptr), -1);
    EXPECT_EQ(XRT_Thread_Suspend(nullptr), -1);
    EXPECT_EQ(XRT_Thread_Resume(nullptr), -1);

    std::atomic<int> runs{0};
    // The final 1 asks for a suspended start; the busy thread further down passes 0 and runs at
    // once.
    XRT_THREAD_T h = XRT_Thread_Create(Record, &runs, 0, 1);
    ASSERT_NE(h, nullptr);
    // Gives a thread that ignored its gate time to run before the counter is read.
    XRT_Sleep(30);
    EXPECT_EQ(runs.load(), 0) << "held at its gate";
    EXPECT_EQ(XRT_Thread_Suspend(h), 0) << "a held thread counts as suspended";
    EXPECT_EQ(XRT_Thread_SetPriority(h, 2), 0);
    EXPECT_EQ(XRT_Thread_Resume(h), 0);
    // The wait returns after Record has finished, so the counter can be checked right away.
    EXPECT_EQ(XRT_Thread_Wait(h), 0);
    EXPECT_EQ(runs.load(), 1);

    // A running thread cannot be suspended on this platform.
    std::atomic<bool> go{false};
    // Loops until go is set, so it is certainly still running when the suspend is tried. The flag
    // must be set before the wait, or the wait would never return.
    XRT_THREAD_T busy = XRT_Thread_Create(
        [](void* p) -> uint32_t {
            while (!static_cast<std::atomic<bool>*>(p)->load())
                XRT_Sleep(1);
            return 0;
        },
        &go, 0x10000, 0);
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(XRT_Thread_Suspend(busy), -1);
    go = true;
    EXPECT_EQ(XRT_Thread_Wait(busy), 0);

    std::atomic<int> exited{0};
    CXrtThread t;
    ASSERT_EQ(t.Start(ExitEarly, &exited), 0);
    EXPECT_EQ(t.Wait(), 0);
    EXPECT_EQ(exited.load(), 1);

    std::atomic<int> detached{0};
    // Success is 1 here, not 0, and there is no handle to wait on. The loop polls instead,
    // sleeping at most 500 times 2 ms, about a second.
    EXPECT_EQ(XRT_Thread_CreateDetached(Record, &detached, 0), 1);
    for (int i = 0; i < 500 && detached.load() == 0; ++i)
        XRT_Sleep(2);
    EXPECT_EQ(detached.load(), 1);
    EXPECT_EQ(XRT_Thread_Create(nullptr, nullptr, 0, 0), nullptr);
}

TEST(XrtThreads, LocalStorageIsPerThread)
{
    int32_t index = XRT_ThreadTls_Create();
    ASSERT_NE(index, -1);
    int mine = 1, theirs = 2;
    ASSERT_EQ(XRT_ThreadTls_SetValue(index, &mine), 0);
    // Starts as a non-null pointer, so the null checked later can only come from the other
    // thread's read.
    void* seen = &mine;
    std::thread([&] {
        seen = XRT_ThreadTls_GetValue(index);
        // Stores into the other thread's own slot; this thread must still find its own pointer
        // afterwards.
        XRT_ThreadTls_SetValue(index, &theirs);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(XRT_ThreadTls_GetValue(index), &mine);
    EXPECT_EQ(XRT_ThreadTls_Destroy(index), 0);
    // -1 is what a failed create returns, so the other calls must turn it away as an index.
    EXPECT_EQ(XRT_ThreadTls_SetValue(-1, &mine), -1);
    EXPECT_EQ(XRT_ThreadTls_GetValue(-1), nullptr);
    EXPECT_EQ(XRT_ThreadTls_Destroy(-1), -1);
}

TEST(XrtStrings, Itoa)
{
    // Only base 10 prints a sign; in base 16, -1 appears as its 32-bit pattern, ffffffff. Digits
    // past 9 are lowercase letters, up to z for 35.
    struct Case {
        int32_t value;
        int base;
        const char* text;
    } cases[] = {
        {-5, 10, "-5"}, {255, 16, "ff"}, {0, 2, "0"}, {5, 2, "101"}, {35, 36, "z"},
        {INT32_MIN, 10, "-2147483648"}, {-1, 16, "ffffffff"}, {123456789, 10, "123456789"},
    };
    for (const Case& c : cases) {
        // The longest 32-bit result, 32 binary digits and a terminator, needs 33 bytes.
        char buf[40];
        ASSERT_EQ(XRT_Itoa(buf, c.value, c.base), buf) << c.text;
        EXPECT_STREQ(buf, c.text);
    }
    char buf[40];
    // 1 and 37 lie just outside the accepted bases, 2 to 36.
    EXPECT_EQ(XRT_Itoa(buf, 1, 1), nullptr);
    EXPECT_EQ(XRT_Itoa(buf, 1, 37), nullptr);
    EXPECT_EQ(XRT_Itoa(nullptr, 1, 10), nullptr);
}

TEST(XrtStrings, StrtolAndStrtoll)
{
    // Both widths share one end offset, because an overflowing number is still consumed to its
    // last digit: 99999999999 stops at 11 in both, though the 32-bit result is clamped to
    // 0x7FFFFFFF. Base 0 goes by the prefix, so 017 is octal, 1*8+7 = 15. With no digits or a
    // refused base, the end stays at the start. Past 64 bits the wide form gives -1 instead of
    // clamping.
    struct Case {
        const char* text;
        int base;
        int32_t value32;
        int64_t value64;
        int endOffset;
    } cases[] = {
        {"0x1A", 0, 26, 26, 4},
        {"  -12abc", 10, -12, -12, 5},
        {"1A", 10, 1, 1, 1},
        {"017", 0, 15, 15, 3},
        {"17", 0, 17, 17, 2},
        {"0X1f", 16, 31, 31, 4},
        {"+7", 10, 7, 7, 2},
        {"zz", 10, 0, 0, 0},
        {"", 10, 0, 0, 0},
        {"99999999999", 10, 0x7FFFFFFF, 99999999999LL, 11},
        {"-99999999999", 10, INT32_MIN, -99999999999LL, 12},
        {"2147483647", 10, 0x7FFFFFFF, 2147483647LL, 10},
        {"-2147483648", 10, INT32_MIN, -2147483648LL, 11},
        {"99999999999999999999", 10, 0x7FFFFFFF, -1, 20},
        {"12", 17, 0, 0, 0},
        {"12", 1, 0, 0, 0},
        {"777", 8, 511, 511, 3},
        {"1012", 2, 5, 5, 3},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(XRT_Strtol(c.text, &end, c.base), c.value32) << c.text << " base " << c.base;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
        // Cleared so that the second offset check cannot pass on the pointer left by the first
        // call.
        end = nullptr;
        EXPECT_EQ(XRT_Strtoll(c.text, &end, c.base), c.value64) << c.text << " base " << c.base;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
    EXPECT_EQ(XRT_Atoi(" 42x"), 42);
    EXPECT_EQ(XRT_Atoi64("-9000000000"), -9000000000LL);
}

TEST(XrtStrings, CopiesComparesAndSearches)
{
    char buf[8];
    // Filled with a visible byte so that both missing zeros and a write past the sixth byte would
    // show.
    std::memset(buf, 'x', sizeof buf);
    XRT_Strncpy(buf, "ab", 6);
    EXPECT_EQ(std::memcmp(buf, "ab\0\0\0\0xx", 8), 0) << "zero-filled to n, untouched after";

    // The copy gets its own terminator after three characters and belongs to the caller, who
    // releases it with free.
    char* d = XRT_Strndup("abcdef", 3);
    EXPECT_STREQ(d, "abc");
    free(d);
    d = XRT_Strdup("hello");
    EXPECT_STREQ(d, "hello");
    free(d);

    EXPECT_EQ(XRT_Strcmp("a", "b"), -1);
    // Read as signed, 0xff would be -1 and sort before 'a'; as unsigned it is 255 and sorts after
    // 97.
    EXPECT_GT(XRT_Strcmp("\xff", "a"), 0) << "bytes compare unsigned";
    EXPECT_EQ(XRT_Strncmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(XRT_Strcasecmp("HeLLo", "hello"), 0);
    EXPECT_LT(XRT_Strcasecmp("abc", "ABD"), 0);
    EXPECT_EQ(XRT_Strncasecmp("abcX", "ABCY", 3), 0);

    const char* text = "one two twofold";
    EXPECT_EQ(XRT_Strnstr(text, "twoXYZ", 3), text + 4) << "only n bytes of the pattern";
    EXPECT_EQ(XRT_Strnstr(text, "fold", 4), text + 11);
    EXPECT_EQ(XRT_Strnstr(text, "zzz", 3), nullptr);
    EXPECT_EQ(XRT_Strnstr("ab", "abc", 3), nullptr) << "never past the text";
    EXPECT_EQ(XRT_Strcasestr(text, "TWOF"), text + 8);
    EXPECT_EQ(XRT_Strcasestr(text, "nope"), nullptr);
    EXPECT_EQ(XRT_Strstr(text, "two"), text + 4);
    EXPECT_EQ(XRT_Strchr(text, 'w'), text + 5);
    EXPECT_EQ(XRT_Strrchr(text, 'o'), text + 12);
    // The first t sits at offset 4, beyond the three bytes searched.
    EXPECT_EQ(XRT_Memchr(text, 't', 3), nullptr);
    // The swapped bytes are what a little-endian machine gives; a big-endian one would return the
    // value unchanged.
    EXPECT_EQ(XRT_Htonl(0x01020304u), 0x04030201u);
    EXPECT_EQ(XRT_Ntohs(XRT_Htons(0x1234)), 0x1234);
}

TEST(XrtSleep, USleepTruncatesToWholeMilliseconds)
{
    // At a time scale of 500 one real millisecond of sleep takes half a second,
    // so a sleep of 999 microseconds that were not cut to 0 ms would show.
    EXPECT_EQ(xrttest::RunScaledChild("XrtSleepChild.UnderAMillisecondOnlyYields", "500"), 0);
}

TEST(XrtSleepChild, UnderAMillisecondOnlyYields)
{
    // The bounds below fit only the scale set by the launching test: at normal speed the last
    // sleep would take about 1 ms and miss its 490 ms minimum.
    XRT_SCALED_CHILD_ONLY();
    int64_t start = xrt::MonotonicNs();
    for (int i = 0; i < 5; ++i)
        XRT_USleep(999);
    // One sleep rounded up to 1 ms would already cost 500 ms, so 400 ms catches even a single one
    // among the five.
    EXPECT_LT(xrt::MonotonicNs() - start, 400000000LL);
    start = xrt::MonotonicNs();
    XRT_USleep(1999);
    EXPECT_GE(xrt::MonotonicNs() - start, 490000000LL) << "1999 us is one scaled millisecond";
}

namespace {

// Runs fn with standard error captured into a file.
std::string CaptureStderr(void (*fn)())
{
    // An array rather than a literal pointer, because mkstemp writes the chosen name into it.
    char path[] = "/tmp/xrt-debug-XXXXXX";
    int fd = mkstemp(path);
    // Keeps the real standard error so that it can be put back once fn has run.
    int saved = dup(2);
    dup2(fd, 2);
    fn();
    dup2(saved, 2);
    close(saved);
    std::string out;
    // The duplicated descriptor shares its offset with fd, so the output left it at the end;
    // without the rewind the read would find nothing.
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fd);
    unlink(path);
    return out;
}

} // namespace

TEST(XrtDebug, LineCutAt5118CharactersAndOnlyWhenAsked)
{
    // The variable may be inherited from the environment, so it is cleared before the quiet case.
    unsetenv("FARLINK_DEBUG");
    EXPECT_EQ(CaptureStderr([] { XRT_OutputDebug("%s", "quiet"); }), "");
    setenv("FARLINK_DEBUG", "1", 1);
    // The lambda must capture nothing to convert to the plain function pointer, so the text is
    // built inside it.
    std::string out = CaptureStderr([] {
        std::string big(6000, 'q');
        // Index 5117 is the 5118th character, the last to survive the cut; a limit one lower would
        // lose the E.
        big[5117] = 'E';
        XRT_OutputDebug("%s", big.c_str());
        XRT_OutputDebug("n=%d", 7);
        XRT_OutputDebugString("raw");
    });
    unsetenv("FARLINK_DEBUG");
    // 5118 characters and a newline, then "n=7" with its newline, then "raw", which gets none. An
    // assertion, since the checks below index into the text.
    ASSERT_EQ(out.size(), 5119u + 4u + 3u);
    EXPECT_EQ(out[5117], 'E');
    EXPECT_EQ(out[5118], '\n');
    EXPECT_EQ(out.substr(5119), "n=7\nraw");
}

TEST(XrtLibrary, BackslashPathsLoadTheSameLibrary)
{
    const std::string path = std::string(SUITE_BIN_DIR) + "/libfarlink.so";
    void* a = XRT_LoadLibrary(path.c_str());
    ASSERT_NE(a, nullptr) << path;
    std::string back = path;
    for (char& c : back) {
        if (c == '/')
            c = '\\';
    }
    // Both spellings must reach one loaded object, yet each load counts separately and is paired
    // with its own free below.
    void* b = XRT_LoadLibrary(back.c_str());
    EXPECT_EQ(a, b) << "the same loaded object";
    EXPECT_EQ(XRT_GetProcAddress(a, "no_such_entry_point"), nullptr);
    // The runtime inside the library stays hidden.
    EXPECT_EQ(XRT_GetProcAddress(a, "_Z8XRT_Initv"), nullptr);
    // A misspelt name would also give null, so these mangled names have to follow any change of
    // the functions' signatures.
    EXPECT_EQ(XRT_GetProcAddress(a, "_Z15XRT_MutexCreateP15pthread_mutex_ti"), nullptr);
    EXPECT_EQ(XRT_GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_EQ(XRT_GetProcAddress(a, nullptr), nullptr);
    EXPECT_EQ(XRT_FreeLibrary(b), 0);
    EXPECT_EQ(XRT_FreeLibrary(a), 0);
    EXPECT_EQ(XRT_FreeLibrary(nullptr), -1);
    EXPECT_EQ(XRT_LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(XRT_LoadLibrary("/nonexistent/libnothing.so"), nullptr);

    // The path ends at the first space; what follows it is dropped.
    CXrtLibrary fromText("/a/b/lib.so trailing");
    EXPECT_STREQ(fromText.Path(), "/a/b/lib.so");
    // Copying turns the slashes into backslashes, so the copy's path differs from its source.
    CXrtLibrary copy(fromText);
    EXPECT_STREQ(copy.Path(), "\\a\\b\\lib.so");
    // A text of 260 characters is not shortened to fit: the path stays empty, and lookups on the
    // object give null.
    std::string tooLong(260, 'x');
    CXrtLibrary empty(tooLong.c_str());
    EXPECT_STREQ(empty.Path(), "");
    EXPECT_EQ(empty.GetProcAddress("x"), nullptr);
}
