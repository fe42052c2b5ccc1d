// Snipper's window: the source file, its first picture, the marks and the
// preview of the range.
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>

#include "cutadjustbar.h"
#include "playhelper.h"
#include "qprogressbarex.h"
#include "skinbutton.h"
#include "snipperdlg.h"
#include "themedcontrols.h"

// The id handed to the engine is also kept in m_nBoundWnd, which RebindDisplay compares with the
// surface's current one. A Play given the window by another way would leave that comparison stale.
HWND CSnipperDlg::DisplayWnd() {
  if (!m_pDisplayWnd) return HWND(0);
  m_nBoundWnd = m_pDisplayWnd->winId();
  return static_cast<HWND>(m_nBoundWnd);
}

// A new X window for the surface (its native window made again) is handed to
// the engine, keeping a pause.
void CSnipperDlg::RebindDisplay() {
  const int state = m_previewPlayer.GetPlayState();
  if (!m_pDisplayWnd || (state != 1 && state != 2)) return;
  if (m_pDisplayWnd->winId() == m_nBoundWnd) return;
  // The state was read before Play, which sets the engine playing again, so a picture paused until
  // now (2) has to be paused once more.
  if (m_previewPlayer.Play(DisplayWnd()) && state == 2) m_previewPlayer.Pause();
}

bool CSnipperDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pDisplayWnd && m_pDisplayWnd) {
    if (event->type() == QEvent::WinIdChange) {
      RebindDisplay();
    } else if (event->type() == QEvent::Paint) {
      // The surface's own background is painted first; a paused picture is
      // then drawn again over it.
      watched->event(event);
      const int state = m_previewPlayer.GetPlayState();
      if (state == 1 || state == 2) m_previewPlayer.RefreshPlay();
      // The paint was already delivered by hand above; returning true keeps Qt from delivering it
      // a second time and wiping the redrawn picture.
      return true;
    }
  }
  return CustomDialog::eventFilter(watched, event);
}

bool CSnipperDlg::OpenSrcFile(QString strPath) {
  if (!m_pLabelBeforeFileName || !m_pStartPageContainer || !m_pRulerContainer || !m_pLabelBeginTime ||
      !m_pLabelEndTime || !m_pLabelBeforeFileTime || !m_pBtnPreview || !m_pDisplayWnd)
    return false;
  if (strPath.isEmpty()) return false;
  if (!CPlayHelper::CheckFile(strPath)) {
    Message("IDS_AVIConvertDlg_NoneFile", "Invalid file.");
    return false;
  }
  // A file the engine does not open is refused before anything of the open
  // one is let go.
  QByteArray path(1040, '\0');
  const QString native = QDir::toNativeSeparators(strPath);
  if (!CPlayHelper::UnicodeToAscii(const_cast<ushort*>(native.utf16()), path.data(), path.size()) ||
      !CVidcoreOrv::Opens(path.constData())) {
    Message("IDS_AVIConvertDlg_NoneFile", "Invalid file.");
    return false;
  }
  m_strSrcFilePath = strPath;
  // The folder outlives a later refusal, which clears only the path, so the next browse still
  // begins there.
  m_strSrcFolder = CPlayHelper::GetFolderFromPath(strPath);
  m_pLabelBeforeFileName->setText(CPlayHelper::GetFileNameFormPath(strPath));

  // A running preview is ended by hand: its timer would otherwise go on testing the new file
  // against the marks.
  if (m_previewPlayer.GetPlayState() == 1) {
    KillTimerId(m_nPreviewTimer);
    SetPreviewText(false);
    m_pBtnPreview->SetSelected(false);
  }
  if (m_previewPlayer.GetPlayState() != 0) m_previewPlayer.CloseFile();
  m_previewPlayer.SetDecCallBack(true);
  // The engine indexes the file's key pictures only when asked through this:
  // with the index a mark is found to its picture, and the clip's real start
  // can be told.
  m_previewPlayer.SetFileRefCallBack(true);
  // Cleared before Play, so that On_DecCallBack takes the next picture for the first one. Left
  // true, it would return at once and the new file would play on.
  m_bFirstFrameShown = false;

  // What no source is: the start page, a greyed bar, zero times, no name.
  auto refuse = [this]() {
    m_pStartPageContainer->show();
    m_pRulerContainer->SetDisable(true);
    const QString zero = FormatTime(0);
    m_pLabelBeginTime->setText(zero);
    m_pLabelEndTime->setText(zero);
    m_pLabelBeforeFileTime->setText(zero);
    // On_Preview and TrimMark take an empty path as no source and do nothing to the player.
    m_strSrcFilePath.clear();
    m_pLabelBeforeFileName->clear();
  };

  // It opened a moment ago; one that fails now keeps nothing.
  if (!m_previewPlayer.OpenFile(path.constData())) {
    refuse();
    Message("IDS_AVIConvertDlg_NoneFile", "Invalid file.");
    return false;
  }

  const unsigned length = m_previewPlayer.GetFileTime();
  if (length > 1) {
    m_pStartPageContainer->hide();
    // Playing is only the way to the first picture: On_DecCallBack then pauses the file at its
    // start.
    m_previewPlayer.Play(DisplayWnd());
    m_nStartTime = 0;
    m_nEndTime = length;
    m_pLabelBeginTime->setText(FormatTime(0));
    m_pLabelBeforeFileTime->setText(FormatTime(length));
    m_pLabelEndTime->setText(FormatTime(length));
    // The total goes first because it resets both marks and bounds them: under the bar's starting
    // total of 100, an end mark of 300 would be refused. SetValue sends no signal, so the labels
    // and mark fields are set here as well.
    m_pRulerContainer->SetTotal(length);
    m_pRulerContainer->SetValue(true, 0);
    m_pRulerContainer->SetValue(false, length);
    m_pRulerContainer->SetDisable(false);
    return true;
  }
  refuse();
  Message("IDS_MainWnd_FileTimeLess1Second", "Failed to clip the file. The video length is less than 1 second.");
  return false;
}

bool CSnipperDlg::On_DecCallBack() {
  if (m_bFirstFrameShown) return true;
  // Set before the pause and the seek, so a picture decoded meanwhile goes straight through the
  // test above.
  m_bFirstFrameShown = true;
  QThread::msleep(100);
  m_previewPlayer.Pause();
  m_previewPlayer.GotoStart();
  m_previewPlayer.RefreshPlay();
  return true;
}

bool CSnipperDlg::On_BrowseSrcFilePath() {
  if (!m_pDisplayWnd) return false;
  if (m_strSrcFolder.isEmpty()) m_strSrcFolder = QDir::currentPath();
  const QString path = QFileDialog::getOpenFileName(this, Text("IDS_Global_OpenFile", "Open File"), m_strSrcFolder,
                                                    tr("Media File (*.mp4 *.264 *.ts *.rec *.ps);;ALL File (*.*);"));
  // A cancelled dialog gives an empty path, which OpenSrcFile turns away before it touches the
  // open file.
  return OpenSrcFile(path);
}

bool CSnipperDlg::On_BrowseDstFilePath() {
  if (!m_pEditDstFilePath || !m_pLabelCuttingFileName) return false;
  if (m_strDstFolder.isEmpty()) m_strDstFolder = QDir::currentPath();
  const QString path = QFileDialog::getSaveFileName(this, Text("IDS_Global_SaveFile", "Save File"), m_strDstFolder,
                                                    tr("Media File (*.mp4 *.264);;ALL File (*.*)"));
  if (path.isEmpty()) return false;
  m_pEditDstFilePath->setText(path);
  // The clipping page takes its name from this choice; a path typed into the edit later does not
  // change it.
  m_pLabelCuttingFileName->setText(path);
  return true;
}

bool CSnipperDlg::On_CutProgressChangeValue(bool bBeginOrEnd, int nValue) {
  if (!m_pLabelBeginTime || !m_pLabelEndTime) return false;
  // On_Preview, called while playing, stops and seeks to the old start mark. It therefore has to
  // run before the seek below, or the picture would leave the mark being dragged.
  if (m_previewPlayer.GetPlayState() == 1) On_Preview();
  const unsigned length = m_previewPlayer.GetFileTime();
  // A mark may stand on the length itself: with 9 seconds, 9 is taken while 10 and -1 are refused.
  // Whether begin stays below end is not tested here; the bar sees to that for its drags.
  if (length == 0 || nValue < 0 || static_cast<unsigned>(nValue) > length) return false;
  m_previewPlayer.SetTimePos(nValue);
  if (bBeginOrEnd) {
    m_nStartTime = static_cast<unsigned>(nValue);
    m_pLabelBeginTime->setText(FormatTime(m_nStartTime));
  } else {
    m_nEndTime = static_cast<unsigned>(nValue);
    m_pLabelEndTime->setText(FormatTime(m_nEndTime));
  }
  return true;
}

// Moves the mark selected on the bar by one second, forward for bNext and back otherwise. A step
// that is refused returns false, but a running preview has been stopped by then.
bool CSnipperDlg::TrimMark(bool bNext) {
  if (m_strSrcFilePath.isEmpty() || !m_pRulerContainer || !m_pLabelBeginTime || !m_pLabelEndTime) return false;
  if (m_previewPlayer.GetPlayState() == 1) On_Preview();
  const unsigned begin = m_pRulerContainer->GetValue(true), end = m_pRulerContainer->GetValue(false);
  const unsigned total = m_pRulerContainer->GetTotal();
  if (total == 0) return false;
  const bool bBegin = m_pRulerContainer->IsBeginSelected();
  unsigned value = 0;
  // Begin stays within 0 to end - 1, and end within begin + 1 to the total. With marks 2 and 3 of
  // 9, begin can go back to 1 and end on to 4, but neither can step towards the other.
  if (bBegin && !bNext && begin > 0)
    value = begin - 1;
  else if (!bBegin && !bNext && end > begin + 1)
    value = end - 1;
  else if (bBegin && bNext && begin + 1 < end)
    value = begin + 1;
  else if (!bBegin && bNext && end < total)
    value = end + 1;
  else
    return false;
  m_previewPlayer.SetTimePos(static_cast<int>(value));
  m_previewPlayer.RefreshPlay();
  m_pRulerContainer->SetValue(bBegin, value);
  (bBegin ? m_pLabelBeginTime : m_pLabelEndTime)->setText(FormatTime(value));
  (bBegin ? m_nStartTime : m_nEndTime) = value;
  return true;
}

// "Last" is the previous second: the selected mark goes one back, not to the end of the range.
bool CSnipperDlg::On_TrimLastSecond() { return TrimMark(false); }
bool CSnipperDlg::On_TrimNextSecond() { return TrimMark(true); }

// A toggle: it stops a preview that is playing and otherwise starts one. Callers that only want to
// stop must first check for state 1.
bool CSnipperDlg::On_Preview() {
  if (m_strSrcFilePath.isEmpty()) {
    Message("IDS_Convert_SelFile", "Please select a file first.");
    return false;
  }
  if (!m_pDisplayWnd || !m_pBtnPreview) return false;
  if (m_previewPlayer.GetPlayState() == 1) {
    KillTimerId(m_nPreviewTimer);
    m_previewPlayer.Pause();
    m_previewPlayer.SetTimePos(static_cast<int>(m_nStartTime));
    SetPreviewText(false);
    m_pBtnPreview->SetSelected(false);
    return true;
  }
  m_previewPlayer.PlaySound(true, 0xFFFF);
  // Each start begins at the start mark, so a paused preview is not resumed from where it stood.
  m_previewPlayer.SetTimePos(static_cast<int>(m_nStartTime));
  m_previewPlayer.Play(DisplayWnd());
  KillTimerId(m_nPreviewTimer);
  // The end mark is only looked at on these ticks, so playback can run about half a second past
  // it.
  m_nPreviewTimer = startTimer(500);
  if (!m_nPreviewTimer) return false;
  SetPreviewText(true);
  m_pBtnPreview->SetSelected(true);
  return true;
}

void CSnipperDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_nPreviewTimer && m_nPreviewTimer) {
    // With marks 2 and 5, the first tick that reads 5 or more stops the preview and returns it to
    // 2. The state test matters because On_Preview would start a paused file again.
    if (m_previewPlayer.GetPlayedTime() >= m_nEndTime && m_previewPlayer.GetPlayState() == 1) On_Preview();
  } else if (event->timerId() == m_nProgressTimer && m_nProgressTimer) {
    // Stays 0 when there is no clip handle, so the bar then shows an empty clip.
    uint32_t percent = 0;
    if (m_hCliplib) CLIPLIB_GetPercent(m_hCliplib, &percent);
    if (m_pProgressCutting) m_pProgressCutting->SetValue(percent);
  }
  CustomDialog::timerEvent(event);
}
