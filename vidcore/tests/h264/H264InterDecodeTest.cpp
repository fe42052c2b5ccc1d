// P and B CAVLC streams of x264 decoded access unit by access unit through
// the whole decoder; FFmpeg's decode (display order) is mapped to our
// decoding order by the coded picture numbers ffprobe reports, and every
// frame must equal it sample for sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H264StreamHarness.h"

namespace {

std::string FixtureDir() { return H264FixtureDir("inter"); }

// Decoding position of each displayed frame.
std::vector<int> ReadOrder(const std::string& path)
{
    std::ifstream f(path);
    std::vector<int> order;
    for (int v; f >> v;)
        order.push_back(v);
    return order;
}

class H264InterStreams : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(H264InterStreams, EveryFrameMatchesFfmpeg)
{
    const std::string base = FixtureDir() + GetParam();
    const Bytes stream = ReadFile(base + ".264");
    const Bytes ref = ReadFile(base + ".yuv");
    const std::vector<int> order = ReadOrder(base + ".order");
    ASSERT_FALSE(stream.empty()) << base;
    ASSERT_FALSE(order.empty()) << base;

    std::vector<Nal> nals = SplitNals(stream);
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
    ASSERT_EQ(ref.size(), frameSize * order.size());
    std::vector<Bytes> ours;
    for (const Bytes& au : AccessUnits(stream)) {
        uint32_t r = d.Decode(au);
        if (r == H264DEC_NO_OUTPUT)
            continue;
        ASSERT_EQ(r, H264DEC_OK) << "decoded frame " << ours.size();
        ASSERT_EQ(d.io.outWidth, width);
        ASSERT_EQ(d.io.outHeight, height);
        ours.push_back(OurPicture(d));
    }
    ASSERT_EQ(ours.size(), order.size());
    for (size_t shown = 0; shown < order.size(); ++shown) {
        const size_t coded = size_t(order[shown]);
        ASSERT_LT(coded, ours.size());
        Bytes want(ref.begin() + long(frameSize * shown), ref.begin() + long(frameSize * (shown + 1)));
        EXPECT_TRUE(ours[coded] == want) << "decoded frame " << coded << " (shown " << shown << "), "
                                         << FirstDifference(ours[coded], want, width, height);
    }
}

INSTANTIATE_TEST_SUITE_P(X264, H264InterStreams,
                         ::testing::Values("p-ref1", "p-ref16", "b1-none", "b2-strict", "b3-normal", "spatial",
                                           "temporal", "weightp0", "weightp1", "weightp2", "weightb", "partitions",
                                           "partitions-4x4", "subme1", "subme9", "constrained", "cqm", "slices",
                                           "hd720", "hd1080", "odd", "w16"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });
