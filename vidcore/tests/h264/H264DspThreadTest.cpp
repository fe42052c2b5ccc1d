#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
    EXPECT_EQ(first.Decode(Concat({SpsNal([] { SpsSpec s; s.widthMbsMinus1 = 3; s.heightMapUnitsMinus1 = 2; return s; }()),
                                   PpsNal(PpsSpec{})})),
              H264DEC_NO_OUTPUT);
}
