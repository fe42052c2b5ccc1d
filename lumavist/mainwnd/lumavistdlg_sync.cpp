// Synchronised playback from the main window: starting and ending the run,
// the two timeline dialogs (docked under the window, or sliding in at the
// screen's bottom in full screen), and seeks from the timeline.
#include <new>
#include <vector>

#include "dlgshow.h"
#include "lumavistdlg.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "wndfileinfosync.h"

bool CLumavistDlg::On_SyncPlay() {
  if (!m_pDlgShow) return false;
  int active = 0;
  for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
    if (!IsActiveState(m_pDlgShow->GetWndPlayState(i))) continue;
    if (m_pDlgShow->GetWndOpenType(i) == 2) {
      MessageBox("IDS_MainWnd_UnSupportInOpenNetStream", "The operation is not supported in open net stream.");
      return false;
    }
    ++active;
  }

  if (IsSyncPlay()) {
    m_pDlgShow->StartSyncPlay();  // a second start ends the run
    if (!m_bFullScreen) {
      ShowSyncPlayProgress(false);
    } else {
      AnimateSyncPlayBar(false);
      AnimateCtrlBar(true);
    }
    if (m_pSyncPlayProgressDlg) m_pSyncPlayProgressDlg->ResetTimeRange();
    if (m_pSyncPlayProgressFullScreenDlg) m_pSyncPlayProgressFullScreenDlg->ResetTimeRange();
  } else {
    if (active < 2) return false;
    // The display area tells the user itself why the files cannot run together.
    if (!m_pDlgShow->StartSyncPlay()) return false;
    const int sel = m_pDlgShow->GetSelWndIndex();
    if (m_bMute)
      m_pDlgShow->SetVolume(sel, false, 0, false);
    else
      m_pDlgShow->SetVolume(sel, true, m_nVolume, false);
    if (!m_bFullScreen) {
      ShowSyncPlayProgress(true);
    } else {
      ShowSyncPlayProgress(false);
      AnimateCtrlBar(false);
      AnimateSyncPlayBar(true);
    }
    QList<SyncPlayWndInfo> wnds;
    FILE_INFO_SYNC first{}, last{};
    if (m_pDlgShow->GetSyncInfo(&wnds, &first, &last)) {
      std::vector<WND_FILE_INFO_SYNC> files;
      files.reserve(static_cast<size_t>(wnds.size()));
      for (const SyncPlayWndInfo& w : wnds) {
        WND_FILE_INFO_SYNC f;
        f.nWndIndex = w.nSubWndIndex;
        f.nPort = w.nPort;
        f.strFilePath = w.strFilePath;
        f.stFileTime = w.stTimeRange;
        f.nBeginStamp = w.nStartStamp;
        f.nEndStamp = w.nEndStamp;
        files.push_back(f);
      }
      if (m_pSyncPlayProgressDlg) m_pSyncPlayProgressDlg->UpdateFileBars(files, &first, &last);
      if (m_pSyncPlayProgressFullScreenDlg) m_pSyncPlayProgressFullScreenDlg->SetSyncTimeRange(files, &first, &last);
    }
  }

  // Fit the maximised window again, with or without room for the docked timeline.
  if (m_bMaximized) {
    On_ShowMaximized();
    On_ShowMaximized();
  }
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::ShowSyncPlayProgress(bool show) {
  if (!m_pCtrlBarContainer) return false;
  if (!m_pSyncPlayProgressDlg) {
    auto* dlg = new (std::nothrow) SyncPlayProgressDlg(this);
    if (!dlg) return false;
    dlg->hide();
    dlg->SetMainWnd(this);
    // Its build gives the scroll bars their style.
    dlg->Init();
    connect(dlg, &SyncPlayProgressDlg::Sig_SyncPlayLocate, this, &CLumavistDlg::On_SyncPlayLocate);
    m_pSyncPlayProgressDlg = dlg;
  }
  if (!m_pSyncPlayProgressFullScreenDlg) {
    auto* dlg = new (std::nothrow) SyncPlayProgressFullScreenDlg(this);
    if (!dlg) return false;
    dlg->hide();
    dlg->SetMainWnd(this);
    dlg->Init();
    connect(dlg, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay, this, &CLumavistDlg::On_SyncPlay);
    m_pSyncPlayProgressFullScreenDlg = dlg;
  }

  if (m_bFullScreen) {
    // Fixed once made, from the screen size of that moment, as the bars' slides are.
    const QRect scr = ScreenRect();
    const int h = m_pSyncPlayProgressFullScreenDlg->height();
    const QRect shown(0, scr.height() - h, scr.width(), h), hidden(0, scr.height(), scr.width(), h);
    if (!m_pSyncBarShowAnim) m_pSyncBarShowAnim = MakeSlide(m_pSyncPlayProgressFullScreenDlg, hidden, shown);
    if (!m_pSyncBarHideAnim) m_pSyncBarHideAnim = MakeSlide(m_pSyncPlayProgressFullScreenDlg, shown, hidden);
    if (show) return true;  // the slides show it
  }

  if (show) {
    m_pSyncPlayProgressDlg->setGeometry(
        QRect(mapToGlobal(QPoint(0, height())), QSize(width(), m_pSyncPlayProgressDlg->height())));
    m_pSyncPlayProgressFullScreenDlg->hide();
    m_pSyncPlayProgressDlg->show();
  } else {
    m_pSyncPlayProgressDlg->hide();
    m_pSyncPlayProgressFullScreenDlg->hide();
  }
  return true;
}

bool CLumavistDlg::On_SyncPlayLocate(double precent, VCX_SYSTEM_TIME* time) {
  if (!time || !m_pDlgShow) return false;
  // Written so that a NaN is refused as well.
  if (!(precent >= 0.0 && precent <= 1.0)) return false;
  return m_pDlgShow->SetSyncPlayPrecent(precent);
}
