#include "imagehelp/CpuFeatures.h"
#include "imagehelp/ImageHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// Blue, green, red of one pixel converted from Y, U, V.
std::array<uint8_t, 4> Rgb(uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> Y(4, y), U(1, u), V(1, v), out(16, 0);
    ConvertYV12ToRGB32(Y.data(), U.data(), V.data(), out.data(), 8, 2, 2);
    return {out[0], out[1], out[2], out[3]};
}

}  // namespace

TEST(CpuFeatures, ProbeAndForcedWord)
{
    const uint32_t probed = CPU_GetFeatures();
#if defined(__x86_64__)
    EXPECT_TRUE(probed & CPU_FEATURE_SSE2);  // every x86-64 processor has it
#endif
    CPU_ForceFeatures(CPU_FEATURE_MMX);
    EXPECT_EQ(CPU_GetFeatures(), uint32_t(CPU_FEATURE_MMX));
    CPU_ForceFeatures(0);
    EXPECT_EQ(CPU_GetFeatures(), 0u);
    CPU_ClearForcedFeatures();
    EXPECT_EQ(CPU_GetFeatures(), probed);
}

TEST(ImageHelpers, HalfScale)
{
    const int w = 352, h = 288;
    const std::vector<uint8_t> src = Random(size_t(w) * h * 3 / 2, 1);
    std::vector<uint8_t> untouched(src.size(), 0x33);
    EXPECT_EQ(HalfScaleYV12(src.data(), untouched.data(), 360, h), 0);
    EXPECT_EQ(HalfScaleYV12(nullptr, untouched.data(), w, h), 0);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t v) { return v == 0x33; }));

    // Exactly the half picture's size, so a write past it shows under ASan.
    const size_t outSize = size_t(w / 2) * (h / 2) * 3 / 2;
    std::unique_ptr<uint8_t[]> dst(new uint8_t[outSize]);
    ASSERT_EQ(HalfScaleYV12(src.data(), dst.get(), w, h), 1);
    struct Plane { size_t src, dst; int w; } planes[] = {
        {0, 0, w}, {size_t(w) * h, size_t(w) * h / 4, w / 2}, {size_t(w) * h * 5 / 4, size_t(w) * h / 4 + size_t(w) * h / 16, w / 2}};
    for (const Plane& p : planes)
        for (int r : {0, 5, p.w == w ? 143 : 71})
            for (int x : {0, 1, p.w / 2 - 1}) {
                const uint8_t* a = &src[p.src + size_t(2 * r) * p.w + 2 * x];
                const int mean = (a[0] + a[1] + a[p.w] + a[p.w + 1] + 2) >> 2;
                EXPECT_EQ(dst[p.dst + size_t(r) * (p.w / 2) + x], mean) << r << "," << x;
            }
}

TEST(ImageHelpers, LineDoubleField)
{
    const int w = 704, h = 576;
    const std::vector<uint8_t> src = Random(size_t(w) * (h / 2) * 3 / 2, 2);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[size_t(w) * h * 3 / 2]);
    EXPECT_EQ(LineDoubleYV12(src.data(), dst.get(), 700, h), 0);
    ASSERT_EQ(LineDoubleYV12(src.data(), dst.get(), w, h), 1);
    auto out = [&](size_t plane, int pw, int row, int x) { return dst[plane + size_t(row) * pw + x]; };
    auto in = [&](size_t plane, int pw, int row, int x) { return src[plane + size_t(row) * pw + x]; };
    for (int x : {0, 100, 703}) {
        EXPECT_EQ(out(0, w, 574, x), in(0, w, 287, x));
        EXPECT_EQ(out(0, w, 575, x), in(0, w, 287, x));
        EXPECT_EQ(out(0, w, 10, x), in(0, w, 5, x));
        EXPECT_EQ(out(0, w, 11, x), (in(0, w, 5, x) + in(0, w, 6, x) + 1) >> 1);
    }
    // Chroma: 144 source rows per plane into 288, planes at w x h and w x h x 5 / 4.
    const size_t srcV = size_t(w) * 288, srcU = srcV + size_t(w / 2) * 144;
    for (int x : {0, 351}) {
        EXPECT_EQ(out(size_t(w) * h, w / 2, 287, x), in(srcV, w / 2, 143, x));
        EXPECT_EQ(out(size_t(w) * h * 5 / 4, w / 2, 3, x), (in(srcU, w / 2, 1, x) + in(srcU, w / 2, 2, x) + 1) >> 1);
    }
}

TEST(ImageHelpers, Yv12ToRgb32Examples)
{
    struct Case { uint8_t y, u, v; std::array<uint8_t, 4> bgrg; } cases[] = {
        {126, 128, 128, {127, 127, 127, 127}},
        {16, 128, 128, {0, 0, 0, 0}},
        {235, 128, 128, {253, 253, 253, 253}},
        {255, 128, 128, {255, 255, 255, 255}},
        {81, 90, 255, {0, 0, 255, 0}},  // red clamps high, blue and green low
        {150, 54, 34, {5, 255, 5, 255}},
        {100, 200, 100, {242, 91, 52, 91}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rgb(c.y, c.u, c.v), c.bgrg) << int(c.y) << " " << int(c.u) << " " << int(c.v);
}

// Rows go in pairs sharing one chroma row; with an odd width the last pixel of each row,
// with an odd height the last row, stays as it was. Strides are honoured.
TEST(ImageHelpers, Yv12ToRgb32Layout)
{
    const int w = 19, h = 5, stride = 100;
    const std::vector<uint8_t> y = Random(size_t(w) * h, 3), u = Random(size_t(w / 2) * 3, 4), v = Random(size_t(w / 2) * 3, 5);
    std::vector<uint8_t> out(size_t(stride) * h, 0xAB);
    ConvertYV12ToRGB32(y.data(), u.data(), v.data(), out.data(), stride, w, h);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &out[size_t(r) * stride + 4 * x];
            if (x == w - 1 || r == h - 1) {
                EXPECT_EQ(p[0], 0xAB) << r << "," << x;
                continue;
            }
            const size_t c = size_t(r / 2) * (w / 2) + x / 2;
            const std::array<uint8_t, 4> e = Rgb(y[size_t(r) * w + x], u[c], v[c]);
            EXPECT_TRUE(std::equal(e.begin(), e.end(), p)) << r << "," << x;
        }
    EXPECT_EQ(out[4 * w], 0xAB);  // past the row, up to the stride
}

TEST(ImageHelpers, Rgb32ToRgb24And565)
{
    const uint8_t src[2 * 2 * 4] = {0x10, 0x20, 0x30, 0x99, 0xFF, 0xFF, 0xFF, 0x00,
                                    0x07, 0x03, 0xF8, 0x11, 0x08, 0xFC, 0x00, 0x22};
    uint8_t rgb24[2 * 8];
    std::fill(std::begin(rgb24), std::end(rgb24), 0xEE);
    ConvertRGB32ToRGB24(rgb24, 8, src, 8, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(rgb24, rgb24 + 16),
              (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0x07, 0x03, 0xF8, 0x08, 0xFC, 0x00, 0xEE, 0xEE}));
    uint8_t rgb565[2 * 4];
    ConvertRGB32ToRGB565(rgb565, 4, src, 8, 2, 2);
    // blue 5 bits low, green 6, red 5 high; stored low byte first.
    EXPECT_EQ(std::vector<uint8_t>(rgb565, rgb565 + 8),
              (std::vector<uint8_t>{0x02, 0x31, 0xFF, 0xFF, 0x00, 0xF8, 0xE1, 0x07}));
}

TEST(ImageHelpers, AdjustColourNeutralRangeAndHue)
{
    const int n = 64 * 32;
    const std::vector<uint8_t> pic = Random(size_t(n) * 3 / 2, 6);
    std::vector<uint8_t> p = pic;
    uint8_t* y = p.data();
    uint8_t* v = y + n;
    uint8_t* u = v + n / 4;
    EXPECT_EQ(AdjustColour(0.5f, 0.5f, 0.5f, 0.5f, n, y, u, v), 1);
    EXPECT_EQ(p, pic);
    for (float bad : {-0.01f, 1.01f}) {
        EXPECT_EQ(AdjustColour(bad, 0.5f, 0.5f, 0.5f, n, y, u, v), 0);
        EXPECT_EQ(AdjustColour(0.5f, 0.5f, bad, 0.5f, n, y, u, v), 0);
        EXPECT_EQ(p, pic);
    }
    // Hue 0.75: 90 steps of the table (3.14 / 180 each); luma untouched.
    ASSERT_EQ(AdjustColour(0.5f, 0.5f, 0.75f, 0.5f, n, y, u, v), 1);
    const float c = std::cos(90 * 3.14f / 180), s = std::sin(90 * 3.14f / 180);
    EXPECT_TRUE(std::equal(y, y + n, pic.begin()));
    for (int i = 0; i < n / 4; ++i) {
        const float cu = float(pic[n + n / 4 + i] - 128), cv = float(pic[n + i] - 128);
        const int eu = std::clamp(int(cu * c + cv * s + 128), 0, 255), ev = std::clamp(int(cv * c - cu * s + 128), 0, 255);
        ASSERT_EQ(u[i], eu) << i;
        ASSERT_EQ(v[i], ev) << i;
    }
}

// Brightness moves the mean of luma the way it says and keeps it in 16..235; saturation 0
// removes colour; contrast 1 spreads luma.
TEST(ImageHelpers, AdjustColourBrightnessContrastSaturation)
{
    const int n = 64 * 32;
    std::vector<uint8_t> pic(size_t(n) * 3 / 2);
    for (int i = 0; i < n; ++i)
        pic[i] = uint8_t(60 + (i * 7) % 120);  // mean near 120
    for (int i = n; i < n * 3 / 2; ++i)
        pic[i] = uint8_t(70 + i % 120);
    auto mean = [&](const std::vector<uint8_t>& p) { return std::accumulate(p.begin(), p.begin() + n, 0.0) / n; };
    auto spread = [&](const std::vector<uint8_t>& p) {
        return *std::max_element(p.begin(), p.begin() + n) - *std::min_element(p.begin(), p.begin() + n);
    };
    auto adjusted = [&](float b, float c, float s) {
        std::vector<uint8_t> p = pic;
        EXPECT_EQ(AdjustColour(b, c, 0.5f, s, n, p.data(), p.data() + n * 5 / 4, p.data() + n), 1);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(p[i] >= 16 && p[i] <= 235) << i;
        return p;
    };
    const double m = mean(pic);
    EXPECT_GT(mean(adjusted(0.8f, 0.5f, 0.5f)), m + 20);
    EXPECT_LT(mean(adjusted(0.2f, 0.5f, 0.5f)), m - 20);
    EXPECT_GT(spread(adjusted(0.5f, 1.0f, 0.5f)), spread(pic));
    const std::vector<uint8_t> grey = adjusted(0.5f, 0.5f, 0.0f);
    for (int i = n; i < n * 3 / 2; ++i)
        ASSERT_EQ(grey[i], 128) << i;
}

TEST(ImageHelpers, SharpenPlane)
{
    for (int level = -1; level <= 8; ++level) {
        std::vector<uint8_t> flat(40 * 3, 77);
        SharpenPlane(flat.data(), 40, 3, level);
        EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](uint8_t v) { return v == 77; })) << level;
    }
    // One row 10 10 50 10 10 at level 6 (shift 0) and level 4 (shift 2).
    struct Case { int level; std::vector<uint8_t> expect; } cases[] = {
        {6, {10, 0, 130, 0, 10}}, {9, {10, 0, 130, 0, 10}}, {4, {10, 0, 70, 0, 10}}, {0, {10, 10, 50, 10, 10}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> row = {10, 10, 50, 10, 10};
        SharpenPlane(row.data(), 5, 1, c.level);
        EXPECT_EQ(row, c.expect) << c.level;
    }
    std::vector<uint8_t> edge = {100, 200};
    SharpenPlane(edge.data(), 2, 1, 5);  // shift 1: ends pull away from each other
    EXPECT_EQ(edge, (std::vector<uint8_t>{50, 250}));
}

TEST(ImageHelpers, ExpandVideoRange)
{
    const int w = 16, h = 2;
    std::vector<uint8_t> pic(w * h * 3 / 2);
    const uint8_t luma[] = {16, 235, 0, 255, 126, 17};
    const uint8_t lumaOut[] = {0, 255, 0, 255, 128, 1};
    const uint8_t chroma[] = {128, 16, 240, 0, 255, 100};
    const uint8_t chromaOut[] = {127, 0, 255, 0, 255, 95};
    for (int i = 0; i < 6; ++i) {
        pic[i] = luma[i];
        pic[w * h + i] = chroma[i];
        pic[w * h * 5 / 4 + i] = chroma[i];
    }
    EXPECT_EQ(ExpandVideoRange(pic.data(), w, h), 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pic[i], lumaOut[i]) << i;
        EXPECT_EQ(pic[w * h + i], chromaOut[i]) << i;
        EXPECT_EQ(pic[w * h * 5 / 4 + i], chromaOut[i]) << i;
    }
}

// Worked values: slopes and gains are real numbers, so contrast 0.75 at neutral brightness
// steepens luma by 96 / 72 and chroma by 1.5; brightness 0.25 caps luma at 143.
TEST(ImageHelpers, AdjustColourWorkedValues)
{
    struct Case {
        float b, c;
        uint8_t lumaOut[4];    // for luma 100, 200, 255, 0 (mean 138)
        uint8_t chromaOut[2];  // for chroma 200, 50
    } cases[] = {
        {0.5f, 0.75f, {123, 235, 235, 16}, {236, 16}},
        {0.25f, 0.5f, {74, 138, 143, 16}, {164, 89}},
    };
    const uint8_t luma[4] = {100, 200, 255, 0};
    for (const Case& c : cases) {
        const int n = 16 * 4;
        std::vector<uint8_t> y(n), u(n / 4), v(n / 4);
        for (int i = 0; i < n; ++i)
            y[i] = luma[i % 4];
        for (int i = 0; i < n / 4; ++i)
            u[i] = v[i] = (i % 2) ? 50 : 200;
        ASSERT_EQ(AdjustColour(c.b, c.c, 0.5f, 0.5f, n, y.data(), u.data(), v.data()), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(y[i], c.lumaOut[i]) << c.b << " " << c.c << " luma " << int(luma[i]);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(u[i], c.chromaOut[i]) << c.b << " " << c.c;
            EXPECT_EQ(v[i], c.chromaOut[i]) << c.b << " " << c.c;
        }
    }
}
