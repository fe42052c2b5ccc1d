// The three searches of the key-frame list at its ends, on its entries and
// between them.
#include <gtest/gtest.h>

#include "demux/KeyFrameList.h"

namespace {
KEY_FRAME_NODE* Node(uint32_t frame, uint32_t time, uint16_t second)
{
    KEY_FRAME_NODE* n = CKeyFrameList::NewNode();
    n->nFrameLow = frame;
    n->nTimeLow = time;
    *n->pAbsTime = QD_SYSTEM_TIME{2026, 12, 0, 15, 4, 30, second, 0};
    return n;
}

struct ThreeKeys : ::testing::Test {
    CKeyFrameList list;
    KEY_FRAME_NODE *a, *b, *c;
    void SetUp() override
    {
        list.Append(a = Node(100, 1000, 1));
        list.Append(b = Node(112, 1480, 2));
        list.Append(c = Node(124, 1960, 3));
    }
};
} // namespace

TEST(KeyFrameList, EmptyListFindsNothing)
{
    CKeyFrameList list;
    QD_SYSTEM_TIME t{};
    EXPECT_EQ(list.GetFirst(), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.FindByFrameNum(0, 5), nullptr);
    EXPECT_EQ(list.FindByTime(0, 5), nullptr);
    EXPECT_EQ(list.FindByAbsTime(&t), nullptr);
    list.Append(nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ThreeKeys, LinksAndCount)
{
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetFirst(), a);
    EXPECT_EQ(a->pNext, b);
    EXPECT_EQ(c->pPrev, b);
    EXPECT_EQ(a->pPrev, nullptr);
    EXPECT_EQ(c->pNext, nullptr);
}

TEST_F(ThreeKeys, ByFrameNumberAndByTimeDifferAtTheEnds)
{
    EXPECT_EQ(list.FindByFrameNum(0, 99), nullptr);
    EXPECT_EQ(list.FindByTime(0, 999), a);
    EXPECT_EQ(list.FindByFrameNum(0, 100), a);
    EXPECT_EQ(list.FindByTime(0, 1000), a);
    EXPECT_EQ(list.FindByFrameNum(0, 111), a);
    EXPECT_EQ(list.FindByTime(0, 1479), a);
    EXPECT_EQ(list.FindByFrameNum(0, 112), b);
    EXPECT_EQ(list.FindByTime(0, 1480), b);
    EXPECT_EQ(list.FindByFrameNum(0, 124), c);
    EXPECT_EQ(list.FindByTime(0, 1960), c);
    EXPECT_EQ(list.FindByFrameNum(0, 125), nullptr);
    EXPECT_EQ(list.FindByTime(0, 999999), c);
    // High words play no part.
    EXPECT_EQ(list.FindByFrameNum(7, 112), b);
    EXPECT_EQ(list.FindByTime(7, 1480), b);
}

TEST_F(ThreeKeys, ByDateComparesSixFields)
{
    QD_SYSTEM_TIME t{2026, 12, 5, 15, 4, 30, 2, 999}; // day of week and ms differ
    EXPECT_EQ(list.FindByAbsTime(&t), b);
    t.wSecond = 9;
    EXPECT_EQ(list.FindByAbsTime(&t), nullptr);
    t.wSecond = 3;
    t.wDay = 16;
    EXPECT_EQ(list.FindByAbsTime(&t), nullptr);
    EXPECT_EQ(list.FindByAbsTime(nullptr), nullptr);
}

TEST_F(ThreeKeys, ClearEmptiesTheList)
{
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFirst(), nullptr);
    list.Append(Node(1, 1, 1));
    EXPECT_EQ(list.GetCount(), 1);
}
