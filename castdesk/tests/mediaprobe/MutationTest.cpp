// A bounded mutation run over every fixture kind and over SDP texts: truncations, bit flips
// and edits of length fields. Under ASan and UBSan any read outside the data is reported;
// each call must return.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MediaProbe.h"
#include "ProbeFixtures.h"

using namespace probetest;

namespace {

Bytes Mutate(const Bytes& in, std::mt19937& rng, int kind) {
    Bytes b = in;
    if (b.empty()) return b;
    std::uniform_int_distribution<size_t> at(0, b.size() - 1);
    switch (kind) {
    case 0:  // truncation
        b.resize(at(rng));
        break;
    case 1:  // bit flips
        for (int i = 0; i < 8; ++i) b[at(rng)] ^= uint8_t(1u << (rng() % 8));
        break;
    default: {  // a length field: a 16- or 32-bit word set to an edge value
        static const uint32_t kEdges[] = {0, 1, 7, 8, 0xFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000};
        const size_t p = at(rng);
        const uint32_t v = kEdges[rng() % 9];
        const int width = (rng() & 1) ? 2 : 4;
        for (int i = 0; i < width && p + size_t(i) < b.size(); ++i) b[p + size_t(i)] = uint8_t(v >> (8 * (width - 1 - i)));
        break;
    }
    }
    return b;
}

TEST(Mutation, ContainersNeverReadOutside) {
    const char* const files[] = {"h264_aac.mp4", "mpeg4_alaw.mov", "h264_pcm.avi", "xvid_mp3.avi", "h264_mp2.ts",
                                 "wmv1_pcm.asf", "tagged.mp3",     "baseline.jpg", "raw.h264",     "gst_h264_mp3.mpg"};
    std::mt19937 rng(20261215);
    std::vector<unsigned char> work(0x200000);
    const std::string path = TempPath("mutant.bin");
    for (const char* f : files) {
        const Bytes original = ReadAll(Fixture(f));
        ASSERT_FALSE(original.empty()) << f;
        for (int round = 0; round < 24; ++round) {
            const Bytes m = Mutate(original, rng, round % 3);
            WriteAll(path, m);
            MEDIA_PROBE_RESULT r;
            MEDIA_PROBE_INFO info;
            const int rc = MediaProbe_DetectFileEx(path.c_str(), &r, work.data(), 0x200000, &info);
            EXPECT_TRUE(rc == 0 || rc == 1) << f << " round " << round << " rc " << rc;
            MediaProbe_GetFileInfo(path.c_str(), &info, work.data(), 0x200000);
            if (!m.empty()) {
                // An exact-size copy, so ASan sees any read past the block.
                std::vector<unsigned char> block(m.begin(), m.end());
                MediaProbe_DetectStreamEx(block.data(), int(block.size()), &r, &info);
                MediaProbe_GetStreamInfo(block.data(), int(block.size()), &info);
            }
        }
    }
    unlink(path.c_str());
}

TEST(Mutation, SdpTextsNeverReadOutside) {
    const char* const texts[] = {"ffmpeg_h264_pcma.sdp", "ffmpeg_mpeg4.sdp", "gst_h264.sdp"};
    std::mt19937 rng(70);
    for (const char* t : texts) {
        const Bytes original = ReadAll(Fixture(t));
        for (int round = 0; round < 200; ++round) {
            Bytes m = Mutate(original, rng, round % 3);
            std::vector<char> exact(m.begin(), m.end());  // no NUL at the end
            SDP_MEDIA_SET set;
            memset(&set, 0, sizeof set);
            Sdp_Parse(exact.data(), int(exact.size()), &set);
            EXPECT_LE(set.mediaCount, 2u);
            for (uint32_t i = 0; i < set.mediaCount; ++i) EXPECT_LE(set.media[i].configLength, 1024u);
        }
    }
    // Random parameter sets straight into the analysis.
    for (int round = 0; round < 500; ++round) {
        std::vector<unsigned char> nal(1 + rng() % 40);
        for (auto& b : nal) b = uint8_t(rng());
        uint32_t w, h;
        Sdp_AnalyzeSps(nal.data(), int(nal.size()), &w, &h);
    }
}

}  // namespace
