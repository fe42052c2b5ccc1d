// The merge list's queue and free pool.
#include <gtest/gtest.h>

#include "demux/OrvSample.h"

TEST(OrvSample, PoolOfAHundredThenNone)
{
    COrvSample s;
    ASSERT_EQ(s.Create(100), 0u);
    std::vector<SAMPLE_ITEM*> items;
    for (int i = 0; i < 100; ++i) {
        SAMPLE_ITEM* it = s.GetFreeItem();
        ASSERT_NE(it, nullptr) << i;
        EXPECT_EQ(it->pNext, nullptr);
        items.push_back(it);
    }
    EXPECT_EQ(s.GetFreeItem(), nullptr);
    for (SAMPLE_ITEM* it : items)
        ASSERT_EQ(s.FreeItem(it), 0u);
    int32_t n = 0;
    ASSERT_EQ(s.GetFreeCount(&n), 0u);
    EXPECT_EQ(n, 100);
}

TEST(OrvSample, QueueKeepsOrderAndResetReturnsItems)
{
    COrvSample s;
    ASSERT_EQ(s.Create(3), 0u);
    SAMPLE_ITEM* a = s.GetFreeItem();
    SAMPLE_ITEM* b = s.GetFreeItem();
    a->nKeyOffset = 0x100000000ull; // offsets are 64-bit
    ASSERT_EQ(s.AddItem(a), 0u);
    ASSERT_EQ(s.AddItem(b), 0u);
    int32_t q = 0, f = 0;
    s.GetItemCount(&q);
    s.GetFreeCount(&f);
    EXPECT_EQ(q, 2);
    EXPECT_EQ(f, 1);
    SAMPLE_ITEM* first = s.GetNextItem();
    EXPECT_EQ(first, a);
    EXPECT_EQ(first->nKeyOffset, 0x100000000ull);
    ASSERT_EQ(s.AddItem(first), 0u);
    ASSERT_EQ(s.ResetItems(), 0u);
    s.GetItemCount(&q);
    s.GetFreeCount(&f);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(f, 3);
}

TEST(OrvSample, MissingListsAndNullItems)
{
    COrvSample s;
    int32_t n;
    EXPECT_EQ(s.GetFreeItem(), nullptr);
    EXPECT_EQ(s.GetNextItem(), nullptr);
    SAMPLE_ITEM item{};
    EXPECT_EQ(s.AddItem(&item), 0x80000001u);
    EXPECT_EQ(s.ResetItems(), 0x80000001u);
    EXPECT_EQ(s.GetItemCount(&n), 0x80000001u);
    ASSERT_EQ(s.Create(1), 0u);
    EXPECT_EQ(s.AddItem(nullptr), 0x80000002u);
    EXPECT_EQ(s.FreeItem(nullptr), 0x80000002u);
    EXPECT_EQ(s.GetItemCount(nullptr), 0x80000002u);
}
