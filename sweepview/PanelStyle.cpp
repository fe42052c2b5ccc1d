/*
 * Builds Qt style sheet text from an image base name or a groove height and leaves it to the
 * caller to apply the returned string. The functions keep no state, and a single arg() call fills
 * every %1 in its template.
 */
#include "PanelStyle.h"

QString ButtonStyle(const QString& base, bool disabled) {
  const QString p = ":/images/" + base;
  QString s = QString("QPushButton{border-image: url(%1_nor.png);}\n"
                      "QPushButton:hover{border-image: url(%1_hov.png);}\n"
                      "QPushButton:pressed{border-image: url(%1_click.png);}\n")
                  .arg(p);
  // Without this rule a disabled button keeps showing the _nor image, so pass true where the base
  // comes with a _dis.png.
  if (disabled) s += QString("QPushButton:disabled{border-image: url(%1_dis.png);}\n").arg(p);
  s += "QPushButton:focus{}\n";
  return s;
}

QString SelectedStyle(const QString& base) {
  const QString p = ":/images/" + base + "_click.png";
  return QString("QPushButton{border-image: url(%1);}\n"
                 "QPushButton:hover{border-image: url(%1);}\n"
                 "QPushButton:pressed{border-image: url(%1);}\n")
      .arg(p);
}

// The handle's side margins of -8px and -9px cancel the groove's left and right insets of 8px and
// 9px.
QString SliderStyle(int grooveHeight) {
  return QString(
             "QSlider::groove:horizontal{border: 0px solid #999999; height: %1px; left: 8px; right: 9px;}\n"
             "QSlider::handle:horizontal{border-image: "
             "url(:/images/PlayComponent/progress_volume_point_normal.png); margin: -7px -9px -7px -8px;}\n"
             "QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed{border-image: "
             "url(:/images/PlayComponent/progress_volume_point.png);}\n"
             "QSlider::add-page:horizontal{border-image: url(:/images/PlayComponent/progress_volume_bg.png);}\n"
             "QSlider::sub-page:horizontal{border-image: url(:/images/PlayComponent/progress_volume_bg_sel.png);}\n")
      .arg(grooveHeight);
}
