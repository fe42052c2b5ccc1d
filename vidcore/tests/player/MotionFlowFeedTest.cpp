// The player's motion-flow feed on its own (no threads): an interpolated
// picture between every two consecutive frames at the middle time, the first
// frame of a run replaced by it, a gap in the frame numbers ending the run,
// pictures that pass through without interpolation, a full output queue, and
// the mode checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "decoder/DataNodeList.h"
#include "graph/ErrorCodes.h"
#include "QdApi.h"
#include "imagehelp/CpuFeatures.h"
#include "os/OsLock.h"
#include "player/Player.h"

class CMotionFlowTestAccess {
public:
    static void SetState(CPlayer* p, int32_t s) { p->m_nState = s; }
    static void SetSpeedCode(CPlayer* p, int32_t c) { p->m_nSpeedCode = c; }
    static void SetMode(CPlayer* p, int32_t m) { p->m_nMotionFlowMode = m; }
    static bool Wants(CPlayer* p, const VIDEO_PARA& v) { return p->WantsInterpolation(v); }
    static uint32_t Feed(CPlayer* p, const DATA_NODE& f, CDataNodeList* out, bool interp)
    {
        return p->FeedMotionFlow(f, out, interp);
    }
};

namespace {

using Access = CMotionFlowTestAccess;

constexpr int W = 704, H = 576;
constexpr uint32_t kSize = W * H * 3 / 2;

// A frame whose content moves 4 pixels right per frame number.
struct Frame {
    std::vector<uint8_t> pixels;
    DATA_NODE node{};
    Frame(uint32_t frameNum, uint32_t stamp, int w = W, int h = H, float rate = 25.0f)
        : pixels(size_t(w) * h * 3 / 2)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int u = x + 4 * int(frameNum);
                pixels[size_t(y) * w + x] = uint8_t(128 + 60 * std::sin(u * 0.11) * std::cos(y * 0.07) +
                                                    40 * std::sin(u * 0.023 + y * 0.031));
            }
        std::memset(&pixels[size_t(w) * h], 128, size_t(w) * h / 2);
        node.pData = pixels.data();
        node.nDataLen = node.nDataCap = uint32_t(pixels.size());
        node.nType = FRAME_NORMAL_VIDEO;
        VIDEO_PARA& v = node.stPara.stVideo;
        v.nFrameType = FRAME_TYPE_P;
        v.nWidth = w;
        v.nHeight = h;
        v.nTimeStamp = stamp;
        v.nFrameNum = frameNum;
        v.fFrameRate = rate;
    }
};

struct Shown {
    uint32_t stamp, frameNum;
    std::vector<uint8_t> data;
};

std::vector<Shown> Drain(CDataNodeList& q)
{
    std::vector<Shown> out;
    while (DATA_NODE* n = q.GetReadNode()) {
        out.push_back(Shown{n->stPara.stVideo.nTimeStamp, n->stPara.stVideo.nFrameNum,
                            std::vector<uint8_t>(n->pData, n->pData + n->nDataLen)});
        q.CommitRead();
    }
    return out;
}

class MotionFlowFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        OS_InitLock(&lock_);
        player_ = new CPlayer(&lock_, 0);
        Access::SetState(player_, CPlayer::STATE_PLAYING);
        Access::SetMode(player_, 1);
        ASSERT_EQ(queue_.Create(), QD_OK);
    }
    void TearDown() override
    {
        Access::SetState(player_, CPlayer::STATE_CLOSED);
        delete player_;
        OS_DeleteLock(&lock_);
    }
    uint32_t Feed(const Frame& f, bool interp = true) { return Access::Feed(player_, f.node, &queue_, interp); }

    OS_CRITICAL_SECTION lock_;
    CPlayer* player_ = nullptr;
    CDataNodeList queue_{6, kSize, CDataNodeList::MODE_PLAIN};
};

TEST_F(MotionFlowFeed, RunsAreDoubledAndAGapEndsTheRun)
{
    struct Step {
        uint32_t frameNum, stamp;
        std::vector<std::pair<uint32_t, uint32_t>> shown;  // (stamp, frame number) committed by this frame
    };
    const std::vector<Step> steps = {
        {1, 0, {}},                      // held back
        {2, 40, {{20, 2}, {40, 2}}},     // the first frame's node now holds the interpolated picture
        {3, 80, {{60, 3}, {80, 3}}},
        {5, 160, {}},                    // gap: frame 3 is already shown, 5 starts a run
        {6, 200, {{180, 6}, {200, 6}}},
        {8, 280, {}},                    // gap again
        {10, 360, {{280, 8}}},           // gap while 8 is held back: 8 is shown as it is
        {11, 400, {{380, 11}, {400, 11}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frameNum);
        const Frame f(s.frameNum, s.stamp);
        ASSERT_EQ(Feed(f), QD_OK);
        const std::vector<Shown> shown = Drain(queue_);
        ASSERT_EQ(shown.size(), s.shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].stamp, s.shown[i].first);
            EXPECT_EQ(shown[i].frameNum, s.shown[i].second);
            ASSERT_EQ(shown[i].data.size(), size_t(kSize)) << "no unfilled node is committed";
        }
        if (shown.size() == 2) {
            EXPECT_TRUE(shown[1].data == f.pixels) << "the frame itself follows its interpolated picture";
            EXPECT_FALSE(shown[0].data == f.pixels);
            EXPECT_FALSE(shown[0].data == Frame(s.frameNum - 1, 0).pixels);
        }
        if (s.frameNum == 10) {
            EXPECT_TRUE(shown[0].data == Frame(8, 0).pixels);
        }
    }
}

TEST_F(MotionFlowFeed, PlainFeedShowsEveryFrameAndAHeldOneFirst)
{
    ASSERT_EQ(Feed(Frame(1, 0)), QD_OK);  // held back
    ASSERT_EQ(Feed(Frame(2, 40, 352, 288), false), QD_OK);
    const std::vector<Shown> shown = Drain(queue_);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].frameNum, 1u);
    EXPECT_EQ(shown[1].frameNum, 2u);
    EXPECT_EQ(shown[1].data.size(), size_t(352 * 288 * 3 / 2));
    // The run is gone: the next frame starts a new one.
    ASSERT_EQ(Feed(Frame(3, 80)), QD_OK);
    EXPECT_TRUE(Drain(queue_).empty());
}

TEST_F(MotionFlowFeed, FullOutputQueueTakesNothingUntilThereIsRoom)
{
    ASSERT_EQ(Feed(Frame(1, 0)), QD_OK);
    for (uint32_t n = 2;; ++n) {
        const uint32_t r = Feed(Frame(n, 40 * (n - 1)));
        if (r == QD_ERR_QUEUE_FULL) {
            const int before = queue_.GetDataCount();
            EXPECT_EQ(Feed(Frame(n, 40 * (n - 1))), QD_ERR_QUEUE_FULL);
            EXPECT_EQ(queue_.GetDataCount(), before);
            std::vector<Shown> shown = Drain(queue_);
            ASSERT_FALSE(shown.empty());
            ASSERT_EQ(Feed(Frame(n, 40 * (n - 1))), QD_OK) << "fed again once there is room";
            shown = Drain(queue_);
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0].stamp, 40 * (n - 1) - 20);
            break;
        }
        ASSERT_EQ(r, QD_OK);
        ASSERT_LT(n, 20u);
    }
}

TEST_F(MotionFlowFeed, OnlySuitablePicturesAtNormalSpeedAreInterpolated)
{
    struct Case {
        int w, h;
        float rate;
        int32_t speed, state;
        bool wanted;
    };
    const Case cases[] = {
        {704, 576, 25.0f, 1, CPlayer::STATE_PLAYING, true},
        {704, 576, 15.0f, 1, CPlayer::STATE_PLAYING, true},
        {704, 576, 30.0f, 1, CPlayer::STATE_PLAYING, true},
        {368, 256, 25.0f, 1, CPlayer::STATE_PLAYING, true},
        {352, 288, 25.0f, 1, CPlayer::STATE_PLAYING, false},
        {712, 576, 25.0f, 1, CPlayer::STATE_PLAYING, false},
        {704, 240, 25.0f, 1, CPlayer::STATE_PLAYING, false},
        {704, 576, 30.5f, 1, CPlayer::STATE_PLAYING, false},
        {704, 576, 14.9f, 1, CPlayer::STATE_PLAYING, false},
        {704, 576, 25.0f, 2, CPlayer::STATE_PLAYING, false},
        {704, 576, 25.0f, -2, CPlayer::STATE_PLAYING, false},
        {704, 576, 25.0f, 1, CPlayer::STATE_STEP_FORWARD, false},
        {704, 576, 25.0f, 1, CPlayer::STATE_STEP_BACKWARD, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.rate << " speed " << c.speed);
        Access::SetSpeedCode(player_, c.speed);
        Access::SetState(player_, c.state);
        VIDEO_PARA v{};
        v.nWidth = c.w;
        v.nHeight = c.h;
        v.fFrameRate = c.rate;
        EXPECT_EQ(Access::Wants(player_, v), c.wanted);
    }
}

TEST_F(MotionFlowFeed, ModeChecks)
{
    EXPECT_EQ(player_->SetMotionFlow(3), QD_ERR_PARAM);
    EXPECT_EQ(player_->SetMotionFlow(-1), QD_ERR_PARAM);
    Access::SetMode(player_, 0);
    EXPECT_EQ(player_->SetMotionFlow(1), QD_ERR_NO_OBJECT) << "no renderer module";
    EXPECT_EQ(player_->GetMotionFlowMode(), 0);
    Access::SetState(player_, CPlayer::STATE_BACKWARD);
    EXPECT_EQ(player_->SetMotionFlow(1), QD_ERR_NOT_SUPPORTED);
    EXPECT_EQ(player_->SetMotionFlow(3), QD_ERR_NOT_SUPPORTED);
    // An interpolating feed with motion flow off is refused.
    Access::SetState(player_, CPlayer::STATE_PLAYING);
    EXPECT_EQ(Feed(Frame(1, 0)), QD_ERR_NO_OBJECT);
}

TEST_F(MotionFlowFeed, InterpolatorThatCannotBeMadeIsReported)
{
    CPU_ForceFeatures(CPU_FEATURE_MMX | CPU_FEATURE_SSE);
    EXPECT_EQ(Feed(Frame(1, 0)), QD_ERR_NOT_SUPPORTED);
    CPU_ClearForcedFeatures();
    EXPECT_TRUE(Drain(queue_).empty());
    ASSERT_EQ(Feed(Frame(1, 0)), QD_OK);
}

}  // namespace
