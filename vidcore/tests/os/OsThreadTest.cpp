/*
 * Checks thread creation, waiting, closing and the mapping from priority to nice value. ProbeProc
 * leaves its findings in a Probe, which the test reads after the wait.
 */
#include "os/OsThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Probe {
    std::atomic<int> ran{0};
    // Not atomic: it is read only after OS_WaitThread has returned.
    int nice = 0;
};

uint32_t ProbeProc(void* arg)
{
    Probe* p = static_cast<Probe*>(arg);
    errno = 0;
    // On Linux the nice value belongs to a thread, so the thread's own id is asked for.
    p->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    p->ran = 1;
    return 7;
}

} // namespace

TEST(OsThread, RunsWaitsAndCloses)
{
    Probe p;
    OS_THREAD t = OS_CreateThread(nullptr, ProbeProc, &p);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(OS_WaitThread(t), 1);
    EXPECT_EQ(p.ran.load(), 1);
    EXPECT_EQ(OS_WaitThread(t), 1) << "a second wait returns at once";
    EXPECT_EQ(OS_CloseThreadHandle(t), 1);
    EXPECT_EQ(OS_CreateThread(nullptr, nullptr, &p), nullptr);
}

TEST(OsThread, PriorityTable)
{
    const struct { int prio; int nice; } table[] = {{0, 4}, {1, 2}, {2, 0}, {3, -2}, {4, -4}, {9, -4}};
    for (const auto& row : table)
        EXPECT_EQ(OS_NiceForPriority(&row.prio), row.nice) << row.prio;
    EXPECT_EQ(OS_NiceForPriority(nullptr), -4) << "null is highest";

    // Lowering needs no privilege, so the lowest priority is always had.
    const int base = getpriority(PRIO_PROCESS, 0);
    Probe p;
    const int lowest = 0;
    OS_THREAD t = OS_CreateThread(&lowest, ProbeProc, &p);
    ASSERT_NE(t, nullptr);
    OS_WaitThread(t);
    OS_CloseThreadHandle(t);
    // Nice values stop at 19, so a base of 17 gives 19, not 21.
    EXPECT_EQ(p.nice, std::min(base + 4, 19));
}

TEST(OsThread, ClosingWithoutWaitingLetsTheThreadFinish)
{
    // Static, because the unjoined thread could outlive this function.
    static std::atomic<int> done{0};
    OS_THREAD t = OS_CreateThread(nullptr, [](void*) -> uint32_t { done = 1; return 0; }, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(OS_CloseThreadHandle(t), 1);
    // Polls for about a second at least before giving up.
    for (int i = 0; i < 500 && !done.load(); ++i)
        usleep(2000);
    EXPECT_EQ(done.load(), 1);
}
