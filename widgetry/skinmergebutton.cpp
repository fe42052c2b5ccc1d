#include "skinmergebutton.h"

#include <QPainter>

#include "fontsubst.h"
#include "skinstrips.h"

SkinMergeButton::SkinMergeButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  setFocusPolicy(Qt::NoFocus);
}

SkinMergeButton::~SkinMergeButton() = default;

bool SkinMergeButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  if (path == m_strBitmapPath) return true;
  m_pixNormal = m_pixHover = m_pixPressed = m_pixDisabled = QPixmap();
  m_bNoDisabled = bNoDisabled;
  m_bNoHover = bNoHover;
  widgetry::SkinStrips strips;
  if (!widgetry::CutSkinStrips(path, bNoDisabled, bNoHover, strips)) return false;
  m_pixNormal = strips.normal;
  m_pixHover = strips.hover;
  m_pixPressed = strips.pressed;
  m_pixDisabled = strips.disabled;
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
  if (rect.width() <= 0 || rect.height() <= 0) return false;
  m_strBottomText = text;
  m_rcBottom = rect;
  m_fontBottom = font;
  m_clrBottom[0] = normal;
  m_clrBottom[1] = hover;
  m_clrBottom[2] = selected;
  m_clrBottom[3] = disabled;
  update();
  return true;
}

void SkinMergeButton::SetToolTipText(QString text) {
  if (!text.isEmpty()) {
    m_strToolTip = text;
    setToolTip(text);
  } else if (!m_strToolTip.isEmpty()) {
    setToolTip(m_strToolTip);
  }
}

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
  const QPixmap* icon = &m_pixNormal;
  int state = 0;
  if (!isEnabled() && !m_bNoDisabled) {
    icon = &m_pixDisabled;
    state = 3;
  } else if (!m_bNoHover && m_bHover) {
    icon = &m_pixHover;
    state = 1;
  } else if (m_bSelected) {
    icon = &m_pixPressed;
    state = 2;
  }
  if (!icon->isNull()) painter.drawPixmap(QRect(4, 4, 16, 16), *icon);
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter);
    painter.setFont(m_fontCenter);
    painter.drawText(QPoint(25, 17), m_strCenterText);
  }
  if (!m_strBottomText.isEmpty()) {
    painter.setPen(m_clrBottom[state]);
    painter.setFont(m_fontBottom);
    painter.drawText(m_rcBottom, Qt::AlignCenter, m_strBottomText);
  }
}
