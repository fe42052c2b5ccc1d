/*
 * Loads a picture and copies its equally high rows into separate pixmaps, in a fixed order that
 * skips the states the flags leave out.
 */
#include "skinstrips.h"

#include <QImage>

namespace widgetry {

bool CutSkinStrips(const QString& path, bool noDisabled, bool noHover, SkinStrips& out) {
  out = SkinStrips();
  QImage image;
  if (!image.load(path) || image.isNull()) return false;
  const int count = 4 - (noDisabled ? 1 : 0) - (noHover ? 1 : 0);
  const int h = image.height() / count;
  out.width = image.width();
  out.height = h;
  // An image with fewer rows than strips still counts as loaded: width is set, height is 0 and the
  // pixmaps stay null.
  if (h <= 0) return true;
  auto strip = [&](int row) { return QPixmap::fromImage(image.copy(0, row * h, image.width(), h)); };
  int row = 0;
  out.normal = strip(row++);
  if (!noHover) out.hover = strip(row++);
  out.pressed = strip(row++);
  if (!noDisabled) out.disabled = strip(row);
  return true;
}

}  // namespace widgetry
