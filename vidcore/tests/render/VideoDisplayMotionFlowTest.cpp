// The video display's motion-flow queue: pictures go to it while motion flow
// is on (three at most), and once it is off the queue drains one picture per
// offer before it is deleted and pictures reach the display queue again.
#include "render/VideoDisplay.h"

#include <gtest/gtest.h>

#include <vector>

#include "graph/ErrorCodes.h"
#include "os/OsLock.h"

namespace {

constexpr int W = 64, H = 48;

uint32_t Put(CVideoDisplay& d, uint32_t frameNum)
{
    std::vector<uint8_t> pic(W * H * 3 / 2, static_cast<uint8_t>(frameNum));
    VIDEO_PARA p{};
    p.nFrameType = FRAME_TYPE_YV12;
    p.nWidth = W;
    p.nHeight = H;
    p.nFrameNum = frameNum;
    p.nTimeStamp = 40 * frameNum;
    p.fFrameRate = 25;
    return d.InputData(pic.data(), static_cast<uint32_t>(pic.size()), &p);
}

CDataNodeList* FlowQueue(CVideoDisplay& d)
{
    CDataNodeList* q = nullptr;
    EXPECT_EQ(d.GetMotionFlowQueue(&q), QD_OK);
    return q;
}

}  // namespace

TEST(VideoDisplayMotionFlow, DivertsWhileOnAndDrainsWhenOff)
{
    OS_CRITICAL_SECTION playerLock;
    OS_InitLock(&playerLock);
    {
        CVideoDisplay d(nullptr, 0);
        ASSERT_EQ(d.SetPlayerLock(&playerLock), QD_OK);
        EXPECT_EQ(d.GetMotionFlowQueue(nullptr), QD_ERR_PARAM);
        EXPECT_EQ(d.GetDisplayQueue(nullptr), QD_ERR_PARAM);
        EXPECT_EQ(d.SetMotionFlow(3), QD_ERR_PARAM);
        EXPECT_EQ(FlowQueue(d), nullptr);

        ASSERT_EQ(d.SetMotionFlow(1), QD_OK);
        for (uint32_t n = 1; n <= 3; ++n)
            ASSERT_EQ(Put(d, n), QD_OK);
        EXPECT_EQ(Put(d, 4), QD_ERR_QUEUE_FULL) << "three nodes";
        CDataNodeList* q = FlowQueue(d);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->GetDataCount(), 3);
        EXPECT_EQ(d.HasFrame(), 0) << "nothing went to the display queue";
        ASSERT_NE(q->GetReadNode(), nullptr);
        EXPECT_EQ(q->GetReadNode()->stPara.stVideo.nFrameNum, 1u);

        // Off: each offer releases the oldest waiting picture until none is left.
        ASSERT_EQ(d.SetMotionFlow(0), QD_OK);
        for (int left = 2; left >= 0; --left) {
            EXPECT_EQ(Put(d, 4), QD_ERR_QUEUE_FULL);
            ASSERT_EQ(FlowQueue(d), q);
            EXPECT_EQ(q->GetDataCount(), left);
        }
        EXPECT_EQ(Put(d, 4), QD_OK);
        EXPECT_EQ(FlowQueue(d), nullptr) << "deleted once empty";
        EXPECT_EQ(d.HasFrame(), 1);

        // On again: a new queue, which a buffer reset empties.
        ASSERT_EQ(d.SetMotionFlow(2), QD_OK);
        ASSERT_EQ(Put(d, 5), QD_OK);
        q = FlowQueue(d);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->GetDataCount(), 1);
        ASSERT_EQ(d.ResetBuffer(2), QD_OK);
        EXPECT_EQ(q->GetDataCount(), 0);
    }
    OS_DeleteLock(&playerLock);
}
