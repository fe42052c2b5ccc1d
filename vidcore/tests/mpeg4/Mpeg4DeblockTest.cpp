/*
 * Tests the MPEG-4 deblocking filter from single lines up to whole planes. Fixed ten-sample lines
 * pin the arithmetic of DeblockLine, then the edge functions run on planes to show which samples
 * they change. Last, the _Sse2 functions are compared with the _C ones on seeded noise, which
 * proves equality alone, so the exact values rest on the first two tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "Mpeg4TestPlanes.h"
#include "codecs/mpeg4/Mpeg4Deblock.h"

using namespace mpeg4;
using mpeg4test::Plane;

namespace {
using Line = std::array<int32_t, 10>;
const Line kRamp = {0, 2, 4, 6, 8, 20, 22, 24, 26, 28};
const Line kStep = {10, 10, 10, 10, 10, 20, 20, 20, 20, 20};
}  // namespace

// kStep jumps by 10: qp 4 gives a limit of 2 x 4 = 8 and leaves the line alone, while qp 6 gives
// 12 and the jump is spread out. kRamp stays unchanged at qp 12, but at 16 its middle pair 8, 20
// becomes 10, 18.
TEST(Mpeg4Deblock, LineFilterModes) {
  const struct {
    const char* what;
    Line in;
    int32_t qp, smoothing;
    Line want;
  } kCases[] = {
      {"flat", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, 4, 0, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
      {"step beyond 2 QP", kStep, 4, 0, kStep},
      {"step within 2 QP", kStep, 6, 0, {10, 11, 11, 13, 14, 16, 18, 19, 19, 20}},
      {"ramp, default mode", kRamp, 16, 0, {0, 2, 4, 6, 10, 18, 22, 24, 26, 28}},
      {"ramp, gate fails", kRamp, 12, 0, kRamp},
      {"ramp, smoothing", kRamp, 16, 1, {0, 2, 4, 6, 10, 17, 22, 24, 26, 28}},
      {"alternating, gate fails", {0, 3, 0, 3, 0, 3, 0, 3, 0, 3}, 2, 0, {0, 3, 0, 3, 0, 3, 0, 3, 0, 3}},
      {"alternating, smoothing", {0, 3, 0, 3, 0, 3, 0, 3, 0, 3}, 2, 1, {0, 1, 1, 1, 1, 1, 1, 1, 1, 3}},
      {"default mode, h = 0", {0, 5, 0, 5, 10, 10, 5, 0, 5, 0}, 10, 0, {0, 5, 0, 5, 10, 10, 5, 0, 5, 0}},
      {"smoothing stops before a strong step",
       {0, 4, 8, 12, 16, 100, 104, 108, 112, 116}, 4, 1, {0, 4, 8, 10, 16, 100, 104, 108, 112, 116}},
  };
  for (const auto& k : kCases) {
    Line s = k.in;
    DeblockLine(s.data(), k.qp, k.smoothing);
    EXPECT_EQ(k.want, s) << k.what;
  }
}

// The horizontal-edge slot filters down each of eight columns, the
// vertical-edge slot along each of eight rows, around the given pointer.
TEST(Mpeg4Deblock, EdgeOrientation) {
  using Edge = void (*)(uint8_t*, int32_t, int32_t, int32_t);
  const Line want = {0, 2, 4, 6, 10, 18, 22, 24, 26, 28};
  for (Edge fn : {DeblockHorEdge_C, DeblockHorEdge_Sse2}) {
    Plane p(24, 24, 32, 0x77);
    // Sample 0 lies in row 3 and the pointer names row 8, so five samples come before the edge and
    // five start at it.
    for (int c = 0; c < 8; ++c)
      for (int i = 0; i < 10; ++i) p.At(8 + c, 3 + i) = static_cast<uint8_t>(kRamp[i]);
    const Plane before = p;
    fn(&p.At(8, 8), p.stride, 16, 0);
    for (int y = -4; y < 28; ++y)
      for (int x = -4; x < 28; ++x) {
        // Samples outside the filtered lines must keep their old value, including those up to four
        // beyond the plane.
        const bool line = x >= 8 && x < 16 && y >= 3 && y < 13;
        ASSERT_EQ(line ? want[y - 3] : before.Origin()[y * p.stride + x], p.At(x, y)) << x << "," << y;
      }
  }
  for (Edge fn : {DeblockVerEdge_C, DeblockVerEdge_Sse2}) {
    Plane p(24, 24, 32, 0x77);
    for (int r = 0; r < 8; ++r)
      for (int i = 0; i < 10; ++i) p.At(3 + i, 8 + r) = static_cast<uint8_t>(kRamp[i]);
    const Plane before = p;
    fn(&p.At(8, 8), p.stride, 16, 0);
    for (int y = -4; y < 28; ++y)
      for (int x = -4; x < 28; ++x) {
        const bool line = y >= 8 && y < 16 && x >= 3 && x < 13;
        ASSERT_EQ(line ? want[x - 3] : before.Origin()[y * p.stride + x], p.At(x, y)) << x << "," << y;
      }
  }
}

// The packed members equal the plain ones on noise, near-flat content with
// steps (all three modes) and quantisers in and out of the usual range.
TEST(Mpeg4Deblock, PackedMembersEqualPlain) {
  std::mt19937 rng(44);
  // These values catch narrowing and overflow: 40000 cut to 16 bits would be -25536, and INT32_MAX
  // cannot be doubled.
  const int32_t kOddQp[] = {0, -1, -3, -7, 100, 255, 256, 300, 40000, -40000, INT32_MAX, INT32_MIN};
  for (int n = 0; n < 1500; ++n) {
    Plane a(16, 16, 8);
    switch (n % 4) {
      case 0: a.Randomise(rng); break;
      case 1: a.Randomise(rng, 100, 102); break;
      case 2: {
        // The largest sample is 199 + 39 + 2 = 240, so the cast to a byte never wraps.
        const int lo = static_cast<int>(rng() % 200), jump = static_cast<int>(rng() % 40);
        for (int y = -8; y < 24; ++y)
          for (int x = -8; x < 24; ++x)
            a.At(x, y) = static_cast<uint8_t>(lo + ((x + y) % 8 >= 4 ? jump : 0) + static_cast<int>(rng() % 3));
        break;
      }
      default:
        for (auto& v : a.data) v = (rng() & 1) ? 255 : 0;
    }
    const int32_t qp = n % 10 == 9 ? kOddQp[(n / 10) % 12] : 1 + static_cast<int32_t>(rng() % 31);
    const int32_t smoothing = static_cast<int32_t>(rng() & 1);
    // The filters work in place, so the copies must be taken before the first call.
    Plane b = a, c = a, d = a;
    DeblockHorEdge_C(&a.At(4, 8), a.stride, qp, smoothing);
    DeblockHorEdge_Sse2(&b.At(4, 8), b.stride, qp, smoothing);
    ASSERT_EQ(a.data, b.data) << n << " qp " << qp;
    DeblockVerEdge_C(&c.At(8, 4), c.stride, qp, smoothing);
    DeblockVerEdge_Sse2(&d.At(8, 4), d.stride, qp, smoothing);
    ASSERT_EQ(c.data, d.data) << n << " qp " << qp;
  }
}
