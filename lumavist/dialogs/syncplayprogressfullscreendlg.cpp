#include "syncplayprogressfullscreendlg.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <new>

#include "dialoghost.h"
#include "skinbutton.h"
#include "syncplaymainwnd.h"
#include "syncplayruler.h"

using lumavist::Text;
using namespace syncruler;

namespace {

const char* kTabImage = ":/Resources/tongbubofang_btn_bg_fullscreen.png";

template <typename T>
bool Make(T*& w, QWidget* parent, const char* name) {
  if (w) return true;
  w = new (std::nothrow) T(parent);
  if (!w) return false;
  w->setObjectName(QString::fromLatin1(name));
  return true;
}

void ShowPicture(QWidget* w, const QPixmap& pix) {
  QPalette pal = w->palette();
  pal.setBrush(QPalette::Window, QBrush(pix));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
  w->resize(pix.size());
}

}  // namespace

SyncPlayProgressFullScreenDlg::SyncPlayProgressFullScreenDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint) {
  m_stRangeFirst.stStart = m_stRangeFirst.stEnd = EmptyDay();
  m_stRangeLast = m_stRangeFirst;
}

SyncPlayProgressFullScreenDlg::~SyncPlayProgressFullScreenDlg() = default;

bool SyncPlayProgressFullScreenDlg::SetMainWnd(SyncPlayMainWnd* wnd) {
  m_pMainWnd = wnd;
  return true;
}

bool SyncPlayProgressFullScreenDlg::Init() {
  SetupUI();
  ConnectSignals();
  ReTranslateUI();
  if (m_pBtnsContainer)
    m_pBtnsContainer->setStyleSheet(QStringLiteral("QWidget{background-image:url(") +
                                    QLatin1String(kTabImage) + QStringLiteral(");}"));
  if (m_pScrollAreaRuler)
    m_pScrollAreaRuler->setStyleSheet(
        QStringLiteral("QScrollArea{background-color: rgb(13, 34, 42); border: 0px;}"));
  if (m_pLabelSpace) {
    m_pLabelSpace->setAttribute(Qt::WA_StyledBackground, true);
    m_pLabelSpace->setStyleSheet(QStringLiteral("background-color: rgb(13, 34, 42);"));
  }
  if (m_pScrollAreaTimes) {
    m_pScrollAreaTimes->setStyleSheet(
        QStringLiteral("QScrollArea{background-color: rgb(10, 25, 31); border: 0px;}") +
        ScrollBarStyle());
    QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
    v->setValue(0);
    v->setSingleStep(kRowPitch);
    v->setPageStep(kRowPitch);
  }
  if (!m_pLabelPointer) {
    m_pLabelPointer = new (std::nothrow) QLabel(this);
    if (!m_pLabelPointer) return false;
    m_pLabelPointer->resize(12, 70);
    const QPixmap pointer(QStringLiteral(":/Resources/tongbubofang_pointer_fullscreen.png"));
    m_pLabelPointer->setPixmap(pointer);
    m_pLabelPointer->resize(pointer.size());
    m_pLabelPointer->show();
  }
  ShowPlayPauseState();
  if (m_pBtnExitSync) {
    m_pBtnExitSync->SetBitmap(
        QStringLiteral(":/Resources/zhugongjulan_play_sync_fullscreen_shutdown.png"), false, false);
    m_pBtnExitSync->SetToolTipText(Text("IDS_MainWnd_SyncPlayCancel", "Cancel Synchronous Play"));
  }
  return true;
}

bool SyncPlayProgressFullScreenDlg::SetupUI() {
  setMinimumHeight(kHeight);
  setMaximumHeight(kHeight);
  if (verticalLayout) return true;
  verticalLayout = new (std::nothrow) QVBoxLayout(this);
  if (!verticalLayout) return false;
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  if (!Make(m_pTitleBarContainer, this, "m_pTitleBarContainer")) return false;
  m_pTitleBarContainer->setFixedHeight(45);
  verticalLayout->addWidget(m_pTitleBarContainer);
  horizontalLayout = new (std::nothrow) QHBoxLayout(m_pTitleBarContainer);
  if (!horizontalLayout) return false;
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 5);
  if (!Make(m_pBtnsContainer, m_pTitleBarContainer, "m_pBtnsContainer")) return false;
  m_pBtnsContainer->setFixedSize(142, 40);
  horizontalLayout->addWidget(m_pBtnsContainer);
  horizontalLayout_3 = new (std::nothrow) QHBoxLayout(m_pBtnsContainer);
  if (!horizontalLayout_3) return false;
  horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(38, 0, 7, 0);
  if (!Make(m_pBtnPlayPause, m_pBtnsContainer, "m_pBtnPlayPause")) return false;
  m_pBtnPlayPause->setFixedSize(26, 26);
  m_pBtnPlayPause->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_3->addWidget(m_pBtnPlayPause);
  horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  if (!Make(m_pBtnExitSync, m_pBtnsContainer, "m_pBtnExitSync")) return false;
  m_pBtnExitSync->setFixedSize(26, 26);
  m_pBtnExitSync->setFocusPolicy(Qt::NoFocus);
  horizontalLayout_3->addWidget(m_pBtnExitSync);

  if (!Make(m_pScrollAreaRulerContainer, this, "m_pScrollAreaRulerContainer")) return false;
  m_pScrollAreaRulerContainer->setFixedHeight(25);
  verticalLayout->addWidget(m_pScrollAreaRulerContainer);
  horizontalLayout_2 = new (std::nothrow) QHBoxLayout(m_pScrollAreaRulerContainer);
  if (!horizontalLayout_2) return false;
  horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  if (!Make(m_pScrollAreaRuler, m_pScrollAreaRulerContainer, "m_pScrollAreaRuler")) return false;
  m_pScrollAreaRuler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_pScrollAreaRuler->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pScrollAreaRuler->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pScrollAreaRuler->setWidgetResizable(false);
  m_pScrollAreaRuler->setFrameShape(QFrame::NoFrame);
  m_pWndTimeRuler = new (std::nothrow) QWidget();
  if (!m_pWndTimeRuler) return false;
  m_pWndTimeRuler->setObjectName(QStringLiteral("m_pWndTimeRuler"));
  m_pWndTimeRuler->setGeometry(0, 0, 442, 69);
  m_pScrollAreaRuler->setWidget(m_pWndTimeRuler);
  horizontalLayout_2->addWidget(m_pScrollAreaRuler);
  if (!Make(m_pLabelSpace, m_pScrollAreaRulerContainer, "m_pLabelSpace")) return false;
  m_pLabelSpace->setFixedWidth(15);
  horizontalLayout_2->addWidget(m_pLabelSpace);

  if (!Make(m_pScrollAreaTimes, this, "m_pScrollAreaTimes")) return false;
  m_pScrollAreaTimes->setFixedHeight(45);
  m_pScrollAreaTimes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pScrollAreaTimes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pScrollAreaTimes->setWidgetResizable(false);
  m_pScrollAreaTimes->setFrameShape(QFrame::NoFrame);
  m_pWndPlayTimes = new (std::nothrow) QWidget();
  if (!m_pWndPlayTimes) return false;
  m_pWndPlayTimes->setObjectName(QStringLiteral("m_pWndPlayTimes"));
  m_pWndPlayTimes->setGeometry(0, 0, 467, 133);
  m_pScrollAreaTimes->setWidget(m_pWndPlayTimes);
  verticalLayout->addWidget(m_pScrollAreaTimes);
  return true;
}

bool SyncPlayProgressFullScreenDlg::ConnectSignals() {
  if (!m_pScrollAreaTimes || !m_pBtnPlayPause || !m_pBtnExitSync) return false;
  QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
  bool ok = connect(v, SIGNAL(valueChanged(int)), this, SLOT(On_VScrollBarValueChange(int)),
                    Qt::UniqueConnection);
  ok = connect(v, SIGNAL(sliderReleased()), this, SLOT(On_VScrollBarSliderRelease()),
               Qt::UniqueConnection) && ok;
  ok = connect(m_pBtnPlayPause, SIGNAL(clicked()), this, SLOT(On_PlayOrPause()),
               Qt::UniqueConnection) && ok;
  ok = connect(m_pBtnExitSync, SIGNAL(clicked()), this, SLOT(On_ExitSyncPlay()),
               Qt::UniqueConnection) && ok;
  return ok;
}

// Tool tips are set by Init and On_PlayOrPause only.
void SyncPlayProgressFullScreenDlg::ReTranslateUI() {}

int SyncPlayProgressFullScreenDlg::GetViewportWidth() const {
  return m_pScrollAreaTimes ? m_pScrollAreaTimes->viewport()->width() : 0;
}

int SyncPlayProgressFullScreenDlg::GetHScrollPos() const {
  if (!m_pScrollAreaTimes || !m_pScrollAreaTimes->horizontalScrollBar()) return 0;
  return m_pScrollAreaTimes->horizontalScrollBar()->value();
}

bool SyncPlayProgressFullScreenDlg::SetWindowMask() {
  if (!m_pTitleBarContainer || width() <= 0 || height() <= 0) return false;
  QPixmap shape(size());
  shape.fill(Qt::transparent);
  QPainter p(&shape);
  const int top = m_pTitleBarContainer->height();
  p.fillRect(QRect(0, top, width(), height() - top), Qt::white);
  const QPixmap tab{QString::fromLatin1(kTabImage)};
  p.drawPixmap(width() / 2 - tab.width() / 2, 0, tab);
  p.end();
  setMask(shape.mask());
  return true;
}

bool SyncPlayProgressFullScreenDlg::SetSyncTimeRange(std::vector<WND_FILE_INFO_SYNC>& files,
                                                     FILE_INFO_SYNC* first, FILE_INFO_SYNC* last) {
  if (!first || !last || !m_pLabelPointer) return false;
  SetWindowMask();
  m_vecSyncFiles = files;
  m_stRangeFirst = *first;
  m_stRangeLast = *last;
  m_vecBarRanges.clear();
  if (!BarRanges(m_vecSyncFiles, m_stRangeFirst, m_stRangeLast, m_vecBarRanges)) return false;
  m_nDays = int(CPlayHelper::GetTimeSpan_Day(&m_stRangeFirst.stStart, &m_stRangeLast.stEnd)) + 1;
  m_nRulerBaseWidth = m_nRulerWidth = GetViewportWidth();
  m_nGradeType = 0;
  m_nRulerScale = 1;
  BuildGradeLabels(m_nDays, m_stRangeFirst.stStart, m_vecGradeLabels);
  PaintRuler();
  m_pLabelPointer->show();
  SetPlayPos(&m_stRangeFirst.stStart);
  return true;
}

bool SyncPlayProgressFullScreenDlg::PaintRuler() {
  if (!m_pMainWnd || m_vecSyncFiles.empty() || !m_pWndTimeRuler || !m_pWndPlayTimes) return false;
  m_pixRuler = RenderRuler(m_nRulerWidth, m_vecGradeLabels[0], 0, kFullScreen);
  ShowPicture(m_pWndTimeRuler, m_pixRuler);
  m_pixBars = RenderBars(m_nRulerWidth, m_vecSyncFiles, m_vecBarRanges,
                         m_pMainWnd->GetSelWndIndex(), kFullScreen);
  ShowPicture(m_pWndPlayTimes, m_pixBars);
  return true;
}

bool SyncPlayProgressFullScreenDlg::SetPlayPos(VCX_SYSTEM_TIME* time) {
  if (!m_pMainWnd || !time) return false;
  m_stCurPlayTime = *time;
  UpdatePointer(&m_stCurPlayTime);
  return true;
}

bool SyncPlayProgressFullScreenDlg::UpdatePointer(VCX_SYSTEM_TIME* time) {
  if (!time || !m_pWndTimeRuler || !m_pLabelPointer || !m_pScrollAreaTimes ||
      !m_pScrollAreaTimes->horizontalScrollBar() || !m_pScrollAreaRuler)
    return false;
  VCX_SYSTEM_TIME begin = RangeBegin(m_stRangeFirst), end = RangeEnd(m_stRangeLast);
  double fraction = 0;
  if (!CPlayHelper::GetPrecentByGlobalTime(time, fraction, &begin, &end)) return false;
  const int x = int(m_nRulerWidth * fraction);
  const int vw = GetViewportWidth();
  QScrollBar* bar = m_pScrollAreaTimes->horizontalScrollBar();
  const int v = bar->value();
  if (x < v - 5) bar->setValue(x - 5 > bar->minimum() ? x - 5 : bar->minimum());
  else if (x > v + vw - 5) bar->setValue(x - vw + 5 < bar->maximum() ? x - vw + 5 : x - vw);
  const int s = bar->value();
  const QPoint p = m_pScrollAreaRuler->mapTo(this, QPoint(0, 0));
  m_pLabelPointer->move(p.x() + x - s - 4, 45);
  m_pLabelPointer->raise();
  m_pLabelPointer->update();
  return true;
}

void SyncPlayProgressFullScreenDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int vw = GetViewportWidth();
  if (m_nRulerWidth < vw) m_nRulerWidth = m_nRulerBaseWidth = vw;
  PaintRuler();
  SetPlayPos(&m_stCurPlayTime);
  SetWindowMask();
}

bool SyncPlayProgressFullScreenDlg::ResetTimeRange() {
  if (!m_pLabelPointer) return false;
  m_stRangeFirst.stStart = m_stRangeFirst.stEnd = EmptyDay();
  m_stRangeLast = m_stRangeFirst;
  m_vecSyncFiles.clear();
  m_vecBarRanges.clear();
  m_nDays = 1;
  m_nRulerBaseWidth = m_nRulerWidth = GetViewportWidth();
  m_nGradeType = 0;
  m_nRulerScale = 1;
  BuildGradeLabels(1, m_stRangeFirst.stStart, m_vecGradeLabels);
  PaintRuler();
  m_pLabelPointer->hide();
  return true;
}

void SyncPlayProgressFullScreenDlg::ShowPlayPauseState() {
  if (!m_pBtnPlayPause) return;
  const bool paused = m_pMainWnd && m_pMainWnd->GetPlayState() == 2;
  m_pBtnPlayPause->SetBitmap(paused
                                 ? QStringLiteral(":/Resources/zhugongjulan_play_sync_fullscreen_play.png")
                                 : QStringLiteral(":/Resources/zhugongjulan_play_sync_fullscreen_pause.png"),
                             false, false);
  m_pBtnPlayPause->SetToolTipText(paused ? Text("IDS_Global_Play", "Play") : Text("IDS_Global_Pause", "Pause"));
}

bool SyncPlayProgressFullScreenDlg::On_PlayOrPause() {
  if (!m_pMainWnd || !m_pBtnPlayPause) return false;
  m_pMainWnd->On_PlayOrPause();
  ShowPlayPauseState();
  return true;
}

bool SyncPlayProgressFullScreenDlg::On_ExitSyncPlay() {
  if (!m_pMainWnd) return false;
  if (m_pMainWnd->IsSyncPlay()) emit Sig_CancelSyncPlay();
  return true;
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarValueChange(int nValue) {
  if (!m_pScrollAreaTimes) return false;
  QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
  return nValue >= v->minimum() && nValue <= v->maximum();
}

bool SyncPlayProgressFullScreenDlg::On_VScrollBarSliderRelease() {
  if (!m_pScrollAreaTimes) return false;
  QScrollBar* v = m_pScrollAreaTimes->verticalScrollBar();
  v->setValue(v->value() / kRowPitch * kRowPitch);
  return true;
}
