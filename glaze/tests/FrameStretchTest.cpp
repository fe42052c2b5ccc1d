// The software back-end's one-pass conversion and scaling: at 1:1 every
// processor level gives the reference conversion bit for bit, on random
// pictures and on the values where the integer sums clamp; the levels agree
// with each other when scaling.
#include "ddraw/FrameStretch.h"
#include "imagehelp/ImageHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One full-size plane and two quarter-size planes take w*h*3/2 bytes. The fixed seed repeats the
// same picture on every run, so a failure can be reproduced.
std::vector<uint8_t> Random(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    for (uint8_t& b : f)
        b = static_cast<uint8_t>(rng());
    return f;
}

// The reference routine's blue, green, red of each pixel.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& f, int w, int h, const FrameRegion& rg)
{
    std::vector<uint8_t> all(static_cast<size_t>(w) * h * 4);
    // The plane at w*h*5/4 is passed before the one at w*h, since YV12 stores V ahead of U. For
    // 64x32, V starts at 2048 and U at 2560. The whole frame is converted and cropped afterwards,
    // so each pixel keeps the chroma of its place in the frame.
    ConvertYV12ToRGB32(f.data(), f.data() + w * h * 5 / 4, f.data() + w * h, all.data(), w * 4, w, h);
    std::vector<uint8_t> out;
    for (int y = rg.y; y < rg.y + rg.h; ++y)
        for (int x = rg.x; x < rg.x + rg.w; ++x)
            out.insert(out.end(), &all[(static_cast<size_t>(y) * w + x) * 4], &all[(static_cast<size_t>(y) * w + x) * 4] + 3);
    return out;
}

std::vector<uint8_t> Stretch(const std::vector<uint8_t>& f, int w, int h, const FrameRegion& rg, int dw, int dh)
{
    // The 0xEE fill serves two checks: the first byte after the image must still hold it, and no
    // pixel's fourth byte may keep it.
    std::vector<uint8_t> img(static_cast<size_t>(dw) * dh * 4 + 64, 0xEE);
    StretchWork work;
    StretchYV12ToRGB32(f.data(), w, h, rg, img.data(), dw * 4, dw, dh, &work);
    EXPECT_EQ(img[static_cast<size_t>(dw) * dh * 4], 0xEE) << "written past the image";
    std::vector<uint8_t> out;
    // Blue, green and red are collected for comparison; the fourth byte is checked here because
    // Reference leaves it out.
    for (size_t i = 0; i < static_cast<size_t>(dw) * dh; ++i) {
        out.insert(out.end(), &img[i * 4], &img[i * 4] + 3);
        EXPECT_EQ(img[i * 4 + 3], 0xFF);
    }
    return out;
}

class Stretching : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a level the processor lacks is
        // reported as skipped, not failed.
        if (GetParam() > StretchBestLevel())
            GTEST_SKIP() << "this processor does not run level " << GetParam();
        StretchForceLevel(GetParam());
    }
    // Runs after skipped tests too. The forced level is set outside the fixture, so it would
    // otherwise carry over into later tests.
    void TearDown() override { StretchForceLevel(-1); }
};

} // namespace

TEST_P(Stretching, OneToOneIsTheReferenceConversion)
{
    // Widths that leave tails of every length after the 16-pixel steps, and
    // regions that start on odd rows and even columns.
    const struct {
        // Past the last full 16 pixels, widths 50, 34 and 18 leave two, 30 leaves 14, 17 leaves
        // one and 20 leaves four.
        int w, h;
        FrameRegion rg;
    } cases[] = {{704, 576, {0, 0, 704, 576}}, {176, 144, {0, 0, 176, 144}}, {50, 6, {0, 0, 50, 6}},
                 {34, 4, {0, 0, 34, 4}},       {18, 2, {0, 0, 18, 2}},       {64, 32, {16, 3, 30, 20}},
                 {64, 32, {2, 1, 17, 9}},       {64, 32, {3, 2, 20, 10}}};
    for (const auto& c : cases) {
        // Mixing rg.x into the seed gives the three 64x32 cases different pictures: 464, 450 and
        // 451.
        const std::vector<uint8_t> f = Random(c.w, c.h, static_cast<unsigned>(c.w * 7 + c.rg.x));
        EXPECT_EQ(Stretch(f, c.w, c.h, c.rg, c.rg.w, c.rg.h), Reference(f, c.w, c.h, c.rg))
            << c.w << "x" << c.h << " at " << c.rg.x << "," << c.rg.y;
    }
}

TEST_P(Stretching, ExtremeSamplesClampLikeTheReference)
{
    // Every Y with the chroma corners and centre, where the sums run out of
    // 0..255 furthest.
    const int w = 256 * 2, h = 2 * 9;
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
    const uint8_t chroma[] = {0, 255, 128, 16, 240, 1, 254, 127, 129};
    // Each Y value fills two neighbouring columns, so both luma columns under a chroma sample are
    // equal: columns 510 and 511 hold 255.
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            f[static_cast<size_t>(r) * w + x] = static_cast<uint8_t>(x / 2);
    uint8_t* v = f.data() + w * h;
    uint8_t* u = v + w * h / 4;
    // U is constant along a chroma row while V shifts by one entry per column. Each Y thus meets
    // nine U and V pairs, and nine neighbouring columns cover all 81: at r=1, U is 255, with V 255
    // at x=0 and 0 at x=8.
    for (int r = 0; r < h / 2; ++r)
        for (int x = 0; x < w / 2; ++x) {
            u[r * (w / 2) + x] = chroma[r];
            v[r * (w / 2) + x] = chroma[(r + x) % 9];
        }
    const FrameRegion all{0, 0, w, h};
    EXPECT_EQ(Stretch(f, w, h, all, w, h), Reference(f, w, h, all));
}

TEST_P(Stretching, ScaledPicturesAgreeWithThePlainLevel)
{
    const std::vector<uint8_t> f = Random(96, 64, 11);
    // The cases enlarge, shrink, double a region exactly, and scale a region with an odd origin by
    // uneven factors.
    const struct {
        FrameRegion rg;
        int dw, dh;
    } cases[] = {{{0, 0, 96, 64}, 200, 130}, {{0, 0, 96, 64}, 35, 21}, {{24, 16, 48, 32}, 96, 64},
                 {{5, 3, 40, 30}, 97, 61}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> got = Stretch(f, 96, 64, c.rg, c.dw, c.dh);
        // The plain level stands in as reference for scaled output. The tested level is forced
        // again before the next case; without that, later cases would compare plain with plain.
        StretchForceLevel(kStretchPlain);
        const std::vector<uint8_t> plain = Stretch(f, 96, 64, c.rg, c.dw, c.dh);
        StretchForceLevel(GetParam());
        EXPECT_EQ(got, plain) << c.dw << "x" << c.dh;
    }
}

// The suffix function names each instance after its level, as in
// Levels/Stretching.ScaledPicturesAgreeWithThePlainLevel/sse2, so that one level can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Levels, Stretching, ::testing::Values(kStretchPlain, kStretchSse2, kStretchAvx2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == kStretchPlain ? "plain" : i.param == kStretchSse2 ? "sse2" : "avx2");
                         });
