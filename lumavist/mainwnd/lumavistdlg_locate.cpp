// Moving the selected window to a position: the locate dialogs by time
// stamp, frame and absolute time, and the A-B repeat segment with its marks
// on the progress slider.
#include "customplayerslider.h"
#include "dlgshow.h"
#include "locatedlg.h"
#include "locateglobaltimedlg.h"
#include "lumavistdlg.h"
#include "playhelper.h"
#include "playlist.h"

// Moves playback of the selected window to a position given as time, frame or absolute time, and
// keeps the A-B repeat segment in step with its marks on the slider. LocateAllowed gates the
// dialogs: it needs an active window and turns away net streams with a message, while an idle
// window is refused silently. The dialogs run modally and report the chosen position by signal to
// the On_PlayLocate slots, which restart playback if needed before seeking. The repeat points live
// in m_pDlgShow; the slider only mirrors them through UpdateRepeatMarks.
bool CLumavistDlg::LocateAllowed() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (IsActiveState(state) && m_pDlgShow->GetWndOpenType(m_pDlgShow->GetSelWndIndex()) == 2) {
    MessageBox("IDS_MainWnd_UnSupportInOpenNetStream", "The operation is not supported in open net stream.");
    return false;
  }
  return IsActiveState(state);
}

// The result tells that the dialog was shown, not that a position was chosen or reached.
bool CLumavistDlg::RunLocateDlg(int type) {
  if (!LocateAllowed()) return false;
  CLocateDlg dlg(this);
  dlg.Init();
  dlg.resize(400, 130);
  connect(&dlg, &CLocateDlg::Sig_PlayLocate, this, &CLumavistDlg::On_PlayLocate);
  // The limit must be in the unit of the type: file time for type 0, the frame count otherwise.
  dlg.SetLocateType(type, type == 0 ? m_pDlgShow->GetFileTime() : m_pDlgShow->GetFileTotalFrames());
  dlg.exec();
  return true;
}

bool CLumavistDlg::On_ShowTimeStampLocateDlg() { return RunLocateDlg(0); }

bool CLumavistDlg::On_ShowFrameLocateDlg() { return RunLocateDlg(1); }

// The dialog runs its own event loop, so the file may have stopped since LocateAllowed was asked.
// Callers must have checked m_pDlgShow.
void CLumavistDlg::StartPlayForLocate() {
  // PlayOrPause would pause a file that is already playing, so active windows are left alone.
  if (IsActiveState(m_pDlgShow->GetPlayState())) return;
  m_pDlgShow->PlayOrPause();
  const int sel = m_pDlgShow->GetSelWndIndex();
  if (m_bMute)
    m_pDlgShow->SetVolume(sel, false, 0, false);
  else
    m_pDlgShow->SetVolume(sel, true, m_nVolume, false);
}

bool CLumavistDlg::On_PlayLocate(int type, int value) {
  if (!m_pDlgShow) return false;
  StartPlayForLocate();
  if (type == 0) return m_pDlgShow->SetTimePos(value);
  if (type == 1) return m_pDlgShow->SetFramePos(value);
  return false;
}

bool CLumavistDlg::On_ShowGlobalTimeLocateDlg() {
  if (!LocateAllowed() || !m_pPlaylist) return false;
  // Declared before the dialog, so the addresses passed to SetTimeRange stay valid for the
  // dialog's whole life.
  FILE_INFO_SYNC range{};
  if (!m_pPlaylist->GetItemInfoByPath(m_pDlgShow->GetSelWndFilePath(), &range)) {
    MessageBox("IDS_MainWnd_FileRefNotDone", "Generating file index. Please wait...");
    return false;
  }
  LocateGlobalTimeDlg dlg(this);
  dlg.Init();
  dlg.resize(440, 160);
  connect(&dlg, &LocateGlobalTimeDlg::Sig_PlayLocateByGlobalTime, this, &CLumavistDlg::On_PlayLocateByGlobalTime);
  dlg.SetTimeRange(&range.stStart, &range.stEnd);
  dlg.exec();
  return true;
}

bool CLumavistDlg::On_PlayLocateByGlobalTime(VCX_SYSTEM_TIME* time) {
  if (!time || !m_pDlgShow || !m_pPlaylist || m_pDlgShow->GetFileTotalFrames() == 0) return false;
  StartPlayForLocate();
  FILE_INFO_SYNC range{};
  if (!m_pPlaylist->GetItemInfoByPath(m_pDlgShow->GetSelWndFilePath(), &range)) return false;
  // Widens the range to whole seconds. With a start at 10:00:00.400, an entered 10:00:00.000 would
  // otherwise lie before it.
  range.stStart.dwMilliSec = 0;
  range.stEnd.dwMilliSec = 999;
  double fraction = 0;
  if (!CPlayHelper::GetPrecentByGlobalTime(time, fraction, &range.stStart, &range.stEnd)) return false;
  const int total = m_pDlgShow->GetFileTotalFrames();
  // Frames count from 0, so 1001 frames and a fraction of 0.5 give frame 500, and 1.0 gives the
  // last one, 1000.
  m_pDlgShow->SetFramePos(static_cast<int>((total - 1) * fraction));
  return true;
}

// ---------------------------------------------------------------- A-B repeat

bool CLumavistDlg::On_ABRepeat() {
  if (!m_pDlgShow || IsSyncPlay()) return false;
  bool aSet = false, bSet = false;
  unsigned a = 0, b = 0;
  m_pDlgShow->GetRepeatAPoint(&aSet, &a);
  m_pDlgShow->GetRepeatBPoint(&bSet, &b);
  // A complete segment is cleared; with one point or none, both are set anew.
  if (aSet && bSet) {
    m_pDlgShow->ClearRepeatAB();
    UpdateRepeatMarks();
    return true;
  }
  const int cur = m_pDlgShow->GetCurrentFrameNum();
  // In reverse the segment runs from the start to the current frame, otherwise from the current
  // frame to the end. The frame number can be -1, which qMax turns into 0 before the cast would
  // make it a huge unsigned value.
  if (m_pDlgShow->IsBackPlay()) {
    if (!SetRepeatAPoint(0)) return false;
    return SetRepeatBPoint(static_cast<unsigned>(qMax(cur, 0)));
  }
  if (!SetRepeatAPoint(static_cast<unsigned>(qMax(cur, 0)))) return false;
  return SetRepeatBPoint(static_cast<unsigned>(qMax(m_pDlgShow->GetFileTotalFrames(), 0)));
}

// The marks are redrawn only after m_pDlgShow has accepted the point, so a refusal leaves slider
// and player in agreement.
bool CLumavistDlg::SetRepeatAPoint(unsigned frame) {
  if (!m_pDlgShow || IsSyncPlay()) return false;
  if (!m_pDlgShow->SetRepeatAPoint(frame)) return false;
  UpdateRepeatMarks();
  return true;
}

bool CLumavistDlg::SetRepeatBPoint(unsigned frame) {
  if (!m_pDlgShow || IsSyncPlay()) return false;
  if (!m_pDlgShow->SetRepeatBPoint(frame)) return false;
  UpdateRepeatMarks();
  return true;
}

bool CLumavistDlg::On_ChangeRepeatPointValue(bool isA, unsigned value) {
  if (!m_pDlgShow || !m_pProgressSlider) return false;
  const qint64 total = m_pDlgShow->GetFileTotalFrames();
  const qint64 span = m_pProgressSlider->GetMaximum() - m_pProgressSlider->GetMinimum();
  if (total <= 0 || span <= 0) return false;
  // Converts slider units to frames in 64 bits, as the product can exceed 32. With 3000 frames, a
  // span of 65535 and a value of 13107, the frame is 600.
  const unsigned frame = static_cast<unsigned>(total * value / span);
  bool aSet = false, bSet = false;
  unsigned a = 0, b = 0;
  m_pDlgShow->GetRepeatAPoint(&aSet, &a);
  m_pDlgShow->GetRepeatBPoint(&bSet, &b);
  // A must stay strictly before B; a drag past the other point is ignored.
  if (isA && (!bSet || frame < b)) SetRepeatAPoint(frame);
  if (!isA && (!aSet || frame > a)) SetRepeatBPoint(frame);
  return true;
}

bool CLumavistDlg::UpdateRepeatMarks() {
  if (!m_pDlgShow || !m_pProgressSlider || IsSyncPlay()) return false;
  const qint64 total = m_pDlgShow->GetFileTotalFrames();
  if (total <= 0) return false;
  const qint64 span = m_pProgressSlider->GetMaximum() - m_pProgressSlider->GetMinimum();
  bool aSet = false, bSet = false;
  unsigned a = 0, b = 0;
  m_pDlgShow->GetRepeatAPoint(&aSet, &a);
  m_pDlgShow->GetRepeatBPoint(&bSet, &b);
  if (!aSet && !bSet) return m_pProgressSlider->ClearRepeatPoints();
  // The reverse of the conversion in On_ChangeRepeatPointValue: frame 600 of 3000 lands on 13107
  // for a span of 65535.
  if (aSet) m_pProgressSlider->SetRepeatAPoint(static_cast<unsigned>(span * a / total));
  if (bSet) m_pProgressSlider->SetRepeatBPoint(static_cast<unsigned>(span * b / total));
  return true;
}
