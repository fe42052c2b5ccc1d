// Instances on several threads: every creation rewrites the process-wide
// routine table while other instances decode through it.
#include "Mpeg2TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace mpeg2test;

// Two threads decode one stream while a third keeps creating small decoders, and the pictures must
// equal those of a run made beforehand. That first run ends before any thread starts, so
// concurrent creation cannot affect it. The creator is told to stop after both decoding threads
// are joined, so its loop does not end while they still work.
TEST(Mpeg2Threads, CreationWhileOthersDecode)
{
    const std::vector<uint8_t> es = ReadFile(FixturePath("progressive.m2v"));
    ASSERT_FALSE(es.empty());
    const auto units = SplitPictures(es);
    auto decodeAll = [&units]() {
        Decoder d(176, 144);
        std::vector<std::vector<uint8_t>> out;
        for (const auto& u : units)
            if (d.Decode(u) == MPEG2DEC_OK)
                out.push_back(d.Picture());
        return out;
    };
    const auto expected = decodeAll();
    ASSERT_FALSE(expected.empty());

    std::atomic<bool> done{false};
    std::thread creator([&done]() {
        while (!done.load()) {
            Decoder d(64, 48);
            EXPECT_EQ(d.created, MPEG2DEC_OK);
        }
    });
    // Both elements exist before the threads start, so each thread assigns its own and needs no
    // lock.
    std::vector<std::vector<std::vector<uint8_t>>> results(2);
    std::thread a([&]() { results[0] = decodeAll(); });
    std::thread b([&]() { results[1] = decodeAll(); });
    a.join();
    b.join();
    done = true;
    creator.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}
