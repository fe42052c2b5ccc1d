// Progress and stop from another thread while a merge or a clip blocks: the
// percentage never falls and is 100 only when done; a stop makes the call
// return non-zero before that, leaving no output and an existing target as
// it was; a stop while nothing runs does not touch the next call.
#include <gtest/gtest.h>

#include "CliplibTestSupport.h"

namespace {

// Work long enough for a 10 ms poller to see it under way: a merge of many
// copies of one recording, or a clip whose source has a long stretch of
// nothing (a hole of the sparse file) at 40 % of its range, where
// the clip's progress stands still while it is read.
struct Work {
    const char* name;
    bool merge;
};
const Work kWork[] = {{"merge", true}, {"clip", false}};

class CliplibRun : public testing::TestWithParam<Work> {
protected:
    void SetUp() override
    {
        if (GetParam().merge) {
            m_src = cl::MakePs(m_dir, "src.mpg");
        } else {
            // 4 s of pictures, 256 MiB of nothing, then 6 s more.
            const gs::Bytes head = cl::PsBytes(100, 1000, 45000, 36000000);
            gs::Bytes all = cl::PsBytes(cl::kFrames, 1000, 45000, 36000000);
            m_src = m_dir.File("holey.mpg");
            gs::Recording first(gs::Bytes(all.begin(), all.begin() + head.size()), 0);
            gs::Recording rest(gs::Bytes(all.begin() + head.size(), all.end()),
                               (uint64_t)(head.size()) + (256u << 20));
            ASSERT_TRUE(gs::WriteRecordingFile(m_src, {&first, &rest}));
        }
        m_out = m_dir.File("out.mp4");
    }
    // Starts the work on the handle; the caller's thread blocks in it.
    int32_t Start(CLIPLIB_HANDLE h)
    {
        if (GetParam().merge) {
            for (int i = 0; i < 40; ++i)
                if (CLIPLIB_AddToMergeList(h, m_src.c_str(), 0, 9000) != CLIPLIB_OK)
                    return -1;
            return CLIPLIB_MergeFileInList(h, m_out.c_str());
        }
        return CLIPLIB_Clip(h, m_src.c_str(), 0, 10000, m_out.c_str());
    }

    gs::TempDir m_dir{true};
    std::string m_src, m_out;
};

TEST_P(CliplibRun, PercentNeverFallsAndEndsAtHundred)
{
    cl::Handle h;
    cl::PercentPoller poller(h.h);
    ASSERT_EQ(Start(h.h), CLIPLIB_OK);
    uint32_t after = 0;
    EXPECT_EQ(CLIPLIB_GetPercent(h.h, &after), CLIPLIB_OK);
    poller.Finish();
    EXPECT_EQ(after, 100u);
    const std::vector<uint32_t>& seen = poller.Seen();
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_GE(seen[i], seen[i - 1]) << "reading " << i;
    EXPECT_EQ(seen.back(), 100u);
    EXPECT_TRUE(cl::Exists(m_out));
}

TEST_P(CliplibRun, StopAtAThirdLeavesNothingAndTheOldTargetAsItWas)
{
    const gs::Bytes old(1000, 0x42);
    ASSERT_TRUE(gs::WriteFileBytes(m_out, old));
    const std::vector<std::string> before = cl::FolderNames(cl::FolderOf(m_out));
    cl::Handle h;
    cl::PercentPoller poller(h.h, 30);
    EXPECT_EQ(Start(h.h), (int32_t)CLIPLIB_ERR_STOPPED);
    uint32_t after = 0;
    EXPECT_EQ(CLIPLIB_GetPercent(h.h, &after), CLIPLIB_OK);
    poller.Finish();
    ASSERT_TRUE(poller.Stopped());
    EXPECT_LT(poller.StoppedAt(), 100u);
    EXPECT_LT(after, 100u);
    EXPECT_EQ(gs::ReadFile(m_out), old);
    EXPECT_EQ(cl::FolderNames(cl::FolderOf(m_out)), before);

    // The stop was for that call only; one while nothing runs changes nothing.
    EXPECT_EQ(CLIPLIB_Stop(h.h), CLIPLIB_OK);
    if (!GetParam().merge) {
        ASSERT_EQ(CLIPLIB_Clip(h.h, m_src.c_str(), 0, 2000, m_out.c_str()), CLIPLIB_OK);
    } else {
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, m_src.c_str(), 0, 9000), CLIPLIB_OK);
        ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, m_out.c_str()), CLIPLIB_OK);
    }
    EXPECT_FALSE(cl::FrameTimes(m_out).empty());
    EXPECT_EQ(CLIPLIB_GetPercent(h.h, &after), CLIPLIB_OK);
    EXPECT_EQ(after, 100u);
}

INSTANTIATE_TEST_SUITE_P(Work, CliplibRun, testing::ValuesIn(kWork),
                         [](const testing::TestParamInfo<Work>& i) { return std::string(i.param.name); });

} // namespace
