/*
 * Hosts the label the engine draws on and paints just the background and frame around it. The
 * label's mouse signals are sent on, with the cell number added for press, double-click and wheel.
 * Any call to SetSelected, even with false, switches off the label's Qt updates until
 * EnableViewUpdates restores them.
 */
#include "SubWnd.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPen>

#include "ViewLabel.h"

CSubWnd::CSubWnd(int nSeq, QWidget* parent) : QWidget(parent), m_nSeq(nSeq) {
  setObjectName(QString("CSubWnd_%1").arg(nSeq));
  m_pViewLabel = new ViewLabel(this);
  m_pLayout = new QHBoxLayout(this);
  // The one-pixel margin keeps the label off the frame that paintEvent draws.
  m_pLayout->setContentsMargins(1, 1, 1, 1);
  m_pLayout->addWidget(m_pViewLabel);
  // The engine draws into the label's own X window; only the label is
  // native, so the cell can move between layouts and full screen while that
  // window (and its id) stays.
  m_pViewLabel->setAttribute(Qt::WA_DontCreateNativeAncestors);
  m_pViewLabel->setAttribute(Qt::WA_NativeWindow);
  // winId creates the native window if there is none yet, so the attribute that keeps the
  // ancestors non-native must be set before it.
  m_hViewWnd = static_cast<HWND>(m_pViewLabel->winId());
  connect(m_pViewLabel, &ViewLabel::SignalMouseMoveEv, this, &CSubWnd::SlotMouseMoveEv);
  connect(m_pViewLabel, &ViewLabel::SignalMousePressEv, this, &CSubWnd::SlotMousePressEv);
  connect(m_pViewLabel, &ViewLabel::SignalDoubleClick, this, &CSubWnd::SlotDoubleClick);
  connect(m_pViewLabel, &ViewLabel::SignalMouseReleaseEv, this, &CSubWnd::SlotMouseReleaseEv);
  connect(m_pViewLabel, &ViewLabel::SignalWheelEv, this, &CSubWnd::SlotWheelEv);
}

CSubWnd::~CSubWnd() {
  delete m_pViewLabel;
  m_pViewLabel = nullptr;
}

bool CSubWnd::SetSelected(bool selected) {
  m_bSelected = selected;
  update();
  // Qt must not paint over the picture the engine draws.
  m_pViewLabel->setUpdatesEnabled(false);
  return true;
}

bool CSubWnd::EnableViewUpdates() {
  m_pViewLabel->setUpdatesEnabled(true);
  update();
  m_pViewLabel->update();
  return true;
}

bool CSubWnd::SetOutlineColor(const unsigned char* rgba) {
  if (rgba) m_clrOutline = QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  return true;
}

void CSubWnd::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(rect(), m_clrBackground);
  painter.save();
  // An unselected cell draws its frame in the background colour, which hides it.
  painter.setPen(QPen(m_bSelected ? m_clrOutline : m_clrBackground, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  // A one-pixel pen draws one pixel beyond the rectangle's width and height, so a cell of 100 by
  // 80 passes 99 by 79 to keep the right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.restore();
}

void CSubWnd::SlotMousePressEv(QPointF* point) {
  if (point) emit SignalLeftBtnDown(m_nSeq, point);
}

void CSubWnd::SlotMouseMoveEv(QPointF* point) { emit SignalMouseMove(point); }
void CSubWnd::SlotMouseReleaseEv() { emit SignalLeftBtnUp(); }
void CSubWnd::SlotDoubleClick() { emit SignalSetEnlargedView(m_nSeq); }
void CSubWnd::SlotWheelEv(int nDelza) { emit SignalSetPTZZoom(m_nSeq, nDelza); }
