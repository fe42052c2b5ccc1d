// Play window: speed, steps, seeks, direction, sound, A-B repeat, sync group,
// picture settings and position queries.
#include <QDebug>
#include <QTimer>
#include <cstring>

#include "languageparser.h"
#include "playwnd.h"

namespace {
bool Positioned(int port, int state, int openType) {
  return port >= 0 && (state == 1 || state == 2) && openType != 2;
}
}  // namespace

// ---------------------------------------------------------------- positions

int CPlayWnd::GetFileTime() {
  return Positioned(m_lPort, m_nPlayState, m_nOpenType) ? Vcx_GetFileTime(m_lPort) : 0;
}
int CPlayWnd::GetFileTotalFrames() {
  return Positioned(m_lPort, m_nPlayState, m_nOpenType) ? Vcx_GetFileTotalFrames(m_lPort) : 0;
}
int CPlayWnd::GetPlayedTime() {
  return Positioned(m_lPort, m_nPlayState, m_nOpenType) ? Vcx_GetPlayedTime(m_lPort) : 0;
}
int CPlayWnd::GetPlayedTimeEx() {
  return Positioned(m_lPort, m_nPlayState, m_nOpenType) ? Vcx_GetPlayedTimeEx(m_lPort) : 0;
}
int CPlayWnd::GetCurrentFrameNum() {
  return Positioned(m_lPort, m_nPlayState, m_nOpenType) ? Vcx_GetCurrentFrameNum(m_lPort) : 0;
}

bool CPlayWnd::GetCurGlobalTime(VCX_SYSTEM_TIME* out) {
  if (m_lPort < 0 || !out) {
    qDebug("CPlayWnd::GetCurGlobalTime (m_lPort < 0) || (pGlobalTime == NULL)");
    return false;
  }
  VCX_SYSTEM_TIME t{};
  if (!Vcx_GetSystemTime(m_lPort, &t)) {
    qDebug("Vcx_GetSystemTime dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  *out = t;
  return true;
}

// ---------------------------------------------------------------- seeking

bool CPlayWnd::GoToStart() { return SetFramePos(0); }

bool CPlayWnd::GoToEnd() {
  if (m_lPort < 0) return false;
  return SetFramePos(GetFileTotalFrames() - 1);
}

bool CPlayWnd::SetFramePos(int frame) {
  if (m_lPort < 0) return false;
  if (!Vcx_SetCurrentFrameNum(m_lPort, static_cast<unsigned>(frame))) {
    qDebug("CPlayWnd::SetFramePos() Vcx_SetCurrentFrameNum Fail dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  return true;
}

bool CPlayWnd::SetTimePos(int seconds) {
  if (m_lPort < 0) return false;
  if (!Vcx_SetPlayedTimeEx(m_lPort, static_cast<unsigned>(seconds) * 1000u)) {
    qDebug("CPlayWnd::SetTimePos() Vcx_SetPlayedTimeEx Fail dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  return true;
}

bool CPlayWnd::SetPlayedTimeEx(int milliseconds) {
  if (m_lPort < 0) return false;
  return Vcx_SetPlayedTimeEx(m_lPort, static_cast<unsigned>(milliseconds)) == 1;
}

bool CPlayWnd::CheckKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos) {
  if (m_lPort < 0) return false;
  if (!Vcx_GetKeyFramePos(m_lPort, value, type, pos)) {
    qDebug("CPlayWnd::CheckKeyFramePos() Vcx_GetKeyFramePos Fail dwErr=%d, nSubWndIndex=%d, m_lPort=%d",
           Vcx_GetLastError(m_lPort), m_nSubWndIndex, m_lPort);
    return false;
  }
  return true;
}

bool CPlayWnd::CheckNextKeyFramePos(unsigned value, unsigned type, VCX_FRAME_POS* pos) {
  if (m_lPort < 0) return false;
  if (!Vcx_GetNextKeyFramePos(m_lPort, value, type, pos)) {
    qDebug("CPlayWnd::CheckNextKeyFramePos() Vcx_GetNextKeyFramePos Fail dwErr=%d, nSubWndIndex=%d, "
           "m_lPort=%d",
           Vcx_GetLastError(m_lPort), m_nSubWndIndex, m_lPort);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- steps

bool CPlayWnd::FrameForward() {
  if (m_lPort < 0 || m_bInSyncGroup) return false;
  if (!Vcx_OneByOne(m_lPort)) {
    qDebug("CPlayWnd::FrameForward() Vcx_OneByOne Fail dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_nPlayState = 2;
  return true;
}

bool CPlayWnd::FrameBackward() {
  if (m_lPort < 0 || m_bInSyncGroup) return false;
  if (!Vcx_OneByOneBack(m_lPort)) {
    qDebug("CPlayWnd::FrameBackward() Vcx_OneByOneBack Fail dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_nPlayState = 2;
  return true;
}

// ---------------------------------------------------------------- speed

void CPlayWnd::ShowSpeedText() {
  QString text;
  if (m_nSpeed > 0) {
    CLanguageParser::FindString("IDS_MainWnd_SpeedUp", text, QStringLiteral("Speed * %d"));
    text = QString::asprintf(text.toUtf8().constData(), 1 << m_nSpeed);
  } else if (m_nSpeed < 0) {
    CLanguageParser::FindString("IDS_MainWnd_SpeedDown", text, QStringLiteral("Speed / %d"));
    text = QString::asprintf(text.toUtf8().constData(), 1 << -m_nSpeed);
  } else {
    CLanguageParser::FindString("IDS_Global_Play", text, QStringLiteral("Playing"));
  }
  ShowOSDText(text);
}

bool CPlayWnd::Fast() {
  if (m_lPort < 0 || (m_nPlayState != 1 && m_nPlayState != 2)) return false;
  if (m_nSpeed > 3) {
    m_nSpeed = 4;
  } else {
    if (m_nPlayState == 1 && !Vcx_Fast(m_lPort)) {
      qDebug("CPlayWnd::Fast() Vcx_Fast Fail dwErr=%d", Vcx_GetLastError(m_lPort));
      return false;
    }
    ++m_nSpeed;
    if (m_nSpeed > 0) SetThrowBFrameNum(2);
  }
  ShowSpeedText();
  return true;
}

bool CPlayWnd::Slow() {
  if (m_lPort < 0 || (m_nPlayState != 1 && m_nPlayState != 2)) return false;
  if (m_nSpeed < -3) {
    m_nSpeed = -4;
  } else {
    if (m_nPlayState == 1 && !Vcx_Slow(m_lPort)) {
      qDebug("CPlayWnd::Slow() Vcx_Slow Fail dwErr=%d", Vcx_GetLastError(m_lPort));
      return false;
    }
    --m_nSpeed;
    if (m_nSpeed < 1) SetThrowBFrameNum(0);
  }
  ShowSpeedText();
  return true;
}

bool CPlayWnd::SetSpeed(int step) {
  if (m_lPort < 0 || step < -4 || step > 4 || step == m_nSpeed) return false;
  const int diff = step - m_nSpeed;
  for (int i = 0; i < qAbs(diff); ++i) {
    if (diff > 0) Fast();
    else Slow();
  }
  m_nSpeed = step;
  return true;
}

// ---------------------------------------------------------------- direction

bool CPlayWnd::BackPlay(bool reverse) {
  if (m_lPort < 0 || m_bInSyncGroup || !IsFileRefCreated()) return false;
  if (m_nPlayState == 1 || m_nPlayState == 2) {
    if (reverse) {
      if (!Vcx_ReversePlay(m_lPort)) {
        qDebug("CPlayWnd::BackPlay() Vcx_ReversePlay Fail m_lPort=%d, dwErrorCode=%d", m_lPort,
               Vcx_GetLastError(m_lPort));
        return false;
      }
    } else if (!Vcx_Play(m_lPort, DisplayWndId())) {
      qDebug("CPlayWnd::BackPlay() Vcx_Play Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
      return false;
    }
    if (m_nPlayState == 2 && !Vcx_Pause(m_lPort, 1))
      qDebug("CPlayWnd::BackPlay() Vcx_Pause Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
  }
  SetThrowBFrameNum(0);
  m_bReverse = reverse;
  m_nSpeed = 0;
  return true;
}

// ---------------------------------------------------------------- sound

bool CPlayWnd::EnableSound(bool on) {
  if (m_lPort < 0) return false;
  const int ok = on ? Vcx_PlaySoundShare(m_lPort) : Vcx_StopSoundShare(m_lPort);
  if (!ok) {
    qDebug("CPlayWnd::EnableSound() Fail dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_nSoundState = on ? 1 : 0;
  return true;
}

bool CPlayWnd::SetVolume(bool soundOn, int volume, bool showText) {
  if (m_lPort < 0 || (m_nPlayState != 1 && m_nPlayState != 2)) return false;
  volume = qBound(0, volume, 200);
  if (m_nSoundState == -1 || (soundOn ? 1 : 0) != m_nSoundState) EnableSound(soundOn);
  if (soundOn) {
    const float x = volume / 100.0f;
    const unsigned level = x >= 1.0f ? 65535u : static_cast<uint16_t>(x * 65535.0f);
    if (!Vcx_SetVolume(m_lPort, level)) {
      qDebug("CPlayWnd::SetVolume() Vcx_SetVolume Fail dwErr=%d", Vcx_GetLastError(m_lPort));
      return false;
    }
    Vcx_AdjustWaveAudio(m_lPort, volume > 100 ? volume - 100 : 0);
  }
  if (showText) {
    QString name;
    CLanguageParser::FindString("IDS_Global_SoundVolume", name, QStringLiteral("Volume"));
    QString text = QStringLiteral("%1: %2%").arg(name).arg(volume);
    if (volume == 100) {
      QString hint;
      CLanguageParser::FindString("IDS_Global_PressHotKeyToIncreaseVolume", hint,
                                  QStringLiteral("Press %s to increase volume"));
      hint.replace(QLatin1String("%s"), m_strVolumeUpKey);
      text += QLatin1Char(' ') + hint;
    }
    ShowOSDText(text);
  }
  return true;
}

// ---------------------------------------------------------------- A-B repeat

bool CPlayWnd::SetRepeatAPoint(unsigned frame) {
  if (m_lPort < 0 || InSyncPlay() || (m_nPlayState != 1 && m_nPlayState != 2)) return false;
  const int total = GetFileTotalFrames();
  if (total <= 0 || frame >= static_cast<unsigned>(total)) return false;
  m_nAFrame = frame;
  m_bASet = true;
  return true;
}

bool CPlayWnd::SetRepeatBPoint(unsigned frame) {
  if (m_lPort < 0 || frame == 0 || InSyncPlay() || (m_nPlayState != 1 && m_nPlayState != 2)) return false;
  const int total = GetFileTotalFrames();
  if (total <= 0 || frame > static_cast<unsigned>(total)) return false;
  m_nBFrame = frame;
  m_bBSet = true;
  if (!m_bASet) {
    m_bASet = true;
    m_nAFrame = 0;
  } else if (m_nAFrame >= m_nBFrame) {
    m_nAFrame = 0;
  }
  if (!m_pRepeatABTimer) {
    m_pRepeatABTimer = new QTimer(this);
    connect(m_pRepeatABTimer, &QTimer::timeout, this, &CPlayWnd::On_RepeatABTimer);
  }
  m_pRepeatABTimer->start(500);
  return true;
}

bool CPlayWnd::GetRepeatAPoint(bool* set, unsigned* frame) {
  if (!set || !frame) return false;
  *set = m_bASet;
  *frame = m_nAFrame;
  return true;
}

bool CPlayWnd::GetRepeatBPoint(bool* set, unsigned* frame) {
  if (!set || !frame) return false;
  *set = m_bBSet;
  *frame = m_nBFrame;
  return true;
}

bool CPlayWnd::ClearRepeatAB() {
  m_bASet = false;
  m_bBSet = false;
  m_nAFrame = 0;
  m_nBFrame = 0;
  if (m_pRepeatABTimer) m_pRepeatABTimer->stop();
  return true;
}

bool CPlayWnd::On_RepeatABTimer() {
  if (!m_bASet || !m_bBSet || InSyncPlay()) return false;
  const int total = GetFileTotalFrames();
  const long last = total - 1;
  const long cur = GetCurrentFrameNum();
  const long a = m_nAFrame, b = m_nBFrame;
  if (!m_bReverse) {
    if (a <= cur && cur < b && cur < last) return true;
    return SetFramePos(static_cast<int>(a));
  }
  if (a < cur && cur <= b) return true;
  return SetFramePos(static_cast<int>(b == total ? last : b));
}

// ---------------------------------------------------------------- sync group

bool CPlayWnd::SetSyncGroup(bool on) {
  if (m_lPort < 0) return false;
  if (!Vcx_SetSycGroup(m_lPort, on ? 0u : static_cast<unsigned>(-1))) {
    if (on)
      qDebug("CPlayWnd::SetSyncGroup() Vcx_SetSycGroup(m_lPort, 0) Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    else
      qDebug("CPlayWnd::SetSyncGroup() Vcx_SetSycGroup(m_lPort, -1) Fail GetLastError()=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_bInSyncGroup = on;
  return true;
}

// ---------------------------------------------------------------- picture

bool CPlayWnd::SetRotateAngle(int angle) {
  if (m_lPort < 0) return false;
  if (!Vcx_SetRotateAngle(m_lPort, 0, angle)) {
    qDebug("CPlayWnd::SetRotateAngle() Vcx_SetRotateAngle Fail nRegion=%d GetLastError()=%d", 0,
           Vcx_GetLastError(m_lPort));
    return false;
  }
  m_nRotation = angle;
  if (m_bPartZoom) On_PartZoomReset();
  return true;
}

void CPlayWnd::SetColor(int brightness, int contrast, int saturation, int hue) {
  if (m_lPort < 0) return;
  if (!Vcx_SetColor(m_lPort, 0, brightness, contrast, saturation, hue))
    qDebug("Vcx_SetColor dwErr=%d", Vcx_GetLastError(m_lPort));
}

void CPlayWnd::GetColor(int* brightness, int* contrast, int* saturation, int* hue) {
  if (m_lPort < 0) return;
  if (!Vcx_GetColor(m_lPort, 0, brightness, contrast, saturation, hue))
    qDebug("Vcx_GetColor dwErr=%d", Vcx_GetLastError(m_lPort));
}

bool CPlayWnd::RenderPrivateData(int flag, bool on) {
  if (m_lPort < 0) return false;
  const char* name = nullptr;
  switch (flag) {
    case VCX_RENDER_ANA_INTEL_DATA: name = "VCX_RENDER_ANA_INTEL_DATA"; break;
    case VCX_RENDER_MD: name = "VCX_RENDER_MD"; break;
    case VCX_RENDER_ADD_POS: name = "VCX_RENDER_ADD_POS"; break;
    default: return false;
  }
  if (!Vcx_RenderPrivateData(m_lPort, flag, on ? 1 : 0)) {
    qDebug("Vcx_RenderPrivateData %s dwErr=%d", name, Vcx_GetLastError(m_lPort));
    return false;
  }
  if (on) m_nRenderFlags |= flag;
  else m_nRenderFlags &= ~flag;
  return true;
}

bool CPlayWnd::SetMotionFlow(int mode) {
  if (m_lPort < 0) return false;
  if (!Vcx_MotionFlow(m_lPort, mode)) {
    qDebug("Vcx_MotionFlow dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_nMotionFlow = mode;
  return true;
}

bool CPlayWnd::SetThrowBFrameNum(int n) {
  if (m_lPort < 0) return false;
  if (!Vcx_ThrowBFrameNum(m_lPort, static_cast<unsigned>(n))) {
    qDebug("Vcx_ThrowBFrameNum dwErr=%d", Vcx_GetLastError(m_lPort));
    return false;
  }
  m_nThrowBFrame = n;
  return true;
}

bool CPlayWnd::SetVIEModuConfig(int modules, bool on) {
  if (m_lPort < 0) return false;
  if (!Vcx_VIE_SetModuConfig(m_lPort, modules, on ? 1 : 0))
    qDebug("Vcx_VIE_SetModuConfig Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
  if (!Vcx_VIE_SetRegion(m_lPort, 0, nullptr)) {
    qDebug("Vcx_VIE_SetRegion Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
    return false;
  }
  return true;
}

bool CPlayWnd::SetVIEDynamicParam(const _VCX_VIE_DYNPARAM_* param) {
  if (!param) return false;
  if (param != &m_stVieParam) m_stVieParam = *param;
  if (m_lPort < 0) return false;
  _VCX_VIE_DYNPARAM_ copy = m_stVieParam;
  if (!Vcx_VIE_SetParaConfig(m_lPort, &copy)) {
    qDebug("Vcx_SetVIEDynamicParam() Fail m_lPort=%d, dwErrorCode=%d", m_lPort, Vcx_GetLastError(m_lPort));
    return false;
  }
  return true;
}

bool CPlayWnd::GetVIEDynamicParam(_VCX_VIE_DYNPARAM_* out) {
  if (!out) return false;
  *out = m_stVieParam;
  return true;
}

bool CPlayWnd::RefreshPlayEx(int region) {
  if (m_lPort < 0 || (m_nPlayState != 1 && m_nPlayState != 2)) return false;
  return Vcx_RefreshPlayEx(m_lPort, region) == 1;
}

bool CPlayWnd::GetImageSize(int* width, int* height) {
  if (m_lPort < 0 || !width || !height) return false;
  int w = 0, h = 0;
  if (!Vcx_GetPictureSize(m_lPort, &w, &h) || w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}
