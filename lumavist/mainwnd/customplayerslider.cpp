// Progress slider: painting of the groove, the handle and the repeat marks,
// and the pointer's value reports.
#include "customplayerslider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <cstdint>

namespace {
const QColor kPlayed(237, 209, 24, 255);
const QColor kRest(40, 58, 65, 255);
const QColor kBeforeA(106, 91, 10, 255);
const QColor kAToB(83, 108, 136, 255);

// A band from column left to column right, both included.
void Band(QPainter& p, int left, int right, int height, const QColor& c) {
  // A rectangle built from two corner points includes both: left 0, right 9 and height 4 fill ten
  // columns and rows 0 to 3.
  p.fillRect(QRect(QPoint(left, 0), QPoint(right, height - 1)), c);
}
}  // namespace

CustomPlayerSlider::CustomPlayerSlider(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {}

CustomPlayerSlider::~CustomPlayerSlider() = default;

// Call this before relying on any drawing: without the groove UpdateSlider returns false and
// PixelOf gives 0. Tracking makes moves without a held button arrive, which the hover reports
// need.
bool CustomPlayerSlider::Init() {
  SetupUI();
  InitPoint();
  setMouseTracking(true);
  return true;
}

bool CustomPlayerSlider::SetupUI() {
  setMinimumSize(0, 24);
  setMaximumSize(16777215, 24);
  if (!m_pHLayout) {
    m_pHLayout = new QHBoxLayout(this);
    m_pHLayout->setSpacing(0);
    // Of the fixed height of 24, the margins of 15 above and 5 below leave a groove 4 pixels high.
    m_pHLayout->setContentsMargins(8, 15, 8, 5);
    m_pHLayout->setObjectName(QStringLiteral("m_pHLayout"));
  }
  if (!m_pLabelGroove) {
    m_pLabelGroove = new QLabel(this);
    m_pLabelGroove->setMouseTracking(true);
    m_pHLayout->addWidget(m_pLabelGroove);
  }
  return m_pHLayout && m_pLabelGroove;
}

bool CustomPlayerSlider::InitPoint() {
  if (!m_pLabelPoint) m_pLabelPoint = new QLabel(this);
  const QPixmap pix(QStringLiteral(":/Resources/progress_point.png"));
  m_pLabelPoint->setPixmap(pix);
  m_pLabelPoint->resize(pix.size());
  // The handle lies over the groove, so a press on it has to pass through to the slider to start a
  // drag.
  m_pLabelPoint->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_pLabelPoint->hide();
  return true;
}

void CustomPlayerSlider::SetMinimum(int value) {
  m_nMinimum = value;
  UpdateSlider();
}

void CustomPlayerSlider::SetMaximum(int value) {
  m_nMaximum = value;
  UpdateSlider();
}

// A value outside the range is dropped, not clamped, so set the range first: with the default
// maximum of 100, SetValue(500) changes nothing.
void CustomPlayerSlider::SetValue(int value) {
  if (value < m_nMinimum || value > m_nMaximum) return;
  m_nValue = value;
  UpdateSlider();
}

bool CustomPlayerSlider::SetRepeatAPoint(unsigned int value) {
  if (value < static_cast<unsigned int>(m_nMinimum) || value > static_cast<unsigned int>(m_nMaximum)) return false;
  m_nAPoint = value;
  m_bAPointSet = true;
  UpdateSlider();
  return true;
}

// B without A puts A at 0, because the repeat stretch is painted only when both marks are set. A
// refused value leaves both marks as they were.
bool CustomPlayerSlider::SetRepeatBPoint(unsigned int value) {
  if (value < static_cast<unsigned int>(m_nMinimum) || value > static_cast<unsigned int>(m_nMaximum)) return false;
  m_nBPoint = value;
  m_bBPointSet = true;
  if (!m_bAPointSet) {
    m_nAPoint = 0;
    m_bAPointSet = true;
  }
  UpdateSlider();
  return true;
}

// Only the flags are cleared. The old numbers stay readable through the getters but are neither
// drawn nor used as drag limits.
bool CustomPlayerSlider::ClearRepeatPoints() {
  if (m_bAPointSet || m_bBPointSet) {
    m_bAPointSet = false;
    m_bBPointSet = false;
    UpdateSlider();
  }
  return true;
}

// Switching off also drops the repeat marks, and switching on again does not bring them back.
bool CustomPlayerSlider::SetActive(bool active) {
  if (active == m_bActive) return true;
  m_bActive = active;
  if (!active) ClearRepeatPoints();
  UpdateSlider();
  return true;
}

// Takes the distance from the minimum, not the value itself, and cuts the result to a whole pixel.
// On a groove 200 wide with range 0 to 100, offset 25 gives 50. An empty range gives 0 instead of
// dividing by zero.
int CustomPlayerSlider::PixelOf(double offset) const {
  if (!m_pLabelGroove) return 0;
  const double span = static_cast<double>(m_nMaximum) - static_cast<double>(m_nMinimum);
  const float r = span != 0.0 ? static_cast<float>(offset / span) : 0.0f;
  return static_cast<int>(m_pLabelGroove->width() * r);
}

QLabel* CustomPlayerSlider::MakeMark(const QString& image) {
  QLabel* label = new QLabel(this);
  const QPixmap pix(image);
  label->setPixmap(pix);
  label->resize(pix.size());
  label->setMouseTracking(true);
  label->hide();
  return label;
}

// The setters and a resize end here, so marks, bands and handle are all worked out from the same
// state. The marks are made on the first call, B before A, which stacks A on top where they
// overlap.
bool CustomPlayerSlider::UpdateSlider() {
  if (!m_pLabelBPoint) m_pLabelBPoint = MakeMark(QStringLiteral(":/Resources/progress_cycle_2.png"));
  if (!m_pLabelAPoint) m_pLabelAPoint = MakeMark(QStringLiteral(":/Resources/progress_cycle_1.png"));
  if (!m_pLabelAPoint || !m_pLabelBPoint || !m_pLabelGroove) return false;

  // Marks are unsigned, the value signed; both are offset from the minimum.
  const int xA = PixelOf(static_cast<double>(m_nAPoint - static_cast<unsigned int>(m_nMinimum)));
  const int xB = PixelOf(static_cast<double>(m_nBPoint - static_cast<unsigned int>(m_nMinimum)));
  const int xV = PixelOf(static_cast<double>(static_cast<int64_t>(m_nValue) - m_nMinimum));

  if (m_bAPointSet) {
    m_pLabelAPoint->move(xA, 0);
    m_pLabelAPoint->show();
  } else {
    m_pLabelAPoint->hide();
  }
  if (m_bBPointSet) {
    m_pLabelBPoint->move(xB, 0);
    m_pLabelBPoint->show();
  } else {
    m_pLabelBPoint->hide();
  }

  const QSize size = m_pLabelGroove->size();
  // A groove without a size would give a null pixmap, which cannot be painted on.
  if (size.width() > 0 && size.height() > 0) {
    QPixmap pix(size);
    pix.fill(kRest);
    QPainter p(&pix);
    const int w = size.width(), h = size.height();
    if (!m_bActive) {
      Band(p, 0, w - 1, h, kRest);
    } else if (m_bAPointSet && m_bBPointSet) {
      // With width 200, range 0 to 100, A 20, value 50 and B 80, the bands run 0 to 40, 40 to 100,
      // 100 to 160 and 160 to 199. Neighbours share a column, and the later band wins it.
      Band(p, 0, xA, h, kBeforeA);
      Band(p, xA, xV, h, kPlayed);
      Band(p, xV, xB, h, kAToB);
      Band(p, xB, w - 1, h, kRest);
    } else {
      Band(p, 0, xV, h, kPlayed);
      Band(p, xV, w - 1, h, kRest);
    }
    // Painting has to finish before the label takes its copy of the pixmap.
    p.end();
    m_pLabelGroove->setPixmap(pix);
  }
  UpdatePointPos(m_bHover);
  return true;
}

// Centres the handle on the value's pixel, in slider coordinates. With the groove at x 8, y 15 and
// 4 high, a 12 by 12 handle for pixel 50 goes to x 52, y 11. An inactive slider keeps it hidden
// whatever is asked.
void CustomPlayerSlider::UpdatePointPos(bool show) {
  if (!m_pLabelPoint || !m_pLabelGroove) return;
  const QPoint g = m_pLabelGroove->mapTo(this, QPoint(0, 0));
  const int xV = PixelOf(static_cast<double>(static_cast<int64_t>(m_nValue) - m_nMinimum));
  m_pLabelPoint->move(g.x() + xV - m_pLabelPoint->width() / 2,
                      g.y() - (m_pLabelPoint->height() - m_pLabelGroove->height()) / 2);
  m_pLabelPoint->setVisible(show && m_bActive);
  if (show && m_bActive) m_pLabelPoint->raise();
}

// Two extra rows above and below make the thin groove easier to hit; the width stays exact.
QRect CustomPlayerSlider::GetGrooveRect() const {
  if (!m_pLabelGroove) return QRect();
  QRect r(m_pLabelGroove->mapTo(this, QPoint(0, 0)), m_pLabelGroove->size());
  r.setTop(r.top() - 2);
  r.setBottom(r.bottom() + 2);
  return r;
}

// The reverse of PixelOf, looking only at x. With the groove at x 8, width 200 and range 0 to 100,
// x 58 gives 25. Both ends count, so x 208, one column past the groove, gives 100, while the last
// column, 207, gives 99. On false the output is left untouched.
bool CustomPlayerSlider::GetValueByPos(QPoint pos, unsigned int& value) const {
  if (!m_pLabelGroove || m_pLabelGroove->width() <= 0) return false;
  const int gx = m_pLabelGroove->mapTo(this, QPoint(0, 0)).x();
  const float f = static_cast<float>(static_cast<double>(pos.x() - gx) / m_pLabelGroove->width());
  if (f < 0.0f || f > 1.0f) return false;
  const double span = static_cast<double>(m_nMaximum) - static_cast<double>(m_nMinimum);
  const int64_t v = static_cast<int64_t>(span * f + m_nMinimum);
  if (v < m_nMinimum || v > m_nMaximum) return false;
  value = static_cast<unsigned int>(v);
  return true;
}

// Stores the value without redrawing or signalling; the mouse handlers do both afterwards.
bool CustomPlayerSlider::SetValueByPos(QPoint pos) {
  unsigned int v = 0;
  if (!GetValueByPos(pos, v)) return false;
  m_nValue = static_cast<int>(v);
  return true;
}

void CustomPlayerSlider::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The marks are tested before the groove, so a press on one starts a drag and does not seek.
  // Where both overlap, A is taken, the one drawn on top.
  if (m_bAPointSet && m_pLabelAPoint && m_pLabelAPoint->geometry().contains(event->pos())) {
    m_bDragAPoint = true;
    return;
  }
  if (m_bBPointSet && m_pLabelBPoint && m_pLabelBPoint->geometry().contains(event->pos())) {
    m_bDragBPoint = true;
    return;
  }
  if (GetGrooveRect().contains(event->pos()) && SetValueByPos(event->pos())) {
    m_bPressed = true;
    emit Sig_MousePress();
    UpdateSlider();
    emit Sig_ChangeValue(m_nValue);
  }
}

void CustomPlayerSlider::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  unsigned int v = 0;
  // The position is reported on every move, button or not; off the ends of the groove the false
  // report carries zeros.
  if (GetValueByPos(event->pos(), v))
    emit Sig_MouseMoveValue(true, event->globalPos(), v);
  else
    emit Sig_MouseMoveValue(false, QPoint(0, 0), 0);
  // A move event has no button of its own, so the held buttons are tested.
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (m_bPressed && SetValueByPos(event->pos())) {
    UpdateSlider();
    emit Sig_ChangeValue(m_nValue);
    return;
  }
  // A drag beyond either end stops here and keeps the last value reached.
  if (!GetValueByPos(event->pos(), v)) return;
  // A has to stay below B: with B at 80, A can be dragged to 79 at most. Only the wish is
  // signalled; the mark moves when SetRepeatAPoint is called.
  if (m_bDragAPoint && v != m_nAPoint && (!m_bBPointSet || v < m_nBPoint)) {
    emit Sig_ChangeRepeatValue(true, v);
  } else if (m_bDragBPoint && v != m_nBPoint && (!m_bAPointSet || v > m_nAPoint)) {
    emit Sig_ChangeRepeatValue(false, v);
  }
}

// Any button's release ends all drags and is reported, so Sig_MouseRelease can come without a
// Sig_MousePress before it.
void CustomPlayerSlider::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  m_bDragAPoint = false;
  m_bDragBPoint = false;
  m_bPressed = false;
  emit Sig_MouseRelease();
}

void CustomPlayerSlider::enterEvent(QEvent* event) {
  QWidget::enterEvent(event);
  m_bHover = true;
}

void CustomPlayerSlider::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_bHover = false;
}

void CustomPlayerSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateSlider();
}

// A QWidget subclass with its own paint event has to draw this primitive itself, or a style sheet
// background would not appear.
void CustomPlayerSlider::paintEvent(QPaintEvent*) {
  QStyleOption opt;
  opt.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}
