// Play control commands of the selected window, sound, and what follows the
// end of a file by the play mode.
#include <QAction>
#include <QCursor>
#include <QDebug>

#include "customslider.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "openinfo.h"
#include "playhelper.h"
#include "playlist.h"
#include "skinbutton.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "themedcontrols.h"

namespace {
// The network-stream guard: a command that needs a file is refused for a stream.
bool NetGuard(CDlgShow* show, int state) {
  // Open type 2 marks a network stream; it counts only in play states 1 and 2.
  const int sel = show->GetSelWndIndex();
  return (state == 1 || state == 2) && show->GetWndOpenType(sel) == 2;
}
}  // namespace

// True means refused, with the message already shown, so callers just return false. m_pDlgShow is
// used unchecked here and must be tested first.
bool CLumavistDlg::RefuseForNetStream() {
  if (!NetGuard(m_pDlgShow, m_pDlgShow->GetWndPlayState(m_pDlgShow->GetSelWndIndex()))) return false;
  MessageBox("IDS_MainWnd_UnSupportInOpenNetStream", "The operation is not supported in open net stream.");
  return true;
}

// Also relies on the caller having tested m_pDlgShow.
bool CLumavistDlg::FileIndexReady() {
  if (m_pDlgShow->IsSelWndFileRefCreated()) return true;
  MessageBox("IDS_MainWnd_FileRefNotDone", "Generate file index,please wait...");
  return false;
}

// Shared gate of the seek, step and speed commands. A stream is refused with a message, states 0
// and 3 silently.
bool CLumavistDlg::FileCommandAllowed() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (RefuseForNetStream()) return false;
  return state != 0 && state != 3;
}

bool CLumavistDlg::On_GoToBegin() {
  if (!FileCommandAllowed()) return false;
  return m_pDlgShow->GoToStart();
}

bool CLumavistDlg::On_GoToEnd() {
  if (!FileCommandAllowed()) return false;
  return m_pDlgShow->GoToEnd();
}

bool CLumavistDlg::On_FrameForward() {
  if (!FileCommandAllowed()) return false;
  return m_pDlgShow->FrameForward();
}

bool CLumavistDlg::On_FrameBackward() {
  // Stepping back also needs the finished file index, which stepping forward does not ask for. The
  // order matters: FileIndexReady uses m_pDlgShow, which the first test has checked.
  if (!FileCommandAllowed() || !FileIndexReady()) return false;
  return m_pDlgShow->FrameBackward();
}

bool CLumavistDlg::On_Fast() {
  if (!FileCommandAllowed()) return false;
  return m_pDlgShow->Fast();
}

bool CLumavistDlg::On_Slow() {
  if (!FileCommandAllowed()) return false;
  return m_pDlgShow->Slow();
}

bool CLumavistDlg::On_RestoreCommonSpeed() {
  if (!m_pDlgShow) return false;
  // The speed is a signed number of steps from normal: 3 is undone by three Slow calls, -2 by two
  // Fast calls. It is read once, as a count re-read while the steps change it would end the loop
  // early.
  const int s = m_pDlgShow->GetPlaySpeed();
  if (s == 0) return false;
  for (int i = 0; i < (s > 0 ? s : -s); ++i) {
    if (s > 0)
      m_pDlgShow->Slow();
    else
      m_pDlgShow->Fast();
  }
  return true;
}

bool CLumavistDlg::On_ReversePlay() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (RefuseForNetStream()) return false;
  if (IsSyncPlay() || !IsActiveState(state)) return false;
  if (!FileIndexReady()) return false;
  m_pDlgShow->BackPlay(!m_pDlgShow->IsBackPlay());
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_PlayOrPause() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (IsActiveState(state)) {
    // A stream is not paused, and unlike the file commands this refuses without a message.
    if (m_pDlgShow->GetWndOpenType(m_pDlgShow->GetSelWndIndex()) == 2) return false;
    return m_pDlgShow->PlayOrPause();
  }
  if (!m_pPlaylist || IsSyncPlay()) return false;
  OpenInfo found, last;
  bool haveFound = false, haveLast = false;
  // Takes the first selected item whose file exists. If none exists, the last item that gave its
  // open info is tried instead: with A and B both missing, B is opened.
  for (QListWidgetItem* item : m_pPlaylist->selectedItems()) {
    OpenInfo info;
    if (!m_pPlaylist->GetItemOpenInfoByItem(item, &info)) continue;
    last = info;
    haveLast = true;
    bool exists = false;
    CPlayHelper::IsFileExist(info.strPath, &exists);
    if (exists) {
      found = info;
      haveFound = true;
      break;
    }
  }
  if (haveFound) return On_OpenFileInSelWnd(&found);
  if (haveLast) return On_OpenFileInSelWnd(&last);
  return false;
}

// A toggle over all windows. The panorama command calls it before its modal dialog and again
// afterwards only if the first call returned true, so the two calls must stay paired.
bool CLumavistDlg::On_PlayOrPauseWhenFECOpen() {
  if (!m_pDlgShow) return false;
  return m_pDlgShow->SwitchPauseAll();
}

bool CLumavistDlg::On_Stop() {
  if (!m_pDlgShow) return false;
  if (m_pDlgShow->GetPlayState() == 3) return false;
  m_pDlgShow->SyncStop();
  // On_SyncPlay acts as a toggle here, so it is called only while synchronous play is on, and
  // after the windows have been stopped.
  if (IsSyncPlay()) On_SyncPlay();
  if (!AnyWndActive()) {
    // Full screen is left before stick-on-top is evaluated again, so that the main window is back
    // when its flags change.
    if (m_bFullScreen) On_FullScreen();
    // Stick-on-top while playing: nothing plays any more.
    if (m_nTopMode == 1) SetTopMode(1);
  }
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_Mute() {
  if (!m_pDlgShow) return false;
  m_bMute = !m_bMute;
  const int sel = m_pDlgShow->GetSelWndIndex();
  // m_nVolume is left alone while muted, so unmuting brings back the same level.
  if (m_bMute)
    m_pDlgShow->SetVolume(sel, false, 0, false);
  else
    m_pDlgShow->SetVolume(sel, true, m_nVolume, false);
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_SliderSetVolume(int value) {
  // The slider covers 0 to 100 only; SetVolume itself accepts up to 200.
  if (value < 0 || value > 100) return false;
  return SetVolume(value);
}

bool CLumavistDlg::SetVolume(int value) {
  if (!m_pDlgShow || value < 0 || value > 200) return false;
  m_pDlgShow->SetVolume(m_pDlgShow->GetSelWndIndex(), true, value, true);
  QString volume;
  CLanguageParser::FindString("IDS_Global_SoundVolume", volume, QStringLiteral("Volume"));
  if (m_pSliderSound) m_pSliderSound->setToolTip(QStringLiteral("%1: %2%").arg(volume).arg(value));
  // The controls are refreshed only when the level crosses 100 or sound was muted: 80 to 120
  // refreshes, 120 to 150 does not. This must be worked out before m_nVolume takes the new value.
  // Setting a volume also ends mute.
  bool refresh = (value <= 100 && m_nVolume > 100) || (value > 100 && m_nVolume <= 100);
  if (m_bMute) refresh = true;
  if (refresh) m_bMute = false;
  m_nVolume = value;
  if (refresh) On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_NetStreamStartSound(int index) {
  // Applies the current level once a stream's sound starts, but only for the selected window and
  // when not muted.
  if (m_pDlgShow && index == m_pDlgShow->GetSelWndIndex() && !m_bMute)
    m_pDlgShow->SetVolume(index, true, m_nVolume, false);
  return true;
}

bool CLumavistDlg::On_ChangeSelectWnd(int index) {
  if (!m_pDlgShow) return false;
  // Silences all windows first, so that at most the newly selected one is heard.
  for (int i = 0; i < CDlgShow::kMaxWnd; ++i) m_pDlgShow->SetVolume(i, false, 0, false);
  if (!m_bMute) m_pDlgShow->SetVolume(index, true, m_nVolume, false);
  if (m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible()) m_pSyncPlayProgressDlg->PaintRuler();
  if (m_pSyncPlayProgressFullScreenDlg && m_pSyncPlayProgressFullScreenDlg->isVisible())
    m_pSyncPlayProgressFullScreenDlg->PaintRuler();
  On_UpdateCtrlsState();
  On_PlayerTimer();
  return true;
}

bool CLumavistDlg::On_FileRefCreated(int index) {
  if (m_pDlgShow && index == m_pDlgShow->GetSelWndIndex()) On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_FilePlayEnd(int index) {
  if (!m_pPlaylist || !m_pDlgShow) return false;
  // Read before the window is stopped or given another file, since the progress reset and the
  // playlist search below both need the file that just ended.
  const QString path = m_pDlgShow->GetWndFilePath(index);
  bool shownElsewhere = false;
  for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
    if (i != index && IsActiveState(m_pDlgShow->GetWndPlayState(i)) && m_pDlgShow->GetWndFilePath(i) == path)
      shownElsewhere = true;
  // Progress is kept per path, so it is reset only if no other active window is still playing the
  // same file.
  if (!shownElsewhere) {
    QMap<QString, Item_PlayProgress> map;
    map.insert(path, Item_PlayProgress());
    m_pPlaylist->SetItemsPlayProgress(map);
  }
  if (index == m_pDlgShow->GetSelWndIndex()) m_bSliderPressed = false;

  if (!IsSyncPlay()) {
    if (m_nPlayMode == 2 || m_nPlayMode == 4) {
      const int cur = m_pPlaylist->FindItemIndex(path);
      if (cur < 0) return false;
      int passes = 0;
      for (int k = cur + 1;; ++k) {
        if (k == cur) {
          qDebug("On_FilePlayEnd nDstPlayIndex == nCurPlayIndex");
          if (++passes >= 2) break;
        }
        if (k >= m_pPlaylist->count()) {
          // At the list's end mode 2 stops the window, while mode 4 goes on from the top. With
          // three items and cur 2, k becomes 3: mode 2 ends there, mode 4 tries item 0.
          if (m_nPlayMode == 2) {
            StopWnd(index);
            break;
          }
          k = 0;
        }
        OpenInfo info;
        if (!m_pPlaylist->GetItemOpenInfo(k, &info)) continue;
        // Entries of media type 2 are passed over, as are those without open info; if opening
        // fails, the search moves on to the next entry.
        if (info.nMediaType == 2) continue;
        if (OpenFileInWnd(index, &info)) break;
      }
    } else if (m_nPlayMode == 3) {
      StopWnd(index);
      RePlayWnd(index);
    } else {
      StopWnd(index);
    }
  }

  // The main window stays behind the full-screen grid while that shows.
  if (!m_bFullScreen && m_nTopMode == 1) SetTopMode(1);

  // Counted afresh because the steps above may have stopped or refilled a window. Synchronous play
  // needs at least two active windows and no stream among them.
  if (!IsSyncPlay()) {
    int active = 0;
    bool net = false;
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
      if (!IsActiveState(m_pDlgShow->GetWndPlayState(i))) continue;
      ++active;
      if (m_pDlgShow->GetWndOpenType(i) == 2) net = true;
    }
    if (m_pBtnSyncPlay) m_pBtnSyncPlay->setEnabled(active >= 2 && !net);
  }
  if (m_bFullScreen && !AnyWndActive()) {
    On_FullScreen();
    // Back in the window with nothing playing: stick-on-top while playing
    // lets go, as after Stop.
    if (m_nTopMode == 1) SetTopMode(1);
  }
  return true;
}

bool CLumavistDlg::StopWnd(int index) {
  // Refused during synchronous play, where windows are not stopped singly; On_Stop goes through
  // SyncStop instead.
  if (!m_pDlgShow || index < 0 || index >= CDlgShow::kMaxWnd || IsSyncPlay()) return false;
  const bool ok = m_pDlgShow->StopWnd(index);
  if (index == m_pDlgShow->GetSelWndIndex()) On_UpdateCtrlsState();
  return ok;
}

bool CLumavistDlg::RePlayWnd(int index) {
  if (!m_pDlgShow || index < 0 || index >= CDlgShow::kMaxWnd || IsSyncPlay()) return false;
  m_pDlgShow->PlayWnd(index);
  const int sel = m_pDlgShow->GetSelWndIndex();
  // A restarted window gets its sound set again: the current level if it is selected and not
  // muted, silence otherwise.
  if (index == sel && !m_bMute)
    m_pDlgShow->SetVolume(index, true, m_nVolume, false);
  else
    m_pDlgShow->SetVolume(index, false, 0, false);
  if (index == sel) {
    // Writes the current angle and overlay flags back to the restarted picture. SetRotateAngle
    // takes no window index, which is why this is done for the selected window only. With flags 5,
    // types 1 and 4 are switched on and 2 off.
    m_pDlgShow->SetRotateAngle(m_pDlgShow->GetRotateAngle());
    const int flags = m_pDlgShow->GetRenderPrivateData(sel);
    for (int type : {1, 2, 4}) m_pDlgShow->RenderPrivateData(sel, type, (flags & type) != 0);
    On_UpdateCtrlsState();
  }
  return true;
}

bool CLumavistDlg::On_ShowPlayModeMenu() {
  if (!m_pPlayModeMenu || !m_pBtnPlayMode) return false;
  // A mode outside 2 to 4 is shown as mode 1. Modes count from 1 and actions from 0, so mode 3
  // checks action 2.
  const int mode = (m_nPlayMode >= 2 && m_nPlayMode <= 4) ? m_nPlayMode : 1;
  for (int i = 0; i < 4; ++i)
    if (m_pActPlayMode[i]) m_pActPlayMode[i]->setChecked(i == mode - 1);
  m_pPlayModeMenu->setEnabled(!IsSyncPlay());
  m_pPlayModeMenu->popup(m_pBtnPlayMode->mapToGlobal(QPoint(0, m_pBtnPlayMode->height() + 1)));
  return true;
}

bool CLumavistDlg::On_SwitchPlayMode(QAction* action) {
  for (int i = 0; i < 4; ++i) {
    if (action && action == m_pActPlayMode[i]) {
      // Only stored here; On_FilePlayEnd reads it when the next file ends, so the running file is
      // not disturbed.
      m_nPlayMode = i + 1;
      return true;
    }
  }
  return false;
}
