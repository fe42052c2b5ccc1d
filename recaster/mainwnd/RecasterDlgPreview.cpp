// The preview panel: the selected task's source file played in the small
// surface, with pause, stop, seek and its running time, or the live picture
// of the selected stream task's device channel, drawn there by the SDK.
#include <QEvent>
#include <QLabel>
#include <QSlider>

#include "DeviceStream.h"
#include "FileConvertTask.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "RecasterDlg.h"
#include "StreamCvtTableWidget.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

// Splits seconds into hours, minutes and rest: 3725 gives "01:02:05". Hours do not wrap at 24.
QString Clock(int seconds) {
  const int hours = seconds / 3600;
  const int minutes = (seconds - hours * 3600) / 60;
  const int rest = seconds - hours * 3600 - minutes * 60;
  return QString::asprintf("%02d:%02d:%02d", hours, minutes, rest);
}

constexpr int kSliderSteps = 2000;

}  // namespace

void RecasterDlg::SetPlayButton(const char* picture, const char* tipKey) {
  if (!BtnPlay) return;
  BtnPlay->SetBitmap(QStringLiteral(":/Recaster/Resources/") + QLatin1String(picture), false, false);
  BtnPlay->SetToolTipText(FindLangText(QLatin1String(tipKey)));
}

// Records the window id it hands out, which is how RebindDisplay recognises a changed one. Code
// that gives the surface to the engine or the SDK should go through here rather than call winId()
// itself.
WId RecasterDlg::DisplayWindow() {
  m_nBoundWnd = DisplayPage ? DisplayPage->winId() : 0;
  return m_nBoundWnd;
}

// A surface whose X window was made again is handed to the engine, or to
// the device SDK, again.
void RecasterDlg::RebindDisplay() {
  if (m_bPreviewPlaying && m_nPageType == 1 && DisplayPage && DisplayPage->winId() != m_nBoundWnd) {
    // The live picture is moved by a full restart with a new login. If that fails, the stop has
    // already reset the playing flag and the button.
    StopLivePreview();
    StartLivePreview();
    return;
  }
  if (!m_bPreviewPlaying || !m_pPreviewTask || !DisplayPage || m_nPageType != 0) return;
  if (DisplayPage->winId() == m_nBoundWnd) return;
  // A file needs only Play with the new window, without being opened again. DisplayWindow also
  // stores the new id, so a further event for the same window does nothing.
  m_pPreviewTask->Play(static_cast<HWND>(DisplayWindow()));
}

bool RecasterDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DisplayPage && DisplayPage && event->type() == QEvent::WinIdChange) RebindDisplay();
  return QDialog::eventFilter(watched, event);
}

// Both pages share m_bPreviewPlaying. On the stream page the button switches between start and
// stop; on the file page the first press starts and later ones pause and resume.
void RecasterDlg::OnBtnPlayClicked() {
  if (m_nPageType == 1) {
    if (m_bPreviewPlaying)
      StopLivePreview();
    else
      StartLivePreview();
    return;
  }
  if (m_bPreviewPlaying)
    PauseFilePreview(!m_bPreviewPaused);
  else
    StartFilePreview();
}

void RecasterDlg::OnBtnStopPlayClicked() { StopFilePreview(); }

bool RecasterDlg::StartFilePreview() {
  if (!m_pPreviewTask || !DisplayPage || !m_pFileTable || m_pFileTable->currentRow() < 0) return false;
  // Reset before opening, so that a failed start does not leave the previous file's times behind.
  m_nTotalSeconds = 0;
  m_strTotalTime = QStringLiteral("00:00:00");
  m_nPlayedSeconds = 0;
  if (!m_pPreviewTask->OpenAndPlay(m_curFileItem.szSrcPath, static_cast<HWND>(DisplayWindow()))) {
    CustomMessageBox::MsgBox(this, FindLangText(QStringLiteral("FMT_Tip")),
                             FindLangText(QStringLiteral("FMT_FilePlayFailed")), 0);
    return false;
  }
  m_pPreviewTask->PlaySound();
  m_bPreviewPlaying = true;
  m_nTotalSeconds = m_pPreviewTask->GetFileTime();
  // A file the engine cannot time (or shorter than a second) shows no total.
  m_strTotalTime = QLatin1Char('/') + Clock(m_nTotalSeconds > 0 ? m_nTotalSeconds : 0);
  // The slider has 2000 steps whatever the file's length. Without a duration its range is 0 to 0,
  // which holds it at the start.
  if (SliderPlayProgress) SliderPlayProgress->setRange(0, m_nTotalSeconds > 0 ? kSliderSteps : 0);
  SetPlayButton("bendi/bendiwenjian_video_pause.png", "FMT_Pause");
  // Only one timer id is kept; starting a second timer over a running one would leave the first
  // impossible to kill.
  if (m_nPlayTimerId <= 0) m_nPlayTimerId = startTimer(200);
  return true;
}

void RecasterDlg::UpdatePlayPosition() {
  if (m_bPreviewPaused || !m_pPreviewTask || !m_bPreviewPlaying) return;
  // Before the first picture the engine knows no position (-1): that is the start.
  m_nPlayedSeconds = m_pPreviewTask->GetPlayedTime();
  if (m_nPlayedSeconds < 0) m_nPlayedSeconds = 0;
  if (LabelPlayTime) LabelPlayTime->setText(Clock(m_nPlayedSeconds) + m_strTotalTime);
  // Without a duration there is no position to show and no end to reach.
  if (m_nTotalSeconds <= 0) return;
  // Multiplying first keeps the integer division useful: 75 of 300 seconds gives 75 * 2000 / 300 =
  // 500, while 75 / 300 alone would be 0.
  if (SliderPlayProgress) SliderPlayProgress->setValue(m_nPlayedSeconds * kSliderSteps / m_nTotalSeconds);
  if (m_nTotalSeconds == m_nPlayedSeconds) StopFilePreview();
}

void RecasterDlg::OnSliderChangeValue(int value) {
  if (!m_pPreviewTask || !m_bPreviewPlaying || m_nTotalSeconds <= 0) return;
  const int current = m_nPlayedSeconds * kSliderSteps / m_nTotalSeconds;
  // Values close to the last polled position are what UpdatePlayPosition sets itself, and seeking
  // on them would disturb playback. At 75 of 300 seconds the position is 500, so 498 to 502 are
  // ignored, while 800 seeks to 800 * 300 / 2000 = 120 seconds.
  if (value >= current - 2 && value <= current + 2) return;
  m_pPreviewTask->SetPlayedTime(value * m_nTotalSeconds / kSliderSteps);
  if (SliderPlayProgress) SliderPlayProgress->setValue(value);
}

bool RecasterDlg::PauseFilePreview(bool bPause) {
  if (!m_pPreviewTask) return false;
  if (!m_pPreviewTask->PausePlay(bPause)) return false;
  // The flag flips only after the engine has agreed, and it does not look at bPause. Callers must
  // therefore pass the opposite of m_bPreviewPaused, as OnBtnPlayClicked does.
  m_bPreviewPaused = !m_bPreviewPaused;
  if (m_bPreviewPaused)
    SetPlayButton("bendi/bendiwenjian_video_play.png", "FMT_Play");
  else
    SetPlayButton("bendi/bendiwenjian_video_pause.png", "FMT_Pause");
  return true;
}

void RecasterDlg::StopFilePreview() {
  if (!m_pPreviewTask) return;
  m_pPreviewTask->StopPlay();
  // Cleared before the slider is reset: shrinking its range can change its value, and
  // OnSliderChangeValue ignores changes while nothing plays.
  m_bPreviewPlaying = false;
  m_bPreviewPaused = false;
  if (SliderPlayProgress) {
    SliderPlayProgress->setMinimum(0);
    SliderPlayProgress->setMaximum(0);
  }
  if (LabelPlayTime) LabelPlayTime->setText(QStringLiteral("00:00:00/00:00:00"));
  if (DisplayPage) DisplayPage->update();
  SetPlayButton("bendi/bendiwenjian_video_play.png", "FMT_Play");
  if (m_nPlayTimerId > 0) killTimer(m_nPlayTimerId);
  // Zero marks "no timer", which lets the next StartFilePreview create one.
  m_nPlayTimerId = 0;
}

bool RecasterDlg::StartLivePreview() {
  if (!m_pStreamTable || m_pStreamTable->rowCount() <= 0 || !m_pDeviceStream || !DisplayPage) return false;
  const STREAM_ITEM_INFO& s = m_curStreamItem;
  // Login has to succeed before the preview can be requested. A failure at either step returns
  // before the flag and the button change, so the panel still offers play.
  if (!m_pDeviceStream->Login(s.szDeviceIP, s.szUserName, s.szPassword, s.nPort)) return false;
  if (!m_pDeviceStream->StartPreview(s.nChannel, s.nStreamType, static_cast<uintptr_t>(DisplayWindow()))) return false;
  m_bPreviewPlaying = true;
  SetPlayButton("infor/video_stop.png", "FMT_Stop");
  return true;
}

void RecasterDlg::StopLivePreview() {
  if (!m_pDeviceStream) return;
  m_pDeviceStream->Close();
  SetPlayButton("infor/video_play.png", "FMT_Play");
  if (DisplayPage) DisplayPage->update();
  m_bPreviewPlaying = false;
}
