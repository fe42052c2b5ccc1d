// Display area commands: forwarded to the selected window, to a window by
// index, or in synchronous mode to the windows of the run.
#include <QDebug>
#include <QDir>

#include "dlgshow.h"
#include "openinfo.h"

namespace {
bool PlaysOrPaused(CPlayWnd* w) {
  const int s = w->GetPlayState();
  return s == 1 || s == 2;
}
}  // namespace

// ---------------------------------------------------------------- play control

int CDlgShow::GetPlayState() {
  if (!m_bSyncMode) return Sel() ? Sel()->GetPlayState() : 0;
  if (m_syncWnds.isEmpty()) return 0;
  bool paused = false;
  for (CPlayWnd* w : m_pPlayWnd) {
    if (!w) continue;
    if (w->GetPlayState() == 1) return 1;
    if (w->GetPlayState() == 2) paused = true;
  }
  return paused ? 2 : 3;
}

bool CDlgShow::PlayOrPause() {
  const int s = GetPlayState();
  bool ok;
  if (s == 2 || s == 3)
    ok = Play();
  else if (s == 1)
    ok = Pause();
  else
    return false;
  if (ok) emit Sig_UpdateCtrlStatus();
  return ok;
}

bool CDlgShow::Play() {
  bool ok = false;
  if (!m_bSyncMode) {
    ok = PlayWnd(m_nSelIndex);
  } else {
    for (int i = 0; i < kMaxWnd; ++i) {
      CPlayWnd* w = m_pPlayWnd[i];
      if (!w || !m_bSyncActive[i]) continue;
      const int s = w->GetPlayState();
      if (s != 0 && s != 1) ok = w->PlayNotSync(false) || ok;
    }
  }
  emit Sig_UpdateCtrlStatus();
  return ok;
}

bool CDlgShow::PlayWnd(int index) {
  if (m_bSyncMode || !ValidIndex(index) || !m_pPlayWnd[index]) return false;
  const int s = m_pPlayWnd[index]->GetPlayState();
  if (s == 0 || s == 1) return false;
  return m_pPlayWnd[index]->PlayNotSync(false);
}

bool CDlgShow::Pause() {
  if (!Sel()) return false;
  bool ok = false;
  if (!m_bSyncMode) {
    ok = Sel()->Pause();
  } else {
    for (CPlayWnd* w : m_pPlayWnd)
      if (w && w->GetPlayState() == 1) ok = w->Pause() || ok;
  }
  emit Sig_UpdateCtrlStatus();
  return ok;
}

bool CDlgShow::SwitchPauseAll() {
  m_bPauseAll = !m_bPauseAll;
  for (int i = 0; i < kMaxWnd; ++i) {
    CPlayWnd* w = m_pPlayWnd[i];
    if (!w) continue;
    if (m_bPauseAll) {
      if (w->GetPlayState() == 1) {
        m_bPausedByAll[i] = true;
        w->Pause();
      }
    } else if (m_bPausedByAll[i]) {
      w->PlayNotSync(false);
      m_bPausedByAll[i] = false;
    }
  }
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::Fast() {
  if (!Sel()) return false;
  bool ok = false;
  if (!m_bSyncMode) {
    if (PlaysOrPaused(Sel())) ok = Sel()->Fast();
  } else {
    for (CPlayWnd* w : m_pPlayWnd)
      if (w && PlaysOrPaused(w)) ok = w->Fast() || ok;
  }
  emit Sig_UpdateCtrlStatus();
  return ok;
}

bool CDlgShow::Slow() {
  if (!Sel()) return false;
  bool ok = false;
  if (!m_bSyncMode) {
    if (PlaysOrPaused(Sel())) ok = Sel()->Slow();
  } else {
    for (CPlayWnd* w : m_pPlayWnd)
      if (w && PlaysOrPaused(w)) ok = w->Slow() || ok;
  }
  emit Sig_UpdateCtrlStatus();
  return ok;
}

int CDlgShow::GetPlaySpeed() {
  if (!m_bSyncMode) return Sel() ? Sel()->GetSpeed() : 0;
  for (CPlayWnd* w : m_pPlayWnd)
    if (w && PlaysOrPaused(w)) return w->GetSpeed();
  return 0;
}

bool CDlgShow::SetPlaySpeed(int step) {
  if (m_bSyncMode || !Sel()) return false;
  return Sel()->SetSpeed(step);
}

bool CDlgShow::FrameForward() {
  if (m_bSyncMode || !Sel()) return false;
  Sel()->FrameForward();
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::FrameBackward() {
  if (m_bSyncMode || !Sel()) return false;
  Sel()->FrameBackward();
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::BackPlay(bool on) {
  if (m_bSyncMode || !Sel()) return false;
  const bool ok = Sel()->BackPlay(on);
  emit Sig_UpdateCtrlStatus();
  return ok;
}

bool CDlgShow::SetFramePos(int frame) {
  if (m_bSyncMode || !Sel()) return false;
  Sel()->SetFramePos(frame);
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::SetTimePos(int seconds) {
  if (m_bSyncMode || !Sel()) return false;
  Sel()->SetTimePos(seconds);
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::SetPlayedTimeEx(int milliseconds) {
  if (m_bSyncMode || !Sel()) return false;
  Sel()->SetPlayedTimeEx(milliseconds);
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::SetWndTimePos(int index, int seconds) {
  if (m_bSyncMode || !ValidIndex(index) || !m_pPlayWnd[index]) return false;
  m_pPlayWnd[index]->SetTimePos(seconds);
  return true;
}

bool CDlgShow::GoToStart() {
  if (!Sel()) return false;
  if (!m_bSyncMode) Sel()->GoToStart();
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::GoToEnd() {
  if (!Sel()) return false;
  if (!m_bSyncMode) Sel()->GoToEnd();
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::SyncStop() {
  if (!m_bSyncMode) {
    StopWnd(m_nSelIndex);
  } else {
    for (CPlayWnd* w : m_pPlayWnd) {
      if (!w) {
        qDebug("CDlgShow::SyncStop() return 1");
        continue;
      }
      const int s = w->GetPlayState();
      if (s == 0 || s == 3) {
        qDebug("CDlgShow::SyncStop() return 3");
        continue;
      }
      w->Stop();
    }
  }
  emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::StopWnd(int index) {
  if (m_bSyncMode || !ValidIndex(index) || !m_pPlayWnd[index]) return false;
  return m_pPlayWnd[index]->Stop();
}

bool CDlgShow::StopWndByPort(int port) {
  for (CPlayWnd* w : m_pPlayWnd) {
    if (w && w->GetPort() == port) {
      w->Stop();
      return true;
    }
  }
  return false;
}

bool CDlgShow::Close() {
  if (!Sel()) return false;
  bool ok = false;
  if (!m_bSyncMode) {
    ok = Sel()->Close();
  } else {
    for (CPlayWnd* w : m_pPlayWnd)
      if (w && w->GetPlayState() != 0) ok = w->Close() || ok;
  }
  emit Sig_UpdateCtrlStatus();
  return ok;
}

bool CDlgShow::CloseByFilePath(QString path) {
  const QString native = QDir::toNativeSeparators(path);
  QList<int> matches;
  for (int i = 0; i < kMaxWnd; ++i) {
    CPlayWnd* w = m_pPlayWnd[i];
    if (!w) continue;
    const int s = w->GetPlayState();
    if (s == 0 || s == 4) continue;
    const QString own = w->GetFilePath();
    if (own == path || own == native) matches.append(i);
  }
  for (int i : matches) {
    if (m_bSyncMode) {
      m_pPlayWnd[i]->SetSyncGroup(false);
      m_bSyncActive[i] = false;
    }
    m_pPlayWnd[i]->Close();
  }
  if (!matches.isEmpty()) emit Sig_UpdateCtrlStatus();
  return true;
}

bool CDlgShow::OpenFileInWnd(int index, OpenInfo* info) {
  if (m_bSyncMode || !info || !ValidIndex(index) || !m_pPlayWnd[index]) return false;
  if (!m_pPlayWnd[index]->Open(info)) return false;
  return m_pPlayWnd[index]->PlayNotSync(false);
}

bool CDlgShow::CheckKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos) {
  return Sel() ? Sel()->CheckKeyFramePos(value, type, pos) : false;
}

bool CDlgShow::CheckNextKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos) {
  return Sel() ? Sel()->CheckNextKeyFramePos(value, type, pos) : false;
}

// ---------------------------------------------------------------- queries

QString CDlgShow::GetSelWndFilePath() { return Sel() ? Sel()->GetFilePath() : QString(); }
QString CDlgShow::GetWndFilePath(int index) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->GetFilePath() : QString();
}
int CDlgShow::GetSelWndPort() { return Sel() ? Sel()->GetPort() : -1; }
int CDlgShow::GetWndPlayState(int index) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->GetPlayState() : 0;
}
int CDlgShow::GetWndOpenType(int index) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->GetOpenType() : 0;
}
int CDlgShow::GetFileTotalFrames() { return Sel() ? Sel()->GetFileTotalFrames() : 0; }
int CDlgShow::GetFileTime() { return Sel() ? Sel()->GetFileTime() : 0; }
int CDlgShow::GetPlayedTime() { return Sel() ? Sel()->GetPlayedTime() : 0; }
int CDlgShow::GetCurrentFrameNum() { return Sel() ? Sel()->GetCurrentFrameNum() : 0; }
int CDlgShow::GetWndFileTime(int index) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->GetFileTime() : 0;
}
int CDlgShow::GetWndPlayedTime(int index) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->GetPlayedTime() : 0;
}
int CDlgShow::GetThrowBFrameNum() { return Sel() ? Sel()->GetThrowBFrameNum() : -1; }
int CDlgShow::GetMotionFlow() { return Sel() ? Sel()->GetMotionFlow() : 0; }
int CDlgShow::GetRenderPrivateData(int index) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->GetRenderPrivateDataFlags() : 0;
}
int CDlgShow::GetRotateAngle() { return Sel() ? Sel()->GetRotateAngle() : -1; }
bool CDlgShow::IsBackPlay() { return Sel() ? Sel()->IsBackPlay() : false; }
bool CDlgShow::IsPartZoom() { return Sel() ? Sel()->IsPartZoom() : false; }
bool CDlgShow::IsConCapturing() { return Sel() ? Sel()->IsConCapturing() : false; }
bool CDlgShow::IsSelWndFileRefCreated() { return Sel() ? Sel()->IsFileRefCreated() : false; }
bool CDlgShow::GetRepeatAPoint(bool* set, unsigned* frame) {
  return Sel() ? Sel()->GetRepeatAPoint(set, frame) : false;
}
bool CDlgShow::GetRepeatBPoint(bool* set, unsigned* frame) {
  return Sel() ? Sel()->GetRepeatBPoint(set, frame) : false;
}
bool CDlgShow::GetWatermarkInfo(void* out) { return out && Sel() ? Sel()->GetWatermarkInfo(out) : false; }
bool CDlgShow::GetSelWndFileInfo(PlayWndFileInfo* out) { return out && Sel() ? Sel()->GetPlayInfo(out) : false; }
bool CDlgShow::GetImageSize(int* width, int* height) {
  return width && height && Sel() ? Sel()->GetImageSize(width, height) : false;
}
bool CDlgShow::GetVIEDynamicParam(_VCX_VIE_DYNPARAM_* out) {
  return out && Sel() ? Sel()->GetVIEDynamicParam(out) : false;
}
bool CDlgShow::GetImageScaleMode(int index, int* mode) {
  if (!mode || !ValidIndex(index) || !m_pPlayWnd[index]) return false;
  *mode = m_pPlayWnd[index]->GetImageScaleMode();
  return true;
}
bool CDlgShow::GetDisplaySize(int index, int* width, int* height) {
  if (!ValidIndex(index) || !m_pPlayWnd[index]) return false;
  return m_pPlayWnd[index]->GetDisplaySize(width, height);
}
int CDlgShow::GetPlayWndPrecentMode(int index, int* mode) {
  if (!mode || !ValidIndex(index) || !m_pPlayWnd[index]) return 0;
  *mode = m_pPlayWnd[index]->GetPlayWndPrecentMode();
  return 1;
}
void CDlgShow::GetColor(int* brightness, int* contrast, int* saturation, int* hue) {
  for (CPlayWnd* w : m_pPlayWnd) {
    if (w && PlaysOrPaused(w)) {
      w->GetColor(brightness, contrast, saturation, hue);
      return;
    }
  }
}

// ---------------------------------------------------------------- settings

bool CDlgShow::SetThrowBFrameNum(int n) { return Sel() ? Sel()->SetThrowBFrameNum(n) : false; }
bool CDlgShow::SetMotionFlow(int mode) { return Sel() ? Sel()->SetMotionFlow(mode) : false; }
bool CDlgShow::RenderPrivateData(int index, int type, bool on) {
  if (!ValidIndex(index) || !m_pPlayWnd[index]) return false;
  m_pPlayWnd[index]->RenderPrivateData(type, on);
  return true;
}
bool CDlgShow::SetRotateAngle(int angle) { return Sel() ? Sel()->SetRotateAngle(angle) : false; }
void CDlgShow::SetColor(int brightness, int contrast, int saturation, int hue) {
  for (CPlayWnd* w : m_pPlayWnd) {
    if (!w) continue;
    const int s = w->GetPlayState();
    if (s != 0 && s != 3) w->SetColor(brightness, contrast, saturation, hue);
  }
}
bool CDlgShow::SetVolume(int index, bool soundOn, int volume, bool showText) {
  if (!ValidIndex(index) || !m_pPlayWnd[index]) return false;
  if (showText) m_pPlayWnd[index]->SetVolumeUpHotKeyText(GetHotKeyText());
  return m_pPlayWnd[index]->SetVolume(soundOn, volume, showText);
}
bool CDlgShow::SetPartZoom(bool on) { return Sel() ? Sel()->SetPartZoom(on) : false; }
bool CDlgShow::PartZoomScale(bool plus) {
  if (!Sel()) return false;
  return plus ? Sel()->On_PartZoomScalePlus() : Sel()->On_PartZoomScaleMinus();
}
bool CDlgShow::SetVIEModuConfig(int modules, bool on) { return Sel() ? Sel()->SetVIEModuConfig(modules, on) : false; }
bool CDlgShow::SetVIEDynamicParam(const _VCX_VIE_DYNPARAM_* param) {
  return param && Sel() ? Sel()->SetVIEDynamicParam(param) : false;
}
bool CDlgShow::SetImageScaleMode(int index, int mode) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->ApplyImageScaleMode(mode) : false;
}
bool CDlgShow::SetPlayWndPrecentMode(int index, int mode) {
  return ValidIndex(index) && m_pPlayWnd[index] ? m_pPlayWnd[index]->SetPlayWndPrecentMode(mode) : false;
}
bool CDlgShow::SetRepeatAPoint(unsigned frame) {
  return Sel() && PlaysOrPaused(Sel()) ? Sel()->SetRepeatAPoint(frame) : false;
}
bool CDlgShow::SetRepeatBPoint(unsigned frame) {
  return Sel() && PlaysOrPaused(Sel()) ? Sel()->SetRepeatBPoint(frame) : false;
}
bool CDlgShow::ClearRepeatAB() { return Sel() ? Sel()->ClearRepeatAB() : false; }
void CDlgShow::RefreshPlayEx(int region) {
  if (Sel()) Sel()->RefreshPlayEx(region);
}
int CDlgShow::CapPic(int saveType, QString folder) { return Sel() ? Sel()->ShowCapPicResult(saveType, folder) : 0; }

int CDlgShow::ConCapPic(bool start, int mode, int gap, int maxCount, QString folder, int saveType) {
  if (!Sel()) return 0;
  if (!m_conCapThread.isRunning()) m_conCapThread.start();
  folder = QDir::toNativeSeparators(folder);
  if (!QDir(folder).exists()) QDir().mkpath(folder);
  return Sel()->ConCapPic(start, mode, gap, maxCount, folder, saveType);
}
