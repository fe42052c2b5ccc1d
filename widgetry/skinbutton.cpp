/*
 * Three buttons that share the mouse tracking and state choice of SkinButtonBase and differ in how
 * they take their size and paint. The setters store pictures, texts and colours; paintEvent then
 * works out one state and uses it for the strip and for the bottom text, which goes on top.
 * COrvSkinButton takes its size from its caption and both of its pictures, so the pictures have to
 * be loaded before the caption is set.
 */
#include "skinbutton.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

bool g_bCenterFontSet = false;

}  // namespace

QFont CSkinButton::m_fontCenterText;

// ---------------------------------------------------------------- CSkinButton

CSkinButton::CSkinButton(QWidget* parent) : SkinButtonBase(parent) {
  setObjectName(QStringLiteral("CSkinButton"));
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::FitToStrips() { setFixedSize(m_strips.width, m_strips.height); }

bool CSkinButton::SetCenterWndText(QString text, QFont font, QColor normal, QColor hover,
                                   QColor pressed, QColor disabled) {
  m_center.SetCaption(text, font, normal, hover, pressed, disabled);
  update();
  return true;
}

void CSkinButton::SetFont(QFont font) {
  m_fontCenterText = font;
  g_bCenterFontSet = true;
}

void CSkinButton::paintEvent(QPaintEvent*) {
  const int state = PressedFirstState();
  QPainter painter(this);
  PaintStrip(painter, state, rect());
  if (!m_center.text.isEmpty()) {
    painter.setPen(m_center.colour[state]);
    // The common font wins over the button's own. That is why the caption is painted here and not
    // through SkinText::PaintIn, which uses the stored font.
    painter.setFont(g_bCenterFontSet ? m_fontCenterText : m_center.font);
    painter.drawText(rect(), Qt::AlignCenter, m_center.text);
  }
  m_bottom.Paint(painter, state);
}

// ---------------------------------------------------------- StretchSkinButton

StretchSkinButton::StretchSkinButton(QWidget* parent) : SkinButtonBase(parent) {
  setObjectName(QStringLiteral("CSkinButton"));
}

StretchSkinButton::~StretchSkinButton() = default;

// Only the height is fixed; the width stays open, and PaintStrip stretches the strip across
// rect().
void StretchSkinButton::FitToStrips() { setFixedHeight(m_strips.height); }

bool StretchSkinButton::SetCenterWndText(QString text, QFont font, QColor normal, QColor hover,
                                         QColor pressed, QColor disabled) {
  m_center.SetCaption(text, font, normal, hover, pressed, disabled);
  update();
  return true;
}

void StretchSkinButton::paintEvent(QPaintEvent*) {
  const int state = PressedFirstState();
  QPainter painter(this);
  PaintStrip(painter, state, rect());
  m_center.PaintIn(painter, rect(), state);
  m_bottom.Paint(painter, state);
}

// ------------------------------------------------------------- COrvSkinButton

COrvSkinButton::COrvSkinButton(QWidget* parent) : SkinButtonBase(parent) {
  m_clrCenter = QColor(255, 255, 255, 255);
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

bool COrvSkinButton::SetCenterWndText(QString text, QColor color, QFont font) {
  m_strCenterText = text;
  m_clrCenter = color;
  m_fontCenter = font;
  // Two strip widths are added to the text: 50 pixels of text and 16 pixel strips give 50 + 32 =
  // 82. The height is 0 until SetBkBitmap has succeeded.
  setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 2 * m_strips.width, m_nBkHeight);
  update();
  return true;
}

// Leaving drops the selection this button takes on release.
void COrvSkinButton::leaveEvent(QEvent* event) {
  SkinButtonBase::leaveEvent(event);
  // The base call only schedules its repaint, so the cleared flag is in place when paintEvent
  // runs.
  m_bSelected = false;
}

void COrvSkinButton::mouseReleaseEvent(QMouseEvent* event) {
  SkinButtonBase::mouseReleaseEvent(event);
  m_bSelected = true;
  // HoverFirstState ranks hover above selection, so with the pointer still here the pressed strip
  // shows only once hover is off.
  m_bHover = false;
  update();
}

void COrvSkinButton::paintEvent(QPaintEvent*) {
  const int state = HoverFirstState(!m_strips.hover.isNull());
  QPainter painter(this);
  PaintStrip(painter, state, QRect(1, 1, 16, 16));
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter);
    painter.setFont(m_fontCenter);
    painter.drawText(QPoint(20, 13), m_strCenterText);
  }
  m_bottom.Paint(painter, state);
}
