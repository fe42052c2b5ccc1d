// Clip of a time range: the recording's header, then its frames unchanged
// from the key frame at or before the start to the last frame not past the
// end; the result plays in the engine and its pictures are FFmpeg's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "ClipSupport.h"
#include "PsRecordingWriter.h"

namespace {

TEST(FileClip, TimeRangesGiveContinuousFramesThatPlay)
{
    gs::TempDir dir;
    const std::string src = clip::MakeRecording(dir, "src.rec", 5000, gs::kRecorderClock);
    STREAM_INFO info{};
    const std::vector<clip::Frame> srcVideo = clip::VideoOf(clip::ReadFrames(src, &info));
    ASSERT_EQ(srcVideo.size(), (size_t)clip::kClipFrames);
    const uint32_t t0 = srcVideo[0].time;

    struct Case {
        uint32_t start, end;
        int first, last; // display indexes in the clip
    } cases[] = {
        {0, 0, 0, 0},
        {300, 500, 5, 12},
        {300, 350, 5, 8},       // ends before the next key frame after the start
        {700, 0xFFFFFFFF, 15, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        // The expectations follow from the source's own times.
        int last = -1;
        for (int i = 0; i < clip::kClipFrames; ++i)
            if (srcVideo[i].time - t0 <= c.end)
                last = i;
        ASSERT_EQ(last, c.last);

        const std::string out = dir.File("clip" + std::to_string(c.start) + ".rec");
        FM_HANDLE fm = nullptr;
        ASSERT_EQ(FM_Create(&fm), FM_OK);
        FM_RANGE range{c.start, 0, c.end, 0};
        EXPECT_EQ(FM_Clip(fm, src.c_str(), &range, out.c_str()), FM_OK);
        FM_Destroy(fm);

        std::vector<clip::Frame> all = clip::ReadFrames(out);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0].kind, (uint32_t)DEMUX_KIND_HEADER);
        std::vector<clip::Frame> video = clip::VideoOf(all);
        ASSERT_EQ(video.size(), (size_t)(c.last - c.first + 1));
        for (size_t i = 0; i < video.size(); ++i) {
            EXPECT_EQ(video[i].number, srcVideo[c.first + i].number) << i;
            EXPECT_EQ(video[i].time, srcVideo[c.first + i].time) << i;
        }

        clip::Played played;
        ASSERT_TRUE(clip::PlayFile(out, &played));
        EXPECT_EQ(played.totalFrames, c.last - c.first + 1);
        std::lock_guard<std::mutex> lock(played.mx);
        ASSERT_EQ(played.pictures.size(), video.size());
        for (size_t i = 0; i < played.pictures.size(); ++i)
            EXPECT_TRUE(played.pictures[i] == clip::ReferencePicture(c.first + (int)i)) << "picture " << i;
    }
}

TEST(FileClip, RefusesBadArgumentsAndKeepsItsSource)
{
    gs::TempDir dir;
    const std::string src = clip::MakeRecording(dir, "src.rec", 100, 64000);
    const gs::Bytes before = gs::ReadFile(src);
    const std::string out = dir.File("out.rec");
    FM_HANDLE fm = nullptr;
    ASSERT_EQ(FM_Create(&fm), FM_OK);
    FM_RANGE range{0, 0, 400, 0}, backwards{400, 0, 300, 0};
    EXPECT_EQ(FM_Clip(nullptr, src.c_str(), &range, out.c_str()), FM_ERR_HANDLE);
    EXPECT_EQ(FM_Clip(fm, nullptr, &range, out.c_str()), FM_ERR_PARAM);
    EXPECT_EQ(FM_Clip(fm, src.c_str(), &range, nullptr), FM_ERR_PARAM);
    EXPECT_EQ(FM_Clip(fm, src.c_str(), &backwards, out.c_str()), FM_ERR_PARAM);
    // Creating the target would have emptied the source.
    EXPECT_EQ(FM_Clip(fm, src.c_str(), &range, src.c_str()), FM_ERR_PARAM);
    EXPECT_EQ(gs::ReadFile(src), before);
    EXPECT_EQ(FM_Clip(fm, src.c_str(), &range, (dir.File("no/such/dir") + "/x.rec").c_str()), FM_ERR_FILE);
    // A source that does not open leaves no target behind.
    const std::string junk = dir.File("junk.rec");
    ASSERT_TRUE(gs::WriteFileBytes(junk, gs::Bytes(2000, 0x5A)));
    EXPECT_EQ(FM_Clip(fm, junk.c_str(), &range, out.c_str()), FM_ERR_OPEN);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    FM_Destroy(fm);
}

// Progress (kind 2) runs with the time of the frame being written and is 100
// once the clip is done; a stop request, also while the clip waits for the
// index, ends it with no target left and no progress. The source stands still
// at about half its range: a long stretch of nothing (a hole of the sparse
// file) follows picture 10.
TEST(FileClip, StopsOnRequestAndTellsItsProgress)
{
    gs::TempDir dir(true);
    gs::PsRecordingOptions opt;
    opt.width = clip::kWidth;
    opt.height = clip::kHeight;
    const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(gs::ReadFile(clip::Fixture("clip.264")));
    const gs::Bytes all = gs::BuildPsRecording(aus, nullptr, opt);
    const gs::Bytes head =
        gs::BuildPsRecording(std::vector<gs::AccessUnit>(aus.begin(), aus.begin() + 10), nullptr, opt);
    ASSERT_FALSE(head.empty());
    gs::Recording first(gs::Bytes(all.begin(), all.begin() + head.size()), 0);
    gs::Recording rest(gs::Bytes(all.begin() + head.size(), all.end()), head.size() + (128u << 20));
    const std::string src = dir.File("holey.mpg"), out = dir.File("out.mpg");
    ASSERT_TRUE(gs::WriteRecordingFile(src, {&first, &rest}));

    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        FM_HANDLE fm = nullptr;
        ASSERT_EQ(FM_Create(&fm), FM_OK);
        // A stop left from before does not end the next clip.
        ASSERT_EQ(FM_StopMerge(fm), FM_OK);
        std::atomic<bool> ended{false};
        std::vector<float> seen;
        std::thread watcher([&] {
            bool asked = false;
            for (bool last = false; !last;) {
                last = ended;
                float p = -1;
                if (FM_GetProgress(fm, 2, &p) == FM_OK)
                    seen.push_back(p);
                if (stop && !asked && p >= 30.0f) {
                    asked = true;
                    FM_StopMerge(fm);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        FM_RANGE range{0, 0, 0xFFFFFFFF, 0};
        const uint32_t r = FM_Clip(fm, src.c_str(), &range, out.c_str());
        ended = true;
        watcher.join();
        // The last reading is taken after the clip returned.
        ASSERT_GE(seen.size(), 2u);
        const float after = seen.back();
        seen.pop_back();
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_GE(seen[i], seen[i - 1]) << i;
        if (stop) {
            EXPECT_EQ(r, FM_ERR_OPEN);
            EXPECT_NE(access(out.c_str(), F_OK), 0);
            EXPECT_LT(*std::max_element(seen.begin(), seen.end()), 100.0f);
            EXPECT_GE(*std::max_element(seen.begin(), seen.end()), 30.0f);
            // As after a merge that did not finish.
            EXPECT_EQ(after, 0.0f);
        } else {
            EXPECT_EQ(r, FM_OK);
            EXPECT_EQ(after, 100.0f);
            EXPECT_LT(seen.front(), 100.0f);
            // The pictures before the hole at least; the demultiplexer finds
            // its way back in after it.
            EXPECT_GE(clip::VideoOf(clip::ReadFrames(out)).size(), 10u);
        }
        FM_Destroy(fm);
    }
}

} // namespace
