// The packed transform against FFmpeg's "xvid" inverse DCT, which implements
// the same table-driven algorithm: bit-exact on random blocks of every range.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

extern "C" {
#include <libavcodec/avdct.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "codecs/mpeg4/Mpeg4Idct.h"

// Feeds the same coefficients to both packed forms and to the library's transform, and compares
// the raw 16-bit outputs, before any clipping to samples.
TEST(Mpeg4IdctXvid, PackedTransformMatchesFfmpegXvid) {
  AVDCT* dct = avcodec_dct_alloc();
  ASSERT_NE(nullptr, dct);
  // The algorithm has to be chosen before avcodec_dct_init, which picks the function and its
  // permutation from the options.
  ASSERT_GE(av_opt_set(dct, "idct", "xvid", 0), 0);
  ASSERT_EQ(0, avcodec_dct_init(dct));
  std::mt19937 rng(1180);
  // The last range covers every int16_t value, so saturation inside the transforms has to match
  // too.
  for (int range : {5, 300, 2048, 32768}) {
    std::uniform_int_distribution<int> u(-range, range - 1);
    for (int n = 0; n < 4000; ++n) {
      alignas(16) int16_t ours[64], theirs[64];
      const int density = 1 + n % 8;
      for (int i = 0; i < 64; ++i)
        ours[i] = static_cast<int16_t>((i == 0 || static_cast<int>(rng() % 8) < density) ? u(rng) : 0);
      // FFmpeg's SIMD forms take their input permuted.
      for (int i = 0; i < 64; ++i) theirs[dct->idct_permutation[i]] = ours[i];
      alignas(16) int16_t second[64];
      // The copy is taken before the first transform overwrites its input.
      std::memcpy(second, ours, sizeof ours);
      mpeg4::IdctSimd8x8(ours);
      mpeg4::IdctSimd8x8_Sse2(second);
      dct->idct(theirs);
      ASSERT_EQ(0, std::memcmp(ours, theirs, sizeof ours)) << "range " << range << " block " << n;
      ASSERT_EQ(0, std::memcmp(second, theirs, sizeof ours)) << "range " << range << " block " << n;
    }
  }
  // Every DC-only block.
  for (int dc = -2048; dc < 2048; ++dc) {
    alignas(16) int16_t ours[64] = {}, theirs[64] = {};
    // The DC position goes through the permutation as well. The outputs need no reordering and are
    // compared directly.
    ours[0] = theirs[dct->idct_permutation[0]] = static_cast<int16_t>(dc);
    mpeg4::IdctSimd8x8(ours);
    dct->idct(theirs);
    ASSERT_EQ(0, std::memcmp(ours, theirs, sizeof ours)) << "dc " << dc;
  }
  av_free(dct);
}
