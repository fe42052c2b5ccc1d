// Seeking, stepping and backward play of a player on a recording of the
// maker's format: the shown picture is the one of the asked frame.
#include <gtest/gtest.h>

#include "SeekTestEngine.h"

using namespace seektest;

namespace {

class PlayerSeek : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<gs::AccessUnit> units = SeekClipUnits();
        ASSERT_EQ(units.size(), 26u);
        gs::BuildOptions opt = gs::RecordingOptions();
        built = gs::BuildH264GroupStream(units, opt);
        ASSERT_EQ(built.frames.size(), 26u);
        gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
        rec.AddStream(built);
        path = dir.File("seek.rec");
        ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
        for (const gs::ExpectedFrame& f : built.frames)
            ref.push_back(PictureOf(f.data.data(), (uint32_t)f.data.size()));
        ASSERT_EQ(p.Open(path, 3), QD_OK);
        h = p.h;
        ASSERT_EQ(QD_Play(h), QD_OK);
        ASSERT_TRUE(WaitFor([&] { return p.shown.Count() > 0; }));
        ASSERT_EQ(QD_Pause(h, 1), QD_OK);
    }
    uint32_t SeekFrame(uint32_t n)
    {
        QD_POS_INFO pos;
        pos.nValue = n;
        return QD_SetPlayPosition(h, QD_POS_FRAME, pos);
    }
    int32_t CurrentFrame()
    {
        QD_POS_INFO pos{};
        return QD_GetPlayPosition(h, QD_POS_FRAME, &pos) == QD_OK ? (int32_t)pos.nValue : -1;
    }
    // The frame a shown picture is, or -1.
    int32_t Which(const Shown& s)
    {
        for (size_t i = 0; i < ref.size(); ++i)
            if (ref[i] == s.picture)
                return (int32_t)i;
        return -1;
    }
    Factory factory;
    gs::TempDir dir;
    std::string path;
    gs::BuiltStream built;
    std::vector<std::string> ref;
    FilePlayer p;
    QD_HANDLE h = nullptr;
};

} // namespace

TEST_F(PlayerSeek, SeekToAFrameShowsItAndStepBackShowsTheOneBefore)
{
    for (uint32_t n : {13u, 0u, 7u, 25u, 12u, 1u, 11u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(SeekFrame(n), QD_OK);
        Shown s = p.shown.Last();
        EXPECT_EQ(s.frameNum, (int32_t)n);
        EXPECT_EQ(Which(s), (int32_t)n);
        EXPECT_EQ(CurrentFrame(), (int32_t)n);
        if (n == 0) {
            EXPECT_EQ(QD_FrameBackward(h), QD_ERR_NO_OBJECT);
            continue;
        }
        ASSERT_EQ(QD_FrameBackward(h), QD_OK);
        s = p.shown.Last();
        EXPECT_EQ(s.frameNum, (int32_t)n - 1);
        EXPECT_EQ(Which(s), (int32_t)n - 1);
    }
    EXPECT_EQ(SeekFrame(26), QD_ERR_PARAM) << "the total frame count";
    QD_POS_INFO f;
    f.fPos = 1.5f;
    EXPECT_EQ(QD_SetPlayPosition(h, QD_POS_FRACTION, f), QD_ERR_PARAM);
    f.fPos = 0.5f;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_FRACTION, f), QD_OK);
    EXPECT_EQ(Which(p.shown.Last()), 12) << "(26 - 1) x 0.5, truncated";
    QD_POS_INFO t;
    t.nValue = 10 * 40 + 20;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_TIME, t), QD_OK);
    EXPECT_EQ(Which(p.shown.Last()), 10) << "the frame whose period holds the time";
}

TEST_F(PlayerSeek, StepForwardToTheLastFrame)
{
    ASSERT_EQ(SeekFrame(20), QD_OK);
    for (int32_t n = 21; n <= 25; ++n) {
        ASSERT_EQ(QD_FrameForward(h), QD_OK) << n;
        EXPECT_EQ(Which(p.shown.Last()), n);
    }
    EXPECT_EQ(QD_FrameForward(h), QD_ERR_NO_OBJECT) << "at the last frame";
}

TEST_F(PlayerSeek, BackwardPlayShowsFramesInDescendingTimeThenPlaysForwardAgain)
{
    ASSERT_EQ(SeekFrame(25), QD_OK);
    size_t from = p.shown.Count();
    ASSERT_EQ(QD_BackPlay(h), QD_OK);
    ASSERT_TRUE(WaitFor([&] { return p.shown.Count() >= from + 20; }, 20000)) << p.shown.Count() - from;
    std::vector<Shown> got = p.shown.Since(from);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LT(got[i].stamp, got[i - 1].stamp) << i;
    for (const Shown& s : got)
        EXPECT_EQ(Which(s), s.frameNum);
    ASSERT_EQ(QD_Play(h), QD_OK);
    size_t fwd = p.shown.Count();
    ASSERT_TRUE(WaitFor([&] { return p.shown.Count() >= fwd + 3; }));
    got = p.shown.Since(fwd);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GT(got[i].stamp, got[i - 1].stamp) << i;
}

// A recording that runs a whole day: its first second at 10:00 and its last
// half second a day later, frame numbers and clock running on across the
// gap. Time, frame and fraction arithmetic must not wrap anywhere.
TEST(PlayerSeekDay, DayLongRecordingSeeksAndReportsPositions)
{
    const uint32_t kDayFrames = 25u * 86400u;
    std::vector<gs::AccessUnit> units = SeekClipUnits();
    ASSERT_EQ(units.size(), 26u);
    gs::BuildOptions first = gs::RecordingOptions();
    first.start.hour = 10;
    first.start.minute = 0;
    first.start.second = 0;
    gs::BuiltStream a = gs::BuildH264GroupStream(std::vector<gs::AccessUnit>(units.begin(), units.begin() + 12), first);
    gs::BuildOptions last = first;
    // 86,399 s after the first frame: 09:59:59 of the next day.
    last.startFrameNum = first.startFrameNum + kDayFrames - 25;
    last.startClock = first.startClock + 64u * 86399u;
    last.start.day = first.start.day + 1;
    last.start.hour = 9;
    last.start.minute = 59;
    last.start.second = 59;
    gs::BuiltStream b = gs::BuildH264GroupStream(std::vector<gs::AccessUnit>(units.begin() + 12, units.begin() + 24), last);
    ASSERT_EQ(a.frames.size(), 12u);
    ASSERT_EQ(b.frames.size(), 12u);
    gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
    rec.AddStream(a);
    rec.AddStream(b);
    gs::TempDir dir;
    const std::string path = dir.File("day.rec");
    ASSERT_TRUE(gs::WriteRecordingFile(path, {&rec}));
    std::vector<std::string> refA, refB;
    for (const gs::ExpectedFrame& f : a.frames)
        refA.push_back(PictureOf(f.data.data(), (uint32_t)f.data.size()));
    for (const gs::ExpectedFrame& f : b.frames)
        refB.push_back(PictureOf(f.data.data(), (uint32_t)f.data.size()));

    Factory factory;
    FilePlayer p;
    ASSERT_EQ(p.Open(path, 5), QD_OK);
    QD_HANDLE h = p.h;
    QD_MEDIA_INFO m{};
    ASSERT_EQ(QD_GetMediaInfo(h, &m), QD_OK);
    ASSERT_TRUE(m.pVideo[0]);
    const STREAM_VIDEO_INFO* v = m.pVideo[0];
    const uint64_t frames = (((uint64_t)v->nLastFrameHigh << 32) | v->nLastFrameLow) -
                            (((uint64_t)v->nFirstFrameHigh << 32) | v->nFirstFrameLow) + 1;
    const uint64_t ms = VideoTimeSpan(*v);
    EXPECT_EQ(frames, (uint64_t)kDayFrames - 25 + 12);
    // The recorder's clock passes 2^32 ms inside this recording.
    const gs::GroupMeta& end = b.groups.back();
    EXPECT_EQ(ms, (uint32_t)((uint32_t)end.Ms() + (end.blocks - 1) * 40 - (uint32_t)a.groups.front().Ms()));
    EXPECT_NEAR((double)ms, 86399.0 * 1000 + 11 * 40, 16.0);

    ASSERT_EQ(QD_Play(h), QD_OK);
    ASSERT_TRUE(WaitFor([&] { return p.shown.Count() > 0; }));
    ASSERT_EQ(QD_Pause(h, 1), QD_OK);
    auto index = [](const std::vector<std::string>& ref, const Shown& s) {
        for (size_t i = 0; i < ref.size(); ++i)
            if (ref[i] == s.picture)
                return (int32_t)i;
        return -1;
    };

    // By time, into the last second: the fifth picture of the next day.
    QD_POS_INFO t;
    t.nValue = 86399u * 1000u + 4u * 40u + 10u;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_TIME, t), QD_OK);
    Shown s = p.shown.Last();
    EXPECT_EQ(index(refB, s), 4);
    EXPECT_EQ(s.frameNum, (int32_t)(kDayFrames - 25 + 4));
    EXPECT_EQ(s.abs.wHour, 9);
    EXPECT_EQ(s.abs.wSecond, 59);
    EXPECT_EQ(s.abs.wDay, (uint16_t)last.start.day);
    QD_POS_INFO pos{};
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_TIME, &pos), QD_OK);
    EXPECT_NEAR((double)pos.nValue, 86399.0 * 1000 + 4 * 40, 16.0);
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_FRAME, &pos), QD_OK);
    EXPECT_EQ(pos.nValue, kDayFrames - 25 + 4);
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_FRACTION, &pos), QD_OK);
    EXPECT_NEAR(pos.fPos, 1.0f, 0.011f);

    // By frame number, to the last frame and back into the first second.
    QD_POS_INFO f;
    f.nValue = (uint32_t)frames - 1;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_FRAME, f), QD_OK);
    EXPECT_EQ(index(refB, p.shown.Last()), 11);
    f.nValue = (uint32_t)frames;
    EXPECT_EQ(QD_SetPlayPosition(h, QD_POS_FRAME, f), QD_ERR_PARAM);
    f.nValue = 7;
    ASSERT_EQ(QD_SetPlayPosition(h, QD_POS_FRAME, f), QD_OK);
    s = p.shown.Last();
    EXPECT_EQ(index(refA, s), 7);
    EXPECT_EQ(s.abs.wHour, 10);
    ASSERT_EQ(QD_GetPlayPosition(h, QD_POS_FRACTION, &pos), QD_OK);
    EXPECT_LT(pos.fPos, 0.011f);
    t.nValue = (uint32_t)ms + 1;
    EXPECT_EQ(QD_SetPlayPosition(h, QD_POS_TIME, t), QD_ERR_PARAM) << "past the end";
}
