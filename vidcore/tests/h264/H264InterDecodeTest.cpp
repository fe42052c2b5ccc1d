// P and B CAVLC streams of x264 decoded access unit by access unit through
// the whole decoder; FFmpeg's decode (display order) is mapped to our
// decoding order by the coded picture numbers ffprobe reports, and every
// frame must equal it sample for sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "H264StreamHarness.h"
#include "h264/H264Dsp.h"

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

struct Fixture {
    Bytes stream, ref;
    std::vector<int> order;
    int codedWidth = 0, width = 0, height = 0, refs = 0;
};

void Load(const char* name, Fixture* f)
{
    const std::string base = FixtureDir() + name;
    f->stream = ReadFile(base + ".264");
    f->ref = ReadFile(base + ".yuv");
    f->order = ReadOrder(base + ".order");
    ASSERT_FALSE(f->stream.empty()) << base;
    ASSERT_FALSE(f->order.empty()) << base;
    std::vector<Nal> nals = SplitNals(f->stream);
    ASSERT_EQ(nals[0].type, 7);
    const size_t header = f->stream[nals[0].offset + 2] == 1 ? 3 : 4;
    Bytes sps(f->stream.begin() + long(nals[0].offset + header),
              f->stream.begin() + long(nals[0].offset + nals[0].length));
    H264DEC_SEQ_DETAIL detail{};
    H264DEC_SEQ_INFO info{0, 0, &detail};
    ASSERT_EQ(H264DEC_ParseSequenceHeader(sps.data(), uint32_t(sps.size()), &info), H264DEC_OK);
    f->codedWidth = info.width;
    f->width = info.width - detail.cropLeft - detail.cropRight;
    f->height = info.height - detail.cropTop - detail.cropBottom;
    f->refs = detail.maxNumRefFrames;
}

// Every access unit decoded and every frame equal to FFmpeg's.
void DecodeAndCompare(TestDecoder& d, const Fixture& f, const std::string& what)
{
    const size_t frameSize = size_t(f.width) * size_t(f.height) * 3 / 2;
    ASSERT_EQ(f.ref.size(), frameSize * f.order.size()) << what;
    std::vector<Bytes> ours;
    for (const Bytes& au : AccessUnits(f.stream)) {
        uint32_t r = d.Decode(au);
        if (r == H264DEC_NO_OUTPUT)
            continue;
        ASSERT_EQ(r, H264DEC_OK) << what << " decoded frame " << ours.size();
        ASSERT_EQ(d.io.outWidth, f.width);
        ASSERT_EQ(d.io.outHeight, f.height);
        ours.push_back(OurPicture(d));
    }
    ASSERT_EQ(ours.size(), f.order.size()) << what;
    for (size_t shown = 0; shown < f.order.size(); ++shown) {
        const size_t coded = size_t(f.order[shown]);
        ASSERT_LT(coded, ours.size());
        Bytes want(f.ref.begin() + long(frameSize * shown), f.ref.begin() + long(frameSize * (shown + 1)));
        EXPECT_TRUE(ours[coded] == want) << what << " decoded frame " << coded << " (shown " << shown << "), "
                                         << FirstDifference(ours[coded], want, f.width, f.height);
    }
}

class H264InterStreams : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(H264InterStreams, EveryFrameMatchesFfmpeg)
{
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(Load(GetParam(), &f));
    TestDecoder d;
    ASSERT_TRUE(d.Make(f.codedWidth, f.height, f.refs));
    DecodeAndCompare(d, f, GetParam());
}

// Damaged P and B pictures (wild vectors and reference indices, broken
// partitions) never make the decoder read or write outside its memory (ASan
// watches); every call ends with a defined result, and the intact stream
// decodes exactly afterwards from its IDR picture.
TEST(H264InterDamage, FlippedBitsFailCleanly)
{
    for (const char* name : {"b3-normal", "temporal", "weightp2", "partitions-4x4", "p-ref16"}) {
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Load(name, &f));
        TestDecoder d;
        ASSERT_TRUE(d.Make(f.codedWidth, f.height, f.refs));
        std::vector<Bytes> units = AccessUnits(f.stream);
        uint32_t seed = 777;
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int round = 0; round < 3; ++round)
            for (size_t u = 0; u < units.size(); ++u) {
                Bytes au = units[u];
                if (u > 0)  // the IDR picture stays intact: the later ones have something to refer to
                    for (int k = 0; k < 1 + int(next() % 3); ++k) {
                        const size_t at = 12 + next() % (au.size() - 12);
                        au[at] = uint8_t(au[at] ^ (1u << (next() % 8)));
                    }
                const uint32_t r = d.Decode(au);
                EXPECT_TRUE(r == H264DEC_OK || r == H264DEC_NO_OUTPUT || r == H264DEC_ERR_BROKEN)
                    << name << " " << r;
            }
        DecodeAndCompare(d, f, std::string(name) + " after damage");
    }
}

INSTANTIATE_TEST_SUITE_P(X264, H264InterStreams,
                         ::testing::Values("p-ref1", "p-ref16", "b1-none", "b2-strict", "b3-normal", "spatial",
                                           "temporal", "weightp0", "weightp1", "weightp2", "weightb", "partitions",
                                           "partitions-4x4", "subme1", "subme9", "constrained", "cqm", "slices",
                                           "direct-auto", "open-gop", "many-slices", "intra-refresh",
                                           "hd720", "hd1080", "odd", "w16", "said-baseline"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

// The plain forms of every slot decode the same streams exactly (the SSE2
// forms are installed by default).
TEST(H264InterPlainForms, StreamsMatchFfmpeg)
{
    struct Plain {
        Plain() { H264DSP_ForceCpuFlags(0); }
        ~Plain()
        {
            H264DSP_ForceCpuFlags(-1);
            H264DSP_Init();
        }
    } plain;
    for (const char* name : {"b3-normal", "weightb", "weightp2", "partitions-4x4"}) {
        Fixture f;
        ASSERT_NO_FATAL_FAILURE(Load(name, &f));
        TestDecoder d;  // creating the instance installs the forms of the forced word
        ASSERT_TRUE(d.Make(f.codedWidth, f.height, f.refs));
        DecodeAndCompare(d, f, std::string(name) + " plain");
    }
}
