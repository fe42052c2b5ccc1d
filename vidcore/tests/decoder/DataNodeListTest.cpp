#include "decoder/DataNodeList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graph/ErrorCodes.h"

namespace {
VIDEO_PARA Para(uint32_t ts, int32_t type = 3)
{
    VIDEO_PARA p{};
    p.nFrameType = type;
    p.nTimeStamp = ts;
    p.nFrameNum = ts;
    return p;
}

// Queues a 16-byte frame whose first word and time stamp are `tag`.
uint32_t Put(CDataNodeList& q, uint32_t tag, int32_t nodeType = FRAME_NORMAL_VIDEO)
{
    uint8_t frame[16] = {};
    std::memcpy(frame, &tag, 4);
    VIDEO_PARA p = Para(tag);
    return q.InputData(frame, sizeof(frame), nullptr, 0, nodeType, &p);
}

uint32_t Tag(const DATA_NODE* n)
{
    uint32_t t;
    std::memcpy(&t, n->pData, 4);
    return t;
}

// Reads and releases one node; returns its tag.
uint32_t Take(CDataNodeList& q)
{
    DATA_NODE* n = q.GetReadNode();
    EXPECT_NE(n, nullptr);
    if (!n)
        return 0xFFFFFFFF;
    uint32_t t = Tag(n);
    EXPECT_EQ(q.CommitRead(), 1);
    return t;
}

std::vector<uint32_t> Walk(CDataNodeList& q)
{
    std::vector<uint32_t> tags;
    for (DATA_NODE* n = q.GetFirstNode(); n; n = q.GetNextNode())
        tags.push_back(Tag(n));
    return tags;
}
} // namespace

TEST(DataNodeList, RingHoldsCountFramesOrNineForOutOfRangeCounts)
{
    struct Case { int count, usable; } cases[] = {{400, 400}, {1, 1}, {35, 35}, {0, 9}, {401, 9}, {-3, 9}};
    for (const Case& c : cases) {
        CDataNodeList q(c.count, 16, CDataNodeList::MODE_PLAIN);
        ASSERT_EQ(q.Create(), QD_OK);
        EXPECT_EQ(q.GetNodeCount(), c.usable) << c.count;
        EXPECT_EQ(q.GetFreeCount(), c.usable);
        int stored = 0;
        while (Put(q, stored) == QD_OK)
            ++stored;
        EXPECT_EQ(stored, c.usable) << c.count;
        EXPECT_EQ(q.GetDataCount(), c.usable);
        EXPECT_EQ(q.GetFreeCount(), 0);
        EXPECT_EQ(q.GetWriteNode(), nullptr);
        EXPECT_EQ(Put(q, 999), QD_ERR_QUEUE_FULL);
        for (int i = 0; i < stored; ++i)
            EXPECT_EQ(Take(q), (uint32_t)i);
        EXPECT_EQ(q.GetReadNode(), nullptr);
    }
}

TEST(DataNodeList, WithoutRingAndEmptyFrames)
{
    CDataNodeList q(5, 64, CDataNodeList::MODE_PLAIN);
    EXPECT_EQ(q.GetNodeCount(), -1);
    EXPECT_EQ(q.GetFreeCount(), -1);
    EXPECT_EQ(q.GetDataCount(), -1);
    EXPECT_EQ(q.GetWriteNode(), nullptr);
    EXPECT_EQ(q.GetReadNode(), nullptr);
    EXPECT_EQ(q.GetHoldNode(), nullptr);
    EXPECT_EQ(q.CommitRead(), 0);
    EXPECT_EQ(q.CommitWrite(), 0);
    EXPECT_EQ(q.Destroy(), QD_ERR_NO_OBJECT);
    DATA_NODE* found = nullptr;
    EXPECT_EQ(q.FindNodeByTime(0, &found), QD_ERR_NO_NEAR_FRAME);

    // A ring cannot be made for an empty first frame.
    uint8_t b[4] = {};
    EXPECT_EQ(q.InputData(b, 0, nullptr, 0, 0, nullptr), QD_ERR_NO_MEMORY);
    // The first frame makes the ring; later empty frames are refused.
    EXPECT_EQ(Put(q, 7), QD_OK);
    EXPECT_EQ(q.GetNodeCount(), 5);
    EXPECT_EQ(q.InputData(b, 0, nullptr, 0, 0, nullptr), QD_ERR_PARAM);
    EXPECT_EQ(q.GetDataCount(), 1);

    // An empty write node is not published; an empty ring is not read past.
    CDataNodeList r(3, 8, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(r.Create(), QD_OK);
    ASSERT_NE(r.GetWriteNode(), nullptr);
    EXPECT_EQ(r.CommitWrite(), 0);
    EXPECT_EQ(r.CommitRead(), 0);
    EXPECT_EQ(r.GetDataCount(), 0);
    EXPECT_EQ(Put(r, 1), QD_OK);
    EXPECT_EQ(Take(r), 1u);
}

TEST(DataNodeList, DirectWritesGrowAndPeekNextStopsBeforeFull)
{
    CDataNodeList q(3, 8, CDataNodeList::MODE_PLAIN); // 4 slots, 3 frames
    ASSERT_EQ(q.Create(), QD_OK);
    DATA_NODE* w = q.GetWriteNode();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(q.GetWriteNode(), w); // same node until committed
    EXPECT_EQ(w->nDataCap, 8u);
    EXPECT_EQ(w->nParamCap, (uint32_t)CDataNodeList::PRIVATE_BUFFER_SIZE);
    EXPECT_NE(q.PeekNextWriteNode(), nullptr);
    w->nDataLen = 4;
    EXPECT_EQ(q.CommitWrite(), 1);
    EXPECT_NE(q.PeekNextWriteNode(), nullptr);
    q.GetWriteNode()->nDataLen = 4;
    EXPECT_EQ(q.CommitWrite(), 1);
    // One write node is left: nothing lies behind it.
    EXPECT_NE(q.GetWriteNode(), nullptr);
    EXPECT_EQ(q.PeekNextWriteNode(), nullptr);
    q.GetWriteNode()->nDataLen = 4;
    EXPECT_EQ(q.CommitWrite(), 1);
    EXPECT_EQ(q.PeekNextWriteNode(), nullptr);

    // A larger frame grows the node's buffer to exactly its length.
    CDataNodeList g(2, 8, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(g.Create(), QD_OK);
    std::vector<uint8_t> big(1000, 0x5A);
    VIDEO_PARA p = Para(1);
    ASSERT_EQ(g.InputData(big.data(), 1000, nullptr, 0, 0, &p), QD_OK);
    DATA_NODE* n = g.GetReadNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->nDataCap, 1000u);
    EXPECT_EQ(n->nDataLen, 1000u);
    EXPECT_EQ(n->pData[999], 0x5A);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(n->pData) % 64, 0u);
}

TEST(DataNodeList, InputDataCopiesParametersPrivateAndExtraBlocks)
{
    CDataNodeList q(4, 32, CDataNodeList::MODE_PLAIN);
    uint8_t frame[32];
    std::memset(frame, 0x11, sizeof(frame));
    uint8_t priv[100];
    std::memset(priv, 0x22, sizeof(priv));
    uint8_t mark[48];
    std::memset(mark, 0x33, sizeof(mark));

    VIDEO_PARA vp = Para(1234, 3);
    vp.pWatermark = mark;
    vp.nWatermarkLen = sizeof(mark);
    vp.nWatermarkFlag = 1;
    ASSERT_EQ(q.InputData(frame, sizeof(frame), priv, sizeof(priv), FRAME_NORMAL_VIDEO, &vp), QD_OK);

    AUDIO_PARA ap{2, 16, 8000, 64000, 555, 40};
    ASSERT_EQ(q.InputData(frame, 8, nullptr, 0, FRAME_AUDIO, &ap), QD_OK);

    DATA_NODE* n = q.GetReadNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->nType, FRAME_NORMAL_VIDEO);
    EXPECT_EQ(n->stPara.stVideo.nTimeStamp, 1234u);
    EXPECT_EQ(n->nParamLen, sizeof(priv));
    EXPECT_EQ(n->pParam[99], 0x22);
    ASSERT_EQ(n->nExtraLen, sizeof(mark));
    EXPECT_EQ(std::memcmp(n->pExtra, mark, sizeof(mark)), 0);
    EXPECT_EQ(q.CommitRead(), 1);

    n = q.GetReadNode();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->nType, FRAME_AUDIO);
    EXPECT_EQ(n->nDataLen, 8u);
    EXPECT_EQ(n->stPara.stAudio.nSampleRate, 8000);
    EXPECT_EQ(n->stPara.stAudio.nTimeStamp, 555u);
    EXPECT_EQ(n->nExtraLen, 0u);
}

TEST(DataNodeList, HoldNodeKeepsTheLastConsumedPicture)
{
    CDataNodeList q(4, 16, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(Put(q, 10), QD_OK);
    EXPECT_EQ(q.GetHoldNode(), nullptr);
    EXPECT_EQ(Take(q), 10u);
    DATA_NODE* h = q.GetHoldNode();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Tag(h), 10u);
    EXPECT_EQ(h->stPara.stVideo.nTimeStamp, 10u);

    ASSERT_EQ(Put(q, 20), QD_OK);
    EXPECT_EQ(Take(q), 20u);
    ASSERT_NE(q.GetHoldNode(), nullptr);
    EXPECT_EQ(Tag(q.GetHoldNode()), 20u);

    // A node without a picture passes without becoming the hold node.
    ASSERT_EQ(Put(q, 30, FRAME_NO_PICTURE), QD_OK);
    EXPECT_EQ(Take(q), 30u);
    ASSERT_NE(q.GetHoldNode(), nullptr);
    EXPECT_EQ(Tag(q.GetHoldNode()), 20u);

    // Reset empties the ring but keeps the hold node; ResetHoldNode clears it.
    ASSERT_EQ(Put(q, 40), QD_OK);
    EXPECT_EQ(Take(q), 40u);
    ASSERT_EQ(Put(q, 50), QD_OK);
    EXPECT_EQ(q.Reset(), QD_OK);
    EXPECT_EQ(q.GetDataCount(), 0);
    EXPECT_EQ(q.GetReadNode(), nullptr);
    ASSERT_NE(q.GetHoldNode(), nullptr);
    EXPECT_EQ(Tag(q.GetHoldNode()), 40u);
    EXPECT_EQ(q.ResetHoldNode(), QD_OK);
    EXPECT_EQ(q.GetHoldNode(), nullptr);
}

TEST(DataNodeList, ReverseMakesACollectedGroupReadableBackwards)
{
    CDataNodeList q(8, 16, CDataNodeList::MODE_BACKWARD);
    ASSERT_EQ(q.Create(), QD_OK);
    ASSERT_EQ(q.Reset(), QD_OK); // sets the mark
    for (uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(Put(q, i), QD_OK);
    // The reader stops at the mark until the group is reversed.
    EXPECT_EQ(q.GetReadNode(), nullptr);
    EXPECT_EQ(q.GetDataCount(), 5);
    EXPECT_EQ(q.Reverse(), 1);
    for (uint32_t want : {4u, 3u, 2u, 1u, 0u})
        EXPECT_EQ(Take(q), want);
    EXPECT_EQ(q.GetReadNode(), nullptr);

    // The next group starts at the new mark; it wraps round the ring.
    for (uint32_t i = 10; i < 16; ++i)
        ASSERT_EQ(Put(q, i), QD_OK);
    EXPECT_EQ(q.GetReadNode(), nullptr);
    EXPECT_EQ(q.Reverse(), 1);
    for (uint32_t want : {15u, 14u, 13u, 12u, 11u, 10u})
        EXPECT_EQ(Take(q), want);

    // A group of one becomes readable as it is; an empty group changes nothing.
    EXPECT_EQ(q.Reverse(), 0);
    ASSERT_EQ(Put(q, 20), QD_OK);
    EXPECT_EQ(q.GetReadNode(), nullptr);
    EXPECT_EQ(q.Reverse(), 1);
    EXPECT_EQ(Take(q), 20u);

    // A plain queue does not reverse.
    CDataNodeList p(8, 16, CDataNodeList::MODE_PLAIN);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(Put(p, i), QD_OK);
    EXPECT_EQ(p.Reverse(), 0);
    EXPECT_EQ(Walk(p), (std::vector<uint32_t>{0, 1, 2}));

    // Before the first Reset a backward queue has no mark: nothing changes.
    CDataNodeList m(8, 16, CDataNodeList::MODE_BACKWARD);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(Put(m, i), QD_OK);
    EXPECT_EQ(m.Reverse(), 0);
    EXPECT_EQ(m.Thin(), 0);
    EXPECT_EQ(Walk(m), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(DataNodeList, ThinKeepsEverySecondNodeOfTheGroup)
{
    struct Case { uint32_t n; std::vector<uint32_t> kept; } cases[] = {
        {6, {0, 2, 4}}, {5, {0, 2}}, {3, {0}}, {2, {0}}, {8, {0, 2, 4, 6}}};
    for (const Case& c : cases) {
        for (int start : {0, 7}) { // with and without wrapping round the 10 slots
            CDataNodeList q(9, 16, CDataNodeList::MODE_BACKWARD);
            ASSERT_EQ(q.Create(), QD_OK);
            for (int i = 0; i < start; ++i) {
                ASSERT_EQ(Put(q, 100), QD_OK);
                ASSERT_EQ(Take(q), 100u);
            }
            // The mark goes to the read index: the group starts at slot `start`.
            ASSERT_EQ(q.Reset(), QD_OK);
            for (uint32_t i = 0; i < c.n; ++i)
                ASSERT_EQ(Put(q, i), QD_OK);
            EXPECT_EQ(q.Thin(), 1);
            EXPECT_EQ(Walk(q), c.kept) << c.n << " from " << start;
            EXPECT_EQ(q.GetDataCount(), (int)c.kept.size());
            EXPECT_EQ(q.Reverse(), 1);
            std::vector<uint32_t> read;
            while (q.GetReadNode())
                read.push_back(Take(q));
            EXPECT_EQ(read, std::vector<uint32_t>(c.kept.rbegin(), c.kept.rend()));
        }
    }
}

TEST(DataNodeList, FindNodeByTimeTakesTheNearestButNotTheOldest)
{
    CDataNodeList q(8, 16, CDataNodeList::MODE_PLAIN);
    DATA_NODE* found = nullptr;
    ASSERT_EQ(q.Create(), QD_OK);
    EXPECT_EQ(q.FindNodeByTime(0, &found), QD_ERR_NO_NEAR_FRAME);
    for (uint32_t ts : {0u, 40u, 80u, 120u})
        ASSERT_EQ(Put(q, ts), QD_OK);
    struct Case { uint32_t t; uint32_t result; uint32_t ts; } cases[] = {
        {85, QD_OK, 80},   {5, QD_ERR_NO_NEAR_FRAME, 0}, {130, QD_OK, 120}, {300, QD_ERR_NO_NEAR_FRAME, 0},
        {0, QD_OK, 0},     {40, QD_OK, 40},               {55, QD_OK, 40},   {65, QD_OK, 80},
        {220, QD_OK, 120}, {221, QD_ERR_NO_NEAR_FRAME, 0},
    };
    for (const Case& c : cases) {
        found = nullptr;
        EXPECT_EQ(q.FindNodeByTime(c.t, &found), c.result) << c.t;
        if (c.result == QD_OK) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->stPara.stVideo.nTimeStamp, c.ts) << c.t;
        }
    }
    // A lone node is taken when it lies within 100 ms.
    CDataNodeList one(8, 16, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(Put(one, 1000), QD_OK);
    EXPECT_EQ(one.FindNodeByTime(1100, &found), QD_OK);
    EXPECT_EQ(one.FindNodeByTime(899, &found), QD_ERR_NO_NEAR_FRAME);
    EXPECT_EQ(CDataNodeList::TimeDiff(5, 9), 4u);
    EXPECT_EQ(CDataNodeList::TimeDiff(0xFFFFFFFF, 0), 0xFFFFFFFFu);
}

TEST(DataNodeList, DestroyKeepsTheRingAndTheNextFrameRebuildsIt)
{
    CDataNodeList q(4, 16, CDataNodeList::MODE_PLAIN);
    ASSERT_EQ(Put(q, 1), QD_OK);
    EXPECT_EQ(q.Destroy(), QD_OK);
    EXPECT_EQ(q.GetNodeCount(), -1);
    EXPECT_EQ(q.GetReadNode(), nullptr);
    EXPECT_EQ(q.Destroy(), QD_OK);
    ASSERT_EQ(Put(q, 2), QD_OK);
    EXPECT_EQ(q.GetNodeCount(), 4);
    EXPECT_EQ(Take(q), 2u);
}

TEST(DataNodeList, SwapDataNodeNeedsTwoNodesWithData)
{
    uint8_t a[4] = {1}, b[4] = {2};
    DATA_NODE x{}, y{};
    EXPECT_EQ(SwapDataNode(&x, &y), 0);
    x.pData = a;
    x.nDataLen = 1;
    EXPECT_EQ(SwapDataNode(&x, &y), 0);
    EXPECT_EQ(SwapDataNode(&x, nullptr), 0);
    y.pData = b;
    y.nDataLen = 2;
    EXPECT_EQ(SwapDataNode(&x, &y), 1);
    EXPECT_EQ(x.pData, b);
    EXPECT_EQ(x.nDataLen, 2u);
    EXPECT_EQ(y.pData, a);
}
