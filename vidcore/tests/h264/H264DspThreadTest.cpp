/*
 * Runs decoders and direct calls through the shared function table on several threads, and checks
 * that the output stays the same while the table is rewritten. The main thread causes the
 * rewriting by creating TestDecoder objects in a loop as the workers run. The workers judge
 * nothing themselves: they leave a buffer or atomic counters behind, and the main thread checks
 * these after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "H264StreamHarness.h"
#include "H264TestUtil.h"
#include "h264/H264Dsp.h"

// Creating decoders refills the process-wide table while another thread
// calls through it; every slot is one atomic store, so the reader always
// sees a whole form.
TEST(H264DspThreads, RefillWhileAnotherThreadCalls)
{
    TestDecoder first;
    ASSERT_TRUE(first.Make(64, 48, 0));
    std::atomic<bool> stop{false};
    std::vector<uint8_t> rows(64 * 4, 0x11);
    std::thread caller([&] {
        while (!stop.load()) {
            H264_SLOT(Prefetch4Rows)(rows.data(), 64);
            H264_SLOT(Prefetch2Rows)(rows.data(), 64);
        }
    });
    for (int i = 0; i < 200; ++i) {
        TestDecoder d;
        ASSERT_TRUE(d.Make(32, 32, 0));
    }
    stop = true;
    caller.join();
    EXPECT_EQ(rows, std::vector<uint8_t>(64 * 4, 0x11));
    // The sizes match Make(64, 48): 3 + 1 macroblocks are 64 samples and 2 + 1 are 48. Parameter
    // sets alone carry no picture, so the expected result is "no output".
    EXPECT_EQ(first.Decode(Concat({SpsNal([] { SpsSpec s; s.widthMbsMinus1 = 3; s.heightMapUnitsMinus1 = 2; return s; }()),
                                   PpsNal(PpsSpec{})})),
              H264DEC_NO_OUTPUT);
}

// Several decoders decode x264 streams on their own threads while another
// thread keeps creating decoders, each creation rewriting every slot: every
// picture still equals FFmpeg's.
TEST(H264DspThreads, DecodersStayExactWhileCreateRewritesTheTable)
{
    const std::string dir = H264FixtureDir("filtered");
    const char* names[] = {"cabac-medium-high", "cavlc-8x8dct", "cabac-weightb"};
    struct Job {
        Bytes stream, ref;
        std::vector<int> order;
        std::atomic<int> mismatches{0}, pictures{0};
    } jobs[3];
    for (int j = 0; j < 3; ++j) {
        jobs[j].stream = ReadFile(dir + names[j] + ".264");
        jobs[j].ref = ReadFile(dir + names[j] + ".yuv");
        std::ifstream f(dir + names[j] + ".order");
        for (int v; f >> v;)
            jobs[j].order.push_back(v);
        ASSERT_FALSE(jobs[j].stream.empty()) << names[j];
        ASSERT_FALSE(jobs[j].order.empty()) << names[j];
    }
    constexpr int kW = 176, kH = 144;
    constexpr size_t kFrame = size_t(kW) * kH * 3 / 2;
    // Starts at 3 before a thread exists, so the creation loop cannot see 0 and stop early.
    std::atomic<int> running{3};
    std::vector<std::thread> decoders;
    for (int j = 0; j < 3; ++j)
        decoders.emplace_back([&, j] {
            Job& job = jobs[j];
            for (int round = 0; round < 3; ++round) {
                TestDecoder d;
                if (!d.Make(kW, kH, 16) || H264DEC_SetPostProcess1(d.handle, 1) != H264DEC_OK) {
                    ++job.mismatches;
                    break;
                }
                std::vector<Bytes> ours;
                for (const Bytes& au : AccessUnits(job.stream)) {
                    const uint32_t r = d.Decode(au);
                    if (r == H264DEC_OK)
                        ours.push_back(OurPicture(d));
                    else if (r != H264DEC_NO_OUTPUT)
                        ++job.mismatches;
                }
                // The order entries index this vector, so a wrong count skips the comparison.
                if (ours.size() != job.order.size()) {
                    ++job.mismatches;
                    continue;
                }
                for (size_t shown = 0; shown < job.order.size(); ++shown) {
                    // A 176x144 frame takes 38016 bytes, so shown frame 2 is bytes 76032 to
                    // 114047.
                    const Bytes want(job.ref.begin() + long(kFrame * shown), job.ref.begin() + long(kFrame * (shown + 1)));
                    if (ours[size_t(job.order[shown])] != want)
                        ++job.mismatches;
                    ++job.pictures;
                }
            }
            // Also reached after the break above; otherwise the creation loop would never end.
            --running;
        });
    int creations = 0;
    // At least 20 creations, even if the decoders finish first.
    while (running.load() > 0 || creations < 20) {
        TestDecoder d;
        ASSERT_TRUE(d.Make(64, 48, 1));
        ++creations;
    }
    for (std::thread& t : decoders)
        t.join();
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(jobs[j].mismatches.load(), 0) << names[j];
        // Three rounds each compare the whole list, so a skipped round shows up here too.
        EXPECT_EQ(jobs[j].pictures.load(), 3 * int(jobs[j].order.size())) << names[j];
    }
}
