// AMR-NB, which no container the engine reads delivers, through the decoder
// module's audio adapter: storage frames from the reference encoder, several
// to a frame as a recorder packs them, in every mode and with the mode
// switching, decode to the reference decoder's PCM, described as 8 kHz
// 16-bit mono.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "AdapterTestSupport.h"
#include "AmrRef.h"

namespace {

// The matrix clips' 8 kHz tone (FFmpeg's decode of its G.711 form).
std::vector<int16_t> Speech()
{
    std::ifstream in(std::string(SUITE_FIXTURE_DIR) + "/matrix/g711u.pcm", std::ios::binary);
    const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
    return AsPcm(b.data(), b.size());
}

}  // namespace

TEST(AmrAdapter, FramesDecodeToTheReferencePcm)
{
    const std::vector<int16_t> pcm = Speech();
    ASSERT_EQ(pcm.size(), 8000u);
    struct Case { int mode; int switchEvery; } cases[] = {{0, 0}, {4, 0}, {7, 0}, {2, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " switch " << k.switchEvery);
        const Frames frames = RefEncode(pcm, k.mode, false, k.switchEvery);
        ASSERT_EQ(frames.size(), 50u);
        const std::vector<int16_t> ref = RefDecode(frames);
        Chain c;
        // Two 20 ms frames to each frame the adapter gets.
        AUDIO_PARA para{1, 16, 8000, 12200, 0, 40};
        for (size_t i = 0; i < frames.size(); i += 2) {
            std::vector<uint8_t> two = frames[i];
            two.insert(two.end(), frames[i + 1].begin(), frames[i + 1].end());
            para.nTimeStamp = uint32_t(i * 20);
            ASSERT_EQ(c.Feed(1, 0x3000, two.data(), uint32_t(two.size()), &para), QD_OK) << i;
        }
        ASSERT_EQ(c.sink.blocks.size(), 25u);
        std::vector<int16_t> got;
        for (const SentBlock& b : c.sink.blocks) {
            EXPECT_EQ(b.data.size(), 640u);
            EXPECT_EQ(b.audio.nSamplesPerSec, 8000u);
            EXPECT_EQ(b.audio.wBitsPerSample, 16);
            EXPECT_EQ(b.audio.nChannels, 1);
            std::vector<int16_t> s = AsPcm(b.data.data(), b.data.size());
            got.insert(got.end(), s.begin(), s.end());
        }
        EXPECT_EQ(got, ref);
    }
}
