// Fixed-block and ordered block pools.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "base/mempool/BoostMemPool.h"
#include "base/mempool/MemPool.h"

namespace {

// Checks two allocators: one hands out single fixed-size blocks up to a maximum, the other hands
// out runs of consecutive units and can give whole free blocks back. The tests compare returned
// addresses with the pool's own counters, so both a wrong block and a wrong count show up. Each
// test builds its own pool except the last, which uses the process-wide one and so gives back what
// it takes. The threaded tests fill memory with the thread's number and read it again before
// freeing, which exposes a block given to two holders.
TEST(CMemPool, FillsToTheMaximumAndReusesAFreedBlock)
{
    CMemPool pool(100, 4, 8);
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i) {
        void* p = pool.Alloc(100);
        ASSERT_NE(nullptr, p) << i;
        std::memset(p, i, 100);
        blocks.push_back(p);
    }
    EXPECT_EQ(8u, pool.BlocksMade()) << "two chunks of four";
    // A set drops duplicates, so a size of 8 proves that no address was handed out twice.
    EXPECT_EQ(8u, std::set<void*>(blocks.begin(), blocks.end()).size());
    EXPECT_EQ(nullptr, pool.Alloc(100)) << "the ninth";

    pool.Free(blocks[5], 100);
    EXPECT_EQ(7u, pool.BlocksInUse());
    // All 8 blocks exist and the maximum is reached, so the block just freed is the sole one that
    // can satisfy this call.
    EXPECT_EQ(blocks[5], pool.Alloc(100));
    for (void* p : blocks) {
        pool.Free(p, 100);
    }
    EXPECT_EQ(0u, pool.BlocksInUse());
}

TEST(CMemPool, OtherSizesAndStrayAddressesLeaveThePoolAlone)
{
    CMemPool pool(100, 4, 8);
    void* first = pool.Alloc(100);
    ASSERT_NE(nullptr, first);

    // Served by the heap (ASan reports a mismatch if it were a pool block).
    void* small = pool.Alloc(50);
    ASSERT_NE(nullptr, small);
    std::memset(small, 0, 50);
    EXPECT_EQ(1u, pool.BlocksInUse());
    pool.Free(small, 50);
    EXPECT_EQ(1u, pool.BlocksInUse());

    // Inside the chunk but not at a block start, and outside every chunk.
    int outside = 0;
    // Offset 1 lies in the first block and offset 150 in the second, since 150 is past the first
    // 100 bytes; neither is a block start. Each must leave the in-use count at 1.
    void* strays[] = {static_cast<uint8_t*>(first) + 1, static_cast<uint8_t*>(first) + 150, &outside, nullptr};
    for (void* p : strays) {
        pool.Free(p, 100);
        EXPECT_EQ(1u, pool.BlocksInUse());
    }
    // The stray inside the second block did not free it: the next block handed out is new.
    void* second = pool.Alloc(100);
    // Had the stray at offset 1 been rounded down to its block, the first block would be free and
    // could come back here.
    EXPECT_NE(first, second);
    pool.Free(second, 100);
    pool.Free(first, 100);
}

TEST(CMemPool, EmptyShapesNeverHandOutBlocks)
{
    // Zero blocks per chunk and a zero maximum are both accepted at construction and show up as a
    // null result from Alloc.
    CMemPool noChunks(64, 0, 8);
    CMemPool noMaximum(64, 4, 0);
    EXPECT_EQ(nullptr, noChunks.Alloc(64));
    EXPECT_EQ(nullptr, noMaximum.Alloc(64));
}

TEST(CMemPool, ThreadsShareOnePool)
{
    // Six threads hold at most 30 blocks each, 180 together, which stays under the maximum of 256.
    // A null result is therefore a failure and never plain exhaustion.
    CMemPool pool(48, 16, 256);
    std::thread workers[6];
    for (int t = 0; t < 6; ++t) {
        workers[t] = std::thread([&pool, t] {
            std::vector<uint8_t*> mine;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 30; ++i) {
                    uint8_t* p = static_cast<uint8_t*>(pool.Alloc(48));
                    ASSERT_NE(nullptr, p);
                    std::memset(p, t, 48);
                    mine.push_back(p);
                }
                for (uint8_t* p : mine) {
                    // Nobody else wrote into a block this thread holds.
                    ASSERT_EQ(t, p[0]);
                    // Checking the first and the last byte catches a neighbour that overlaps from
                    // either side.
                    ASSERT_EQ(t, p[47]);
                    pool.Free(p, 48);
                }
                mine.clear();
            }
        });
    }
    // The joins come before the counters are read and before the pool and the captured references
    // go out of scope.
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(0u, pool.BlocksInUse());
    EXPECT_LE(pool.BlocksMade(), 256u);
}

TEST(BoostMemPool, GrowthFollowsTheLargestAskUntilARelease)
{
    const uint32_t unit = 64;
    BoostMemPool pool(unit, 32);
    // An ask of 40 units exceeds the growth of 32, so the new block is sized to the ask and the
    // growth rises to 40 with it.
    uint8_t* big = static_cast<uint8_t*>(pool.OrderedMalloc(40));
    ASSERT_NE(nullptr, big);
    std::memset(big, 1, 40 * unit);
    EXPECT_EQ(1u, pool.BlockCount());
    EXPECT_EQ(40u, pool.NextGrowth());

    uint8_t* one = static_cast<uint8_t*>(pool.OrderedMalloc(1));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(2u, pool.BlockCount()) << "the first block has no unit left";
    EXPECT_EQ(40u, pool.NextGrowth());

    // 39 units of the second block are free and consecutive.
    uint8_t* run = static_cast<uint8_t*>(pool.OrderedMalloc(39));
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(2u, pool.BlockCount());
    // The run starts right after the single unit, so it was cut from the same block: 1 + 39 fills
    // its 40 units.
    EXPECT_EQ(one + unit, run);

    pool.OrderedFree(big, 40);
    // True means that at least one block was given back. Only the first block is wholly free here,
    // and the release also puts the growth back to the initial 32.
    EXPECT_TRUE(pool.ReleaseMemory());
    EXPECT_EQ(1u, pool.BlockCount()) << "the block still in use stays";
    EXPECT_EQ(32u, pool.NextGrowth());

    pool.OrderedFree(run, 39);
    pool.OrderedFree(one, 1);
    EXPECT_TRUE(pool.ReleaseMemory());
    EXPECT_EQ(0u, pool.BlockCount());
    EXPECT_FALSE(pool.ReleaseMemory());
}

TEST(BoostMemPool, FreedUnitsJoinIntoRunsInAddressOrder)
{
    const uint32_t unit = 32;
    BoostMemPool pool(unit, 8);
    uint8_t* a = static_cast<uint8_t*>(pool.OrderedMalloc(8));
    ASSERT_NE(nullptr, a);
    // Give back units 6, 2, 4, 3, 5 out of order: 2..6 is one run again.
    const int order[] = {6, 2, 4, 3, 5};
    for (int i : order) {
        pool.OrderedFree(a + i * unit, 1);
    }
    // Five units fit into the old block only if the single frees were joined by address. Without
    // joining, a second block would be needed and both this address and the count below would
    // differ.
    EXPECT_EQ(a + 2 * unit, pool.OrderedMalloc(5));
    EXPECT_EQ(1u, pool.BlockCount());
    EXPECT_FALSE(pool.ReleaseMemory()) << "units still held";

    // A zero growth becomes 32.
    BoostMemPool zero(unit, 0);
    EXPECT_EQ(32u, zero.NextGrowth());
}

TEST(BoostMemPool, ThreadsTakeAndGiveBackRuns)
{
    const uint32_t unit = 64;
    BoostMemPool pool(unit, 16);
    std::thread workers[4];
    for (int t = 0; t < 4; ++t) {
        workers[t] = std::thread([&pool, t] {
            for (int i = 0; i < 300; ++i) {
                // Run lengths cycle through 1 to 5, shifted per thread: thread 1 asks for 5 units
                // at i = 3 and for 1 unit at i = 4. Four threads can hold 20 units at once, more
                // than one growth of 16.
                uint32_t n = 1 + (i + t) % 5;
                uint8_t* p = static_cast<uint8_t*>(pool.OrderedMalloc(n));
                ASSERT_NE(nullptr, p);
                std::memset(p, t, n * unit);
                std::this_thread::yield();
                for (uint32_t k = 0; k < n * unit; ++k) {
                    ASSERT_EQ(t, p[k]);
                }
                pool.OrderedFree(p, n);
                if (i % 50 == 0) {
                    // Releases run while other threads hold units, so a block still in use must
                    // survive them; the byte check above would notice otherwise.
                    pool.ReleaseMemory();
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    pool.ReleaseMemory();
    EXPECT_EQ(0u, pool.BlockCount());
}

TEST(BoostMemPool, ProcessPoolHasTwoMegabyteUnits)
{
    BoostMemPool& pool = GetBoostMemPool();
    uint8_t* p = static_cast<uint8_t*>(pool.OrderedMalloc(2));
    ASSERT_NE(nullptr, p);
    // Writes the last byte of the run, index 4194303, to show that both units are really usable.
    p[2 * 0x200000 - 1] = 1;
    pool.OrderedFree(p, 2);
    EXPECT_TRUE(pool.ReleaseMemory());
}

}  // namespace
