// Streams made by FFmpeg's encoder, decoded here and compared with FFmpeg's
// floating-point decoder by the conformance criteria of ISO/IEC 14496-4:
// at most 1 LSB RMS difference and 8 LSB peak.
#include "AacHarness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct Case {
    const char* name;
    uint32_t rate;
    uint32_t channels;
};

class AacConformance : public ::testing::TestWithParam<Case> {};

TEST_P(AacConformance, MatchesFfmpegDecode)
{
    const Case c = GetParam();
    const auto frames = SplitAdts(ReadFixture(std::string(c.name) + ".aac"));
    const auto ref = ReadFixturePcm(std::string(c.name) + ".ffmpeg.pcm");
    ASSERT_FALSE(frames.empty());
    AacInstance dec;
    std::vector<int16_t> pcm;
    for (const auto& f : frames) {
        const size_t before = pcm.size();
        ASSERT_EQ(dec.DecodeFrame(f, pcm), AUDIODEC_OK);
        ASSERT_EQ(pcm.size() - before, 1024u * c.channels);
    }
    ASSERT_EQ(pcm.size(), ref.size());
    const PcmDiff d = Compare(pcm, ref);
    std::printf("%s: rms %.3f LSB, peak %d LSB\n", c.name, d.rms, d.peak);
    EXPECT_LE(d.rms, 1.0);
    EXPECT_LE(d.peak, 8);
}

INSTANTIATE_TEST_SUITE_P(Streams, AacConformance,
                         ::testing::Values(Case{"mono8k", 8000, 1}, Case{"mono16k", 16000, 1}, Case{"mono32k", 32000, 1},
                                           Case{"mono44k", 44100, 1}, Case{"mono48k", 48000, 1}, Case{"mono96k", 96000, 1},
                                           Case{"stereo64k", 64000, 2}, Case{"mono22k", 22050, 1},
                                           Case{"mono11k", 11025, 1},
                                           Case{"stereo8k", 8000, 2}, Case{"stereo16k", 16000, 2},
                                           Case{"stereo32k", 32000, 2}, Case{"stereo44k", 44100, 2},
                                           Case{"stereo48k", 48000, 2}, Case{"stereo44k_plain", 44100, 2},
                                           Case{"stereo44k_ms", 44100, 2}, Case{"stereo44k_is", 44100, 2},
                                           Case{"stereo44k_tns", 44100, 2}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
