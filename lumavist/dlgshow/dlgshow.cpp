// Display area: the grid of play windows, selection, maximising, the start
// page and the relays of the windows' signals.
#include "dlgshow.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "startpagewnd.h"

namespace {
VCX_SYSTEM_TIME InitialTime() {
  VCX_SYSTEM_TIME t{};
  t.dwYear = 1998;
  t.dwMonth = 1;
  t.dwDay = 1;
  return t;
}
}  // namespace

CDlgShow::CDlgShow(QWidget* parent) : QWidget(parent) {
  m_stFirstSyncRange = {InitialTime(), InitialTime()};
  m_stLastSyncRange = {InitialTime(), InitialTime()};
  Init();
  setAcceptDrops(false);
  setMouseTracking(true);
}

CDlgShow::~CDlgShow() {
  UnInit();
}

bool CDlgShow::Init() {
  m_pGrid = new QGridLayout(this);
  m_pGrid->setSpacing(2);
  m_pGrid->setContentsMargins(2, 2, 2, 2);
  for (int i = 0; i < kMaxWnd; ++i) {
    m_pPlayWnd[i] = new CPlayWnd(i, this);
    m_pPlayWnd[i]->SetConCapThread(&m_conCapThread);
    m_pPlayWnd[i]->hide();
  }
  m_pStartPage = new StartPageWnd(this);
  m_pStartPage->Init();
  m_pStartPage->hide();
  ArrangePlayWnds();
  for (CPlayWnd* w : m_pPlayWnd) {
    connect(w, &CPlayWnd::Sig_DbClickPlayWnd, this, &CDlgShow::On_DbClickPlayWnd);
    connect(w, &CPlayWnd::Sig_LButtonClickPlayWnd, this, &CDlgShow::On_ChangeSelWnd);
    connect(w, &CPlayWnd::Sig_FileEnd, this, &CDlgShow::On_FileEnd);
    connect(w, &CPlayWnd::Sig_MouseMoveEvent, this, &CDlgShow::On_MouseMoveEvent);
    connect(w, &CPlayWnd::Sig_MousePressEvent, this, &CDlgShow::On_MousePressEvent);
    connect(w, &CPlayWnd::Sig_FileRefCreated, this, &CDlgShow::Sig_FileRefCreated);
    connect(w, &CPlayWnd::Sig_UpdateCtrlStatus, this, &CDlgShow::Sig_UpdateCtrlStatus);
    // By name: the row record is only declared here.
    connect(w, SIGNAL(Sig_UpdateThumbnail(QString, QImage*, Item_FileInfo*)), this,
            SIGNAL(Sig_UpdateThumbnail(QString, QImage*, Item_FileInfo*)));
    connect(w, &CPlayWnd::Sig_NetStreamStartSound, this, &CDlgShow::Sig_NetStreamStartSound);
  }
  connect(m_pStartPage, &StartPageWnd::Sig_OpenFiles, this, &CDlgShow::Sig_OpenFiles);
  connect(m_pStartPage, &StartPageWnd::Sig_OpenFolder, this, &CDlgShow::Sig_OpenFolder);
  connect(m_pStartPage, &StartPageWnd::Sig_OpenURL, this, &CDlgShow::Sig_OpenURL);
  connect(m_pStartPage, &StartPageWnd::Sig_MousePressEvent, this, &CDlgShow::On_MousePressEvent);
  connect(&m_conCapThread, &CConCapThread::Sig_ConCapPicFail, this, &CDlgShow::On_ConCapPicFail);
  connect(this, &CDlgShow::Sig_Update, this, QOverload<>::of(&QWidget::update));
  return true;
}

bool CDlgShow::UnInit() {
  m_conCapThread.Stop();
  if (m_conCapThread.isRunning()) m_conCapThread.wait();
  for (CPlayWnd*& w : m_pPlayWnd) {
    if (!w) continue;
    w->Close();
    delete w;
    w = nullptr;
  }
  return true;
}

bool CDlgShow::SetMainWnd(QObject* object) {
  // The main window is known by its class; nothing else is kept.
  m_pMainWnd = object && object->inherits("CLumavistDlg") ? reinterpret_cast<CLumavistDlg*>(object) : nullptr;
  return m_pMainWnd != nullptr;
}

QString CDlgShow::GetHotKeyText() {
  if (!m_pMainWnd) return QString();
  // Asked by name: the display area is built without the main window's header.
  QString text;
  QMetaObject::invokeMethod(reinterpret_cast<QObject*>(m_pMainWnd), "HotKeyToString", Qt::DirectConnection,
                            Q_RETURN_ARG(QString, text));
  return text;
}

void CDlgShow::ReTranslateStartPage() {
  if (m_pStartPage) m_pStartPage->ReTranslateUI();
}

// ---------------------------------------------------------------- layout

bool CDlgShow::ArrangePlayWnds() {
  if (!m_pGrid) return false;
  if (m_nWndNum != 1 && m_nWndNum != 4 && m_nWndNum != 9 && m_nWndNum != 16) return false;
  for (CPlayWnd* w : m_pPlayWnd)
    if (!w) return false;
  for (CPlayWnd* w : m_pPlayWnd) {
    m_pGrid->removeWidget(w);
    w->hide();
  }
  const int margin = m_nWndNum == 1 ? 0 : 2;
  m_pGrid->setContentsMargins(margin, margin, margin, margin);
  const int n = m_nWndNum == 1 ? 1 : m_nWndNum == 4 ? 2 : m_nWndNum == 9 ? 3 : 4;
  for (int i = 0; i < m_nWndNum; ++i) m_pGrid->addWidget(m_pPlayWnd[i], i / n, i % n);
  if (m_nWndNum == 1) m_pPlayWnd[0]->show();
  for (int i = 0; i < m_nWndNum; ++i) m_pPlayWnd[i]->setVisible(!m_bSelMaximized || i == m_nSelIndex);
  emit Sig_Update();
  return true;
}

bool CDlgShow::SetPlayWndNum(int count) {
  if ((count != 1 && count != 4 && count != 9 && count != 16) || count == m_nWndNum) return false;
  if (m_nSelIndex + 1 > count) {
    m_nSelIndex = 0;
    emit Sig_ChangeSelWnd(0);
  }
  m_nWndNum = count;
  ArrangePlayWnds();
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::SwitchSelWndMaximize() {
  m_bSelMaximized = !m_bSelMaximized;
  return ArrangePlayWnds();
}

bool CDlgShow::UpdateLayout() {
  if (!m_pStartPage || !m_pPlayWnd[0]) return false;
  const int state = m_pPlayWnd[0]->GetPlayState();
  if (m_nWndNum == 1 && state != 1 && state != 2) {
    m_pStartPage->show();
    m_pStartPage->raise();
    m_pStartPage->move(0, 0);
    m_pStartPage->resize(width(), height());
  } else {
    m_pStartPage->hide();
  }
  return true;
}

// ---------------------------------------------------------------- selection

bool CDlgShow::On_ChangeSelWnd(int index) {
  if (index == m_nSelIndex || index < 0 || index >= m_nWndNum) return false;
  m_nSelIndex = index;
  emit Sig_ChangeSelWnd(index);
  emit Sig_Update();
  return true;
}

void CDlgShow::SelectWnd(CPlayWnd* wnd) {
  for (int i = 0; i < m_nWndNum; ++i) {
    if (m_pPlayWnd[i] != wnd) continue;
    if (i == m_nSelIndex) return;
    m_nSelIndex = i;
    break;
  }
  emit Sig_ChangeSelWnd(m_nSelIndex);
  emit Sig_Update();
}

void CDlgShow::SelectWndAtPos(QPoint global) {
  for (int i = 0; i < m_nWndNum; ++i) {
    CPlayWnd* w = m_pPlayWnd[i];
    if (!w || !w->isVisible()) continue;
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (!r.contains(global)) continue;
    if (i == m_nSelIndex) return;
    m_nSelIndex = i;
    break;
  }
  emit Sig_ChangeSelWnd(m_nSelIndex);
  emit Sig_Update();
}

bool CDlgShow::On_DbClickPlayWnd(int index) {
  if (m_nWndNum == 1 && index == 0) {
    emit Sig_DbClickPlayWnd(0);
    return true;
  }
  On_ChangeSelWnd(index);
  SwitchSelWndMaximize();
  emit Sig_Update();
  return true;
}

bool CDlgShow::On_FileEnd(int index) {
  if (!m_bSyncMode)
    emit Sig_FileEnd(index);
  else if (ValidIndex(index))
    m_bSyncActive[index] = false;
  return true;
}

bool CDlgShow::On_ConCapPicFail(int index) {
  if (!ValidIndex(index) || !m_pPlayWnd[index]) return false;
  return m_pPlayWnd[index]->ConCapPicFail();
}

// ---------------------------------------------------------------- events

bool CDlgShow::On_MousePressEvent(QMouseEvent* event) {
  emit Sig_MousePressEvent(event);
  return true;
}

bool CDlgShow::On_MouseMoveEvent(QMouseEvent* event) {
  emit Sig_MouseMoveEvent(event);
  return true;
}

void CDlgShow::mousePressEvent(QMouseEvent* event) {
  On_MousePressEvent(event);
}

void CDlgShow::mouseMoveEvent(QMouseEvent* event) {
  On_MouseMoveEvent(event);
}

void CDlgShow::keyPressEvent(QKeyEvent* event) {
  emit Sig_KeyPressEvent(event);
}

void CDlgShow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) emit Sig_TopLevelChanged();
}

void CDlgShow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout();
}

void CDlgShow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  if (m_nWndNum == 1) return;
  QPen frame(QColor(0, 25, 30, 255), 2);
  frame.setJoinStyle(Qt::MiterJoin);
  painter.setPen(frame);
  for (int i = 0; i < m_nWndNum; ++i)
    if (m_pPlayWnd[i]) painter.drawRect(m_pPlayWnd[i]->geometry().adjusted(-1, -1, 1, 1));
  if (CPlayWnd* s = m_pPlayWnd[m_nSelIndex]) {
    QPen sel(QColor(230, 192, 19, 255), 2);
    sel.setJoinStyle(Qt::MiterJoin);
    painter.setPen(sel);
    painter.drawRect(s->geometry().adjusted(-1, -1, 1, 1));
  }
}
