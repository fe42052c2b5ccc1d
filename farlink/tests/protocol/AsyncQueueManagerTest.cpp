// The process's one completion queue follows the SDK's first start and last stop.
#include "../xrt/WaitFor.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/ProtocolAsyncIOManager.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> g_ran{0};

// Counts a completion only if both numbers posted with it, 5 and 6, arrive in the right order.
void Count(uint32_t value, uint32_t bytes, void*)
{
    if (value == 5 && bytes == 6)
        ++g_ran;
}

// Starts are counted: after two, the first stop leaves the queue alone and the second destroys it.
// The completion posted in between shows that the queue is really being served.
TEST(AsyncQueueManager, OneQueueFromFirstStartToLastStop)
{
    GlobalCtrl* g = GetGlobalCtrl();
    EXPECT_EQ(GetAsyncIOQueue(), nullptr);
    EXPECT_EQ(DestroyAsyncIOQueue(), -1);
    ASSERT_EQ(g->InitSDK(), 0);
    XRT_ASYNCIO_QUEUE_T q = GetAsyncIOQueue();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(CreateAsyncIOQueue(), -1) << "one queue per process";
    EXPECT_EQ(GetAsyncIOQueue(), q);
    ASSERT_EQ(g->InitSDK(), 0);
    EXPECT_EQ(GetAsyncIOQueue(), q) << "a second start makes no other queue";
    ASSERT_EQ(XRT_AsyncIO_PostQueuedCompleteStatusEx(q, 1, 5, 6, nullptr, Count), 0);
    EXPECT_TRUE(xrttest::WaitFor([] { return g_ran.load() == 1; }));
    ASSERT_EQ(g->FiniSDK(), 0);
    EXPECT_EQ(GetAsyncIOQueue(), q);
    ASSERT_EQ(g->FiniSDK(), 0);
    EXPECT_EQ(GetAsyncIOQueue(), nullptr);
    // The old handle is kept on purpose: destroying it again must fail with -1.
    EXPECT_EQ(XRT_AsyncIO_DestroyQueueEx(q), -1) << "the last stop destroyed it";
    EXPECT_EQ(DestroyAsyncIOQueue(), -1);
}

} // namespace
