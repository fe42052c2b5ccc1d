/*
 * Tests quarter-sample prediction at two levels: the single passes in QpelPutTable and
 * QpelAvgTable, and the entry points that combine a horizontal and a vertical pass through a
 * scratch plane. RunLine pushes one line through a table slot for hand-worked values, while
 * RefLine models the filter and serves to build whole expected blocks. Other tests check which
 * samples a pass may read and write, how a vector splits into integer part and fraction, and what
 * is left in the scratch plane.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Mpeg4TestPlanes.h"
#include "codecs/mpeg4/Mpeg4Dsp.h"
#include "codecs/mpeg4/Mpeg4Qpel.h"
#include "codecs/mpeg4/Mpeg4QpelPredict.h"

using namespace mpeg4;
using mpeg4test::Plane;

namespace {

struct Mpeg4Qpel : ::testing::Test {
  void SetUp() override {
    Mpeg4ClearForcedCpuFeatures();
    Mpeg4DspSetup();
  }
};

// One horizontal pass over a single 17-sample line.
std::vector<int> RunLine(int slot, const std::vector<int>& line, int r) {
  // The slot must be a horizontal one, since the line lies in row 0 and only row 0 is read back.
  // An 8-wide slot uses the first 9 of the 17 samples.
  Plane src(24, 4), dst(24, 4);
  for (size_t i = 0; i < line.size(); ++i) src.At(static_cast<int>(i), 0) = static_cast<uint8_t>(line[i]);
  QpelPutTable[slot](dst.Origin(), src.Origin(), 1, dst.stride, r);
  const int n = slot >= kH8Half ? 8 : 16;
  std::vector<int> out(n);
  for (int k = 0; k < n; ++k) out[k] = dst.At(k, 0);
  return out;
}

// The filter's definition, for the composition check: mirrored 8-tap
// half-sample values and their quarter-sample averages.
std::vector<int> RefLine(const std::vector<int>& x, int n, int frac, int r) {
  // Positions outside 0 .. n are mirrored with the edge sample repeated: -1 reads x[0] and -3
  // reads x[2], and for n = 16, 17 reads x[16] and 19 reads x[14]. So x must hold n + 1 samples.
  auto at = [&](int i) { return i < 0 ? x[-1 - i] : (i > n ? x[2 * n + 1 - i] : x[i]); };
  // The taps sum to 32, which the shift by 5 divides out again.
  static const int kTaps[8] = {-1, 3, -6, 20, 20, -6, 3, -1};
  std::vector<int> out(n);
  for (int k = 0; k < n; ++k) {
    int s = 0;
    for (int t = 0; t < 8; ++t) s += kTaps[t] * at(k - 3 + t);
    int h = (s + 16 - r) >> 5;
    // The negative taps can push the sum outside a byte. The clip has to come before the
    // quarter-sample average, which works on the clipped value.
    h = h < 0 ? 0 : (h > 255 ? 255 : h);
    // The half-sample value lies between x[k] and x[k + 1], so fraction 1 averages it with the
    // left one and fraction 3 with the right one. Both averages use r again.
    if (frac == 1) h = (h + x[k] + 1 - r) >> 1;
    if (frac == 3) h = (h + x[k + 1] + 1 - r) >> 1;
    out[k] = frac == 0 ? x[k] : h;
  }
  return out;
}

}  // namespace

TEST_F(Mpeg4Qpel, StepLineValues) {
  std::vector<int> line(17, 255);
  for (int i = 0; i < 8; ++i) line[i] = 0;
  // At output 7 the four right-hand taps see 255: 16 * 255 = 4080, and (4080 + 16) >> 5 = 128, or
  // 127 with r = 1. Output 6 sums to -4 * 255 and clips to 0, and output 8 to 36 * 255 and clips
  // to 255.
  const std::vector<int> half = {0, 0, 0, 0, 0, 16, 0, 128, 255, 239, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(half, RunLine(kH16Half, line, 0));
  EXPECT_EQ(127, RunLine(kH16Half, line, 1)[7]);
  EXPECT_EQ(64, RunLine(kH16Left, line, 0)[7]);
  EXPECT_EQ(63, RunLine(kH16Left, line, 1)[7]);
  EXPECT_EQ(192, RunLine(kH16Right, line, 0)[7]);
  EXPECT_EQ(191, RunLine(kH16Right, line, 1)[7]);
}

TEST_F(Mpeg4Qpel, MirroredEnds) {
  std::vector<int> line(17, 0);
  line[0] = 255;
  std::vector<int> out = RunLine(kH16Half, line, 0);
  // The bright sample is seen directly and through its mirror image, with taps 20 and -6: (14 *
  // 255 + 16) >> 5 = 112. At output 1 the taps -6 and 3 leave a negative sum, and at output 2 the
  // taps 3 and -1 give 16.
  EXPECT_EQ(112, out[0]);
  EXPECT_EQ(0, out[1]);
  EXPECT_EQ(16, out[2]);
  line.assign(17, 0);
  line[16] = 255;
  out = RunLine(kH16Half, line, 0);
  EXPECT_EQ(112, out[15]);
  EXPECT_EQ(0, out[14]);
  EXPECT_EQ(16, out[13]);
  line.assign(17, 0);
  line[8] = 255;
  out = RunLine(kH8Half, line, 0);
  EXPECT_EQ(112, out[7]);
  EXPECT_EQ(16, out[5]);
}

// Rounding inside a pass depends on r; the final average into the
// destination does not.
TEST_F(Mpeg4Qpel, RoundingOfQuarterAndFinalAverages) {
  // All 8 but x[7] = 11: h[7] = (316 + 16 - r) >> 5 = 10.
  std::vector<int> line(17, 8);
  line[7] = 11;
  // Left averages 10 with x[7] = 11: (10 + 11 + 1) >> 1 = 11, and without the rounding one 21 >> 1
  // = 10.
  EXPECT_EQ(11, RunLine(kH16Left, line, 0)[7]);
  EXPECT_EQ(10, RunLine(kH16Left, line, 1)[7]);
  for (int r = 0; r <= 1; ++r) {
    // The flat source passes the filter as 11, and its average with 10 is (10 + 11 + 1) >> 1 = 11
    // for both values of r.
    Plane src(24, 4, 32, 11), dst(24, 4, 32, 10);
    QpelAvgTable[kH16Half](dst.Origin(), src.Origin(), 1, dst.stride, r);
    EXPECT_EQ(11, dst.At(5, 0)) << r;
  }
}

// Nothing beyond column N (horizontal) or row N (vertical) of the window is
// read, and nothing but N outputs per line is written.
TEST_F(Mpeg4Qpel, PassesStayInsideTheirWindow) {
  std::mt19937 rng(21);
  for (int slot = 0; slot < kQpelSlotCount; ++slot)
    for (int avg = 0; avg <= 1; ++avg) {
      const int n = slot >= kH8Half ? 8 : 16;
      // Each size has six slots, the three horizontal ones first and then the three vertical ones.
      const bool vertical = (slot % 6) >= 3;
      const int count = n + 1;
      Plane a(40, 40), dst(40, 40);
      a.Randomise(rng);
      dst.Randomise(rng);
      Plane b = a;
      for (int y = -8; y < 40; ++y)
        for (int x = -8; x < 40; ++x) {
          const bool inside = vertical ? (x >= 0 && x < count && y >= 0 && y <= n)
                                       : (y >= 0 && y < count && x >= 0 && x <= n);
          // The second source differs only outside the window. If a pass used any such sample, the
          // two outputs could differ.
          if (!inside) b.At(x, y) = static_cast<uint8_t>(rng());
        }
      Plane da = dst, db = dst;
      const QpelPassFn* table = avg ? QpelAvgTable : QpelPutTable;
      table[slot](da.Origin(), a.Origin(), count, dst.stride, 0);
      table[slot](db.Origin(), b.Origin(), count, dst.stride, 0);
      ASSERT_EQ(da.data, db.data) << slot;
      for (int y = -8; y < 40; ++y)
        for (int x = -8; x < 40; ++x) {
          // Along the filter direction there is one output fewer than inputs, n from n + 1. Across
          // it, all count lines are written.
          const bool out = vertical ? (x >= 0 && x < count && y >= 0 && y < n)
                                    : (y >= 0 && y < count && x >= 0 && x < n);
          if (!out) {
            ASSERT_EQ(dst.At(x, y), da.At(x, y)) << slot << " " << x << "," << y;
          }
        }
    }
}

// A single bright sample at (8, 8) of a 17x17 window.
TEST_F(Mpeg4Qpel, ImpulseThroughTwoPasses) {
  Plane ref(32, 32), scratch(32, 32);
  ref.At(8, 8) = 255;
  for (int r = 0; r <= 1; ++r) {
    Plane dst(32, 32);
    QpelMcPut16x16(dst.Origin(), ref.Origin(), scratch.Origin(), 0, 0, 2, 2, dst.stride, static_cast<uint32_t>(r));
    // The first pass gives (20 * 255 + 16) >> 5 = 159 on both sides of the bright sample, and the
    // second (20 * 159 + 16) >> 5 = 99. With r = 1 neither result changes.
    EXPECT_EQ(99, dst.At(7, 7));
    EXPECT_EQ(99, dst.At(8, 7));
    EXPECT_EQ(99, dst.At(7, 8));
    EXPECT_EQ(99, dst.At(8, 8));
    QpelMcPut16x16(dst.Origin(), ref.Origin(), scratch.Origin(), 0, 0, 1, 1, dst.stride, static_cast<uint32_t>(r));
    // Column 7 holds 80 after the first pass. The vertical filter makes (20 * 80 + 16) >> 5 = 50
    // of it, and the average with the 0 in row 7 is 25. With r = 1 the steps are 79, 49 and 24.
    EXPECT_EQ(r ? 24 : 25, dst.At(7, 7));
    EXPECT_EQ(r ? 64 : 65, dst.At(8, 7));
    EXPECT_EQ(r ? 64 : 65, dst.At(7, 8));
    EXPECT_EQ(168, dst.At(8, 8));
  }
}

// All sixteen positions of every entry point follow the composition rule:
// horizontal pass over N + 1 rows, clipped, then the vertical pass on it.
TEST_F(Mpeg4Qpel, SixteenPositionsFollowTheComposition) {
  std::mt19937 rng(8);
  using Entry = void (*)(uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
  struct E {
    Entry fn;
    int n;
    bool avg;
  } const kEntries[] = {{QpelMcPut16x16, 16, false}, {QpelMcAvg16x16, 16, true},
                        {QpelMcPut8x8, 8, false},    {QpelMcAvg8x8, 8, true}};
  for (const E& e : kEntries)
    for (int mvy = -4; mvy < 4; ++mvy)
      for (int mvx = -4; mvx < 4; ++mvx)
        for (int r = 0; r <= 1; ++r) {
          Plane ref(48, 48), dst(48, 48), scratch(48, 48);
          mpeg4test::RandomMixed(ref, rng);
          mpeg4test::RandomMixed(dst, rng);
          const int x = 16, y = 8, n = e.n;
          // The shift rounds down and the mask gives the fraction from 0 to 3, so -1 becomes
          // integer part -1 with fraction 3.
          const int ix = x + (mvx >> 2), iy = y + (mvy >> 2), fx = mvx & 3, fy = mvy & 3;
          // Horizontal first, over n + 1 rows, then vertical over n columns.
          std::vector<std::vector<int>> h(n + 1);
          // The vertical filter needs n + 1 inputs per column, so the horizontal pass covers one
          // row more than the block has.
          for (int row = 0; row <= n; ++row) {
            std::vector<int> line(n + 1);
            for (int c = 0; c <= n; ++c) line[c] = ref.At(ix + c, iy + row);
            h[row] = RefLine(line, n, fx, r);
          }
          Plane want = dst;
          for (int c = 0; c < n; ++c) {
            std::vector<int> col(n + 1);
            for (int row = 0; row <= n; ++row) col[row] = fx ? h[row][c] : ref.At(ix + c, iy + row);
            const std::vector<int> v = RefLine(col, n, fy, r);
            for (int row = 0; row < n; ++row) {
              uint8_t& d = want.At(x + c, y + row);
              // Once a fraction is involved, r acts only inside the passes and the average into
              // the destination rounds up.
              const int rr = (fx | fy) ? 0 : r;  // integer position: Average8x8 with r
              d = static_cast<uint8_t>(e.avg ? (d + v[row] + 1 - rr) >> 1 : v[row]);
            }
          }
          e.fn(dst.Origin(), ref.Origin(), scratch.Origin(), x, y, mvx, mvy, dst.stride, static_cast<uint32_t>(r));
          ASSERT_EQ(want.data, dst.data) << "n " << n << " avg " << e.avg << " mv " << mvx << "," << mvy << " r " << r;
        }
}

// Since the taps sum to 32, a flat value gives (32v + 16 - r) >> 5 = v, and averaging v with v
// returns v for either r. The values 0 and 255 test this at the limits of a byte.
TEST_F(Mpeg4Qpel, FlatReferenceKeepsItsValue) {
  for (int v : {0, 77, 255})
    for (int mv = 0; mv < 16; ++mv)
      for (int r = 0; r <= 1; ++r) {
        Plane ref(40, 40, 32, static_cast<uint8_t>(v)), dst(40, 40, 32, static_cast<uint8_t>(v)), scratch(40, 40);
        QpelMcPut16x16(dst.Origin(), ref.Origin(), scratch.Origin(), 8, 8, mv & 3, mv >> 2, dst.stride, r);
        QpelMcAvg16x16(dst.Origin(), ref.Origin(), scratch.Origin(), 8, 8, mv & 3, mv >> 2, dst.stride, r);
        QpelMcAvg8x8(dst.Origin(), ref.Origin(), scratch.Origin(), 24, 8, mv & 3, mv >> 2, dst.stride, r);
        for (uint8_t s : dst.data) ASSERT_EQ(v, s);
      }
}

// Integer part and fraction of negative vectors; the scratch plane gets
// exactly the first pass, N + 1 rows of N samples at its top-left.
TEST_F(Mpeg4Qpel, VectorSplitAndScratchUse) {
  std::mt19937 rng(4);
  Plane ref(48, 48);
  ref.Randomise(rng);
  const int s = ref.stride;
  const uint8_t* at = ref.Origin() + 8 * s + 16;  // block at (16, 8)
  struct Case {
    // The vector -5 splits into integer part -2 and fraction 3, hence the Down slot two rows up,
    // and 6 into 1 and fraction 2, hence the Half slot one column to the right.
    int mvx, mvy, slot, dx, dy;
  } const kCases[] = {{-1, 0, kH16Right, -1, 0}, {-4, -5, kV16Down, -1, -2}, {6, 0, kH16Half, 1, 0}};
  for (const Case& k : kCases) {
    Plane got(48, 48), want(48, 48), scratch(48, 48);
    QpelMcPut16x16(got.Origin(), ref.Origin(), scratch.Origin(), 16, 8, k.mvx, k.mvy, s, 1);
    // A vector with one fraction needs a single pass over 16 lines, written straight into the
    // block.
    QpelPutTable[k.slot](want.Origin() + 8 * s + 16, at + k.dy * s + k.dx, 16, s, 1);
    EXPECT_EQ(want.data, got.data) << k.mvx << "," << k.mvy;
  }
  // mvx = 4: one sample to the right, a plain copy.
  Plane got(48, 48), scratch(48, 48);
  QpelMcPut16x16(got.Origin(), ref.Origin(), scratch.Origin(), 16, 8, 4, 0, s, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(ref.At(17 + x, 8 + y), got.At(16 + x, 8 + y));
  // Integer average with r = 0.
  Plane avg(48, 48);
  avg.Randomise(rng);
  const Plane before = avg;
  QpelMcAvg16x16(avg.Origin(), ref.Origin(), scratch.Origin(), 16, 8, 0, 0, s, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ((before.Origin()[(8 + y) * s + 16 + x] + ref.At(16 + x, 8 + y) + 1) >> 1, avg.At(16 + x, 8 + y));
  // Two-pass 8x8 at (24, 16): the scratch holds H Left of 9 rows at (0, 0).
  Plane sc(48, 48, 32, 0xA5), firstPass(48, 48, 32, 0xA5), dst(48, 48);
  QpelMcPut8x8(dst.Origin(), ref.Origin(), sc.Origin(), 24, 16, 5, 1, s, 0);
  // mvx = 5 is one sample and a quarter, so the source column is 24 + 1 = 25. The pass runs over 9
  // rows because the vertical one follows.
  QpelPutTable[kH8Left](firstPass.Origin(), ref.Origin() + 16 * s + 25, 9, s, 0);
  EXPECT_EQ(firstPass.data, sc.data);
}
