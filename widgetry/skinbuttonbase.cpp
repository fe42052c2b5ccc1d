/*
 * Turns mouse, enabled and selection changes into one of the four skin states and draws that
 * state's strip. SetBitmap cuts the image and lets the subclass size itself through FitToStrips.
 * The event handlers set flags, and a subclass's paintEvent reads them through one of the two
 * state functions.
 */
#include "skinbuttonbase.h"

#include <QPainter>

#include "fontsubst.h"

using widgetry::kSkinDisabled;
using widgetry::kSkinHover;
using widgetry::kSkinNormal;
using widgetry::kSkinPressed;

SkinButtonBase::SkinButtonBase(QWidget* parent) : QPushButton(parent) {
  widgetry::EnsureFontSubstitutes();
  setFocusPolicy(Qt::NoFocus);
}

SkinButtonBase::~SkinButtonBase() = default;

bool SkinButtonBase::SetBitmap(QString path, bool bNoDisabled, bool bNoHover) {
  if (path == m_strBitmapPath) return true;
  m_strips = widgetry::SkinStrips();
  m_bNoDisabled = bNoDisabled;
  m_bNoHover = bNoHover;
  if (!widgetry::CutSkinStrips(path, bNoDisabled, bNoHover, m_strips)) return false;
  m_strBitmapPath = path;
  // Has to follow the cut, since an override reads the new width and height from m_strips.
  FitToStrips();
  m_bSelected = false;
  update();
  return true;
}

void SkinButtonBase::FitToStrips() {}

bool SkinButtonBase::SetBottomWndText(QString text, QRect rect, QFont font, QColor normal,
                                      QColor hover, QColor pressed, QColor disabled,
                                      QFlags<Qt::AlignmentFlag> align) {
  if (!m_bottom.SetInRect(text, rect, font, normal, hover, pressed, disabled, align)) return false;
  update();
  return true;
}

void SkinButtonBase::SetToolTipText(QString text) {
  widgetry::ApplyToolTip(this, m_strToolTip, text);
}

bool SkinButtonBase::SetSelected(bool selected) {
  if (selected != m_bSelected) {
    m_bSelected = selected;
    update();
  }
  return true;
}

int SkinButtonBase::PressedFirstState() const {
  // Without a disabled strip, a disabled button goes on to the states below, so a selected one
  // gets kSkinPressed.
  if (!isEnabled() && !m_bNoDisabled) return kSkinDisabled;
  if (m_bSelected || m_bPressed) return kSkinPressed;
  if (m_bNoHover || !m_bHover) return kSkinNormal;
  return kSkinHover;
}

int SkinButtonBase::HoverFirstState(bool hoverShown) const {
  if (!isEnabled() && !m_bNoDisabled) return kSkinDisabled;
  // m_bPressed is not read here, so holding the button down does not change its look, and a
  // selected button under the pointer shows hover.
  if (m_bHover && hoverShown) return kSkinHover;
  if (m_bSelected) return kSkinPressed;
  return kSkinNormal;
}

void SkinButtonBase::PaintStrip(QPainter& painter, int state, const QRect& where) const {
  const QPixmap& strip = m_strips.Of(state);
  if (!strip.isNull()) painter.drawPixmap(where, strip);
}

void SkinButtonBase::enterEvent(QEvent*) {
  m_bHover = true;
  update();
}

void SkinButtonBase::leaveEvent(QEvent*) {
  m_bHover = false;
  m_bPressed = false;
  update();
}

void SkinButtonBase::mousePressEvent(QMouseEvent* event) {
  // Set before the base call, because QPushButton repaints and emits pressed() inside it.
  m_bPressed = true;
  QPushButton::mousePressEvent(event);
}

void SkinButtonBase::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared first for the same reason: clicked() handlers run inside the base call.
  m_bPressed = false;
  QPushButton::mouseReleaseEvent(event);
}
