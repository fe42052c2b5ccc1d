#include "skinmergebutton.h"

#include <QPainter>

#include "fontsubst.h"

SkinMergeButton::SkinMergeButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  setFocusPolicy(Qt::NoFocus);
}

SkinMergeButton::~SkinMergeButton() = default;

bool SkinMergeButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  if (path == m_strBitmapPath) return true;
  m_strips = widgetry::SkinStrips();
  m_bNoDisabled = bNoDisabled;
  m_bNoHover = bNoHover;
  if (!widgetry::CutSkinStrips(path, bNoDisabled, bNoHover, m_strips)) return false;
  m_strBitmapPath = path;
  m_bSelected = false;
  update();
  return true;
}

bool SkinMergeButton::SetBkBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  m_pixBackground = QPixmap();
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

bool SkinMergeButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                       QColor hover, QColor selected, QColor disabled) {
  if (!m_bottom.SetInRect(text, rect, font, normal, hover, selected, disabled)) return false;
  update();
  return true;
}

void SkinMergeButton::SetToolTipText(QString text) { widgetry::ApplyToolTip(this, m_strToolTip, text); }

bool SkinMergeButton::SetSelected(bool selected) {
  if (selected != m_bSelected) {
    m_bSelected = selected;
    update();
  }
  return true;
}

void SkinMergeButton::mousePressEvent(QMouseEvent* event) { QPushButton::mousePressEvent(event); }

void SkinMergeButton::mouseReleaseEvent(QMouseEvent* event) {
  QPushButton::mouseReleaseEvent(event);
}

void SkinMergeButton::enterEvent(QEvent*) {
  m_bHover = true;
  update();
}

void SkinMergeButton::leaveEvent(QEvent*) {
  m_bHover = false;
  update();
}

void SkinMergeButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_pixBackground.isNull()) painter.drawPixmap(rect(), m_pixBackground);
  int state = widgetry::kSkinNormal;
  if (!isEnabled() && !m_bNoDisabled)
    state = widgetry::kSkinDisabled;
  else if (!m_bNoHover && m_bHover)
    state = widgetry::kSkinHover;
  else if (m_bSelected)
    state = widgetry::kSkinPressed;
  const QPixmap& icon = m_strips.Of(state);
  if (!icon.isNull()) painter.drawPixmap(QRect(4, 4, 16, 16), icon);
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter);
    painter.setFont(m_fontCenter);
    painter.drawText(QPoint(25, 17), m_strCenterText);
  }
  m_bottom.Paint(painter, state);
}
