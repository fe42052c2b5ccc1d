#include "syncplayprogressfullscreendlg.h"

#include <QBitmap>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "dialoghost.h"
#include "skinbutton.h"
#include "syncplaymainwnd.h"

using lumavist::Text;
using namespace syncruler;

namespace {

const char* kTabImage = ":/Resources/tongbubofang_btn_bg_fullscreen.png";

}  // namespace

SyncPlayProgressFullScreenDlg::SyncPlayProgressFullScreenDlg(QWidget* parent)
    : SyncPlayTimeline(parent, kFullScreen) {}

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
  StyleRulerAndBars();
  if (!MakePointer(QStringLiteral(":/Resources/tongbubofang_pointer_fullscreen.png"), 12, 70))
    return false;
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

  if (!BuildRulerRow()) return false;
  verticalLayout->addWidget(m_pScrollAreaRulerContainer);

  if (!BuildBarsArea(Qt::ScrollBarAlwaysOff)) return false;
  m_pScrollAreaTimes->setFixedHeight(45);
  verticalLayout->addWidget(m_pScrollAreaTimes);
  return true;
}

bool SyncPlayProgressFullScreenDlg::ConnectSignals() {
  if (!m_pScrollAreaTimes || !m_pBtnPlayPause || !m_pBtnExitSync) return false;
  bool ok = ConnectVScroll();
  ok = connect(m_pBtnPlayPause, SIGNAL(clicked()), this, SLOT(On_PlayOrPause()),
               Qt::UniqueConnection) && ok;
  ok = connect(m_pBtnExitSync, SIGNAL(clicked()), this, SLOT(On_ExitSyncPlay()),
               Qt::UniqueConnection) && ok;
  return ok;
}

// Tool tips are set by Init and On_PlayOrPause only.
void SyncPlayProgressFullScreenDlg::ReTranslateUI() {}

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
  if (!TakeRange(files, first, last)) return false;
  RepaintGrades();
  m_pLabelPointer->show();
  SetPlayPos(&m_stRangeFirst.stStart);
  return true;
}

bool SyncPlayProgressFullScreenDlg::SetPlayPos(VCX_SYSTEM_TIME* time) {
  if (!m_pMainWnd || !time) return false;
  m_stCurPlayTime = *time;
  UpdatePointer(&m_stCurPlayTime);
  return true;
}

bool SyncPlayProgressFullScreenDlg::UpdatePointer(VCX_SYSTEM_TIME* time) {
  int offset = 0;
  QPoint p;
  if (!PointerOffset(time, offset, p)) return false;
  m_pLabelPointer->move(p.x() + offset - 4, 45);
  m_pLabelPointer->raise();
  m_pLabelPointer->update();
  return true;
}

void SyncPlayProgressFullScreenDlg::resizeEvent(QResizeEvent* event) {
  SyncPlayTimeline::resizeEvent(event);
  SetWindowMask();
}

bool SyncPlayProgressFullScreenDlg::ResetTimeRange() {
  if (!m_pLabelPointer) return false;
  ClearRange();
  RepaintGrades();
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

