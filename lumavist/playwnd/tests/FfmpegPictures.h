// FFmpeg's yuv420p pictures as RGB, the way the display turns them (BT.601,
// studio range), and the mean difference of two pictures per colour channel:
// for snapshots of the engine checked against FFmpeg's decode.
#pragma once
#include <QImage>
#include <QtGlobal>
#include <string>

inline QImage FfmpegRgb(const std::string& yuv, int n, int w, int h) {
  const size_t size = size_t(w) * h * 3 / 2;
  QImage out(w, h, QImage::Format_RGB32);
  if (n < 0 || yuv.size() < size * size_t(n + 1)) return QImage();
  const unsigned char* y = reinterpret_cast<const unsigned char*>(yuv.data()) + size * size_t(n);
  const unsigned char* u = y + w * h;
  const unsigned char* v = u + w * h / 4;
  auto clip = [](double x) { return x < 0 ? 0 : x > 255 ? 255 : int(x + 0.5); };
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const double yy = 1.164 * (y[r * w + c] - 16);
      const double uu = u[(r / 2) * (w / 2) + c / 2] - 128, vv = v[(r / 2) * (w / 2) + c / 2] - 128;
      out.setPixel(c, r, qRgb(clip(yy + 1.596 * vv), clip(yy - 0.813 * vv - 0.391 * uu), clip(yy + 2.018 * uu)));
    }
  return out;
}

inline double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1e9;
  double sum = 0;
  for (int r = 0; r < a.height(); ++r)
    for (int c = 0; c < a.width(); ++c) {
      const QRgb p = a.pixel(c, r), q = b.pixel(c, r);
      sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}
