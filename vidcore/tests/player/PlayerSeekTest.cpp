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
