// The pictures kept for back steps: the bound holds, the pictures already
// stepped past go first, then the oldest; the decode thread's fill waits
// for the pictures still to be stepped through and gives up when told; the
// players of a process share one bound.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/BackStepCache.h"
#include "player/BackStepPool.h"

namespace {

constexpr uint32_t kSize = 1000;

std::shared_ptr<CBackStepCache::Picture> Picture(uint32_t frame)
{
    std::vector<uint8_t> data(kSize, uint8_t(frame));
    VIDEO_PARA p{};
    p.nFrameNum = frame;
    return CBackStepCache::Copy(data.data(), kSize, nullptr, 0, p);
}

bool Keep(CBackStepCache& c, uint32_t frame)
{
    return c.Insert(Picture(frame), frame, false, [] { return true; }, c.Generation());
}

std::vector<uint32_t> Kept(const CBackStepCache& c, uint32_t upTo)
{
    std::vector<uint32_t> out;
    for (uint32_t f = 0; f <= upTo; ++f)
        if (c.Find(f))
            out.push_back(f);
    return out;
}

}  // namespace

TEST(BackStepCache, StaysWithinItsBoundDroppingPassedPicturesThenTheOldest)
{
    CBackStepCache c(5 * kSize);
    c.SetCurrent(7);
    for (uint32_t f = 3; f <= 7; ++f)
        EXPECT_TRUE(Keep(c, f));
    // Stepped past already: they push out nothing still to come.
    EXPECT_FALSE(Keep(c, 8));
    EXPECT_FALSE(Keep(c, 9));
    EXPECT_EQ(Kept(c, 20), (std::vector<uint32_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(c.KeptBytes(), 5u * kSize);
    c.SetCurrent(6);
    EXPECT_TRUE(Keep(c, 2)) << "7 is stepped past now";
    EXPECT_EQ(Kept(c, 20), (std::vector<uint32_t>{2, 3, 4, 5, 6}));
    c.SetCurrent(20);
    for (uint32_t f = 10; f <= 12; ++f)
        EXPECT_TRUE(Keep(c, f));
    EXPECT_EQ(Kept(c, 20), (std::vector<uint32_t>{5, 6, 10, 11, 12}));
    // A picture older than all kept, none passed: not kept.
    EXPECT_FALSE(Keep(c, 1));
    EXPECT_EQ(c.Count(), 5u);
    // Kept again: replaced, not counted twice.
    EXPECT_TRUE(Keep(c, 12));
    EXPECT_EQ(c.KeptBytes(), 5u * kSize);
    EXPECT_FALSE(CBackStepCache(kSize - 1).Insert(Picture(0), 0, false, [] { return false; }, 0)) << "larger than the bound";
    c.Clear();
    EXPECT_EQ(c.Count(), 0u);
    EXPECT_EQ(c.KeptBytes(), 0u);
}

TEST(BackStepCache, KeepsTheWatermarkAndPrivateDataWithThePicture)
{
    std::vector<uint8_t> data(16, 1), priv = {9, 8, 7}, mark = {5, 6};
    VIDEO_PARA p{};
    p.nFrameNum = 4;
    p.pWatermark = mark.data();
    p.nWatermarkLen = 2;
    p.nWatermarkFlag = 1;
    auto pic = CBackStepCache::Copy(data.data(), 16, priv.data(), 3, p);
    mark.assign({0, 0});
    priv.assign({0, 0, 0});
    CBackStepCache c;
    ASSERT_TRUE(c.Insert(pic, 4, false, [] { return false; }, c.Generation()));
    auto kept = c.Find(4);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->hasPriv);
    EXPECT_EQ(kept->priv, (std::vector<uint8_t>{9, 8, 7}));
    VIDEO_PARA q = kept->Para();
    ASSERT_NE(q.pWatermark, nullptr);
    EXPECT_EQ(q.pWatermark[0], 5);
    EXPECT_EQ(q.pWatermark[1], 6);
    auto none = CBackStepCache::Copy(data.data(), 16, nullptr, 0, VIDEO_PARA{});
    EXPECT_FALSE(none->hasPriv);
    EXPECT_EQ(none->Para().pWatermark, nullptr);
}

// The fill of frames 0..4 meets a full cache of the current interval 5..8,
// shown at 8: it waits until the steps pass those pictures, and a fill told
// to stop while it waits ends without keeping its picture.
TEST(BackStepCache, TheFillWaitsForPicturesStillToBeSteppedThrough)
{
    CBackStepCache c(4 * kSize);
    c.SetCurrent(8);
    for (uint32_t f = 5; f <= 8; ++f)
        ASSERT_TRUE(Keep(c, f));
    std::atomic<bool> kept{false};
    std::thread fill([&] { kept = c.Insert(Picture(0), 4, true, [] { return false; }, 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(kept) << "waits while 5..8 are still ahead";
    c.SetCurrent(7);  // 8 stepped past
    fill.join();
    EXPECT_TRUE(kept);
    EXPECT_EQ(Kept(c, 20), (std::vector<uint32_t>{0, 5, 6, 7}));

    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    std::thread stopped([&] { result = c.Insert(Picture(1), 4, true, [&] { return stop.load(); }, 0) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(result, -1);
    stop = true;
    stopped.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(c.Find(1));
    // Stepped into the fill's own pictures: the oldest go, no waiting.
    c.SetCurrent(3);
    EXPECT_TRUE(c.Insert(Picture(2), 4, true, [] { return false; }, 0));
    EXPECT_TRUE(c.Find(2));
    // Decoded before the pictures were forgotten: not kept after.
    const uint64_t before = c.Generation();
    c.Clear();
    EXPECT_FALSE(c.Insert(Picture(3), 4, false, [] { return false; }, before));
    EXPECT_TRUE(c.Insert(Picture(3), 4, false, [] { return false; }, c.Generation()));
}

// Three players' pictures in one pool of ten: a step's own search finds
// room first in the pictures another player stepped past, then pushes out
// those of the player stepped least recently, the ones it would show last
// first; a decoder filling ahead of a player's steps waits for room and
// gives up when told; once the steps reach its interval it pushes out
// pictures stepped past. The pool never holds more than its bound.
TEST(BackStepPool, PlayersShareTheBoundDroppingPassedPicturesThenTheOldestPlayers)
{
    CBackStepPool pool(10 * kSize);
    CBackStepCache a(100 * kSize, &pool), b(100 * kSize, &pool), c(100 * kSize, &pool);
    a.SetCurrent(9);
    for (uint32_t f = 5; f <= 9; ++f)
        ASSERT_TRUE(Keep(a, f));
    b.SetCurrent(19);
    for (uint32_t f = 15; f <= 19; ++f)
        ASSERT_TRUE(Keep(b, f));
    EXPECT_EQ(pool.Used(), 10 * kSize);
    a.SetCurrent(7);  // 8 and 9 stepped past
    c.SetCurrent(30);
    EXPECT_TRUE(Keep(c, 29));
    EXPECT_TRUE(Keep(c, 30));
    EXPECT_EQ(Kept(a, 40), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(Kept(b, 40), (std::vector<uint32_t>{15, 16, 17, 18, 19}));
    // Nothing stepped past: b stepped least recently, and 15 is its last.
    const uint64_t lost = b.LostCount();
    EXPECT_TRUE(Keep(c, 28));
    EXPECT_EQ(Kept(b, 40), (std::vector<uint32_t>{16, 17, 18, 19}));
    EXPECT_NE(b.LostCount(), lost);
    EXPECT_EQ(Kept(a, 40), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(pool.Used(), 10 * kSize);

    // A decoder filling 10..14 for b, whose steps stand at 19, waits.
    std::atomic<bool> stop{false};
    std::atomic<int> result{-1};
    std::thread fill([&] {
        result = b.Insert(Picture(14), 14, true, [&] { return stop.load(); }, b.Generation()) ? 1 : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(result, -1);
    stop = true;
    fill.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Kept(c, 40), (std::vector<uint32_t>{28, 29, 30}));
    // b's steps reach 14: its pictures from 16 on are stepped past.
    b.SetCurrent(14);
    std::thread reached([&] { result = b.Insert(Picture(14), 14, true, [] { return false; }, b.Generation()) ? 1 : 0; });
    reached.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(b.Find(14));
    EXPECT_EQ(Kept(a, 40), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(Kept(c, 40), (std::vector<uint32_t>{28, 29, 30}));
    EXPECT_LE(pool.Peak(), pool.Limit());
    // Forgotten and gone pictures give their room back.
    a.Clear();
    b.Clear();
    c.Clear();
    EXPECT_EQ(pool.Used(), 0u);
}
