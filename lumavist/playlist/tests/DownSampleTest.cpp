// The thumbnail down-scaler against a plain per-pixel reference of its
// formulas, on random pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "downsample.h"

namespace {

struct Band {
  bool byWidth;
  int offset;  // first picture row (by width) or column (by height)
  int length;  // picture rows or columns
  float step;
};

Band Geometry(int w, int h, int W, int H) {
  const float rw = (float)w / W, rh = (float)h / H, aspect = (float)w / h;
  Band b{};
  b.byWidth = rh <= rw;
  if (b.byWidth) {
    b.step = (float)w / W;
    if ((long long)h * W == (long long)w * H) {
      b.length = H;
      b.offset = 0;
    } else {
      b.length = (int)(W / (double)aspect);
      b.offset = (int)((unsigned)(H - b.length) / 2u);
    }
  } else {
    b.step = (float)h / H;
    b.length = (int)(H * (double)aspect);
    b.offset = (int)((unsigned)(W - b.length) / 2u);
  }
  b.offset &= ~1;
  b.length &= ~1;
  return b;
}

// One output sample of a plane of pw x ph (destination) from a source plane
// of sw columns; div is 1 for luma, 2 for chroma.
uint8_t Sample(const uint8_t* src, int sw, const Band& b, int x, int y, int div, uint8_t pad) {
  const int off = b.offset / div, len = b.length / div;
  const int along = b.byWidth ? y : x;
  if (along < off || along >= off + len) return pad;
  const int i = b.byWidth ? y - off : y;
  const int j = b.byWidth ? x : x - off;
  const int c = (int)(b.step * 1024), half = (int)(b.step / 2);
  const int row = half + ((c * i) >> 10);
  const int a = (c * j) >> 10;
  return (uint8_t)((src[row * sw + a] + src[row * sw + a + half] + 1) >> 1);
}

std::vector<uint8_t> Reference(const std::vector<uint8_t>& src, int w, int h, int W, int H) {
  const Band b = Geometry(w, h, W, H);
  std::vector<uint8_t> out(W * H * 3 / 2);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) out[y * W + x] = Sample(src.data(), w, b, x, y, 1, 0);
  for (int k = 0; k < 2; ++k) {
    const uint8_t* s = src.data() + w * h + k * (w / 2) * (h / 2);
    uint8_t* d = out.data() + W * H + k * (W / 2) * (H / 2);
    for (int y = 0; y < H / 2; ++y)
      for (int x = 0; x < W / 2; ++x) d[y * (W / 2) + x] = Sample(s, w / 2, b, x, y, 2, 128);
  }
  return out;
}

std::vector<uint8_t> Random(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(w * h * 3 / 2);
  for (auto& x : v) x = (uint8_t)(rng() & 0xFF);
  return v;
}

}  // namespace

TEST(DownSample, MatchesTheReferenceWithTheExpectedBands) {
  struct Case {
    int w, h;
    bool byWidth;
    int offset, length;
  } cases[] = {
      {1920, 1080, true, 4, 52}, {1280, 720, true, 4, 52}, {3840, 2160, true, 4, 52},
      {704, 576, false, 8, 78},  {640, 480, false, 4, 84}, {96, 64, true, 0, 64},
      {352, 288, false, 8, 78},  {800, 64, true, 28, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const Band b = Geometry(c.w, c.h, 96, 64);
    EXPECT_EQ(b.byWidth, c.byWidth);
    EXPECT_EQ(b.offset, c.offset);
    EXPECT_EQ(b.length, c.length);
    std::vector<uint8_t> src = Random(c.w, c.h, (unsigned)(c.w * 7 + c.h));
    std::vector<uint8_t> dst(96 * 64 * 3 / 2, 0x55);
    ORVDS_DOWNSMP_PARAM p{src.data(), c.w, c.h, dst.data(), 96, 64};
    ASSERT_EQ(ORVDS_DownSmpOneFrame(&p), 1u);
    EXPECT_EQ(dst, Reference(src, c.w, c.h, 96, 64));
    if (c.w == 96) {
      EXPECT_EQ(dst, src);  // identity
    }
  }
  // 1920 x 1080: step 20, row i from source row 10 + 20 i, columns 20 j and 20 j + 10.
  std::vector<uint8_t> src = Random(1920, 1080, 9);
  std::vector<uint8_t> dst(96 * 64 * 3 / 2);
  ORVDS_DOWNSMP_PARAM p{src.data(), 1920, 1080, dst.data(), 96, 64};
  ASSERT_EQ(ORVDS_DownSmpOneFrame(&p), 1u);
  for (int i : {0, 17, 51})
    for (int j : {0, 40, 95})
      EXPECT_EQ(dst[(4 + i) * 96 + j],
                (src[(10 + 20 * i) * 1920 + 20 * j] + src[(10 + 20 * i) * 1920 + 20 * j + 10] + 1) >> 1);
  EXPECT_EQ(dst[3 * 96 + 5], 0);
  EXPECT_EQ(dst[56 * 96 + 5], 0);
}

TEST(DownSample, RefusesSizesItCannotScale) {
  std::vector<uint8_t> src(1366 * 768 * 3 / 2), dst(96 * 64 * 3 / 2);
  ORVDS_DOWNSMP_PARAM p{src.data(), 1366, 768, dst.data(), 96, 64};
  EXPECT_EQ(ORVDS_DownSmpOneFrame(&p), 0x80000000u);
  p = {src.data(), 64, 48, dst.data(), 96, 64};
  EXPECT_EQ(ORVDS_DownSmpOneFrame(&p), 0x80000000u);
  p = {nullptr, 704, 576, dst.data(), 96, 64};
  EXPECT_EQ(ORVDS_DownSmpOneFrame(&p), 0x80000000u);
  p = {src.data(), 704, 576, nullptr, 96, 64};
  EXPECT_EQ(ORVDS_DownSmpOneFrame(&p), 0x80000000u);
  p = {src.data(), 704, 576, dst.data(), 94, 64};
  EXPECT_EQ(ORVDS_DownSmpOneFrame(&p), 0x80000000u);
  EXPECT_EQ(ORVDS_DownSmpOneFrame(nullptr), 0x80000001u);
}
