// Error numbers: the message table's ranges and texts, and the last error's
// store per thread and in the shared word.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "base/globalcontrol/LastError.h"

namespace {

// Walks each gap number by number with both ends included. The assertion stops at the first number
// that wrongly has a text, so one slipped range gives one failure instead of thousands.
TEST(ErrorMsgTable, NumbersBetweenRangesAreUnknown)
{
    struct Gap {
        uint32_t first;
        uint32_t last;
    };
    // Each gap starts one past a range edge probed in the next test: 106 is known, 107 to 149 are
    // not, 150 is known again.
    const Gap gaps[] = {{107, 149}, {349, 399}, {1218, 1399}, {1602, 5000}, {156, 164}, {529, 599}, {963, 999}};
    for (const Gap& g : gaps) {
        for (uint32_t n = g.first; n <= g.last; ++n) {
            ASSERT_STREQ("Unknown Error", GetErrorMsgByCode(n)) << n;
        }
    }
    // The largest 32-bit number must miss as well, so the lookup may not wrap or index by it.
    EXPECT_STREQ("Unknown Error", GetErrorMsgByCode(0xFFFFFFFFu));
}

TEST(ErrorMsgTable, TextsAtRangeEdgesStandAsGiven)
{
    struct Case {
        uint32_t number;
        const char* text;
    };
    const Case cases[] = {
        {0, "No error"},
        {3, "SDK is not initialized."},
        // Trailing blanks and spellings are part of the text.
        {35, "Failed to open a file, when importing configuration file, upgrading device or uploading inquest file. "},
        {21, "Device hark disk is full."},
        {1499, "Driveline sensitivity error"},
        {1500, "Time is not available"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, GetErrorMsgByCode(c.number)) << c.number;
    }
    // Every number inside a range has a text of its own.
    const uint32_t rangeEdges[] = {106, 150, 155, 165, 174, 200, 242, 300, 328, 339, 348, 400, 446, 500, 528,
                                   600, 613, 678, 680, 687, 690, 695, 700, 711, 728, 800, 821, 901, 930, 951,
                                   953, 956, 962, 1000, 1007, 1100, 1102, 1201, 1217, 1400, 1504, 1600, 1601};
    for (uint32_t n : rangeEdges) {
        const char* t = GetErrorMsgByCode(n);
        ASSERT_NE(nullptr, t);
        EXPECT_STRNE("Unknown Error", t) << n;
        EXPECT_GT(std::strlen(t), 0u) << n;
    }
}

// The steps depend on their order: the shared word can only be seen before the slot is created and
// after it is destroyed.
TEST(LastError, SharedWordWithoutSlotAndPerThreadWithIt)
{
    ASSERT_FALSE(LastErrorSlotExists());
    // No slot: every thread reads the one word.
    std::thread([] { SetLastErrorNumber(3); }).join();
    EXPECT_EQ(3u, GetLastErrorNumber());
    uint32_t n = 0;
    EXPECT_STREQ("SDK is not initialized.", GetErrorMsg(&n));
    EXPECT_EQ(3u, n);
    EXPECT_STREQ("SDK is not initialized.", GetErrorMsg(nullptr));

    ASSERT_EQ(0, LastErrorSlotCreate());
    // The 3 stored earlier sits in the shared word and must not show through once the slot exists.
    EXPECT_EQ(0u, GetLastErrorNumber()) << "a thread that never set an error reads 0";
    SetLastErrorNumber(17);

    // Threads that set different numbers each read back their own.
    std::atomic<int> wrong{0};
    std::thread workers[8];
    for (int t = 0; t < 8; ++t) {
        workers[t] = std::thread([t, &wrong] {
            // A new thread starts at 0 although the main thread has just stored 17.
            if (GetLastErrorNumber() != 0) {
                ++wrong;
            }
            for (uint32_t i = 0; i < 2000; ++i) {
                // At the same step no two workers hold the same number: at i = 5, worker 0 stores
                // 1005 and worker 1 stores 2005. The yield lets others store in between.
                uint32_t mine = 1000u * (t + 1) + i;
                SetLastErrorNumber(mine);
                std::this_thread::yield();
                if (GetLastErrorNumber() != mine) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(17u, GetLastErrorNumber());

    LastErrorSlotDestroy();
    EXPECT_FALSE(LastErrorSlotExists());
    // Without the slot the shared word is back in use, so another thread reads the 41 stored here.
    SetLastErrorNumber(41);
    std::thread([] { EXPECT_EQ(41u, GetLastErrorNumber()); }).join();
}

}  // namespace
