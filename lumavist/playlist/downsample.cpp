#include "downsample.h"

#include <cstring>

namespace {

struct Planes {
  unsigned char* y;
  unsigned char* c[2];
};

Planes Split(unsigned char* base, int w, int h) {
  Planes p;
  p.y = base;
  p.c[0] = base + w * h;
  p.c[1] = p.c[0] + (w / 2) * (h / 2);
  return p;
}

// Rows are picked, columns averaged with the sample half a step to the
// right; the step counts in 1/1024 source pixel. Indices are held inside
// the source plane.
void ORVDS_ScaleRows(unsigned char* dst, const unsigned char* src, int n, int m, int dstStride, int srcStride,
                     int srcRows, float x) {
  const int c = static_cast<int>(x * 1024);
  const int half = static_cast<int>(x / 2);
  for (int i = 0; i < m; ++i) {
    int row = half + ((c * i) >> 10);
    if (row >= srcRows) row = srcRows - 1;
    const unsigned char* s = src + row * srcStride;
    unsigned char* d = dst + i * dstStride;
    int acc = 0;
    for (int j = 0; j < n; ++j, acc += c) {
      int a = acc >> 10;
      int b = a + half;
      if (a >= srcStride) a = srcStride - 1;
      if (b >= srcStride) b = srcStride - 1;
      d[j] = static_cast<unsigned char>((s[a] + s[b] + 1) >> 1);
    }
  }
}

void ORVDS_PadRows(Planes& d, int first, int n, int W, int H, bool top) {
  if (n <= 0) return;
  std::memset(d.y + first * W, 0, static_cast<size_t>(n) * W);
  const int cn = n / 2, cw = W / 2;
  const int cfirst = top ? 0 : H / 2 - cn;
  for (unsigned char* plane : d.c) std::memset(plane + cfirst * cw, 128, static_cast<size_t>(cn) * cw);
}

void ORVDS_PadColumns(Planes& d, int first, int n, int H, int W, bool left) {
  if (n <= 0) return;
  for (int r = 0; r < H; ++r) std::memset(d.y + r * W + first, 0, static_cast<size_t>(n));
  const int cn = n / 2, cw = W / 2;
  const int cfirst = left ? 0 : cw - cn;
  for (unsigned char* plane : d.c)
    for (int r = 0; r < H / 2; ++r) std::memset(plane + r * cw + cfirst, 128, static_cast<size_t>(cn));
}

void ORVDS_ScaleByWidth(ORVDS_DOWNSMP_PARAM* p) {
  const int w = p->nSrcWidth, h = p->nSrcHeight, W = p->nDstWidth, H = p->nDstHeight;
  const float aspect = static_cast<float>(static_cast<double>(w) / h);
  const float step = static_cast<float>(static_cast<double>(w) / W);
  int rows = H, top = 0;
  if (static_cast<long long>(h) * W != static_cast<long long>(w) * H) {
    rows = static_cast<int>(W / static_cast<double>(aspect));
    if (rows > H) rows = H;
    top = static_cast<int>(static_cast<unsigned>(H - rows) / 2u);
  }
  top &= ~1;
  rows &= ~1;
  Planes s = Split(p->pSrc, w, h), d = Split(p->pDst, W, H);
  ORVDS_PadRows(d, 0, top, W, H, true);
  ORVDS_ScaleRows(d.y + top * W, s.y, W, rows, W, w, h, step);
  for (int k = 0; k < 2; ++k)
    ORVDS_ScaleRows(d.c[k] + (top / 2) * (W / 2), s.c[k], W / 2, rows / 2, W / 2, w / 2, h / 2, step);
  ORVDS_PadRows(d, top + rows, H - top - rows, W, H, false);
}

void ORVDS_ScaleByHeight(ORVDS_DOWNSMP_PARAM* p) {
  const int w = p->nSrcWidth, h = p->nSrcHeight, W = p->nDstWidth, H = p->nDstHeight;
  const float aspect = static_cast<float>(static_cast<double>(w) / h);
  const float step = static_cast<float>(static_cast<double>(h) / H);
  int cols = static_cast<int>(H * static_cast<double>(aspect));
  if (cols > W) cols = W;
  int left = static_cast<int>(static_cast<unsigned>(W - cols) / 2u);
  cols &= ~1;
  left &= ~1;
  Planes s = Split(p->pSrc, w, h), d = Split(p->pDst, W, H);
  ORVDS_PadColumns(d, 0, left, H, W, true);
  ORVDS_ScaleRows(d.y + left, s.y, cols, H, W, w, h, step);
  for (int k = 0; k < 2; ++k)
    ORVDS_ScaleRows(d.c[k] + left / 2, s.c[k], cols / 2, H / 2, W / 2, w / 2, h / 2, step);
  ORVDS_PadColumns(d, left + cols, W - left - cols, H, W, false);
}

}  // namespace

uint32_t ORVDS_DownSmpOneFrame(ORVDS_DOWNSMP_PARAM* p) {
  if (!p) return 0x80000001u;
  if (!p->pSrc || !p->pDst || p->nDstWidth > p->nSrcWidth || p->nDstHeight > p->nSrcHeight ||
      p->nSrcWidth % 4 || p->nSrcHeight % 4 || p->nDstWidth % 4 || p->nDstHeight % 4 || p->nDstWidth <= 0 ||
      p->nDstHeight <= 0)
    return 0x80000000u;
  const float rw = static_cast<float>(static_cast<double>(p->nSrcWidth) / p->nDstWidth);
  const float rh = static_cast<float>(static_cast<double>(p->nSrcHeight) / p->nDstHeight);
  if (rh <= rw)
    ORVDS_ScaleByWidth(p);
  else
    ORVDS_ScaleByHeight(p);
  return 1;
}
