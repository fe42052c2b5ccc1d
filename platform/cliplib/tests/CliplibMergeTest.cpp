// One handle over several merges: no thread of a merge outlives its call,
// and each merge takes its own list.
#include <gtest/gtest.h>

#include "CliplibTestSupport.h"

namespace {

// Stitcher keeps its handle until the process ends: no thread of a merge
// that has returned may be left to the end of the run (ThreadSanitizer
// reports one left unjoined when the process ends).
TEST(CliplibMerge, AHandleKeptForTheWholeRunKeepsNoMergeThread)
{
    gs::TempDir dir;
    const std::string a = cl::MakePs(dir, "a.mpg", 30), b = cl::MakePs(dir, "b.mpg", 35, 9000, 90000);
    static const CLIPLIB_HANDLE kept = CLIPLIB_CreateHandle();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(CLIPLIB_AddToMergeList(kept, a.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(kept, b.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_MergeFileInList(kept, dir.File("joined.mp4").c_str()), CLIPLIB_OK);
    EXPECT_EQ(cl::FrameTimes(dir.File("joined.mp4")).size(), 65u);
}

TEST(CliplibMerge, ASecondMergeOnTheHandleStartsFromItsOwnList)
{
    gs::TempDir dir;
    const std::string a = cl::MakePs(dir, "a.mpg", 30), b = cl::MakePs(dir, "b.mpg", 35, 9000, 90000);
    const std::string first = dir.File("first.mp4"), second = dir.File("second.mp4");
    cl::Handle h;
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, a.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, first.c_str()), CLIPLIB_OK);
    EXPECT_EQ(cl::FrameTimes(first).size(), 65u);
    // The list was used up: nothing to merge until it is filled again.
    EXPECT_NE(CLIPLIB_MergeFileInList(h.h, second.c_str()), CLIPLIB_OK);
    EXPECT_FALSE(cl::Exists(second));
    ASSERT_EQ(CLIPLIB_ClearMergeList(h.h), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, second.c_str()), CLIPLIB_OK);
    EXPECT_EQ(cl::FrameTimes(second).size(), 70u);
}

} // namespace
