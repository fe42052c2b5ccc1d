// Whole streams made by FFmpeg's and mjpegtools' MPEG-2 encoders, decoded
// picture by picture and compared with FFmpeg's own decode.
#include "Mpeg2TestUtil.h"
#include "codecs/mpeg2/Mpeg2Dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace mpeg2test;

namespace {

// Reorders using the coding type of each delivered picture.
std::vector<std::vector<uint8_t>> DisplayOrder(const std::vector<uint8_t>& es, int w, int h, size_t perCall,
                                               int* failures)
{
    Decoder dec(w, h);
    EXPECT_EQ(dec.created, MPEG2DEC_OK);
    Reorder order;
    *failures = 0;
    const std::vector<std::vector<uint8_t>> units = SplitPictures(es);
    for (size_t i = 0; i < units.size(); i += perCall) {
        std::vector<uint8_t> input;
        for (size_t k = i; k < i + perCall && k < units.size(); ++k)
            input.insert(input.end(), units[k].begin(), units[k].end());
        int32_t type = -1;
        if (MPEG2DEC_ParseHeader(input.data(), int32_t(input.size()), &type) != MPEG2DEC_OK) {
            EXPECT_EQ(dec.Decode(input), MPEG2DEC_E_STREAM) << "no picture in unit " << i;
            continue;
        }
        const int32_t res = dec.Decode(input);
        if (PictureStructure(units[i]) != 3 && perCall == 1 && (i % 2) == 0) {
            EXPECT_EQ(res, MPEG2DEC_E_STREAM) << "a first field alone gives no frame, unit " << i;
            continue;
        }
        if (res != MPEG2DEC_OK) {
            ++*failures;
            continue;
        }
        order.Add(dec.Picture(), type != 2);
    }
    order.Flush();
    return order.shown;
}

struct Diff {
    int maxAbs = 0;
    double meanAbs = 0;
    size_t firstAt = SIZE_MAX;
};

Diff Compare(const std::vector<uint8_t>& a, const uint8_t* b, size_t n)
{
    Diff d;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        if (e && d.firstAt == SIZE_MAX)
            d.firstAt = i;
        d.maxAbs = std::max(d.maxAbs, e);
        sum += e;
    }
    d.meanAbs = sum / double(n);
    return d;
}

void ExpectMatchesReference(const std::string& name, size_t perCall = 1)
{
    const std::vector<uint8_t> es = ReadFile(FixturePath(name + ".m2v"));
    const std::vector<uint8_t> ref = ReadFile(FixturePath(name + ".yuv"));
    ASSERT_FALSE(es.empty()) << name;
    int w = 0, h = 0;
    ASSERT_TRUE(SequenceSize(es, &w, &h));
    int failures = 0;
    const auto shown = DisplayOrder(es, w, h, perCall, &failures);
    EXPECT_EQ(failures, 0) << name;
    const size_t frameBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(ref.size() % frameBytes, 0u);
    ASSERT_EQ(shown.size(), ref.size() / frameBytes) << name;
    for (size_t f = 0; f < shown.size(); ++f) {
        const Diff d = Compare(shown[f], ref.data() + f * frameBytes, frameBytes);
        EXPECT_EQ(d.maxAbs, 0) << name << " frame " << f << " first difference at byte " << d.firstAt
                               << " (luma is " << size_t(w) * h << " bytes), mean " << d.meanAbs;
    }
}

class Mpeg2Stream : public ::testing::TestWithParam<const char*> {};

TEST_P(Mpeg2Stream, BitExactWithFfmpeg)
{
    ExpectMatchesReference(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Encoders, Mpeg2Stream,
                         ::testing::Values("progressive", "interlaced", "alternate", "nonlinear", "dc9", "dc10",
                                           "dc11", "fine", "matrices", "dualprime", "mjinterlaced", "fields_tff", "fields_bff",
                                           "fields_dualprime"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// Both fields of a frame in one input: the second is decoded with its own
// picture header.
TEST(Mpeg2Fields, BothFieldsInOneCall)
{
    for (const char* name : {"fields_tff", "fields_bff"})
        ExpectMatchesReference(name, 2);
}

}  // namespace
