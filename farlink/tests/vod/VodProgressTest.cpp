// The progress of a playback as a table: byte ratios by name and by time,
// the ends, reverse, and sizes too small to divide by 100.
#include <gtest/gtest.h>

#include "base/globalcontrol/LastError.h"
#include "module/vod/VodProgress.h"

namespace {

// Direction 1 is forward and 2 is reverse, as the table's reverse rows show. bNormalExit starts as
// true because a state with it false and bFinished unset reads as 200, which would hide the ratio
// under test.
VOD_PROGRESS_STATE Running(uint32_t type, uint32_t direction = 1)
{
    VOD_PROGRESS_STATE s{};
    s.dwType = type;
    s.dwDirection = direction;
    s.bNormalExit = true;
    return s;
}

TEST(VodProgress, Table)
{
    // Forward rows work out as base + bytes / (size / 100): 50 + 100000 / 10000 = 60. Below 100
    // the divisor would be 0, so sizes 0 and 50 give the base alone. Reverse takes the result from
    // 100: 20 + 100 / 10 = 30 gives 70. Bytes past the size still read 99, since 100 is kept for
    // bFinished. The by-time row has zero low words, so cutting its lengths to 32 bits would lose
    // them.
    struct {
        const char* what;
        VOD_PROGRESS_STATE s;
        uint32_t percent;
    } cases[] = {
        {"1,000,000-byte file at 500,000", [] { auto s = Running(1); s.dwSizeLow = 1000000; s.dwBytesSinceBase = 500000; return s; }(), 50},
        {"download by name at the end of the bytes stays at 99", [] { auto s = Running(3); s.dwSizeLow = 1000000; s.dwBytesSinceBase = 1000040; return s; }(), 99},
        {"base percent after a jump", [] { auto s = Running(1); s.dwSizeLow = 1000000; s.dwBasePercent = 50; s.dwBytesSinceBase = 100000; return s; }(), 60},
        {"size 0", [] { auto s = Running(1); s.dwBasePercent = 7; s.dwBytesSinceBase = 500; return s; }(), 7},
        {"size 50", [] { auto s = Running(1); s.dwSizeLow = 50; s.dwBasePercent = 3; s.dwBytesSinceBase = 40; return s; }(), 3},
        {"size 99", [] { auto s = Running(3); s.dwSizeLow = 99; s.dwBytesSinceBase = 98; return s; }(), 0},
        {"by time", [] { auto s = Running(2); s.qwTimeTotalLen = 0x300000000ull; s.qwTimePlayLen = 0x100000000ull; return s; }(), 33},
        {"by time, total 50", [] { auto s = Running(4); s.qwTimeTotalLen = 50; s.qwTimePlayLen = 49; return s; }(), 0},
        {"type 5 has no progress", [] { auto s = Running(5); s.dwSizeLow = 100; s.dwBytesSinceBase = 50; return s; }(), 0},
        {"finished", [] { auto s = Running(1); s.bFinished = true; return s; }(), 100},
        {"finished in reverse", [] { auto s = Running(1, 2); s.bFinished = true; return s; }(), 0},
        {"ended abnormally", [] { auto s = Running(1); s.bNormalExit = false; return s; }(), 200},
        {"ended abnormally in reverse", [] { auto s = Running(2, 2); s.bNormalExit = false; return s; }(), 200},
        {"ended after draining", [] { auto s = Running(1); s.bNormalExit = false; s.bFinished = true; return s; }(), 100},
        {"reverse at 30", [] { auto s = Running(1, 2); s.dwSizeLow = 1000; s.dwBasePercent = 20; s.dwBytesSinceBase = 100; return s; }(), 70},
    };
    for (const auto& c : cases) {
        // No row expects 12345, so a call that returns 0 without writing the percent fails the
        // comparison below.
        uint32_t percent = 12345;
        ASSERT_EQ(ComputeVodPlayPos(c.s, &percent), 0) << c.what;
        EXPECT_EQ(percent, c.percent) << c.what;
    }
}

TEST(VodProgress, FailedWriteReadsAsError)
{
    VOD_PROGRESS_STATE s = Running(3);
    s.dwSizeLow = 1000;
    s.bWriteError = true;
    uint32_t percent = 5;
    // Cleared first, so that the 77 read below can only come from this call.
    SetLastErrorNumber(0);
    EXPECT_EQ(ComputeVodPlayPos(s, &percent), -1);
    EXPECT_EQ(GetLastErrorNumber(), 77u);
    // The output keeps its earlier 5: a failed call must not write a percent.
    EXPECT_EQ(percent, 5u);
}

} // namespace
