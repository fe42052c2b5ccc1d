// Clipping through CLIPLIB_Clip: a range of a 10 s recording starts at the
// key frame at or before its start and ends at its end, as ffprobe reads the
// result; it decodes without errors and opens again in the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "CliplibTestSupport.h"

namespace {

TEST(CliplibClip, TwoToFiveSecondsOfTenStartAtTheKeyBefore)
{
    gs::TempDir dir;
    const std::string src = cl::MakePs(dir, "ten.mpg");
    const std::vector<double> srcPts = cl::ProbeVideoTimes(src);
    ASSERT_EQ(srcPts.size(), (size_t)cl::kFrames);
    const double t0 = srcPts[0];
    const std::vector<std::string> srcMd5 = cl::Decode(src).md5;
    ASSERT_EQ(srcMd5.size(), (size_t)cl::kFrames);

    struct Case {
        uint32_t start, end;
        int first, last; // picture indexes of the source
    } cases[] = {
        {2000, 5000, 30, 125},  // key pictures at 0, 1.2, 2.4 ... s
        {2400, 2400, 60, 60},   // a key picture exactly at the start
        {9000, 20000, 210, 249}, // past the end: to the end
    };
    cl::Handle h;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        const std::string out = dir.File("clip" + std::to_string(c.start) + ".mp4");
        ASSERT_EQ(CLIPLIB_Clip(h.h, src.c_str(), c.start, c.end, out.c_str()), CLIPLIB_OK);
        uint32_t percent = 0;
        EXPECT_EQ(CLIPLIB_GetPercent(h.h, &percent), CLIPLIB_OK);
        EXPECT_EQ(percent, 100u);

        const std::vector<double> pts = cl::ProbeVideoTimes(out);
        ASSERT_EQ(pts.size(), (size_t)(c.last - c.first + 1));
        EXPECT_NEAR(pts.front() - t0, c.first * 0.04, 0.001);
        EXPECT_NEAR(pts.back() - t0, c.last * 0.04, 0.001);
        const cl::Decoded d = cl::Decode(out);
        EXPECT_EQ(d.errors, "");
        const std::vector<std::string>& md5 = d.md5;
        ASSERT_EQ(md5.size(), pts.size());
        EXPECT_TRUE(std::equal(md5.begin(), md5.end(), srcMd5.begin() + c.first));

        const cl::FileFrames again = cl::ReadWithEngine(out);
        EXPECT_TRUE(again.opened);
        EXPECT_EQ(again.video, c.last - c.first + 1);
        EXPECT_EQ(cl::OpenAtPort(out).frames, c.last - c.first + 1);
    }
}

// Snipper keeps its handle until the process ends: the index thread a clip
// starts on its source ends with the call (ThreadSanitizer reports one left
// unjoined when the process ends); the progress of the next call is its own.
TEST(CliplibClip, AHandleKeptForTheWholeRunKeepsNoIndexThread)
{
    gs::TempDir dir;
    const std::string src = cl::MakePs(dir, "ten.mpg");
    static const CLIPLIB_HANDLE kept = CLIPLIB_CreateHandle();
    ASSERT_NE(kept, nullptr);
    for (const char* name : {"first.mp4", "second.mp4"}) {
        ASSERT_EQ(CLIPLIB_Clip(kept, src.c_str(), 2000, 5000, dir.File(name).c_str()), CLIPLIB_OK);
        uint32_t percent = 0;
        EXPECT_EQ(CLIPLIB_GetPercent(kept, &percent), CLIPLIB_OK);
        EXPECT_EQ(percent, 100u);
        EXPECT_EQ(cl::ReadWithEngine(dir.File(name)).video, 125 - 30 + 1);
    }
}

TEST(CliplibClip, MakerStreamRangeOpensAgain)
{
    gs::TempDir dir;
    const std::string src = cl::MakeMaker(dir, "ten.mp4");
    const std::string out = dir.File("clip.mp4");
    const cl::FileFrames s = cl::ReadWithEngine(src);
    ASSERT_EQ(s.video, cl::kFrames);
    cl::Handle h;
    ASSERT_EQ(CLIPLIB_Clip(h.h, src.c_str(), 2000, 5000, out.c_str()), CLIPLIB_OK);
    const cl::FileFrames f = cl::ReadWithEngine(out);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.systemFormat, (uint32_t)SYSTEM_FORMAT_MAKER);
    EXPECT_EQ(f.video, 125 - 30 + 1);
    EXPECT_EQ(f.spanMs, s.videoMs[125] - s.videoMs[30]);
    EXPECT_GT(f.audio, 0);
}

TEST(CliplibClip, TransportStreamsClipToo)
{
    gs::TempDir dir;
    const std::string src = cl::Fixture("ten.ts");
    const std::string out = dir.File("clip.ts.mp4");
    cl::Handle h;
    ASSERT_EQ(CLIPLIB_Clip(h.h, src.c_str(), 2000, 5000, out.c_str()), CLIPLIB_OK);
    const cl::FileFrames f = cl::ReadWithEngine(out);
    ASSERT_TRUE(f.opened);
    EXPECT_EQ(f.systemFormat, (uint32_t)SYSTEM_FORMAT_TS);
    // The clip copies frames, not the stream's tables: a reader finds its
    // pictures from the first table on, which the muxer repeats well within
    // a key-picture interval.
    EXPECT_LE(f.video, 125 - 30 + 1);
    EXPECT_GT(f.video, 125 - 30 + 1 - cl::kKeyInterval);
    ASSERT_FALSE(f.videoMs.empty());
    EXPECT_EQ(f.videoMs.back(), (uint32_t)(f.video - 1) * 40);
}

} // namespace
