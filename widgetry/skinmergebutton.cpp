/*
 * Paints the background, the state icon, the caption and the bottom text, in that order.
 * SetBkBitmap gives the button its fixed size, while the base class's SetBitmap loads the icon
 * strips and leaves the size alone, as FitToStrips is not overridden here.
 */
#include "skinmergebutton.h"

#include <QPainter>

SkinMergeButton::SkinMergeButton(QWidget* parent) : SkinButtonBase(parent) {}

SkinMergeButton::~SkinMergeButton() = default;

bool SkinMergeButton::SetBkBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  m_pixBackground = QPixmap();
  // SetBitmap writes these two flags as well, so the later call decides.
  m_bNoDisabled = bNoDisabled;
  m_bNoHover = bNoHover;
  widgetry::SkinStrips strips;
  if (!widgetry::CutSkinStrips(path, bNoDisabled, bNoHover, strips)) return false;
  m_pixBackground = strips.normal;
  m_nSliceHeight = strips.height;
  m_nSliceWidth = strips.width;
  setFixedSize(strips.width, strips.height);
  m_bSelected = false;
  update();
  return true;
}

bool SkinMergeButton::SetCenterWndText(QString text, QColor color, QFont font) {
  m_strCenterText = text;
  m_clrCenter = color;
  m_fontCenter = font;
  update();
  return true;
}

void SkinMergeButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_pixBackground.isNull()) painter.drawPixmap(rect(), m_pixBackground);
  const int state = HoverFirstState(!m_bNoHover);
  PaintStrip(painter, state, QRect(4, 4, 16, 16));
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter);
    painter.setFont(m_fontCenter);
    // The point is the left end of the baseline, five pixels clear of the icon, which covers x 4
    // to 19.
    painter.drawText(QPoint(25, 17), m_strCenterText);
  }
  m_bottom.Paint(painter, state);
}
