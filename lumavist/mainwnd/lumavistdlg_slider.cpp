// The progress slider's reports turned into seeks, and its time tip.
#include <QTimerEvent>

#include "customplayerslider.h"
#include "dlgshow.h"
#include "lumavistdlg.h"
#include "playhelper.h"
#include "playlist.h"
#include "slidertips.h"

// Turns pos, which runs from 0 to 65535, into a seek by time when nPlayLocateMode is 0 and by
// frame otherwise. False means that no seek was sent.
bool CLumavistDlg::On_SetPlayProgress(int pos) {
  if (!m_pDlgShow) return false;
  if (!IsActiveState(m_pDlgShow->GetPlayState())) return false;
  // Dividing by 65535.0 rather than 65535 keeps the division out of integers, where every position
  // below the end would give 0.
  const float fraction = static_cast<float>(pos / 65535.0);
  if (m_stConfig.nPlayLocateMode == 0) {
    // The cast drops the fraction: a file time of 200 with pos 32768 gives 100.0015 and so 100.
    const qint64 seconds = static_cast<qint64>(static_cast<double>(m_pDlgShow->GetFileTime()) * fraction);
    m_pDlgShow->SetTimePos(static_cast<int>(seconds));
  } else {
    // In double: frames x 65535 leaves 32 bits for a long recording.
    if (m_pDlgShow->GetFileTotalFrames() <= 0) return false;
    // With 1000 frames, pos 32768 gives 500, while pos 65535 gives 1000, which the check below
    // lowers to 999.
    qint64 frame = static_cast<qint64>(static_cast<double>(m_pDlgShow->GetFileTotalFrames()) * pos / 65535.0);
    // The slider's end is the last frame, not one past it.
    if (frame >= m_pDlgShow->GetFileTotalFrames()) frame = m_pDlgShow->GetFileTotalFrames() - 1;
    // Small slider moves can fall on the frame already shown; these are not sought again.
    if (frame == m_pDlgShow->GetCurrentFrameNum()) return false;
    m_pDlgShow->SetFramePos(static_cast<int>(frame));
  }
  return true;
}

bool CLumavistDlg::On_PlayProgressSliderMousePress() {
  m_bSliderPressed = true;
  return true;
}

bool CLumavistDlg::On_PlayProgressSliderMouseRelease() {
  m_bSliderPressed = false;
  return true;
}

bool CLumavistDlg::On_PlayProgressSliderMouseMoveValue(bool show, QPoint pt, unsigned int value) {
  if (!m_pSliderTips || !m_pDlgShow || !IsActiveState(m_pDlgShow->GetPlayState())) return false;
  if (!show) {
    m_pSliderTips->hide();
    return true;
  }
  if (!m_pPlaylist) return false;
  FILE_INFO_SYNC range{};
  if (!m_pPlaylist->GetItemInfoByPath(m_pDlgShow->GetSelWndFilePath(), &range)) return false;
  // Subtracting as double cannot overflow int, and an empty range gives fraction 0 instead of a
  // division by zero.
  const double span = static_cast<double>(m_pProgressSlider->GetMaximum()) - m_pProgressSlider->GetMinimum();
  const float fraction = span > 0 ? static_cast<float>(value / span) : 0.0f;
  VCX_SYSTEM_TIME out{};
  if (!CPlayHelper::GetGlobalTimeByPrecent(fraction, &out, &range.stStart, &range.stEnd)) return false;
  m_pSliderTips->SetText(QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", int(out.dwYear), int(out.dwMonth),
                                           int(out.dwDay), int(out.dwHour), int(out.dwMin), int(out.dwSec)));
  const int top = m_pProgressSlider->mapToGlobal(QPoint(0, 0)).y();
  // Centres the tip on the pointer, its lower edge 15 pixels below the slider's top. pt.x() is
  // used unmapped beside a global y, so pt must be in global coordinates.
  m_pSliderTips->move(pt.x() - m_pSliderTips->width() / 2, top - m_pSliderTips->height() + 15);
  m_pSliderTips->show();
  // Each move restarts the second, so the tip goes away one second after the last one. An old
  // timer left running would keep firing under an id that timerEvent no longer matches.
  if (m_nSliderTipsTimerId) killTimer(m_nSliderTipsTimerId);
  m_nSliderTipsTimerId = startTimer(1000);
  return true;
}

void CLumavistDlg::timerEvent(QTimerEvent* event) {
  // Qt timers repeat, so the first tick also kills the timer; id 0 stands for no timer running.
  if (m_nSliderTipsTimerId != 0 && event->timerId() == m_nSliderTipsTimerId && m_pSliderTips) {
    m_pSliderTips->hide();
    killTimer(m_nSliderTipsTimerId);
    m_nSliderTipsTimerId = 0;
    return;
  }
  QDialog::timerEvent(event);
}
