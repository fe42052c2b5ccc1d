// Full-screen mode: the display area fills the screen by itself, and the
// status and control bars slide in from the screen's edges when the pointer
// touches them. Also the display area's mouse and activation notifications.
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "dlgshow.h"
#include "lumavistdlg.h"
#include "playwnd.h"
#include "syncplayprogressfullscreendlg.h"

namespace {
// Where a detached bar lies on the screen. A hidden bar lies nowhere: the
// native window of one not yet shown reports the screen's origin.
QRect BarRect(QWidget* bar) {
  if (!bar || !bar->isVisible()) return QRect();
  return bar->isWindow() ? bar->geometry() : QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}

}  // namespace

QRect CLumavistDlg::ScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

QPropertyAnimation* CLumavistDlg::MakeSlide(QWidget* target, const QRect& from, const QRect& to) {
  auto* a = new QPropertyAnimation(target, "geometry");
  a->setDuration(250);
  a->setStartValue(from);
  a->setEndValue(to);
  return a;
}

bool CLumavistDlg::InitFullScreenAnimations() {
  if (!m_pStatusBarContainer || !m_pCtrlBarContainer) return false;
  const QRect scr = ScreenRect();
  const int W = scr.width(), H = scr.height();
  const int hs = m_pStatusBarContainer->height(), hc = m_pCtrlBarContainer->height();
  if (!m_pStatusBarShowAnim) m_pStatusBarShowAnim = MakeSlide(m_pStatusBarContainer, {0, -hs, W, hs}, {0, 0, W, hs});
  if (!m_pStatusBarHideAnim) m_pStatusBarHideAnim = MakeSlide(m_pStatusBarContainer, {0, 0, W, hs}, {0, -hs, W, hs});
  if (!m_pCtrlBarShowAnim) m_pCtrlBarShowAnim = MakeSlide(m_pCtrlBarContainer, {0, H, W, hc}, {0, H - hc, W, hc});
  if (!m_pCtrlBarHideAnim) m_pCtrlBarHideAnim = MakeSlide(m_pCtrlBarContainer, {0, H - hc, W, hc}, {0, H, W, hc});
  if (!m_pFullScreenHideTimer) {
    m_pFullScreenHideTimer = new QTimer();
    connect(m_pFullScreenHideTimer, &QTimer::timeout, this, &CLumavistDlg::On_FullScreenHideTimer);
  }
  if (!m_pFullScreenMouseDetectTimer) {
    m_pFullScreenMouseDetectTimer = new QTimer();
    connect(m_pFullScreenMouseDetectTimer, &QTimer::timeout, this, &CLumavistDlg::On_FullScreenMouseDetectTimer);
  }
  return true;
}

void CLumavistDlg::RebindPlayWnds() {
  // Changing the display area between child and top level can give the
  // play windows' pictures new X windows; each play window hands its new id
  // to the engine when it repaints.
  if (!m_pDlgShow) return;
  for (CPlayWnd* w : m_pDlgShow->findChildren<CPlayWnd*>()) w->repaint();
}

bool CLumavistDlg::AnyWndActive() {
  if (!m_pDlgShow) return false;
  for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
    if (IsActiveState(m_pDlgShow->GetWndPlayState(i))) return true;
  return false;
}

bool CLumavistDlg::On_DbClickPlayWnd(int index) {
  // Several windows: the display area shows the clicked one alone itself.
  if (!m_pDlgShow || m_pDlgShow->GetPlayWndNum() != 1 || index != 0) return false;
  return On_FullScreen();
}

bool CLumavistDlg::On_FullScreen() {
  if (!m_pDlgShow || !m_pDlgShow->isVisible()) return false;
  if (!m_bFullScreen && !AnyWndActive()) return false;
  m_bFullScreen = !m_bFullScreen;
  InitFullScreenAnimations();
  const QRect scr = ScreenRect();
  if (m_bFullScreen) {
    // The detached bars wait off the screen's edges, where their slides
    // start; left where the flag change puts them, the poll could take the
    // pointer at an edge for one over a bar and never show them.
    m_pStatusBarContainer->setWindowFlags(Qt::Window);
    m_pStatusBarContainer->setGeometry(0, -m_pStatusBarContainer->height(), scr.width(),
                                       m_pStatusBarContainer->height());
    m_pCtrlBarContainer->setWindowFlags(Qt::Window);
    m_pCtrlBarContainer->setGeometry(0, scr.height(), scr.width(), m_pCtrlBarContainer->height());
    if (IsSyncPlay()) {
      ShowSyncPlayProgress(false);
      if (m_pSyncPlayProgressFullScreenDlg) {
        m_pSyncPlayProgressFullScreenDlg->setWindowFlags(Qt::Window);
        m_pSyncPlayProgressFullScreenDlg->resize(scr.width(), m_pSyncPlayProgressFullScreenDlg->height());
      }
    }
    m_pDlgShow->setWindowFlags(Qt::Window);
    m_pDlgShow->move(geometry().topLeft());
    m_pDlgShow->showFullScreen();
    // Without a window manager the full-screen state alone does not size
    // the window: cover the main window's screen ourselves.
    if (QScreen* own = screen()) m_pDlgShow->setGeometry(own->geometry());
    m_pDlgShow->raise();
    m_pDlgShow->repaint();
    if (m_pFullScreenMouseDetectTimer) m_pFullScreenMouseDetectTimer->start(500);
  } else {
    if (m_pFullScreenHideTimer) m_pFullScreenHideTimer->stop();
    if (m_pFullScreenMouseDetectTimer) m_pFullScreenMouseDetectTimer->stop();
    m_pDlgShow->setWindowFlags(Qt::SubWindow);
    m_pDlgShow->showNormal();
    for (QWidget* bar : {m_pStatusBarContainer, m_pCtrlBarContainer}) {
      bar->setWindowFlags(Qt::SubWindow);
      bar->setWindowOpacity(1.0);
      bar->showNormal();
    }
    if (IsSyncPlay()) {
      ShowSyncPlayProgress(true);
      if (m_pSyncPlayProgressFullScreenDlg) m_pSyncPlayProgressFullScreenDlg->setWindowFlags(Qt::SubWindow);
    }
  }
  RebindPlayWnds();
  On_UpdateCtrlsState();
  return true;
}

namespace {
bool Animate(QWidget* bar, QPropertyAnimation* show, QPropertyAnimation* hide, bool on) {
  if (!bar || !show || !hide) return false;
  if (on) {
    bar->raise();
    bar->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bar->setWindowOpacity(0.8);
    show->start(QAbstractAnimation::KeepWhenStopped);
    bar->showNormal();
  } else {
    hide->start(QAbstractAnimation::KeepWhenStopped);
  }
  return true;
}
}  // namespace

bool CLumavistDlg::AnimateStatusBar(bool show) {
  return Animate(m_pStatusBarContainer, m_pStatusBarShowAnim, m_pStatusBarHideAnim, show);
}

bool CLumavistDlg::AnimateCtrlBar(bool show) {
  return Animate(m_pCtrlBarContainer, m_pCtrlBarShowAnim, m_pCtrlBarHideAnim, show);
}

bool CLumavistDlg::AnimateSyncPlayBar(bool show) {
  return Animate(m_pSyncPlayProgressFullScreenDlg, m_pSyncBarShowAnim, m_pSyncBarHideAnim, show);
}

bool CLumavistDlg::On_FullScreenMouseDetectTimer() {
  if (!m_bFullScreen) return true;
  const bool syncBar = IsSyncPlay() && m_pSyncPlayProgressFullScreenDlg;
  const int hb = syncBar ? m_pSyncPlayProgressFullScreenDlg->height() : m_pStatusBarContainer->height();
  const QRect scr = ScreenRect();
  const int W = scr.width(), H = scr.height();
  const QRect top(0, 0, W, m_pStatusBarContainer->height());
  const QRect bottom(0, H - hb, W, hb);
  const QPoint pt = QCursor::pos();
  if (!top.contains(pt) && !bottom.contains(pt)) {
    if (m_bFullScreenBarsHovered) {
      if (m_pFullScreenHideTimer) m_pFullScreenHideTimer->start(1500);
      m_bFullScreenBarsHovered = false;
    }
    return true;
  }
  QWidget* bottomBar = syncBar ? static_cast<QWidget*>(m_pSyncPlayProgressFullScreenDlg) : m_pCtrlBarContainer;
  if (BarRect(m_pStatusBarContainer).contains(pt) || BarRect(bottomBar).contains(pt)) {
    m_bFullScreenBarsHovered = true;
    return true;
  }
  AnimateStatusBar(true);
  if (IsSyncPlay()) {
    if (m_pSyncPlayProgressFullScreenDlg && m_pSyncBarShowAnim) AnimateSyncPlayBar(true);
  } else {
    AnimateCtrlBar(true);
  }
  return true;
}

bool CLumavistDlg::On_FullScreenHideTimer() {
  if (!m_pStatusBarHideAnim || !m_pCtrlBarHideAnim || !m_pFullScreenHideTimer) return false;
  AnimateStatusBar(false);
  if (IsSyncPlay()) {
    if (m_pSyncPlayProgressFullScreenDlg && m_pSyncBarHideAnim) AnimateSyncPlayBar(false);
  } else {
    AnimateCtrlBar(false);
  }
  m_pFullScreenHideTimer->stop();
  return true;
}

bool CLumavistDlg::On_TopLevelChanged() {
  if (!m_pStatusBarContainer || !m_pCtrlBarContainer) return false;
  if (!m_bFullScreen) return true;
  m_pStatusBarContainer->raise();
  m_pCtrlBarContainer->raise();
  if (m_pSyncPlayProgressFullScreenDlg) m_pSyncPlayProgressFullScreenDlg->raise();
  return true;
}

bool CLumavistDlg::On_DlgShowMousePressEvent(QMouseEvent* event) {
  if (!event || event->button() != Qt::RightButton || !m_pDlgShow || !m_pDlgShow->isVisible()) return true;
  const QRect area(m_pDlgShow->mapToGlobal(QPoint(0, 0)), m_pDlgShow->size());
  if (area.contains(event->globalPos())) ShowRightMenu();
  return true;
}

bool CLumavistDlg::On_DlgShowMouseMoveEvent(QMouseEvent*) { return true; }
