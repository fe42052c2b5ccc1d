// A stream opened without a usable media header: data is collected (1 MiB at
// most) until the probe recognises it; the stream then opens and plays.
#include <gtest/gtest.h>

#include <vector>

#include "PlayerTestModules.h"

namespace {
std::vector<uint32_t> g_Probed;
size_t g_nRecogniseAt = 100;

uint32_t TestProbe(const uint8_t*, uint32_t length, STREAM_PROBE_INFO* info)
{
    g_Probed.push_back(length);
    *info = STREAM_PROBE_INFO{};
    info->wSystemFormat = 1;
    info->wVideoCodec = 0x100;
    info->wAudioCodec = 0x1234; // not one the header carries
    return g_Probed.size() >= g_nRecogniseAt ? 0 : 1;
}

TEST(PlayerProbe, CollectsUntilRecognisedThenPlays)
{
    ManualClock clock;
    TestModuleFactory factory(&clock, true);
    ScriptSource::requireTag = true;
    CPlayer::SetStreamProbe(&TestProbe);
    {
        CPlayer player(nullptr, 1);
        player.SetClock(&clock);
        ASSERT_EQ(player.BuildModuleChain(), QD_OK);
        uint8_t junk[40] = {1, 2, 3};
        QD_STREAM_DATA h{0, 40, junk};
        EXPECT_EQ(player.OpenStream(&h), QD_OK);
        EXPECT_EQ(player.Play(), QD_OK);
        EXPECT_EQ(player.GetState(), CPlayer::STATE_CLOSED) << "play waits for the header";

        std::vector<uint8_t> block(300000, 0x47);
        QD_STREAM_DATA d{1, (int32_t)block.size(), block.data()};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(player.InputData(&d, 0), QD_OK);
        // The fourth block filled the 1 MiB: collection started again.
        EXPECT_EQ(g_Probed, (std::vector<uint32_t>{300000, 600000, 900000, 1048576, 300000}));
        EXPECT_EQ(player.GetState(), CPlayer::STATE_CLOSED);
        QD_STREAM_DATA bad{1, 0, block.data()};
        EXPECT_EQ(player.InputData(&bad, 0), QD_ERR_PARAM);

        g_nRecogniseAt = g_Probed.size() + 1;
        std::vector<uint8_t> last(1000, 0x11);
        QD_STREAM_DATA l{1, (int32_t)last.size(), last.data()};
        EXPECT_EQ(player.InputData(&l, 0), QD_OK);
        EXPECT_EQ(player.GetState(), CPlayer::STATE_PLAYING);
        ScriptSource* src = static_cast<ScriptSourceModule*>(player.GetSource())->object;
        ASSERT_NE(src, nullptr);
        ASSERT_EQ(src->opened.size(), 40u);
        EXPECT_EQ(src->opened[8], 1);    // system format
        EXPECT_EQ(src->opened[10], 0);   // video codec 0x100, little-endian
        EXPECT_EQ(src->opened[11], 1);
        EXPECT_EQ(src->opened[12], 0);   // unknown audio codec left out
        ASSERT_EQ(src->inputs.size(), 1u) << "only the block that completed the probe";
        EXPECT_EQ(src->inputs[0], last);
        EXPECT_EQ(player.Stop(), QD_OK);
    }
    CPlayer::SetStreamProbe(nullptr);
    ScriptSource::requireTag = false;
}
} // namespace
