// What every skinned button paints besides its state pictures: texts in one
// colour per state, and the tool tip it falls back to.
#pragma once
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <Qt>

class QPainter;
class QWidget;

namespace widgetry {

enum SkinState { kSkinNormal = 0, kSkinHover = 1, kSkinPressed = 2, kSkinDisabled = 3 };

struct SkinText {
  QString text;
  QRect rect;
  QFont font;
  QColor colour[4];  // by SkinState
  Qt::Alignment align = Qt::AlignCenter;

  SkinText();
  void SetColours(const QColor& normal, const QColor& hover, const QColor& pressed,
                  const QColor& disabled);
  // A caption drawn in the rectangle its owner gives; rectangle and alignment
  // are left as they are.
  void SetCaption(const QString& t, const QFont& f, const QColor& normal, const QColor& hover,
                  const QColor& pressed, const QColor& disabled);
  // A text in a rectangle of its own; false, keeping the old one, for an
  // empty rectangle.
  bool SetInRect(const QString& t, const QRect& r, const QFont& f, const QColor& normal,
                 const QColor& hover, const QColor& pressed, const QColor& disabled,
                 Qt::Alignment a = Qt::AlignCenter);
  // Draws the text, if any, in the given rectangle with the state's colour.
  void PaintIn(QPainter& painter, const QRect& r, int state) const;
  void Paint(QPainter& painter, int state) const { PaintIn(painter, rect, state); }
};

// A non-empty text becomes the widget's tool tip and is kept; an empty one
// puts the kept text back.
void ApplyToolTip(QWidget* widget, QString& kept, const QString& text);

}  // namespace widgetry
