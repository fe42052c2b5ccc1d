// One producer and one consumer thread through a small ring: every frame
// arrives once, in order, intact.
#include "decoder/DataNodeList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "graph/ErrorCodes.h"

namespace {
const uint32_t kFrames = 20000;

void Fill(uint8_t* p, uint32_t len, uint32_t seq)
{
    for (uint32_t i = 0; i < len; ++i)
        p[i] = (uint8_t)(seq * 7 + i);
}

bool Intact(const DATA_NODE* n, uint32_t seq)
{
    uint32_t len = 16 + seq % 200;
    if (n->nDataLen != len || n->stPara.stVideo.nTimeStamp != seq || n->stPara.stVideo.nFrameNum != seq)
        return false;
    for (uint32_t i = 0; i < len; ++i)
        if (n->pData[i] != (uint8_t)(seq * 7 + i))
            return false;
    return true;
}
} // namespace

// The producer copies frames in; the consumer reads, checks and releases them
// and also looks at the hold node, as a renderer does for snapshots.
TEST(DataNodeListStress, CopiedFramesPassOnceInOrder)
{
    CDataNodeList q(4, 64, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(q.Create(), QD_OK);
    std::atomic<bool> failed{false};

    std::thread producer([&] {
        std::vector<uint8_t> frame(256);
        for (uint32_t seq = 0; seq < kFrames;) {
            uint32_t len = 16 + seq % 200;
            Fill(frame.data(), len, seq);
            VIDEO_PARA p{};
            p.nFrameType = 3;
            p.nTimeStamp = seq;
            p.nFrameNum = seq;
            uint32_t r = q.InputData(frame.data(), len, nullptr, 0, FRAME_NORMAL_VIDEO, &p);
            if (r == QD_OK)
                ++seq;
            else if (r == QD_ERR_QUEUE_FULL)
                std::this_thread::yield();
            else {
                failed = true;
                return;
            }
        }
    });

    uint32_t expected = 0;
    uint32_t holdChecks = 0;
    while (expected < kFrames && !failed) {
        DATA_NODE* n = q.GetReadNode();
        if (!n) {
            std::this_thread::yield();
            continue;
        }
        if (!Intact(n, expected)) {
            ADD_FAILURE() << "frame " << expected << " lost, doubled or damaged";
            break;
        }
        ASSERT_EQ(q.CommitRead(), 1);
        DATA_NODE* h = q.GetHoldNode();
        if (h && Intact(h, expected))
            ++holdChecks;
        ++expected;
    }
    producer.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(expected, kFrames);
    EXPECT_EQ(holdChecks, kFrames);
    EXPECT_EQ(q.GetReadNode(), nullptr);
    EXPECT_EQ(q.GetDataCount(), 0);
}

// The producer fills the write node in place, as a decoder does.
TEST(DataNodeListStress, DirectWritesPassOnceInOrder)
{
    CDataNodeList q(3, 256, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(q.Create(), QD_OK);

    std::thread producer([&] {
        for (uint32_t seq = 0; seq < kFrames;) {
            DATA_NODE* w = q.GetWriteNode();
            if (!w) {
                std::this_thread::yield();
                continue;
            }
            uint32_t len = 16 + seq % 200;
            Fill(w->pData, len, seq);
            w->nDataLen = len;
            w->nType = FRAME_NORMAL_VIDEO;
            w->stPara.stVideo.nTimeStamp = seq;
            w->stPara.stVideo.nFrameNum = seq;
            if (q.CommitWrite() == 1)
                ++seq;
        }
    });

    uint32_t expected = 0;
    while (expected < kFrames) {
        DATA_NODE* n = q.GetReadNode();
        if (!n) {
            std::this_thread::yield();
            continue;
        }
        if (!Intact(n, expected)) {
            ADD_FAILURE() << "frame " << expected << " lost, doubled or damaged";
            break;
        }
        q.CommitRead();
        ++expected;
    }
    producer.join();
    EXPECT_EQ(expected, kFrames);
}
