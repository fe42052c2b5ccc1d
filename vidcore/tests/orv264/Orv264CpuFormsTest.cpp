// The routine table's plain forms and its SIMD forms give the same pictures:
// a converted stream decoded with the feature word forced to 0 and to all
// three bits equals FFmpeg's decode of the x264 original both times.
#include <gtest/gtest.h>

#include <algorithm>

#include "Orv264DecodeAll.h"
#include "orv264/dsp/OrvDsp.h"

namespace {

struct CpuCase {
    const char* name;
    int width, height;
};

class Orv264CpuForms : public ::testing::TestWithParam<CpuCase> {
protected:
    void TearDown() override { OrvDsp_ForceCpuFlags(-1); }
};

TEST_P(Orv264CpuForms, PlainAndSimdFormsDecodeAlike)
{
    const CpuCase c = GetParam();
    const auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath(std::string(c.name) + ".264")));
    ASSERT_TRUE(conv.ok) << conv.error;
    const auto oracle = Orv264ReadFile(Orv264FixturePath(std::string(c.name) + ".yuv"));
    const size_t bytes = size_t(c.width) * size_t(c.height) * 3 / 2;
    ASSERT_FALSE(oracle.empty());

    std::vector<uint8_t> results[2];
    OrvDeblockFn deblock[2];
    OrvLumaMcFn luma[2];
    OrvIdctFn quad[2];
    const int32_t words[2] = {0, 7};
    for (int i = 0; i < 2; ++i) {
        OrvDsp_ForceCpuFlags(words[i]);
        ASSERT_EQ(OrvDsp_GetCpuFlags(), uint32_t(words[i]));
        const Orv264Decoded d = Orv264DecodeAll(conv.frames, c.width, c.height);
        ASSERT_TRUE(d.ok) << "feature word " << words[i] << ": " << d.error;
        // The creation filled the table from the forced word.
        deblock[i] = ORVDSP(Deblock);
        luma[i] = ORVDSP(LumaMc6Tap);
        quad[i] = ORVDSP(Idct4x4Quad);
        EXPECT_EQ(Orv264FirstDifferentPicture(d.pictures, oracle, bytes), -1) << "feature word " << words[i];
        results[i] = d.pictures;
    }
    // Otherwise the comparison would not have set two sets of forms apart.
    EXPECT_NE(deblock[0], deblock[1]);
    EXPECT_NE(luma[0], luma[1]);
    EXPECT_NE(quad[0], quad[1]);
    EXPECT_EQ(Orv264FirstDifferentPicture(results[0], results[1], bytes), -1);
}

INSTANTIATE_TEST_SUITE_P(Converted, Orv264CpuForms,
                         ::testing::Values(CpuCase{"cif", 352, 288}, CpuCase{"cif-crop", 352, 280}),
                         [](const ::testing::TestParamInfo<CpuCase>& i) {
                             return std::string(i.param.name) == "cif" ? "cif" : "cif_crop";
                         });

}  // namespace
