// Player states, settings and stream opening without starting its threads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlayerTestModules.h"
#include "source/MediaHeader.h"

namespace {
struct PlayerState : testing::Test {
    ManualClock clock;
    TestModuleFactory factory{&clock, true};
    CPlayer player{nullptr, 3};
    void SetUp() override
    {
        player.SetClock(&clock);
        ASSERT_EQ(player.BuildModuleChain(), QD_OK);
    }
};

TEST_F(PlayerState, ControlIsRefusedOutsideItsStates)
{
    EXPECT_EQ(player.GetState(), CPlayer::STATE_CLOSED);
    EXPECT_EQ(player.Pause(), QD_ERR_STATE);
    EXPECT_EQ(player.Resume(), QD_ERR_STATE);
    EXPECT_EQ(player.Stop(), QD_ERR_STATE);
    EXPECT_EQ(player.SetPlaySpeed(2), QD_ERR_STATE);
    EXPECT_EQ(player.Play(), QD_ERR_NO_OBJECT) << "closed with no stream";
    EXPECT_EQ(player.Control(3), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(player.SetDisplayType(1), QD_ERR_STATE);

    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
    EXPECT_EQ(player.SetPlaySpeed(3), QD_ERR_PARAM);
    EXPECT_EQ(player.SetPlaySpeed(-1), QD_ERR_PARAM);
    EXPECT_EQ(player.SetPlaySpeed(4), QD_OK);
    EXPECT_EQ(player.GetPlaySpeed(), 4);
    EXPECT_EQ(player.Pause(), QD_OK);
    EXPECT_EQ(player.GetState(), CPlayer::STATE_PAUSED);
    EXPECT_EQ(player.Resume(), QD_OK);
    EXPECT_EQ(player.GetState(), CPlayer::STATE_PLAYING);
    // Resumed without a direction to return to: stays paused.
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PAUSED);
    CPlayer other(nullptr, 1);
    CPlayerTestAccess::SetState(&other, CPlayer::STATE_PAUSED);
    EXPECT_EQ(other.Resume(), QD_OK);
    EXPECT_EQ(other.GetState(), CPlayer::STATE_PAUSED);
    CPlayerTestAccess::SetState(&other, CPlayer::STATE_CLOSED);
}

TEST_F(PlayerState, DisplayTypeRecordsWhatTookEffect)
{
    player.SetVideoWindow(0, 0, 0);
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
    uint32_t flags = 0;
    EXPECT_EQ(player.SetDisplayType(3), QD_ERR_PARAM);
    EXPECT_EQ(player.SetDisplayType(16), QD_ERR_PARAM);
    EXPECT_EQ(player.SetDisplayType(5), QD_OK);
    ASSERT_EQ(player.GetDisplayType(&flags), QD_OK);
    EXPECT_EQ(flags, 5u);
    EXPECT_EQ(player.SetDisplayType(1), QD_OK);
    ASSERT_EQ(player.GetDisplayType(&flags), QD_OK);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(player.SetDisplayType(10), QD_OK);
    ASSERT_EQ(player.GetDisplayType(&flags), QD_OK);
    EXPECT_EQ(flags, 10u);
}

TEST_F(PlayerState, FileWithoutShownFrameReportsItsPictureSize)
{
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
    player.SetVideoWindow(0, 0, 0);
    QD_FRAME_INFO fi{};
    player.GetCurrentFrameInfo(&fi, 0);
    EXPECT_EQ(fi.nWidth, 352);
    EXPECT_EQ(fi.nHeight, 288);
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_STOPPED);
    EXPECT_EQ(player.GetCurrentFrameInfo(&fi, 0), QD_ERR_STATE);
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_CLOSED);
}

TEST_F(PlayerState, BufferSettingsOfARealTimeStream)
{
    QD_STREAM_PARA para{1, 0};
    ASSERT_EQ(player.SetStreamMode(&para), QD_OK);
    QD_STREAM_PARA bad{1, 2};
    EXPECT_EQ(player.SetStreamMode(&bad), QD_ERR_PARAM);
    EXPECT_EQ(player.SetBufferValue(2, 1, 0), QD_ERR_STATE) << "only once opened";
    uint8_t header[40] = {};
    QD_STREAM_DATA h{0, 40, header};
    ASSERT_EQ(player.OpenStream(&h), QD_OK);
    EXPECT_EQ(player.GetState(), CPlayer::STATE_OPENED);
    EXPECT_EQ(player.SetBufferValue(2, 1, 0), QD_OK);
    EXPECT_EQ(CPlayerTestAccess::GetLatency(&player), -1);
    EXPECT_EQ(player.SetBufferValue(2, 8, 0), QD_OK);
    EXPECT_EQ(CPlayerTestAccess::GetLatency(&player), 50);
    EXPECT_EQ(player.SetBufferValue(9, 8, 0), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(player.ResetBuffer(2, 5), QD_OK) << "no renderer on that index";
    EXPECT_EQ(player.ResetBuffer(4, 5), QD_OK);
    QD_MEDIA_INFO info{};
    EXPECT_EQ(player.GetMediaInfo(&info), QD_ERR_STATE);
    EXPECT_EQ(player.Close(), QD_OK);
    EXPECT_EQ(player.GetState(), CPlayer::STATE_CLOSED);
}

TEST_F(PlayerState, SoundTurnedOnAwayFromNormalSpeedStaysOff)
{
    uint8_t header[40] = {};
    QD_STREAM_DATA h{0, 40, header};
    ASSERT_EQ(player.OpenStream(&h), QD_OK);
    static_cast<ScriptSourceModule*>(player.GetSource())->object->audioCount = 1;
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_PLAYING);
    ASSERT_EQ(player.SetPlaySpeed(2), QD_OK);
    CSplitter* sp = player.GetSplitter();
    EXPECT_EQ(player.SetSkipType(2, 0, 1), QD_OK);
    EXPECT_TRUE(sp->GetSkipFlags() & CSplitter::SKIP_BIT_AUDIO) << "still skipped at speed 2";
    ASSERT_EQ(player.SetPlaySpeed(1), QD_OK);
    EXPECT_FALSE(sp->GetSkipFlags() & CSplitter::SKIP_BIT_AUDIO);
    CPlayerTestAccess::SetState(&player, CPlayer::STATE_CLOSED);
}

} // namespace
