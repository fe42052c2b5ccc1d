/*
 * Calls routines through the table from three threads while a fourth refills it, and compares the
 * output with a block computed before the threads start. The callers only count mismatches; the
 * one expectation runs after the joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "orv264/dsp/OrvDsp.h"
#include "OrvDspTestUtil.h"

// Creations refill the table while other threads decode through it: every
// call sees a whole routine and the same output.
TEST(OrvDspThreads, RefillWhileCalling)
{
    OrvDsp_Init();
    std::mt19937 rng(2);
    AlignedBytes ref(96 * 96 + 64);
    FillRandom(ref.data(), ref.size, rng);
    // In quarter samples: 5 is 1 + 1/4 and -7 is -2 + 1/4, so both fractions are 1.
    const int16_t mv[2] = {5, -7};
    alignas(16) uint8_t want[256];
    ORVDSP(LumaMc6Tap)(want, ref.data() + 40 * 96 + 40, mv, 96, 16);

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            alignas(16) uint8_t got[256];
            for (int n = 0; n < 2000 && !stop.load(); ++n) {
                ORVDSP(LumaMc6Tap)(got, ref.data() + 40 * 96 + 40, mv, 96, 16);
                alignas(16) uint8_t avg[256];
                // Averaging two equal blocks returns the same block, as (v + v + 1) >> 1 = v, so
                // want serves for both checks.
                ORVDSP(Avg16x16)(avg, got, want, 16);
                if (std::memcmp(got, want, 256) != 0 || std::memcmp(avg, want, 256) != 0)
                    mismatches.fetch_add(1);
            }
        });
    std::thread creator([&] {
        for (int n = 0; n < 500; ++n)
            OrvDsp_Init();
    });
    creator.join();
    stop.store(true);
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(mismatches.load(), 0);
}
