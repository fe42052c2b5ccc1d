/*
 * Checks dequantisation of intra macroblocks, six blocks of 64 coefficients changed in place, with
 * DC scaled apart from AC. Hand-computed values pin down the H.263 rule, and random blocks then
 * require the MMX and SSE2 routines to match the plain one bit for bit. The matrix-based MPEG rule
 * is checked on its plain routine alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/mpeg4/Mpeg4Dequant.h"
#include "codecs/mpeg4/Mpeg4Dsp.h"

using namespace mpeg4;

namespace {
using H263 = DequantIntraFn;
const H263 kH263[] = {DequantIntraH263_C, DequantIntraH263_Mmx, DequantIntraH263_Sse2};
}  // namespace

TEST(Mpeg4Dequant, H263AcAndDcValues) {
  // The magnitude becomes 2 * qp * level + qp, less 1 when qp is even: qp 4, level 1 gives 8 + 3 =
  // 11, and qp 5 gives 10 + 5 = 15. Zero stays zero, and results are limited to -2048..2047.
  const struct {
    uint32_t qp;
    int16_t level, want;
  } kAc[] = {{4, 1, 11}, {4, -1, -11}, {4, 0, 0}, {5, 1, 15}, {31, 200, 2047}, {31, -200, -2048}, {1, 1024, 2047},
             {1, 1023, 2047}, {1, -1023, -2047}, {1, 1000, 2001}, {2, -32768, -2048}, {30, 32767, 2047}};
  const int32_t scalers[2] = {8, 10};
  for (H263 fn : kH263)
    for (const auto& k : kAc) {
      alignas(16) int16_t b[6 * 64] = {};
      b[5] = k.level;
      b[5 * 64 + 63] = k.level;
      fn(b, k.qp, scalers, nullptr);
      EXPECT_EQ(k.want, b[5]) << "qp " << k.qp << " level " << k.level;
      EXPECT_EQ(k.want, b[5 * 64 + 63]);
    }
  for (H263 fn : kH263) {
    alignas(16) int16_t b[6 * 64] = {};
    // DC ignores qp: 300 * 8 = 2400 is cut to 2047. The first four blocks use scalers[0], the last
    // two scalers[1].
    b[0] = 300;
    b[64] = -3;
    b[4 * 64] = 3;
    b[5 * 64] = -300;
    fn(b, 7, scalers, nullptr);
    EXPECT_EQ(2047, b[0]);
    EXPECT_EQ(-24, b[64]);
    EXPECT_EQ(30, b[4 * 64]);  // chroma scaler
    EXPECT_EQ(-2048, b[5 * 64]);
  }
}

TEST(Mpeg4Dequant, H263MembersAgree) {
  std::mt19937 rng(31);
  for (int n = 0; n < 400; ++n) {
    alignas(16) int16_t a[6 * 64], b[6 * 64], c[6 * 64];
    // Odd passes draw from the whole 16-bit range to stress saturation, even ones from -40 to 39,
    // where most results stay unclipped.
    const int range = n % 2 ? 32768 : 40;
    std::uniform_int_distribution<int> u(-range, range - 1);
    for (int16_t& v : a) v = static_cast<int16_t>(rng() % 3 ? 0 : u(rng));
    std::memcpy(b, a, sizeof a);
    std::memcpy(c, a, sizeof a);
    const uint32_t qp = 1 + n % 31;
    const int32_t scalers[2] = {static_cast<int32_t>(8 + n % 40), static_cast<int32_t>(8 + n % 18)};
    DequantIntraH263_C(a, qp, scalers, nullptr);
    DequantIntraH263_Mmx(b, qp, scalers, nullptr);
    DequantIntraH263_Sse2(c, qp, scalers, nullptr);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << n;
    ASSERT_EQ(0, std::memcmp(a, c, sizeof a)) << n;
  }
}

TEST(Mpeg4Dequant, MpegIntraUsesTheIntraMatrix) {
  int16_t matrices[128];
  for (int i = 0; i < 64; ++i) {
    matrices[i] = static_cast<int16_t>(16 + i);  // intra
    matrices[64 + i] = 1;                         // non-intra, unused here
  }
  const int32_t scalers[2] = {8, 9};
  alignas(16) int16_t b[6 * 64] = {};
  b[0] = 20;
  b[1] = 3;       // (3 * 17 * 5) >> 3 = 31
  // The shift applies to the magnitude, before the sign: 270 >> 3 = 33 gives -33, whereas shifting
  // -270 itself would give -34.
  b[2] = -3;      // W = 18: -((3 * 18 * 5) >> 3)
  b[63] = 2000;   // far above the limit
  b[64 + 63] = -2000;
  b[4 * 64] = -5;
  DequantIntraMpeg_C(b, 5, scalers, matrices);
  EXPECT_EQ(160, b[0]);
  EXPECT_EQ(31, b[1]);
  EXPECT_EQ(-33, b[2]);
  EXPECT_EQ(0, b[3]);
  EXPECT_EQ(2047, b[63]);
  EXPECT_EQ(-2048, b[64 + 63]);
  EXPECT_EQ(-45, b[4 * 64]);
}
