/*
 * Keeps a begin and an end mark between 0 and a total and lets the user drag them. Setters and
 * drags store the marks and then call Repaint, which composes the track picture and places the two
 * cursors. A press picks a cursor, moves carry it along through ValueAt, which turns a screen
 * position into a value, and a release ends the drag. Drags emit Sig_ChangeValue, while SetValue
 * and SetTotal change the marks silently, so a caller can set a value without hearing it back.
 * InitCtrl has to run first, since painting and mouse handling return early until the child
 * widgets exist.
 */
#include "cutadjustbar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>
#include <new>

namespace {
const char kTrackGrey[] = ":/Resources/progress_volume_bg.png";
const char kTrackActive[] = ":/Resources/progress_volume_bg_sel.png";
const char kCursorSelected[] = ":/Resources/SnipperCursor_sel.png";
const char kCursorOther[] = ":/Resources/SnipperCursor_nor.png";
const QColor kOutside(40, 58, 65, 255);
}  // namespace

CutAdjustBar::CutAdjustBar(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {}

CutAdjustBar::~CutAdjustBar() {
  // Deleting a child also takes it out of this widget's child list, so the QWidget destructor does
  // not delete it a second time.
  if (m_pLayout && m_pLabelProgress) m_pLayout->removeWidget(m_pLabelProgress);
  delete m_pLayout;
  delete m_pLabelProgress;
  delete m_pLabelCursorEnd;
  delete m_pLabelCursorBegin;
}

bool CutAdjustBar::InitCtrl() {
  setObjectName(QStringLiteral("pThis"));
  setMinimumSize(0, 30);
  setMaximumSize(16777215, 30);
  // Parts that already exist are kept, so a call that failed half-way can be repeated.
  if (!m_pLayout) {
    m_pLayout = new (std::nothrow) QVBoxLayout(this);
    if (!m_pLayout) return false;
    m_pLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_pLayout->setSpacing(0);
    // Of the fixed height of 30, the margins 22 and 4 leave exactly the 4 pixels of the track.
    m_pLayout->setContentsMargins(7, 22, 7, 4);
  }
  if (!m_pLabelProgress) {
    m_pLabelProgress = new (std::nothrow) QLabel(this);
    if (!m_pLabelProgress) return false;
    m_pLabelProgress->setMinimumSize(0, 4);
    m_pLabelProgress->setMaximumSize(16777215, 4);
    m_pLayout->addWidget(m_pLabelProgress);
  }
  for (auto* cursor : {&m_pLabelCursorEnd, &m_pLabelCursorBegin}) {
    if (*cursor) continue;
    *cursor = new (std::nothrow) QLabel(this);
    if (!*cursor) return false;
    (*cursor)->setGeometry(cursor == &m_pLabelCursorEnd ? 110 : 30, 0, 14, 20);
    (*cursor)->setFixedSize(14, 20);
  }
  return true;
}

bool CutAdjustBar::SetTotal(unsigned nTotal) {
  if (nTotal == 0) return false;
  m_nTotal = nTotal;
  // A new total drops the old marks and selects the whole span.
  m_nBegin = 0;
  m_nEnd = nTotal;
  Repaint();
  return true;
}

bool CutAdjustBar::SetDisable(bool bDisable) {
  if (bDisable != m_bDisable) {
    m_bDisable = bDisable;
    Repaint();
  }
  return true;
}

bool CutAdjustBar::SetValue(bool bBeginOrEnd, unsigned nValue) {
  if (nValue > m_nTotal) return false;
  // The marks may not meet: with an end of 50, a begin of 49 is accepted and 50 is refused.
  if (bBeginOrEnd ? nValue >= m_nEnd : nValue <= m_nBegin) return false;
  (bBeginOrEnd ? m_nBegin : m_nEnd) = nValue;
  Repaint();
  return true;
}

void CutAdjustBar::ShowCursorPictures() {
  const QPixmap selected(QString::fromLatin1(kCursorSelected)), other(QString::fromLatin1(kCursorOther));
  m_pLabelCursorBegin->setPixmap(m_bBeginSelected ? selected : other);
  m_pLabelCursorEnd->setPixmap(m_bBeginSelected ? other : selected);
}

void CutAdjustBar::Repaint() {
  if (!HasChildren() || m_nTotal == 0) return;
  const int w = m_pLabelProgress->width(), h = m_pLabelProgress->height();
  // The track is composed on a picture of the track's size, so a missing
  // background picture still leaves the marks' shading.
  QPixmap track(qMax(w, 1), qMax(h, 1));
  // A new pixmap has undefined content, so it is cleared before anything is drawn.
  track.fill(Qt::transparent);
  QPainter painter(&track);
  const QPixmap bg(QString::fromLatin1(m_bDisable ? kTrackGrey : kTrackActive));
  if (!bg.isNull()) painter.drawPixmap(0, 0, bg.scaled(w, h, Qt::IgnoreAspectRatio));
  if (m_bDisable) {
    m_pLabelCursorBegin->hide();
    m_pLabelCursorEnd->hide();
  } else {
    // With a width of 200, a total of 80 and marks 20 and 60, xb is 50 and xe is 150; columns 0 to
    // 49 and 150 to 199 are shaded.
    const double rb = static_cast<double>(m_nBegin) / m_nTotal, re = static_cast<double>(m_nEnd) / m_nTotal;
    const int xb = static_cast<int>(w * rb), xe = static_cast<int>(w * re);
    painter.fillRect(QRect(0, 0, xb, h), kOutside);
    painter.fillRect(QRect(xe, 0, w - xe, h), kOutside);
    ShowCursorPictures();
    m_pLabelCursorBegin->show();
    m_pLabelCursorEnd->show();
    // The track starts 7 pixels in and a cursor is 14 wide: centred on its mark.
    m_pLabelCursorBegin->move(xb, 6);
    m_pLabelCursorEnd->move(xe, 6);
  }
  // The painter must let go of the pixmap before the label takes it.
  painter.end();
  m_pLabelProgress->setPixmap(track);
}

long long CutAdjustBar::ValueAt(const QPoint& global) const {
  const int w = m_pLabelProgress->width();
  if (w <= 0) return -1;
  const int x = global.x() - m_pLabelProgress->mapToGlobal(QPoint(0, 0)).x();
  // With a width of 200 and a total of 100, x 51 gives 25, x -2 gives -1 and x 210 gives 105; the
  // drag methods reject what lies outside their range.
  return static_cast<long long>(std::trunc(static_cast<double>(m_nTotal) * x / w));
}

void CutAdjustBar::DragBegin(const QPoint& global) {
  const long long v = ValueAt(global);
  m_bBeginSelected = true;
  // A value out of range is ignored, not clamped, so the mark keeps its last accepted place.
  if (v != m_nBegin && v >= 0 && v < m_nEnd) {
    m_nBegin = static_cast<unsigned>(v);
    Repaint();
    emit Sig_ChangeValue(true, static_cast<int>(m_nBegin));
  }
}

void CutAdjustBar::DragEnd(const QPoint& global) {
  const long long v = ValueAt(global);
  m_bBeginSelected = false;
  if (v != m_nEnd && v > m_nBegin && v <= m_nTotal) {
    m_nEnd = static_cast<unsigned>(v);
    Repaint();
    emit Sig_ChangeValue(false, static_cast<int>(m_nEnd));
  }
}

void CutAdjustBar::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (!HasChildren() || event->button() != Qt::LeftButton) return;
  const QPoint at = event->globalPos();
  auto inside = [&](QLabel* cursor) {
    return QRect(cursor->mapToGlobal(QPoint(0, 0)), cursor->size()).contains(at);
  };
  if (inside(m_pLabelCursorBegin)) {
    m_bDragBegin = true;
    m_bDragEnd = false;
    m_bBeginSelected = true;
    ShowCursorPictures();
    // The press already counts as a move: the mark jumps to the pointer.
    DragBegin(at);
  }
  // Where the cursors overlap, the end cursor wins.
  if (inside(m_pLabelCursorEnd)) {
    m_bDragBegin = false;
    m_bDragEnd = true;
    m_bBeginSelected = false;
    ShowCursorPictures();
    DragEnd(at);
  }
}

void CutAdjustBar::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!HasChildren() || !(event->buttons() & Qt::LeftButton)) return;
  if (m_bDragBegin)
    DragBegin(event->globalPos());
  else if (m_bDragEnd)
    DragEnd(event->globalPos());
}

void CutAdjustBar::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  m_bDragBegin = m_bDragEnd = false;
}

void CutAdjustBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cursor positions are pixels worked out from the track's width, so a new width needs them
  // again.
  Repaint();
}
