// Cutting a skin image into its state strips, shared by every skinned button.
#pragma once
#include <QPixmap>
#include <QString>

namespace widgetry {

struct SkinStrips {
  QPixmap normal, hover, pressed, disabled;
  int width = 0;
  int height = 0;  // one strip's height
};

// The image holds normal, hover, pressed and disabled strips stacked top to
// bottom, less the ones the flags leave out. Strip height is the image height
// divided by the strip count; rows left over at the bottom are not used.
// False (strips null) when the image cannot be loaded.
bool CutSkinStrips(const QString& path, bool noDisabled, bool noHover, SkinStrips& out);

}  // namespace widgetry
