// Merging through the CLIPLIB_ functions: three recordings give one that the
// engine opens with the sum of their frames and lengths; program streams are
// checked with ffprobe and FFmpeg's decode, the maker's stream with a reader
// of its group headers written apart from the engine.
#include <gtest/gtest.h>

#include <sstream>

#include "CliplibTestSupport.h"

namespace {

struct GroupLine {
    std::string kind;
    uint32_t number, clock, blocks;
};

std::vector<GroupLine> ReadGroups(const std::string& path, bool* whole)
{
    std::vector<GroupLine> v;
    const std::string out = cl::Run(std::string("python3 '") + CLIPLIB_GROUP_READER + "' '" + path +
                                    "'; echo \"exit $?\"");
    *whole = out.find("exit 0") != std::string::npos;
    for (const std::string& l : cl::Lines(out)) {
        std::istringstream s(l);
        GroupLine g{};
        if (s >> g.kind >> g.number >> g.clock >> g.blocks && (g.kind == "video" || g.kind == "audio"))
            v.push_back(g);
    }
    return v;
}

TEST(CliplibMerge, ThreeProgramStreamsJoinForFfmpeg)
{
    gs::TempDir dir;
    // Numbers, clocks and times of day differ from file to file; lengths too.
    const std::vector<std::string> parts = {
        cl::MakePs(dir, "a.mpg", 60, 1000, 45000, 36000000),
        cl::MakePs(dir, "b.mpg", 90, 70000, 900000, 36060000),
        cl::MakePs(dir, "c.mpg", 45, 300, 4500, 40000000),
    };
    const std::string out = dir.File("merged.mp4");
    cl::Handle h;
    ASSERT_NE(h.h, nullptr);
    ASSERT_EQ(CLIPLIB_ClearMergeList(h.h), CLIPLIB_OK);
    int frames = 0;
    uint64_t spans = 0;
    std::vector<std::string> md5;
    for (const std::string& p : parts) {
        const cl::FileFrames f = cl::ReadWithEngine(p);
        frames += f.video;
        spans += f.spanMs;
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, p.c_str(), 0, (int32_t)(f.spanMs / 1000 * 1000)), CLIPLIB_OK);
        const std::vector<std::string> m = cl::Decode(p).md5;
        md5.insert(md5.end(), m.begin(), m.end());
    }
    ASSERT_EQ(frames, 60 + 90 + 45);
    ASSERT_EQ(md5.size(), (size_t)frames);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, out.c_str()), CLIPLIB_OK);
    uint32_t percent = 0;
    EXPECT_EQ(CLIPLIB_GetPercent(h.h, &percent), CLIPLIB_OK);
    EXPECT_EQ(percent, 100u);

    const cl::FileFrames merged = cl::ReadWithEngine(out);
    ASSERT_TRUE(merged.opened);
    EXPECT_EQ(merged.systemFormat, (uint32_t)SYSTEM_FORMAT_PS);
    EXPECT_EQ(merged.video, frames);
    // Each join adds one frame period to the sum of the spans.
    EXPECT_NEAR((double)merged.spanMs, (double)(spans + 2 * 40), 3.0);
    const cl::PortView port = cl::OpenAtPort(out);
    EXPECT_EQ(port.frames, frames);
    EXPECT_EQ(port.seconds, (int)(merged.spanMs / 1000));

    const std::vector<double> pts = cl::ProbeVideoTimes(out);
    ASSERT_EQ(pts.size(), (size_t)frames);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_GT(pts[i], pts[i - 1]) << "frame " << i;
    const cl::Decoded d = cl::Decode(out);
    EXPECT_EQ(d.md5, md5);
    EXPECT_EQ(d.errors, "");
}

TEST(CliplibMerge, ThreeMakerStreamsRunOnAcrossTheJoins)
{
    gs::TempDir dir;
    // One clock passes 2^32 ms inside its file.
    const std::vector<std::string> parts = {
        cl::MakeMaker(dir, "a.mp4", 50, 5000, gs::kRecorderClock),
        cl::MakeMaker(dir, "b.mp4", 75, 100, 64000),
        cl::MakeMaker(dir, "c.mp4", 40, 77777, 0x00123456),
    };
    const std::string out = dir.File("merged.mp4");
    cl::Handle h;
    int frames = 0, audio = 0;
    uint64_t spans = 0;
    for (const std::string& p : parts) {
        const cl::FileFrames f = cl::ReadWithEngine(p);
        frames += f.video;
        audio += f.audio;
        spans += f.spanMs;
        ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, p.c_str(), 0, (int32_t)(f.spanMs / 1000 * 1000)), CLIPLIB_OK);
    }
    ASSERT_EQ(frames, 50 + 75 + 40);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, out.c_str()), CLIPLIB_OK);

    const cl::FileFrames merged = cl::ReadWithEngine(out);
    ASSERT_TRUE(merged.opened);
    EXPECT_EQ(merged.systemFormat, (uint32_t)SYSTEM_FORMAT_MAKER);
    EXPECT_EQ(merged.video, frames);
    EXPECT_EQ(merged.audio, audio);
    // The next group's clock after a join is one frame's 64 / 25 ticks on,
    // truncated to 2 (31.25 ms).
    EXPECT_NEAR((double)merged.spanMs, (double)spans + 2 * 31.25, 2.0);
    const cl::PortView port = cl::OpenAtPort(out);
    EXPECT_EQ(port.frames, frames);
    EXPECT_EQ(port.seconds, (int)(merged.spanMs / 1000));

    bool whole = false;
    const std::vector<GroupLine> groups = ReadGroups(out, &whole);
    EXPECT_TRUE(whole);
    std::vector<GroupLine> video, sound;
    for (const GroupLine& g : groups)
        (g.kind == "video" ? video : sound).push_back(g);
    ASSERT_EQ(video.size(), (size_t)frames);
    // One picture per video group: numbers run on by one, clocks by a frame
    // period of 40 ms (2.56 ticks, so 2 or 3).
    for (size_t i = 1; i < video.size(); ++i) {
        EXPECT_EQ(video[i].number, video[i - 1].number + 1) << "group " << i;
        const uint32_t step = video[i].clock - video[i - 1].clock;
        EXPECT_TRUE(step == 2 || step == 3) << "group " << i << " step " << step;
    }
    ASSERT_EQ(sound.size(), (size_t)audio);
    for (size_t i = 1; i < sound.size(); ++i)
        EXPECT_GT((int32_t)(sound[i].clock - sound[i - 1].clock), 0) << "audio group " << i;
}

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
    EXPECT_EQ(cl::ReadWithEngine(dir.File("joined.mp4")).video, 65);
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
    EXPECT_EQ(cl::ReadWithEngine(first).video, 65);
    // The list was used up: nothing to merge until it is filled again.
    EXPECT_NE(CLIPLIB_MergeFileInList(h.h, second.c_str()), CLIPLIB_OK);
    EXPECT_FALSE(cl::Exists(second));
    ASSERT_EQ(CLIPLIB_ClearMergeList(h.h), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_AddToMergeList(h.h, b.c_str(), 0, 1000), CLIPLIB_OK);
    ASSERT_EQ(CLIPLIB_MergeFileInList(h.h, second.c_str()), CLIPLIB_OK);
    EXPECT_EQ(cl::ReadWithEngine(second).video, 70);
}

} // namespace
