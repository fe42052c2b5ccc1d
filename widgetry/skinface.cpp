/*
 * Holds a text with one colour per skin state and draws it in the colour of the state passed in; a
 * button fills it through SetCaption or SetInRect and paints it from its paintEvent.
 */
#include "skinface.h"

#include <QPainter>
#include <QWidget>

namespace widgetry {

SkinText::SkinText() {
  // A default QColor is invalid, so each state starts as opaque white.
  for (auto& c : colour) c = QColor(255, 255, 255, 255);
}

void SkinText::SetColours(const QColor& normal, const QColor& hover, const QColor& pressed,
                          const QColor& disabled) {
  colour[kSkinNormal] = normal;
  colour[kSkinHover] = hover;
  colour[kSkinPressed] = pressed;
  colour[kSkinDisabled] = disabled;
}

void SkinText::SetCaption(const QString& t, const QFont& f, const QColor& normal,
                          const QColor& hover, const QColor& pressed, const QColor& disabled) {
  text = t;
  font = f;
  SetColours(normal, hover, pressed, disabled);
}

bool SkinText::SetInRect(const QString& t, const QRect& r, const QFont& f, const QColor& normal,
                         const QColor& hover, const QColor& pressed, const QColor& disabled,
                         Qt::Alignment a) {
  if (r.width() <= 0 || r.height() <= 0) return false;
  text = t;
  rect = r;
  font = f;
  SetColours(normal, hover, pressed, disabled);
  align = a;
  return true;
}

void SkinText::PaintIn(QPainter& painter, const QRect& r, int state) const {
  if (text.isEmpty()) return;
  // The mask keeps the index within the four colours: 5 becomes 1.
  painter.setPen(colour[state & 3]);
  painter.setFont(font);
  painter.drawText(r, align, text);
}

void ApplyToolTip(QWidget* widget, QString& kept, const QString& text) {
  if (!text.isEmpty()) {
    kept = text;
    widget->setToolTip(text);
  } else if (!kept.isEmpty()) {
    // The caller owns kept. After "Play", an empty text shows "Play" again; with nothing kept, the
    // tool tip is left alone.
    widget->setToolTip(kept);
  }
}

}  // namespace widgetry
