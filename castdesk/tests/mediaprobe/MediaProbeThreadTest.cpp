// Probes on four threads at once, each with its own work buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "MediaProbe.h"
#include "ProbeFixtures.h"

using namespace probetest;

// Runs file probing, SDP parsing and in-memory stream probing on several threads together and
// counts every result that differs from what is expected. A single-threaded pass first fills the
// expected records, which the threads then only read, as they do the shared SDP and TS bytes. The
// atomic mismatch counter is the one variable of the test they all write, and it is checked after
// the joins.
TEST(ProbeThreads, FourThreadsOwnBuffers) {
    const char* const files[] = {"h264_aac.mp4", "h264_pcm.avi", "h264_mp2.ts", "tagged.mp3",
                                 "wmv1_pcm.asf", "baseline.jpg", "raw.h264",    "gst_h264_mp3.mpg"};
    // What one thread alone sees is what every thread must see.
    std::vector<MEDIA_PROBE_INFO> expected(8);
    {
        std::vector<unsigned char> work(0x200000);
        for (int i = 0; i < 8; ++i) {
            MEDIA_PROBE_RESULT r;
            ASSERT_EQ(MediaProbe_DetectFileEx(Fixture(files[i]).c_str(), &r, work.data(), 0x200000, &expected[size_t(i)]), 0)
                << files[i];
        }
    }
    const Bytes sdp = ReadAll(Fixture("ffmpeg_h264_pcma.sdp"));
    const Bytes ts = ReadAll(Fixture("h264_mp2.ts"));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<unsigned char> work(0x200000);
            for (int round = 0; round < 6; ++round) {
                // The offset by t keeps the threads on different files in the same round: thread 0
                // takes files 0 to 5, thread 3 takes 3 to 7 and then 0.
                const int i = (t + round) % 8;
                MEDIA_PROBE_RESULT r;
                MEDIA_PROBE_INFO info;
                if (MediaProbe_DetectFileEx(Fixture(files[i]).c_str(), &r, work.data(), 0x200000, &info) != 0 ||
                    memcmp(&info, &expected[size_t(i)], sizeof info) != 0)
                    ++mismatches;
                SDP_MEDIA_SET set;
                memset(&set, 0, sizeof set);
                Sdp_Parse(reinterpret_cast<const char*>(sdp.data()), int(sdp.size()), &set);
                if (set.mediaCount != 2) ++mismatches;
                MEDIA_PROBE_INFO streamInfo;
                if (MediaProbe_GetStreamInfo(ts.data(), int(ts.size()), &streamInfo) != 0 ||
                    streamInfo.systemFormat != 3 || streamInfo.video[0].codec != 0x100)
                    ++mismatches;
            }
        });
    }
    // The threads hold references to this function's locals, so they must end before those go out
    // of scope.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
