// Filter mode 7 filters nothing, on P and B pictures alike and even with the
// B-picture option on; a level-90 I picture is filtered in mode 2 whatever its
// header says. The headers of a converted stream are rewritten picture by
// picture; the oracle is FFmpeg's decode of the x264 original with its loop
// filter skipped on the same slices.
#include <gtest/gtest.h>

#include "Orv264DecodeAll.h"

namespace {

// Sets the filter-mode byte of every picture header, by the picture's slice type.
void SetModes(std::vector<Orv264TestFrame>& frames, int iMode, int pMode, int bMode)
{
    for (Orv264TestFrame& f : frames) {
        size_t at = 0;
        for (int sliceType : f.sliceTypes) {
            ASSERT_LE(at + 20, f.data.size());
            f.data[at + 13] = uint8_t(sliceType == 2 ? iMode : sliceType == 0 ? pMode : bMode);
            const uint32_t length = uint32_t(f.data[at + 16]) | uint32_t(f.data[at + 17]) << 8 |
                                    uint32_t(f.data[at + 18]) << 16 | uint32_t(f.data[at + 19]) << 24;
            at += 20 + length;
        }
        ASSERT_EQ(at, f.data.size());
    }
}

struct ModeCase {
    const char* name;
    int iMode, pMode, bMode;
    const char* oracle;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class Orv264FilterMode7 : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Orv264FilterMode7, FiltersNothing)
{
    const ModeCase c = GetParam();
    auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath("cif.264")));
    ASSERT_TRUE(conv.ok) << conv.error;
    SetModes(conv.frames, c.iMode, c.pMode, c.bMode);
    const auto oracle = Orv264ReadFile(Orv264FixturePath(c.oracle));
    ASSERT_FALSE(oracle.empty());
    const size_t bytes = 352 * 288 * 3 / 2;
    const Orv264Decoded d = Orv264DecodeAll(conv.frames, 352, 288, true);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(Orv264FirstDifferentPicture(d.pictures, oracle, bytes), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, Orv264FilterMode7,
    ::testing::Values(
        // Every P and B picture unfiltered; the I pictures (also marked 7) still filtered.
        ModeCase{"PAndB", 7, 7, 7, "cif-skip-nointra.yuv"},
        // Only the B pictures unfiltered: the P pictures in mode 2 keep their filter.
        ModeCase{"BOnly", 7, 2, 7, "cif-skip-bidir.yuv"},
        // I pictures marked 7 beside filtered P and B pictures: all as FFmpeg filters them.
        ModeCase{"IOnly", 7, 2, 2, "cif.yuv"}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// Mode 7 pictures really differ from filtered ones: the stream has edges to filter.
TEST(Orv264FilterMode7, DiffersFromTheFilteredDecode)
{
    auto conv = ConvertX264ToOrv264(Orv264ReadFile(Orv264FixturePath("cif.264")), 7);
    ASSERT_TRUE(conv.ok) << conv.error;
    const auto filtered = Orv264ReadFile(Orv264FixturePath("cif.yuv"));
    const Orv264Decoded d = Orv264DecodeAll(conv.frames, 352, 288, true);
    ASSERT_TRUE(d.ok) << d.error;
    // Picture 0 is the I picture; picture 1 is a B picture.
    EXPECT_EQ(Orv264FirstDifferentPicture(d.pictures, filtered, 352 * 288 * 3 / 2), 1);
}

}  // namespace
