/*
 * Checks the plain, MMX and SSE2 deinterlacing routines sample by sample against a scalar model.
 * Fields owns two source fields and an output frame with guard bytes, Run hands them to one
 * routine, and Interp gives the value expected where a row is rebuilt. The routines are called
 * directly rather than through a table, so the processor running the tests has to support the
 * packed ones.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/mpeg4/Mpeg4Deinterlace.h"

using namespace mpeg4;

namespace {
using Fn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
const Fn kMembers[] = {DeinterlaceLines_C, DeinterlaceLines_Mmx, DeinterlaceLines_Sse2};

struct Fields {
  int32_t width, lines, srcStride, dstStride;
  std::vector<uint8_t> a, b, dst;
  // The source and output strides exceed the width by different amounts (5 and 3), so a routine
  // that mixes them up produces wrong samples. The output has one spare row, and its 0xEE filling
  // reveals writes outside the picture.
  Fields(int32_t w, int32_t n) : width(w), lines(n), srcStride(w + 5), dstStride(w + 3) {
    a.assign(static_cast<size_t>(srcStride) * (n / 2 + 1), 0);
    b = a;
    dst.assign(static_cast<size_t>(dstStride) * (n + 1), 0xEE);
  }
  void Run(Fn fn, int32_t choice) {
    fn(a.data(), b.data(), dst.data(), width, lines, srcStride, dstStride, choice);
  }
  uint8_t Out(int row, int x) const { return dst[static_cast<size_t>(row) * dstStride + x]; }
  int A(int line, int x) const { return a[static_cast<size_t>(line) * srcStride + x]; }
  int B(int line, int x) const { return b[static_cast<size_t>(line) * srcStride + x]; }
};

// p0 and p1 are the kept field's lines just above and below the rebuilt row; qm, q0 and qp are
// three successive lines of the field being rebuilt. The weights 8 + 8 + 10 - 5 - 5 add up to 16,
// so flat areas survive the shift by 4. The sum can range from -2550 to 6630, hence the clamp.
int Interp(int p0, int p1, int qm, int q0, int qp) {
  const int v = (8 * (p0 + p1) + 10 * q0 - 5 * (qm + qp)) >> 4;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}
}  // namespace

// Frame row 2k is field A's line k and 2k + 1 field B's; the kept field is
// copied, the other one rebuilt between its first and last lines (field
// choice 0) or from its second line on (choice 1).
TEST(Mpeg4Deinterlace, RowsAreCopiedOrRebuilt) {
  std::mt19937 rng(6);
  // Widths 21 and 35 are not multiples of 8 or 16, so the packed routines also have to handle
  // leftover columns.
  for (Fn fn : kMembers)
    for (int32_t width : {8, 16, 21, 35})
      for (int32_t lines : {4, 6, 10, 16})
        for (int32_t choice : {0, 1}) {
          Fields f(width, lines);
          for (auto& v : f.a) v = static_cast<uint8_t>(rng());
          for (auto& v : f.b) v = static_cast<uint8_t>(rng());
          f.Run(fn, choice);
          const int half = lines / 2;
          for (int row = 0; row < lines; ++row)
            for (int x = 0; x < width; ++x) {
              const int k = row / 2;
              const bool inA = (row & 1) == 0;
              int want;
              if (choice == 0) {
                // The outer lines of a field have no neighbour at k - 1 or k + 1 and are copied.
                // With 6 lines, half is 3 and only k = 1 (row 3) is rebuilt; with 4 lines nothing
                // is.
                const bool rebuilt = !inA && k > 0 && k < half - 1;
                want = !rebuilt ? (inA ? f.A(k, x) : f.B(k, x))
                                : Interp(f.A(k, x), f.A(k + 1, x), f.B(k - 1, x), f.B(k, x), f.B(k + 1, x));
              } else {
                // Here row 2k lies between B lines k - 1 and k, which are frame rows 2k - 1 and 2k
                // + 1.
                const bool rebuilt = inA && k > 0 && k < half - 1;
                want = !rebuilt ? (inA ? f.A(k, x) : f.B(k, x))
                                : Interp(f.B(k - 1, x), f.B(k, x), f.A(k - 1, x), f.A(k, x), f.A(k + 1, x));
              }
              ASSERT_EQ(want, f.Out(row, x)) << width << "x" << lines << " choice " << choice << " row " << row;
            }
          // Nothing past the width or below the last row.
          for (int row = 0; row <= lines; ++row)
            for (int x = (row < lines ? width : 0); x < f.dstStride; ++x) ASSERT_EQ(0xEE, f.Out(row, x));
        }
}

TEST(Mpeg4Deinterlace, FlatAndSaturatingSums) {
  for (Fn fn : kMembers) {
    Fields flat(16, 8);
    flat.a.assign(flat.a.size(), 90);
    flat.b.assign(flat.b.size(), 90);
    flat.Run(fn, 0);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(90, flat.Out(row, 3));
    // Row 3 is rebuilt from A lines 1 and 2 and B lines 0, 1, 2.
    Fields f(16, 8);
    // Samples not set stay 0, so each column isolates some of the filter's terms.
    auto set = [&](std::vector<uint8_t>& field, int line, int x, uint8_t v) { field[line * f.srcStride + x] = v; };
    set(f.b, 1, 0, 255);                           // 10 * 255 >> 4 = 159
    set(f.b, 0, 1, 255), set(f.b, 2, 1, 255);      // -2550 >> 4: negative, 0
    set(f.a, 1, 2, 255), set(f.a, 2, 2, 255);      // 4080 >> 4 = 255
    set(f.a, 1, 3, 255), set(f.a, 2, 3, 255), set(f.b, 1, 3, 255);  // 6630: above 4095, 255
    f.Run(fn, 0);
    EXPECT_EQ(159, f.Out(3, 0));
    EXPECT_EQ(0, f.Out(3, 1));
    EXPECT_EQ(255, f.Out(3, 2));
    EXPECT_EQ(255, f.Out(3, 3));
  }
}
