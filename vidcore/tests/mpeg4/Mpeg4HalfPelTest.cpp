/*
 * Checks the half-sample motion compensation routines against a plain model of the interpolation.
 * Predict works out one sample, Expect applies it over a whole block, and the main test compares
 * that plane with what each routine in kMembers writes from the same random input. The other tests
 * pin hand-worked rounding values, vector addressing, and the 8x8 copy, average and field
 * routines. The fixture repeats the DSP setup before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Mpeg4TestPlanes.h"
#include "codecs/mpeg4/Mpeg4Dsp.h"
#include "codecs/mpeg4/Mpeg4HalfPel.h"

using namespace mpeg4;
using mpeg4test::Plane;

namespace {

struct Mpeg4HalfPel : ::testing::Test {
  void SetUp() override {
    // Forced CPU features are cleared first, so that the setup after it does not run under a set
    // forced earlier.
    Mpeg4ClearForcedCpuFeatures();
    Mpeg4DspSetup();
  }
};

// The prediction of one sample by the interpolation table, from the integer
// position (ix, iy) and the half-sample flags.
int Predict(const Plane& ref, int ix, int iy, int hx, int hy, int r) {
  const uint8_t* o = ref.Origin();
  auto s = [&](int x, int y) { return static_cast<int>(o[static_cast<ptrdiff_t>(y) * ref.stride + x]); };
  const int a = s(ix, iy);
  // r lowers the rounding constant by one, which changes only sums that fall on a tie. Samples 0,
  // 0, 1, 1 give (2 + 2) >> 2 = 1 with r = 0 and (2 + 1) >> 2 = 0 with r = 1.
  if (hx && hy) return (a + s(ix + 1, iy) + s(ix, iy + 1) + s(ix + 1, iy + 1) + 2 - r) >> 2;
  if (hx) return (a + s(ix + 1, iy) + 1 - r) >> 1;
  if (hy) return (a + s(ix, iy + 1) + 1 - r) >> 1;
  return a;
}

// Expected block after a put or average at (x, y) with vector (mvx, mvy).
void Expect(const Plane& ref, Plane& want, int x, int y, int size, int mvx, int mvy, int r, bool average) {
  // The low bit is the half-sample flag and the arithmetic shift gives the integer part rounded
  // down, for negative vectors too: -3 has flag 1 and integer part -2, together -1.5 samples.
  const int hx = mvx & 1, hy = mvy & 1;
  for (int row = 0; row < size; ++row)
    for (int c = 0; c < size; ++c) {
      const int p = Predict(ref, x + c + (mvx >> 1), y + row + (mvy >> 1), hx, hy, r);
      // The plane must hold a copy of the destination on entry, because averaging reads the old
      // sample from here.
      uint8_t& d = want.At(x + c, y + row);
      // Only the integer position averages with r. An interpolated prediction has already used r,
      // so its last average rounds up: 4 and 3 give 4 for either r, while at the integer position
      // r = 1 gives 3.
      if (!average)
        d = static_cast<uint8_t>(p);
      else if (!hx && !hy)
        d = static_cast<uint8_t>((d + p + 1 - r) >> 1);
      else
        d = static_cast<uint8_t>((d + p + 1) >> 1);
    }
}

struct Member {
  const char* name;
  McFn fn;
  // Size and average must match the routine, since Expect models the block from them alone.
  int size;
  bool average;
};

const Member kMembers[] = {
    {"McPut8x8_C", McPut8x8_C, 8, false},         {"McPut8x8_Mmx", McPut8x8_Mmx, 8, false},
    {"McPut8x8_Sse2", McPut8x8_Sse2, 8, false},   {"McPut16x16_C", McPut16x16_C, 16, false},
    {"McPut16x16_Mmx", McPut16x16_Mmx, 16, false}, {"McPut16x16_Sse2", McPut16x16_Sse2, 16, false},
    {"McAvg8x8_C", McAvg8x8_C, 8, true},          {"McAvg8x8_Mmx", McAvg8x8_Mmx, 8, true},
    {"McAvg8x8_Sse", McAvg8x8_Sse, 8, true},      {"McAvg8x8_Sse2", McAvg8x8_Sse2, 8, true},
    {"McAvg16x16_C", McAvg16x16_C, 16, true},     {"McAvg16x16_Mmx", McAvg16x16_Mmx, 16, true},
    {"McAvg16x16_Sse", McAvg16x16_Sse, 16, true}, {"McAvg16x16_Sse2", McAvg16x16_Sse2, 16, true},
};

}  // namespace

// Every member of every slot gives the interpolation table's result for every
// vector parity, both rounding values and noise, extremes and ramps; nothing
// outside the block changes.
TEST_F(Mpeg4HalfPel, EveryMemberMatchesTheInterpolationRules) {
  std::mt19937 rng(11);
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    for (int trial = 0; trial < 3; ++trial) {
      Plane ref(48, 48), dst(48, 48);
      mpeg4test::RandomMixed(ref, rng);
      mpeg4test::RandomMixed(dst, rng);
      // The block starts at column 16 or 24 and row 0, 8 or 16. At row 0 a vector with mvy = -4
      // reads from row -2, so the plane needs samples above its origin.
      const int x = 16 + 8 * static_cast<int>(rng() % 2), y = 8 * static_cast<int>(rng() % 3);
      for (int mvy = -4; mvy <= 3; ++mvy)
        for (int mvx = -4; mvx <= 3; ++mvx)
          for (int r = 0; r <= 1; ++r) {
            // Both planes start as the same destination. Comparing the whole buffers afterwards
            // therefore also catches a write outside the block.
            Plane want = dst, got = dst;
            Expect(ref, want, x, y, m.size, mvx, mvy, r, m.average);
            m.fn(got.Origin(), ref.Origin(), x, y, mvx, mvy, got.stride, static_cast<uint32_t>(r));
            ASSERT_EQ(want.data, got.data) << "mv " << mvx << "," << mvy << " r " << r;
          }
    }
  }
}

// Edge values of the interpolation: (A, B, C, D) at the integer position
// and its neighbours, predicted with each rounding value.
TEST_F(Mpeg4HalfPel, RoundingOfTheInterpolatedCases) {
  struct Case {
    int mvx, mvy, a, b, c, d, r, want;
  } const kCases[] = {
      {1, 1, 255, 255, 255, 255, 0, 255}, {1, 1, 255, 255, 255, 255, 1, 255},
      {1, 1, 0, 0, 1, 1, 0, 1},           {1, 1, 0, 0, 1, 1, 1, 0},
      {1, 1, 0, 1, 1, 1, 0, 1},           {1, 1, 0, 1, 1, 1, 1, 1},
      {1, 0, 1, 2, 0, 0, 0, 2},           {1, 0, 1, 2, 0, 0, 1, 1},
  };
  for (const Case& k : kCases) {
    Plane ref(16, 16);
    // The four values repeat by row and column parity, so that the sample at (0, 0) has a at its
    // own place, b to the right, c below and d on the diagonal. Other positions see them in
    // another order, hence only (0, 0) is checked.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ref.At(x, y) = static_cast<uint8_t>((y & 1) ? ((x & 1) ? k.d : k.c) : ((x & 1) ? k.b : k.a));
    for (McFn fn : {McPut8x8_C, McPut8x8_Mmx, McPut8x8_Sse2}) {
      Plane dst(16, 16);
      fn(dst.Origin(), ref.Origin(), 0, 0, k.mvx, k.mvy, dst.stride, static_cast<uint32_t>(k.r));
      EXPECT_EQ(k.want, dst.At(0, 0)) << k.a << k.b << k.c << k.d << " r " << k.r;
    }
  }
  // Averaging a two-dimensional prediction of 3 into 4 gives 4.
  Plane ref(16, 16, 32, 3);
  // The prediction is (4 * 3 + 2) >> 2 = 3, and the average is (4 + 3 + 1) >> 1 = 4.
  for (McFn fn : {McAvg8x8_C, McAvg8x8_Mmx, McAvg8x8_Sse, McAvg8x8_Sse2}) {
    Plane dst(16, 16, 32, 4);
    fn(dst.Origin(), ref.Origin(), 0, 0, 1, 1, dst.stride, 0);
    EXPECT_EQ(4, dst.At(3, 3));
  }
}

// mvx = -1 at x = 16 averages columns 15 and 16; mvx = 3, mvy = -3 reads
// from (+1, -2) with the two-dimensional case.
TEST_F(Mpeg4HalfPel, VectorAddressing) {
  std::mt19937 rng(5);
  Plane ref(48, 48);
  ref.Randomise(rng);
  Plane dst(48, 48);
  McPut8x8_C(dst.Origin(), ref.Origin(), 16, 8, -1, 0, dst.stride, 0);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      ASSERT_EQ((ref.At(15 + c, 8 + r) + ref.At(16 + c, 8 + r) + 1) >> 1, dst.At(16 + c, 8 + r));
  // With r = 1 the two-dimensional case adds 2 - 1 = 1 before the shift, as the expected value
  // below does.
  McPut8x8_C(dst.Origin(), ref.Origin(), 16, 8, 3, -3, dst.stride, 1);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      const int sx = 17 + c, sy = 6 + r;
      const int sum = ref.At(sx, sy) + ref.At(sx + 1, sy) + ref.At(sx, sy + 1) + ref.At(sx + 1, sy + 1);
      ASSERT_EQ((sum + 1) >> 2, dst.At(16 + c, 8 + r));
    }
}

// These routines take pointers to the block itself and one stride for both planes. The loops look
// two samples before the block and four after it, where the destination must keep its old values.
TEST_F(Mpeg4HalfPel, CopyAndAverageMembers) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 8; ++trial) {
    Plane src(16, 16), dst(16, 16);
    mpeg4test::RandomMixed(src, rng);
    mpeg4test::RandomMixed(dst, rng);
    for (Copy8x8Fn fn : {Copy8x8_C, Copy8x8_Mmx}) {
      Plane got = dst;
      fn(got.Origin(), src.Origin(), got.stride);
      for (int y = -2; y < 12; ++y)
        for (int x = -2; x < 12; ++x)
          ASSERT_EQ((x >= 0 && x < 8 && y >= 0 && y < 8) ? src.At(x, y) : dst.At(x, y), got.At(x, y));
    }
    for (int r = 0; r <= 1; ++r)
      for (Average8x8Fn fn : {Average8x8_C, Average8x8_Mmx, Average8x8_Sse2}) {
        Plane got = dst;
        fn(got.Origin(), src.Origin(), got.stride, static_cast<uint32_t>(r));
        for (int y = -2; y < 12; ++y)
          for (int x = -2; x < 12; ++x) {
            const bool in = x >= 0 && x < 8 && y >= 0 && y < 8;
            // Samples 1 and 2 average to 2 with r = 0 and to 1 with r = 1.
            ASSERT_EQ(in ? (dst.At(x, y) + src.At(x, y) + 1 - r) >> 1 : dst.At(x, y), got.At(x, y));
          }
      }
  }
}

// The field routines step by the (doubled) stride they are given: 8 or 4
// field lines, nothing on the lines between them.
TEST_F(Mpeg4HalfPel, FieldRoutinesWriteOnlyTheirFieldLines) {
  std::mt19937 rng(9);
  Plane ref(32, 32);
  ref.Randomise(rng);
  // Twice the frame stride steps from one line of a field to the next line of the same field.
  const int32_t fieldStride = 2 * ref.stride;
  for (int rows : {8, 4})
    for (int mv = 0; mv < 4; ++mv)
      for (int r = 0; r <= 1; ++r) {
        Plane dst(32, 32, 32, 0xA5);
        // Source: second line (bottom field) at column 8; extra vector bits ignored.
        const uint8_t* src = ref.Origin() + ref.stride + 8;
        // Bit 1 of mv sets the horizontal half flag and bit 0 the vertical one. mvx becomes 6 or 7
        // and mvy -4 or -3, so a routine that applied the integer part as well would read from the
        // wrong place and fail.
        const int mvx = (mv & 2 ? 1 : 0) + 6, mvy = (mv & 1) - 4;
        if (rows == 8)
          FieldMcPut8x8(src, dst.Origin(), 99, 99, mvx, mvy, fieldStride, static_cast<uint32_t>(r));
        else
          FieldMcPut8x4(src, dst.Origin(), 99, 99, mvx, mvy, fieldStride, static_cast<uint32_t>(r));
        const int hx = mvx & 1, hy = mvy & 1;
        for (int y = 0; y < 20; ++y)
          for (int x = -1; x < 9; ++x) {
            const bool written = x >= 0 && x < 8 && (y & 1) == 0 && y / 2 < rows;
            if (!written) {
              ASSERT_EQ(0xA5, dst.At(x, y)) << rows << " " << x << "," << y;
              continue;
            }
            // Field line k is frame line 1 + 2k; its lower neighbour is 3 + 2k.
            const int sy = 1 + y, sx = 8 + x;
            int p = ref.At(sx, sy);
            if (hx && hy)
              p = (p + ref.At(sx + 1, sy) + ref.At(sx, sy + 2) + ref.At(sx + 1, sy + 2) + 2 - r) >> 2;
            else if (hx)
              p = (p + ref.At(sx + 1, sy) + 1 - r) >> 1;
            else if (hy)
              p = (p + ref.At(sx, sy + 2) + 1 - r) >> 1;
            ASSERT_EQ(p, dst.At(x, y)) << rows << " " << x << "," << y;
          }
      }
}
