#include "skinbutton.h"

#include <QFontMetrics>
#include <QPainter>

#include "fontsubst.h"
#include "skinstrips.h"

namespace {

enum { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

int ChooseState(bool enabled, bool noDisabled, bool selected, bool pressed, bool noHover,
                bool hover) {
  if (!enabled && !noDisabled) return kDisabled;
  if (selected || pressed) return kPressed;
  if (noHover || !hover) return kNormal;
  return kHover;
}

const QPixmap& StripOf(int state, const QPixmap& n, const QPixmap& h, const QPixmap& p,
                       const QPixmap& d) {
  switch (state) {
    case kHover: return h;
    case kPressed: return p;
    case kDisabled: return d;
    default: return n;
  }
}

bool g_bCenterFontSet = false;

}  // namespace

QFont CSkinButton::m_fontCenterText;

// ---------------------------------------------------------------- CSkinButton

CSkinButton::CSkinButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  for (auto& c : m_clrCenter) c = QColor(255, 255, 255, 255);
  for (auto& c : m_clrBottom) c = QColor(255, 255, 255, 255);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("CSkinButton"));
}

CSkinButton::~CSkinButton() = default;

bool CSkinButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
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
  setFixedSize(strips.width, strips.height);
  m_bSelected = false;
  update();
  return true;
}

bool CSkinButton::SetCenterWndText(QString text, QFont font, QColor normal, QColor hover,
                                   QColor pressed, QColor disabled) {
  m_strCenterText = text;
  m_fontCaption = font;
  m_clrCenter[kNormal] = normal;
  m_clrCenter[kHover] = hover;
  m_clrCenter[kPressed] = pressed;
  m_clrCenter[kDisabled] = disabled;
  update();
  return true;
}

bool CSkinButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                   QColor hover, QColor pressed, QColor disabled,
                                   QFlags<Qt::AlignmentFlag> align) {
  if (rect.width() <= 0 || rect.height() <= 0) return false;
  m_strBottomText = text;
  m_rcBottom = rect;
  m_fontBottom = font;
  m_clrBottom[kNormal] = normal;
  m_clrBottom[kHover] = hover;
  m_clrBottom[kPressed] = pressed;
  m_clrBottom[kDisabled] = disabled;
  m_alignBottom = align;
  update();
  return true;
}

void CSkinButton::SetToolTipText(QString text) {
  if (!text.isEmpty()) {
    m_strToolTip = text;
    setToolTip(text);
  } else if (!m_strToolTip.isEmpty()) {
    setToolTip(m_strToolTip);
  }
}

bool CSkinButton::SetSelected(bool selected) {
  if (selected != m_bSelected) {
    m_bSelected = selected;
    update();
  }
  return true;
}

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
  const QPixmap& strip = StripOf(state, m_pixNormal, m_pixHover, m_pixPressed, m_pixDisabled);
  if (!strip.isNull()) painter.drawPixmap(rect(), strip);
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter[state]);
    painter.setFont(g_bCenterFontSet ? m_fontCenterText : m_fontCaption);
    painter.drawText(rect(), Qt::AlignCenter, m_strCenterText);
  }
  if (!m_strBottomText.isEmpty()) {
    painter.setPen(m_clrBottom[state]);
    painter.setFont(m_fontBottom);
    painter.drawText(m_rcBottom, m_alignBottom, m_strBottomText);
  }
}

// ---------------------------------------------------------- StretchSkinButton

StretchSkinButton::StretchSkinButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  for (auto& c : m_clrCenter) c = QColor(255, 255, 255, 255);
  for (auto& c : m_clrBottom) c = QColor(255, 255, 255, 255);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("CSkinButton"));
}

StretchSkinButton::~StretchSkinButton() = default;

bool StretchSkinButton::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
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
  setFixedHeight(strips.height);
  m_bSelected = false;
  update();
  return true;
}

bool StretchSkinButton::SetCenterWndText(QString text, QFont font, QColor normal, QColor hover,
                                         QColor pressed, QColor disabled) {
  m_strCenterText = text;
  m_fontCenterText = font;
  m_clrCenter[kNormal] = normal;
  m_clrCenter[kHover] = hover;
  m_clrCenter[kPressed] = pressed;
  m_clrCenter[kDisabled] = disabled;
  update();
  return true;
}

bool StretchSkinButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                         QColor hover, QColor pressed, QColor disabled,
                                         QFlags<Qt::AlignmentFlag> align) {
  if (rect.width() <= 0 || rect.height() <= 0) return false;
  m_strBottomText = text;
  m_rcBottom = rect;
  m_fontBottom = font;
  m_clrBottom[kNormal] = normal;
  m_clrBottom[kHover] = hover;
  m_clrBottom[kPressed] = pressed;
  m_clrBottom[kDisabled] = disabled;
  m_alignBottom = align;
  update();
  return true;
}

void StretchSkinButton::SetToolTipText(QString text) {
  if (!text.isEmpty()) {
    m_strToolTip = text;
    setToolTip(text);
  } else if (!m_strToolTip.isEmpty()) {
    setToolTip(m_strToolTip);
  }
}

bool StretchSkinButton::SetSelected(bool selected) {
  if (selected != m_bSelected) {
    m_bSelected = selected;
    update();
  }
  return true;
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
  const QPixmap& strip = StripOf(state, m_pixNormal, m_pixHover, m_pixPressed, m_pixDisabled);
  if (!strip.isNull()) painter.drawPixmap(rect(), strip);
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter[state]);
    painter.setFont(m_fontCenterText);
    painter.drawText(rect(), Qt::AlignCenter, m_strCenterText);
  }
  if (!m_strBottomText.isEmpty()) {
    painter.setPen(m_clrBottom[state]);
    painter.setFont(m_fontBottom);
    painter.drawText(m_rcBottom, m_alignBottom, m_strBottomText);
  }
}

// ------------------------------------------------------------- COrvSkinButton

COrvSkinButton::COrvSkinButton(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  m_clrCenter = QColor(255, 255, 255, 255);
  for (auto& c : m_clrBottom) c = QColor(255, 255, 255, 255);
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
  m_pixNormal = m_pixHover = m_pixPressed = m_pixDisabled = QPixmap();
  m_bNoDisabled = bNoDisabled;
  m_bNoHover = bNoHover;
  widgetry::SkinStrips strips;
  if (!widgetry::CutSkinStrips(path, bNoDisabled, bNoHover, strips)) return false;
  m_pixNormal = strips.normal;
  m_pixHover = strips.hover;
  m_pixPressed = strips.pressed;
  m_pixDisabled = strips.disabled;
  m_nStateWidth = strips.width;
  m_nStateHeight = strips.height;
  m_strBitmapPath = path;
  m_bSelected = false;
  update();
  return true;
}

bool COrvSkinButton::SetCenterWndText(QString text, QColor color, QFont font) {
  m_strCenterText = text;
  m_clrCenter = color;
  m_fontCenter = font;
  setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 2 * m_nStateWidth, m_nBkHeight);
  update();
  return true;
}

bool COrvSkinButton::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                      QColor hover, QColor pressed, QColor disabled) {
  if (rect.width() <= 0 || rect.height() <= 0) return false;
  m_strBottomText = text;
  m_rcBottom = rect;
  m_fontBottom = font;
  m_clrBottom[kNormal] = normal;
  m_clrBottom[kHover] = hover;
  m_clrBottom[kPressed] = pressed;
  m_clrBottom[kDisabled] = disabled;
  update();
  return true;
}

void COrvSkinButton::SetToolTipText(QString text) {
  if (!text.isEmpty()) {
    m_strToolTip = text;
    setToolTip(text);
  } else if (!m_strToolTip.isEmpty()) {
    setToolTip(m_strToolTip);
  }
}

bool COrvSkinButton::SetSelected(bool selected) {
  if (selected != m_bSelected) {
    m_bSelected = selected;
    update();
  }
  return true;
}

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
  int state = kNormal;
  if (!isEnabled() && !m_bNoDisabled)
    state = kDisabled;
  else if (m_bHover && !m_pixHover.isNull())
    state = kHover;
  else if (m_bSelected)
    state = kPressed;
  QPainter painter(this);
  const QPixmap& strip = StripOf(state, m_pixNormal, m_pixHover, m_pixPressed, m_pixDisabled);
  if (!strip.isNull()) painter.drawPixmap(QRect(1, 1, 16, 16), strip);
  if (!m_strCenterText.isEmpty()) {
    painter.setPen(m_clrCenter);
    painter.setFont(m_fontCenter);
    painter.drawText(QPoint(20, 13), m_strCenterText);
  }
  if (!m_strBottomText.isEmpty()) {
    painter.setPen(m_clrBottom[state]);
    painter.setFont(m_fontBottom);
    painter.drawText(m_rcBottom, Qt::AlignCenter, m_strBottomText);
  }
}
