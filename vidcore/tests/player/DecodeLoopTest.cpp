// The decode loop of a player, round by round with scripted source and
// splitter objects: the queue hysteresis, play end reported once, and the
// end of a pushed stream.
#include <gtest/gtest.h>

#include "PlayerTestModules.h"

namespace {
struct DecodeLoop : testing::Test {
    ManualClock clock;
    TestModuleFactory factory{&clock, true};
    CPlayer player{nullptr, 3};
    QueueRenderer* video = nullptr;
    ScriptSource* source = nullptr;
    ScriptSplitter* splitter = nullptr;
    int readFlag = 1;
    int ends = 0;

    static void OnEnd(void*, void* user, int32_t) { ++*static_cast<int*>(user); }

    void SetUp() override
    {
        player.SetClock(&clock);
        ASSERT_EQ(player.BuildModuleChain(), QD_OK);
        ASSERT_EQ(player.SetVideoWindow(0, 0, 0), QD_OK);
        video = static_cast<TestRendererModule*>(player.GetRenderer())->Video();
        uint8_t header[40] = {};
        QD_STREAM_DATA h{0, 40, header};
        uint32_t n = 0;
        ASSERT_EQ(player.GetSource()->OpenStream(&h, &n), QD_OK);
        source = static_cast<ScriptSourceModule*>(player.GetSource())->object;
        splitter = static_cast<ScriptSplitter*>(player.GetSplitter()->CreateSplitter(1, 0));
        ASSERT_TRUE(source && splitter && video);
        CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
        CPlayerTestAccess::SetDecodeEnabled(&player, 1);
        player.RegisterPlayEndCB(&DecodeLoop::OnEnd, &ends);
    }
    void Rounds(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(player.DecodeRound(&readFlag));
    }
};

TEST_F(DecodeLoop, ReadingPausesAboveTwentyThreeAndResumesBelowNineteen)
{
    CPlayerTestAccess::SetInput(&player, 0, CPlayer::OPEN_FILE_LIKE);
    struct Step {
        int32_t count;
        int flagAfter;
    } steps[] = {{10, 1}, {20, 1}, {23, 1}, {24, 0}, {22, 0}, {19, 0}, {18, 1}, {22, 1}, {30, 0}, {5, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "queued " << s.count);
        int flagBefore = readFlag;
        int reads = source->reads;
        splitter->count = s.count;
        Rounds(1);
        EXPECT_EQ(readFlag, s.flagAfter);
        EXPECT_EQ(source->reads - reads, flagBefore);
    }
}

TEST_F(DecodeLoop, PlayEndIsReportedOncePerEnd)
{
    CPlayerTestAccess::SetInput(&player, 1, CPlayer::OPEN_FILE);
    source->readResult = QD_ERR_FILE_END;
    video->Push(0);
    Rounds(20);
    EXPECT_EQ(ends, 0) << "a frame is still waiting";
    video->RenderData(0);
    Rounds(50);
    EXPECT_EQ(ends, 1);
    // Data again (as after a seek back), then the end again.
    source->readResult = QD_OK;
    Rounds(3);
    source->readResult = QD_ERR_FILE_END;
    Rounds(50);
    EXPECT_EQ(ends, 2);
}

TEST_F(DecodeLoop, SoundOffDoesNotWaitForQueuedSound)
{
    CPlayerTestAccess::SetInput(&player, 1, CPlayer::OPEN_FILE);
    player.GetRenderer()->GetRenderer(CRenderer::MEDIA_PCM, 1);
    QueueRenderer* audio = static_cast<TestRendererModule*>(player.GetRenderer())->Audio();
    ASSERT_NE(audio, nullptr);
    audio->Push(0);
    source->readResult = QD_ERR_FILE_END;
    CPlayerTestAccess::SetSound(&player, true);
    Rounds(20);
    EXPECT_EQ(ends, 0);
    CPlayerTestAccess::SetSound(&player, false);
    Rounds(20);
    EXPECT_EQ(ends, 1);
}

TEST_F(DecodeLoop, EndedStreamHandsOnWhatTheSplitterHolds)
{
    CPlayerTestAccess::SetInput(&player, 0, CPlayer::OPEN_FILE_LIKE);
    source->readResult = QD_ERR_STREAM_END;
    splitter->count = 5;
    for (int i = 0; i < 40 && ends == 0; ++i)
        Rounds(1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(splitter->outputs, 5);
    EXPECT_EQ(splitter->count.load(), 0);
}

TEST_F(DecodeLoop, FullVideoQueueResumesTheDecoder)
{
    CPlayerTestAccess::SetInput(&player, 0, CPlayer::OPEN_FILE_LIKE);
    CPlayerTestAccess::SetDecodeStatus(&player, QD_ERR_VIDEO_FULL);
    uint64_t slept = clock.slept;
    int reads = source->reads;
    Rounds(1);
    EXPECT_GE(clock.slept - slept, 10u);
    EXPECT_EQ(source->reads - reads, 1) << "a stream keeps reading while the display is full";
}

TEST_F(DecodeLoop, ThreadEndsWhenStoppedOrPausedIdles)
{
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PAUSED);
    int reads = source->reads;
    Rounds(5);
    EXPECT_EQ(source->reads, reads);
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_STOPPED);
    EXPECT_FALSE(player.DecodeRound(&readFlag));
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
}
} // namespace
