// Cutting a skin image into its state strips, shared by every skinned button.
#pragma once
#include <QPixmap>
#include <QString>

namespace widgetry {

struct SkinStrips {
  QPixmap normal, hover, pressed, disabled;
  int width = 0;
  int height = 0;  // one strip's height

  // By state: normal, hover, pressed, disabled.
  const QPixmap& Of(int state) const {
    switch (state) {
      case 1: return hover;
      case 2: return pressed;
      case 3: return disabled;
      default: return normal;
    }
  }
};

// The image holds normal, hover, pressed and disabled strips stacked top to
// bottom, less the ones the flags leave out. Strip height is the image height
// divided by the strip count; rows left over at the bottom are not used.
// False (strips null) when the image cannot be loaded.
bool CutSkinStrips(const QString& path, bool noDisabled, bool noHover, SkinStrips& out);

}  // namespace widgetry
