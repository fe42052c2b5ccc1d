// Intra-only CAVLC streams of x264 decoded access unit by access unit through
// the whole decoder and compared, every frame and every sample, with FFmpeg's
// decode of the same stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "H264StreamHarness.h"

namespace {

std::string FixtureDir() { return H264FixtureDir("intra"); }

struct Case {
    const char* name;
    int frames;
};

class H264IntraStreams : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(H264IntraStreams, EveryFrameMatchesFfmpeg)
{
    const Case& c = GetParam();
    const std::string base = FixtureDir() + c.name;
    Bytes stream = ReadFile(base + ".264");
    Bytes ref = ReadFile(base + ".yuv");
    ASSERT_FALSE(stream.empty()) << base;

    // The instance's size from the sequence set, as the adapter makes it.
    std::vector<Nal> nals = SplitNals(stream);
    ASSERT_FALSE(nals.empty());
    ASSERT_EQ(nals[0].type, 7);
    size_t header = stream[nals[0].offset + 2] == 1 ? 3 : 4;
    Bytes sps(stream.begin() + long(nals[0].offset + header), stream.begin() + long(nals[0].offset + nals[0].length));
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO info{0, 0, &detail};
    ASSERT_EQ(H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info), H264DEC_OK);
    const int width = info.width - detail.cropLeft - detail.cropRight;
    const int height = info.height - detail.cropTop - detail.cropBottom;
    TestDecoder d;
    ASSERT_TRUE(d.Make(info.width, height, detail.maxNumRefFrames));

    const size_t frameSize = size_t(width) * size_t(height) * 3 / 2;
    ASSERT_EQ(ref.size(), frameSize * size_t(c.frames));
    int frame = 0;
    for (const Bytes& au : AccessUnits(stream)) {
        uint32_t r = d.Decode(au);
        if (r == H264DEC_NO_OUTPUT)
            continue;
        ASSERT_EQ(r, H264DEC_OK) << "frame " << frame;
        ASSERT_LT(frame, c.frames);
        ASSERT_EQ(d.io.outWidth, width);
        ASSERT_EQ(d.io.outHeight, height);
        Bytes ours = OurPicture(d);
        Bytes want(ref.begin() + long(frameSize * size_t(frame)), ref.begin() + long(frameSize * size_t(frame + 1)));
        ASSERT_TRUE(ours == want) << "frame " << frame << ", " << FirstDifference(ours, want, width, height);
        ++frame;
    }
    EXPECT_EQ(frame, c.frames);
}

INSTANTIATE_TEST_SUITE_P(X264, H264IntraStreams,
                         ::testing::Values(Case{"i4x4", 3}, Case{"i8x8", 3}, Case{"q0", 3}, Case{"q0-4x4", 3},
                                           Case{"q12", 3}, Case{"q51", 3}, Case{"jvt", 3}, Case{"jvt4x4", 3},
                                           Case{"cqm", 3}, Case{"cqm-q40", 3}, Case{"slices4", 3},
                                           Case{"hd720", 2}, Case{"hd1080", 2}, Case{"odd", 3}, Case{"w16", 3}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

// Damaged slice data: flipped bits in every access unit never make the
// decoder read or write outside its memory (ASan watches), every call ends
// with a defined result, and the instance decodes the intact stream after.
TEST(H264IntraDamage, FlippedBitsFailCleanly)
{
    for (const char* name : {"i4x4", "q0", "cqm", "slices4"}) {
        Bytes stream = ReadFile(FixtureDir() + name + ".264");
        ASSERT_FALSE(stream.empty()) << name;
        std::vector<Bytes> units = AccessUnits(stream);
        TestDecoder d;
        ASSERT_TRUE(d.Make(352, 288, 1));
        ASSERT_NE(d.Decode(units[0]), H264DEC_ERR_RESTART);  // parameter sets and the first picture
        uint32_t seed = 12345;
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 48; ++round) {
            Bytes au = units[size_t(round) % units.size()];
            for (int k = 0; k < 1 + round % 4; ++k) {
                size_t at = 40 + next() % (au.size() - 40);
                au[at] = uint8_t(au[at] ^ (1u << (next() % 8)));
            }
            uint32_t r = d.Decode(au);
            EXPECT_TRUE(r == H264DEC_OK || r == H264DEC_NO_OUTPUT || r == H264DEC_ERR_BROKEN) << name << " " << r;
        }
        Bytes ref = ReadFile(FixtureDir() + name + ".yuv");
        ASSERT_EQ(d.Decode(units[1]), H264DEC_OK) << name;
        Bytes ours = OurPicture(d);
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin() + long(ours.size()))) << name;
    }
}

// What is not decoded yet (CABAC slices, the loop filter) fails its call;
// whatever a call reports as decoded is exact.
TEST(H264IntraDamage, UndecodedFeaturesNeverPassAsPictures)
{
    for (const char* name : {"cabac", "deblock"}) {
        Bytes stream = ReadFile(FixtureDir() + name + ".264");
        Bytes ref = ReadFile(FixtureDir() + name + ".yuv");
        ASSERT_FALSE(stream.empty()) << name;
        const size_t frameSize = 352 * 288 * 3 / 2;
        TestDecoder d;
        ASSERT_TRUE(d.Make(352, 288, 1));
        size_t frame = 0;
        for (const Bytes& au : AccessUnits(stream)) {
            uint32_t r = d.Decode(au);
            if (r == H264DEC_NO_OUTPUT)
                continue;
            ASSERT_TRUE(r == H264DEC_OK || r == H264DEC_ERR_BROKEN) << name << " " << r;
            if (r == H264DEC_OK) {
                ASSERT_LE(frameSize * (frame + 1), ref.size());
                Bytes ours = OurPicture(d);
                EXPECT_TRUE(std::equal(ours.begin(), ours.end(), ref.begin() + long(frameSize * frame)))
                    << name << " frame " << frame;
            }
            ++frame;
        }
        EXPECT_EQ(frame, 3u) << name;
    }
}
