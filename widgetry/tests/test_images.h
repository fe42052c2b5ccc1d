// Skin images of known colours for the button tests, drawn into a temporary folder.
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <vector>

namespace widgetry_test {

// Bands of the given colours, `band` rows each, then `extra` rows of magenta.
inline QString BandImage(const QTemporaryDir& dir, const QString& name, int width, int band,
                         const std::vector<QColor>& colours, int extra = 0) {
  QImage image(width, band * static_cast<int>(colours.size()) + extra, QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  QPainter p(&image);
  for (size_t i = 0; i < colours.size(); ++i)
    p.fillRect(0, static_cast<int>(i) * band, width, band, colours[i]);
  p.end();
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path;
}

inline QColor PixelAt(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

}  // namespace widgetry_test
