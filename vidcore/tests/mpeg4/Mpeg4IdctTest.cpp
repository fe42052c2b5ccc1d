/*
 * Tests the inverse DCT on its own and through the put and add routines that write its result into
 * pictures. Ieee1180 holds a double-precision reference and collects error statistics for the
 * plain and the packed transform. The remaining tests fix the DC-only result, clipping, strides
 * and the clearing of coefficients, and require the MMX and SSE2 forms to agree exactly. The
 * transforms work in place, so a test that needs the input again copies it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "codecs/mpeg4/Mpeg4Idct.h"

using namespace mpeg4;

namespace {

using Transform = void (*)(int16_t*);
using Blocks = void (*)(int16_t*, uint8_t* const*, const int32_t*, int32_t);

// The DC coefficient is always drawn. Each other one is drawn with a chance of density in 8 and is
// otherwise zero, so density 8 fills the block. Both lo and hi can occur.
void RandomBlock(int16_t* b, std::mt19937& rng, int lo, int hi, int density) {
  std::uniform_int_distribution<int> u(lo, hi);
  for (int i = 0; i < 64; ++i) b[i] = static_cast<int16_t>((i == 0 || static_cast<int>(rng() % 8) < density) ? u(rng) : 0);
}

// IEEE 1180 accuracy test: its generator, a double-precision forward and
// inverse DCT as the reference, 10000 blocks per input range and sign.
struct Ieee1180 {
  uint32_t randx = 1;
  // Returns an integer from -l to h. The masked state scaled to [0, 1) and multiplied by l + h + 1
  // truncates to 0 .. l + h. From the start value 1 with l = 256 and h = 255, the first draw is
  // 263.1, which gives 263 - 256 = 7.
  long Rand(long l, long h) {
    randx = randx * 1103515245u + 12345u;
    const long i = static_cast<long>(randx & 0x7ffffffeu);
    double x = static_cast<double>(i) / static_cast<double>(0x7fffffff);
    x *= static_cast<double>(l + h + 1);
    return static_cast<long>(x) - l;
  }
  // k[n][u] = C(u) cos((2n + 1) u pi / 16)
  struct Basis {
    double k[8][8];
    // With these factors the matrix is orthonormal, so its transpose is its inverse. A flat block
    // of value v has the DC coefficient 8v.
    Basis() {
      for (int n = 0; n < 8; ++n)
        for (int u = 0; u < 8; ++u) k[n][u] = (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * u * M_PI / 16);
    }
  };
  // Works as two one-dimensional passes, rows into tmp and then columns into out. The inverse
  // differs only in swapping the indices of the basis, which transposes the matrix.
  static void Dct(const double* in, double* out, bool inverse) {
    static const Basis b;
    double tmp[64];
    for (int i = 0; i < 8; ++i)  // rows
      for (int k = 0; k < 8; ++k) {
        double s = 0;
        for (int n = 0; n < 8; ++n) s += in[8 * i + n] * (inverse ? b.k[k][n] : b.k[n][k]);
        tmp[8 * i + k] = s;
      }
    for (int j = 0; j < 8; ++j)  // columns
      for (int k = 0; k < 8; ++k) {
        double s = 0;
        for (int n = 0; n < 8; ++n) s += tmp[8 * n + j] * (inverse ? b.k[k][n] : b.k[n][k]);
        out[8 * k + j] = s;
      }
  }
  static long Clip(double v, long lo, long hi) {
    const long r = std::lround(v);
    return r < lo ? lo : (r > hi ? hi : r);
  }

  // Returns a failure description, or an empty string.
  std::string Run(Transform idct, long l, long h, int sign) {
    // Restarting the generator makes each run draw the same sequence for given limits, whatever
    // ran before on this object.
    randx = 1;
    double err[64] = {}, sq[64] = {};
    long peak = 0;
    const int kBlocks = 10000;
    for (int n = 0; n < kBlocks; ++n) {
      double pix[64], coef[64], ref[64];
      for (double& p : pix) p = static_cast<double>(Rand(l, h) * sign);
      Dct(pix, coef, false);
      int16_t block[64];
      double rounded[64];
      for (int i = 0; i < 64; ++i) {
        block[i] = static_cast<int16_t>(Clip(coef[i], -2048, 2047));
        // The reference inverts the rounded and clipped coefficients, not the exact ones.
        // Otherwise the rounding of the forward transform would count as an error of the routine
        // under test.
        rounded[i] = block[i];
      }
      Dct(rounded, ref, true);
      idct(block);
      for (int i = 0; i < 64; ++i) {
        const long want = Clip(ref[i], -256, 255);
        // Both results are limited to the same nine-bit range before they are compared, so
        // overshoot beyond it does not count.
        const long got = block[i] < -256 ? -256 : (block[i] > 255 ? 255 : block[i]);
        const long e = got - want;
        peak = std::max(peak, std::labs(e));
        // The signed sum shows a bias at one position, where errors of +1 and -1 cancel. The
        // squares below do not cancel and show how often errors happen.
        err[i] += static_cast<double>(e);
        sq[i] += static_cast<double>(e * e);
      }
    }
    double totalErr = 0, totalSq = 0, worstMean = 0, worstSq = 0;
    for (int i = 0; i < 64; ++i) {
      totalErr += err[i];
      totalSq += sq[i];
      worstMean = std::max(worstMean, std::fabs(err[i]) / kBlocks);
      worstSq = std::max(worstSq, sq[i] / kBlocks);
    }
    std::string why;
    if (peak > 1) why += " peak error " + std::to_string(peak);
    // With errors no larger than 1, a limit of 0.06 allows 600 wrong values in 10000 blocks at one
    // position, and the mean limit of 0.015 a surplus of 150 in one direction.
    if (worstSq > 0.06) why += " pixel mse " + std::to_string(worstSq);
    if (totalSq / (64.0 * kBlocks) > 0.02) why += " overall mse " + std::to_string(totalSq / (64.0 * kBlocks));
    if (worstMean > 0.015) why += " pixel mean " + std::to_string(worstMean);
    if (std::fabs(totalErr) / (64.0 * kBlocks) > 0.0015)
      why += " overall mean " + std::to_string(std::fabs(totalErr) / (64.0 * kBlocks));
    return why;
  }
};

}  // namespace

TEST(Mpeg4Idct, TransformsMeetIeee1180Accuracy) {
  const struct {
    const char* name;
    Transform fn;
  } kTransforms[] = {{"plain", Idct8x8}, {"packed", IdctSimd8x8}};
  for (const auto& t : kTransforms)
    for (long range : {256L, 5L, 300L})
      for (int sign : {1, -1}) {
        Ieee1180 test;
        // The range of 256 is asymmetric, -256 to 255, and the other two are symmetric. A sign of
        // -1 mirrors the samples, giving -255 to 256.
        const long h = range == 256 ? 255 : range;
        EXPECT_EQ("", test.Run(t.fn, range, h, sign)) << t.name << " range " << range << " sign " << sign;
      }
}

// DC 100: the plain transform gives a flat 13. The packed one is not flat:
// the rounders of rows 1 and 2 leave 1 in their row outputs even for zero
// coefficients, which pulls rows 3 and 4 of the result down to 12.
TEST(Mpeg4Idct, DcOnlyBlock) {
  const struct {
    Blocks put;
    bool flat;
  } kMembers[] = {{IdctPutBlocks_C, true}, {IdctPutBlocks_Mmx, false}, {IdctPutBlocks_Sse2, false}};
  for (const auto& m : kMembers) {
    alignas(16) int16_t block[64] = {};
    block[0] = 100;
    uint8_t out[8 * 8];
    std::memset(out, 0xEE, sizeof out);
    uint8_t* dst[1] = {out};
    const int32_t stride[1] = {8};
    m.put(block, dst, stride, 1);
    // The condition groups as flat, or a row other than 3 and 4. The exact value is 100 / 8 =
    // 12.5, which the plain transform rounds up.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(m.flat || (i / 8 != 3 && i / 8 != 4) ? 13 : 12, out[i]) << i;
  }
}

// Put stores clipped samples at each block's own pointer and stride; add
// clips the sum; both leave the consumed blocks zero; count 0 does nothing.
TEST(Mpeg4Idct, PutAndAddMembers) {
  const Blocks kPut[] = {IdctPutBlocks_C, IdctPutBlocks_Mmx, IdctPutBlocks_Sse2};
  const Blocks kAdd[] = {IdctAddBlocks_C, IdctAddBlocks_Mmx, IdctAddBlocks_Sse2};
  std::mt19937 rng(2);
  for (int m = 0; m < 3; ++m) {
    alignas(16) int16_t blocks[6 * 64] = {};
    uint8_t plane[64 * 40];
    std::memset(plane, 0x5A, sizeof plane);
    uint8_t* dst[6];
    int32_t strides[6];
    for (int i = 0; i < 6; ++i) {
      // The blocks have different strides and interleave without overlapping: a row of block 1
      // ends at byte 783 and block 2 starts at 784. Mixing up the pointers or strides would
      // disturb a neighbour.
      dst[i] = plane + 64 * 6 * i + 8 * i;
      strides[i] = i % 2 ? 64 : 32;
    }
    kPut[m](blocks, dst, strides, 6);
    for (int i = 0; i < 6; ++i)
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(0, dst[i][r * strides[i] + c]);

    std::memset(plane, 77, sizeof plane);
    kAdd[m](blocks, dst, strides, 6);
    for (uint8_t v : plane) ASSERT_EQ(77, v);

    // A DC of 2047 adds about 256 to each sample and -2048 subtracts about 256, so from 77 the
    // sums clip to 255 and 0.
    blocks[0] = 2047;  // far above 255 - 77
    blocks[64] = -2048;
    RandomBlock(blocks + 128, rng, -300, 300, 3);
    // The coefficients must survive a call with count 0 as well, because the next call needs them
    // to reach the clipped values.
    kAdd[m](blocks, dst, strides, 0);
    for (uint8_t v : plane) ASSERT_EQ(77, v);
    kAdd[m](blocks, dst, strides, 3);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        ASSERT_EQ(255, dst[0][r * strides[0] + c]);
        ASSERT_EQ(0, dst[1][r * strides[1] + c]);
      }
    for (int16_t v : blocks) ASSERT_EQ(0, v);
  }
}

// The two packed members compute the same values for any input, the
// saturating extremes included; each put or add equals its own transform.
TEST(Mpeg4Idct, PackedMembersAgree) {
  std::mt19937 rng(7);
  for (int n = 0; n < 3000; ++n) {
    alignas(16) int16_t a[64], b[64];
    // Three ranges and eight densities have no common factor, so each pairing turns up once in 24
    // rounds.
    const int range = n % 3 == 0 ? 32767 : (n % 3 == 1 ? 2048 : 64);
    RandomBlock(a, rng, -range, range - 1, 1 + n % 8);
    std::memcpy(b, a, sizeof a);
    IdctSimd8x8(a);
    IdctSimd8x8_Sse2(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << n;
  }
  for (int n = 0; n < 300; ++n) {
    alignas(16) int16_t coef[6 * 64], c1[6 * 64], c2[6 * 64];
    for (int i = 0; i < 6; ++i) RandomBlock(coef + 64 * i, rng, -2048, 2047, 1 + (n + i) % 8);
    uint8_t base[6 * 64], p1[6 * 64], p2[6 * 64];
    for (uint8_t& v : base) v = static_cast<uint8_t>(rng());
    uint8_t* d1[6];
    uint8_t* d2[6];
    int32_t st[6];
    for (int i = 0; i < 6; ++i) {
      d1[i] = p1 + 64 * i;
      d2[i] = p2 + 64 * i;
      st[i] = 8;
    }
    for (bool add : {false, true}) {
      // Each call clears the coefficients it consumes, so put and add both need fresh copies, and
      // add needs the same starting samples.
      std::memcpy(c1, coef, sizeof coef);
      std::memcpy(c2, coef, sizeof coef);
      std::memcpy(p1, base, sizeof base);
      std::memcpy(p2, base, sizeof base);
      (add ? IdctAddBlocks_Mmx : IdctPutBlocks_Mmx)(c1, d1, st, 6);
      (add ? IdctAddBlocks_Sse2 : IdctPutBlocks_Sse2)(c2, d2, st, 6);
      ASSERT_EQ(0, std::memcmp(p1, p2, sizeof p1));
      // Reference from the transform alone.
      for (int i = 0; i < 6; ++i) {
        int16_t t[64];
        std::memcpy(t, coef + 64 * i, sizeof t);
        IdctSimd8x8(t);
        for (int k = 0; k < 64; ++k) {
          // Put ignores the old sample and add includes it. Checking p1 is enough, since p2 was
          // just found equal.
          const int v = (add ? base[64 * i + k] : 0) + t[k];
          ASSERT_EQ(v < 0 ? 0 : (v > 255 ? 255 : v), p1[64 * i + k]);
        }
      }
    }
  }
}
