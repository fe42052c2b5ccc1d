#include "skinbutton.h"

#include <QFontMetrics>
#include <QPainter>

#include "fontsubst.h"

using widgetry::kSkinDisabled;
using widgetry::kSkinHover;
using widgetry::kSkinNormal;
using widgetry::kSkinPressed;

namespace {

int ChooseState(bool enabled, bool noDisabled, bool selected, bool pressed, bool noHover,
                bool hover) {
  if (!enabled && !noDisabled) return kSkinDisabled;
  if (selected || pressed) return kSkinPressed;
  if (noHover || !hover) return kSkinNormal;
  return kSkinHover;
}

// The state strips of a new image, the flags kept even when it fails.
bool LoadStrips(const QString& path, bool noDisabled, bool noHover, bool& keptNoDisabled,
                bool& keptNoHover, widgetry::SkinStrips& strips) {
  strips = widgetry::SkinStrips();
  keptNoDisabled = noDisabled;
  keptNoHover = noHover;
  return widgetry::CutSkinStrips(path, noDisabled, noHover, strips);
}

bool ChangeSelected(QWidget* w, bool& kept, bool selected) {
  if (selected != kept) {
    kept = selected;
    w->update();
  }
  return true;
}

bool g_bCenterFontSet = false;

}  // namespace

QFont CSkinButton::m_fontCenterText;

// ---------------------------------------------------------------- CSkinButton

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("CSkinButton"));
}

CSkinButton::~CSkinButton() = default;

bool CSkinButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  if (path == m_strBitmapPath) return true;
  if (!LoadStrips(path, bNoDisabled, bNoHover, m_bNoDisabled, m_bNoHover, m_strips)) return false;
  m_strBitmapPath = path;
  setFixedSize(m_strips.width, m_strips.height);
  m_bSelected = false;
  update();
  return true;
}

bool CSkinButton::SetCenterWndText(QString text, QFont font, QColor normal, QColor hover,
                                   QColor pressed, QColor disabled) {
  m_center.text = text;
  m_center.font = font;
  m_center.SetColours(normal, hover, pressed, disabled);
  update();
  return true;
}

bool CSkinButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                   QColor hover, QColor pressed, QColor disabled,
                                   QFlags<Qt::AlignmentFlag> align) {
  if (!m_bottom.SetInRect(text, rect, font, normal, hover, pressed, disabled, align)) return false;
  update();
  return true;
}

void CSkinButton::SetToolTipText(QString text) { widgetry::ApplyToolTip(this, m_strToolTip, text); }

bool CSkinButton::SetSelected(bool selected) { return ChangeSelected(this, m_bSelected, selected); }

void CSkinButton::SetFont(QFont font) {
  m_fontCenterText = font;
  g_bCenterFontSet = true;
}

void CSkinButton::enterEvent(QEvent*) {
  m_bHover = true;
  update();
}

void CSkinButton::leaveEvent(QEvent*) {
  m_bHover = false;
  m_bPressed = false;
  update();
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
  m_bPressed = true;
  QPushButton::mousePressEvent(event);
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* event) {
  m_bPressed = false;
  QPushButton::mouseReleaseEvent(event);
}

void CSkinButton::paintEvent(QPaintEvent*) {
  const int state =
      ChooseState(isEnabled(), m_bNoDisabled, m_bSelected, m_bPressed, m_bNoHover, m_bHover);
  QPainter painter(this);
  const QPixmap& strip = m_strips.Of(state);
  if (!strip.isNull()) painter.drawPixmap(rect(), strip);
  if (!m_center.text.isEmpty()) {
    painter.setPen(m_center.colour[state]);
    painter.setFont(g_bCenterFontSet ? m_fontCenterText : m_center.font);
    painter.drawText(rect(), Qt::AlignCenter, m_center.text);
  }
  m_bottom.Paint(painter, state);
}

// ---------------------------------------------------------- StretchSkinButton

StretchSkinButton::StretchSkinButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("CSkinButton"));
}

StretchSkinButton::~StretchSkinButton() = default;

bool StretchSkinButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  if (path == m_strBitmapPath) return true;
  if (!LoadStrips(path, bNoDisabled, bNoHover, m_bNoDisabled, m_bNoHover, m_strips)) return false;
  m_strBitmapPath = path;
  setFixedHeight(m_strips.height);
  m_bSelected = false;
  update();
  return true;
}

bool StretchSkinButton::SetCenterWndText(QString text, QFont font, QColor normal, QColor hover,
                                         QColor pressed, QColor disabled) {
  m_center.text = text;
  m_center.font = font;
  m_center.SetColours(normal, hover, pressed, disabled);
  update();
  return true;
}

bool StretchSkinButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                         QColor hover, QColor pressed, QColor disabled,
                                         QFlags<Qt::AlignmentFlag> align) {
  if (!m_bottom.SetInRect(text, rect, font, normal, hover, pressed, disabled, align)) return false;
  update();
  return true;
}

void StretchSkinButton::SetToolTipText(QString text) {
  widgetry::ApplyToolTip(this, m_strToolTip, text);
}

bool StretchSkinButton::SetSelected(bool selected) {
  return ChangeSelected(this, m_bSelected, selected);
}

void StretchSkinButton::enterEvent(QEvent*) {
  m_bHover = true;
  update();
}

void StretchSkinButton::leaveEvent(QEvent*) {
  m_bHover = false;
  m_bPressed = false;
  update();
}

void StretchSkinButton::mousePressEvent(QMouseEvent* event) {
  m_bPressed = true;
  QPushButton::mousePressEvent(event);
}

void StretchSkinButton::mouseReleaseEvent(QMouseEvent* event) {
  m_bPressed = false;
  QPushButton::mouseReleaseEvent(event);
}

void StretchSkinButton::paintEvent(QPaintEvent*) {
  const int state =
      ChooseState(isEnabled(), m_bNoDisabled, m_bSelected, m_bPressed, m_bNoHover, m_bHover);
  QPainter painter(this);
  const QPixmap& strip = m_strips.Of(state);
  if (!strip.isNull()) painter.drawPixmap(rect(), strip);
  m_center.PaintIn(painter, rect(), state);
  m_bottom.Paint(painter, state);
}

// ------------------------------------------------------------- COrvSkinButton

COrvSkinButton::COrvSkinButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  m_clrCenter = QColor(255, 255, 255, 255);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("COrvSkinButton"));
}

COrvSkinButton::~COrvSkinButton() = default;

bool COrvSkinButton::SetBkBitmap(QString path) {
  widgetry::SkinStrips strips;
  m_pixBk[0] = m_pixBk[1] = QPixmap();
  if (!widgetry::CutSkinStrips(path, false, false, strips)) return false;
  m_pixBk[0] = strips.normal;
  m_pixBk[1] = strips.hover;
  m_nBkWidth = strips.width;
  m_nBkHeight = strips.height;
  return true;
}

bool COrvSkinButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  if (path == m_strBitmapPath) return true;
  if (!LoadStrips(path, bNoDisabled, bNoHover, m_bNoDisabled, m_bNoHover, m_strips)) return false;
  m_strBitmapPath = path;
  m_bSelected = false;
  update();
  return true;
}

bool COrvSkinButton::SetCenterWndText(QString text, QColor color, QFont font) {
  m_strCenterText = text;
  m_clrCenter = color;
  m_fontCenter = font;
  setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 2 * m_strips.width, m_nBkHeight);
  update();
  return true;
}

bool COrvSkinButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                      QColor hover, QColor pressed, QColor disabled) {
  if (!m_bottom.SetInRect(text, rect, font, normal, hover, pressed, disabled)) return false;
  update();
  return true;
}

void COrvSkinButton::SetToolTipText(QString text) { widgetry::ApplyToolTip(this, m_strToolTip, text); }

bool COrvSkinButton::SetSelected(bool selected) { return ChangeSelected(this, m_bSelected, selected); }

void COrvSkinButton::enterEvent(QEvent*) {
  m_bHover = true;
  update();
}

void COrvSkinButton::leaveEvent(QEvent*) {
  m_bHover = false;
  m_bSelected = false;
  update();
}

void COrvSkinButton::mousePressEvent(QMouseEvent* event) { QPushButton::mousePressEvent(event); }

void COrvSkinButton::mouseReleaseEvent(QMouseEvent* event) {
  QPushButton::mouseReleaseEvent(event);
  m_bSelected = true;
  m_bHover = false;
  update();
}

void COrvSkinButton::paintEvent(QPaintEvent*) {
  int state = kSkinNormal;
  if (!isEnabled() && !m_bNoDisabled)
    state = kSkinDisabled;
  else if (m_bHover && !m_strips.hover.isNull())
    state = kSkinHover;
  else if (m_bSelected)
    state = kSkinPressed;
  QPainter painter(this);
  const QPixmap& strip = m_strips.Of(state);
  if (!strip.isNull()) painter.drawPixmap(QRect(1, 1, 16, 16), strip);
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter);
    painter.setFont(m_fontCenter);
    painter.drawText(QPoint(20, 13), m_strCenterText);
  }
  m_bottom.Paint(painter, state);
}
