#include "render/picture/RotateYV12.h"

#include <gtest/gtest.h>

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
}  // namespace

TEST(RotateYV12, SmallLumaExamples)
{
    // 4 x 2 picture: luma 1..8, chroma planes 2 x 1 each.
    const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 20, 21};
    struct Case { int type; std::vector<uint8_t> expect; } cases[] = {
        {0, {4, 8, 3, 7, 2, 6, 1, 5, 11, 10, 21, 20}},
        {1, {5, 1, 6, 2, 7, 3, 8, 4, 10, 11, 20, 21}},
        {2, {8, 7, 6, 5, 4, 3, 2, 1, 11, 10, 21, 20}},
        {3, src},
        {-1, src},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(src.size(), 0);
        RotateYV12(dst.data(), src.data(), 4, 2, c.type);
        EXPECT_EQ(dst, c.expect) << "type " << c.type;
    }
}

// The tiled form (sizes in multiples of 16) and the pixel form give the same picture, and
// a quarter turn back gives the original, for both forms.
TEST(RotateYV12, TiledEqualsPixelFormAndTurnsBack)
{
    struct Size { int w, h; } sizes[] = {{64, 48}, {32, 16}, {18, 10}, {40, 24}};
    for (const Size& s : sizes) {
        const size_t n = size_t(s.w) * s.h * 3 / 2;
        const std::vector<uint8_t> src = Random(n, unsigned(s.w * 100 + s.h));
        for (int type : {0, 1}) {
            std::vector<uint8_t> tiled(s.w * s.h), pixels(s.w * s.h);
            if (s.w % 8 == 0 && s.h % 8 == 0) {
                rotate_detail::QuarterTurnTiles(tiled.data(), src.data(), s.w, s.h, type);
                rotate_detail::QuarterTurnPixels(pixels.data(), src.data(), s.w, s.h, type);
                EXPECT_EQ(tiled, pixels) << s.w << "x" << s.h << " type " << type;
            }
        }
        std::vector<uint8_t> turned(n), back(n);
        RotateYV12(turned.data(), src.data(), s.w, s.h, 0);
        RotateYV12(back.data(), turned.data(), s.h, s.w, 1);
        EXPECT_EQ(back, src) << s.w << "x" << s.h;
        RotateYV12(turned.data(), src.data(), s.w, s.h, 2);
        RotateYV12(back.data(), turned.data(), s.w, s.h, 2);
        EXPECT_EQ(back, src) << s.w << "x" << s.h;
    }
}
