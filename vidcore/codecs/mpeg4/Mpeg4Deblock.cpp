// Plain deblocking: each line's ten samples copied out, filtered, written back.
#include "codecs/mpeg4/Mpeg4Deblock.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace mpeg4 {
namespace {

void DefaultCorrection(int32_t* s, const int32_t* in, int32_t qp) {
  if (std::abs(in[4] - in[5]) >= qp) return;
  const int32_t a0 = 2 * in[3] - 5 * in[4] + 5 * in[5] - 2 * in[6];
  const int32_t a1 = 2 * in[1] - 5 * in[2] + 5 * in[3] - 2 * in[4];
  const int32_t a2 = 2 * in[5] - 5 * in[6] + 5 * in[7] - 2 * in[8];
  const int32_t m = std::min({std::abs(a0), std::abs(a1), std::abs(a2)});
  const int32_t g = a0 > 0 ? 1 : -1;
  int32_t d = (5 * (g * m - a0) + 32) >> 6;
  const int32_t h = (in[4] - in[5]) / 2;
  d = h >= 1 ? std::clamp(d, 0, h) : std::clamp(d, h, 0);
  s[4] = in[4] - d;
  s[5] = in[5] + d;
}

void Smooth(int32_t* s, const int32_t* in, int32_t qp) {
  const int32_t t = qp + 2;
  bool e[11] = {};  // e[i]: strong step between in[i - 1] and in[i]
  for (int i = 1; i <= 9; ++i) e[i] = std::abs(in[i] - in[i - 1]) > t;
  bool c[10] = {};  // c[k]: a strong step at or before k
  for (int k = 1; k <= 9; ++k) c[k] = c[k - 1] || e[k];
  for (int i = 1; i <= 8; ++i) {
    if (c[i + 1]) continue;
    if (e[i + 2])  // e[10] stays false: s8 never takes the two-tap form
      s[i] = (in[i - 1] + in[i]) >> 1;
    else
      s[i] = (in[i - 1] + 2 * in[i] + in[i + 1]) >> 2;
  }
}

void DcOffset(int32_t* s, const int32_t* in, int32_t qp) {
  const int32_t hi = *std::max_element(in + 1, in + 9);
  const int32_t lo = *std::min_element(in + 1, in + 9);
  if (hi - lo >= 2 * qp) return;
  int32_t p[17];  // p[4 + j] holds p_j for j = -3..12
  const int32_t p0 = std::abs(in[1] - in[0]) < qp ? in[0] : in[1];
  const int32_t p9 = std::abs(in[8] - in[9]) < qp ? in[9] : in[8];
  for (int j = -3; j <= 12; ++j) p[4 + j] = j < 1 ? p0 : (j > 8 ? p9 : in[j]);
  for (int n = 1; n <= 8; ++n) {
    const int32_t* q = p + 4 + n;
    s[n] = (q[-4] + q[-3] + 2 * q[-2] + 2 * q[-1] + 4 * q[0] + 2 * q[1] + 2 * q[2] + q[3] + q[4] + 8) >> 4;
  }
}

}  // namespace

void DeblockLine(int32_t* s, int32_t qp, int32_t smoothing) {
  // Every decision treats a QP above 256 as 256 and one below -3 as -3;
  // holding it there keeps 2 QP and QP + 2 from overflowing.
  qp = std::clamp(qp, -3, 256);
  int32_t in[10];
  std::copy(s, s + 10, in);
  int eq = 0;
  for (int i = 0; i < 8; ++i) eq += std::abs(in[i] - in[i + 1]) <= 1;
  if (eq <= 5) {
    if (smoothing)
      Smooth(s, in, qp);
    else
      DefaultCorrection(s, in, qp);
  } else {
    DcOffset(s, in, qp);
  }
}

void DeblockHorEdge_C(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing) {
  for (int c = 0; c < 8; ++c) {
    int32_t s[10];
    uint8_t* col = pixels + c - 5 * static_cast<ptrdiff_t>(stride);
    for (int i = 0; i < 10; ++i) s[i] = col[i * static_cast<ptrdiff_t>(stride)];
    DeblockLine(s, qp, smoothing);
    for (int i = 1; i <= 8; ++i) col[i * static_cast<ptrdiff_t>(stride)] = static_cast<uint8_t>(s[i]);
  }
}

void DeblockVerEdge_C(uint8_t* pixels, int32_t stride, int32_t qp, int32_t smoothing) {
  for (int r = 0; r < 8; ++r) {
    int32_t s[10];
    uint8_t* row = pixels + r * static_cast<ptrdiff_t>(stride) - 5;
    for (int i = 0; i < 10; ++i) s[i] = row[i];
    DeblockLine(s, qp, smoothing);
    for (int i = 1; i <= 8; ++i) row[i] = static_cast<uint8_t>(s[i]);
  }
}

}  // namespace mpeg4
