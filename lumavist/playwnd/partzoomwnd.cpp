#include "partzoomwnd.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "languageparser.h"
#include "playwnd.h"
#include "skinbutton.h"

PartZoomWnd::PartZoomWnd(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {
  m_pPlayWnd = qobject_cast<CPlayWnd*>(parent);
}

PartZoomWnd::~PartZoomWnd() {
  if (m_pLayout && m_pDisplayWnd) m_pLayout->removeWidget(m_pDisplayWnd);
  delete m_pLayout;
  delete m_pDisplayWnd;
  delete m_pResetBtn;
}

bool PartZoomWnd::Init() {
  if (!SetupUI() || !InitBkgs() || !ReTranslateUI() || !ConnectSignals() || !UpdateResetBtnPos()) return false;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  return true;
}

bool PartZoomWnd::SetupUI() {
  m_pLayout = new QHBoxLayout(this);
  m_pLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pLayout->setSpacing(0);
  m_pLayout->setContentsMargins(2, 2, 2, 2);
  m_pDisplayWnd = new QLabel(this);
  m_pDisplayWnd->setObjectName(QStringLiteral("m_pDisplayWnd"));
  // The engine draws the whole picture into the label's own X window.
  m_pDisplayWnd->setAttribute(Qt::WA_NativeWindow);
  m_pDisplayWnd->setAttribute(Qt::WA_NoSystemBackground);
  m_pDisplayWnd->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_pLayout->addWidget(m_pDisplayWnd);
  m_pResetBtn = new CSkinButton(this);
  m_pResetBtn->setFocusPolicy(Qt::NoFocus);
  return true;
}

bool PartZoomWnd::InitBkgs() {
  setObjectName(QStringLiteral("PartZoomWnd"));
  setStyleSheet(QStringLiteral("#PartZoomWnd{\nborder: 2px solid rgb(33, 54, 62); \n}\n"));
  return m_pResetBtn->SetBitmap(QStringLiteral(":/Resources/zoom_reset.png"), false, false);
}

bool PartZoomWnd::ReTranslateUI() {
  QString tip;
  CLanguageParser::FindString("IDS_Global_Reset", tip, QStringLiteral("Reset"));
  m_pResetBtn->SetToolTipText(tip);
  return true;
}

bool PartZoomWnd::ConnectSignals() {
  return static_cast<bool>(connect(m_pResetBtn, &QPushButton::clicked, this, &PartZoomWnd::Sig_PartZoomReset));
}

bool PartZoomWnd::UpdateResetBtnPos() {
  if (!m_pResetBtn) return false;
  m_pResetBtn->move(width() - m_pResetBtn->width() - 2, 2);
  m_pResetBtn->raise();
  return true;
}

HWND PartZoomWnd::GetDisplayWndId() {
  return m_pDisplayWnd ? static_cast<HWND>(m_pDisplayWnd->winId()) : HWND(0);
}

void PartZoomWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pPlayWnd || !m_pDisplayWnd) return;
  int info[6];
  m_pPlayWnd->GetPartZoomInfo(info);
  const int H = info[0], W = info[1];
  if (W == 0 || H == 0) return;
  const double lw = m_pDisplayWnd->width(), lh = m_pDisplayWnd->height();
  const int l = static_cast<int>(info[2] * lw / W) + 2;
  const int r = static_cast<int>(info[4] * lw / W) + 2;
  const int t = static_cast<int>(info[3] * lh / H) + 2;
  const int b = static_cast<int>(info[5] * lh / H) + 2;
  const QPoint p = event->pos();
  if (p.x() >= l && p.x() <= r && p.y() >= t && p.y() <= b) {
    m_bDragging = true;
    m_ptLast = p;
  }
}

void PartZoomWnd::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pPlayWnd || !(event->buttons() & Qt::LeftButton) || !m_bDragging) return;
  int info[6];
  m_pPlayWnd->GetPartZoomInfo(info);
  const int H = info[0], W = info[1];
  if (W == 0 || H == 0) return;
  const QPoint p = event->pos();
  if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) return;
  if (!m_pDisplayWnd || m_pDisplayWnd->width() == 0 || m_pDisplayWnd->height() == 0) return;
  const float sx = static_cast<float>(W) / m_pDisplayWnd->width();
  const float sy = static_cast<float>(H) / m_pDisplayWnd->height();
  const int dx = static_cast<int>((p.x() - m_ptLast.x()) * sx);
  const int dy = static_cast<int>((p.y() - m_ptLast.y()) * sy);
  emit Sig_PartZoomRectMove(dx, dy);
  m_ptLast = p;
}

void PartZoomWnd::mouseReleaseEvent(QMouseEvent*) {
  m_bDragging = false;
}

void PartZoomWnd::paintEvent(QPaintEvent*) {
  QStyleOption opt;
  opt.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

void PartZoomWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateResetBtnPos();
}
