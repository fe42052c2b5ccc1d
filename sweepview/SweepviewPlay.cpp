// Play controls, progress and sound of the panorama dialog.
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "PanelStyle.h"
#include "PanoramaControl.h"
#include "ProgressSlider.h"
#include "SubWnd.h"
#include "Sweepview.h"
#include "SweepviewInternal.h"

namespace {
// Divides whole units out of the milliseconds and drops the remainder. For 3725000 ms, h is 1, m
// is 62 - 60 = 2 and s is 3725 - 3720 = 5, giving "01:02:05".
QString TimeText(int ms) {
  const int h = ms / 3600000, m = ms / 60000 - h * 60, s = ms / 1000 - (ms / 60000) * 60;
  return QString::asprintf("%02d:%02d:%02d", h, m, s);
}
}  // namespace

// The play/pause button is left out of the list on purpose of use: after SlotPlayStop has disabled
// these buttons it is still there to start playback again, and SlotPlayPause then enables them.
bool Sweepview::SetBtnsState(bool enable) {
  MultimediaArea* mm = m_pUi->m_multimediaarea;
  for (QPushButton* b : {mm->m_btnPlaySlow, mm->m_btnPlayStepBack, mm->m_btnPlayStep, mm->m_btnPlayFast,
                         mm->m_btnPlayStop, m_pUi->m_btnAdjustDlgOpen, m_pUi->m_btnCapture, m_pUi->m_btnFullScreen})
    b->setEnabled(enable);
  return true;
}

// Takes back the level the engine had when playback was paused, one opposite call per step: a
// saved level of 2 gives two Slow calls, -2 gives two Fast calls. For either sign only one of the
// loops runs, and for 0 neither does.
bool Sweepview::ReturnCommenSpeed() {
  for (int i = 0; i < m_nSavedSpeed; ++i) m_pPanoramaCtrl->Slow();
  for (int i = 0; i < -m_nSavedSpeed; ++i) m_pPanoramaCtrl->Fast();
  return true;
}

// Sends the whole of m_nSpeed as single steps, so it expects the engine to be at normal speed.
// After a pause ReturnCommenSpeed has to come first, or the two levels would add up.
bool Sweepview::ApplySpeedLevel() {
  for (int i = 0; i < m_nSpeed; ++i) m_pPanoramaCtrl->Fast();
  for (int i = 0; i < -m_nSpeed; ++i) m_pPanoramaCtrl->Slow();
  return true;
}

bool Sweepview::SlotRestoreSpeed() {
  if (!m_pPanoramaCtrl) return false;
  for (int i = 0; i < m_nSpeed; ++i) m_pPanoramaCtrl->Slow();
  for (int i = 0; i < -m_nSpeed; ++i) m_pPanoramaCtrl->Fast();
  // Both levels are cleared together, so that a later resume has neither an old level to undo nor
  // a new one to apply.
  m_nSavedSpeed = m_nSpeed = 0;
  HintsOnLabel("Speed");
  return true;
}

bool Sweepview::SlotPlayPause() {
  if (!m_pPanoramaCtrl) return false;
  QPushButton* button = m_pUi->m_multimediaarea->m_btnPlayPlayPause;
  const HWND window = m_pUi->m_widgetPlayDlg->m_pSubWnd[11]->GetViewHandle();
  // State 1 is playing, 2 paused, 3 stopped and 4 halted by a single step. A failing engine call
  // returns before the button picture and the state change, so both still show the old state.
  switch (m_nPlayState) {
    case 1:
      if (!m_pPanoramaCtrl->Pause()) return false;
      button->setStyleSheet(ButtonStyle("PlayComponent/play", false));
      m_nPlayState = 2;
      // Keeps the level the engine is running at. The speed buttons change only m_nSpeed during
      // the pause, so resuming needs this copy to know what to undo.
      m_nSavedSpeed = m_nSpeed;
      break;
    case 2:
      if (!m_pPanoramaCtrl->Resume()) return false;
      // Undo first, then apply. Paused at level 2 and slowed to -1 meanwhile, this sends two Slow
      // calls to reach normal speed and one more for the new level.
      ReturnCommenSpeed();
      ApplySpeedLevel();
      button->setStyleSheet(ButtonStyle("PlayComponent/pause", false));
      m_nPlayState = 1;
      break;
    case 3:
      m_pUi->m_widgetPlayDlg->setEnabled(true);
      if (!m_pPanoramaCtrl->Play(window)) return false;
      button->setStyleSheet(ButtonStyle("PlayComponent/pause", false));
      m_nPlayState = 1;
      break;
    case 4:
      if (!m_pPanoramaCtrl->Play(window)) return false;
      button->setStyleSheet(ButtonStyle("PlayComponent/pause", false));
      m_nPlayState = 1;
      ApplySpeedLevel();
      break;
    default:
      break;
  }
  m_pPanoramaCtrl->SetOutlineShowMode(m_nDisplayStyle);
  m_pOutlineTimer->start(5000);
  SetBtnsState(true);
  SlotPlayHintsOntimer();
  return true;
}

bool Sweepview::SlotPlayStop() {
  if (!m_pPanoramaCtrl || !m_pPanoramaCtrl->Stop()) return false;
  // Set only once Stop has succeeded; from here the next SlotPlayPause takes the branch that
  // enables the play area again and calls Play.
  m_nPlayState = 3;
  m_pPanoramaCtrl->StopCruise();
  m_pUi->m_multimediaarea->m_btnPlayPlayPause->setStyleSheet(ButtonStyle("PlayComponent/play", false));
  m_pUi->m_widgetPlayDlg->RefreshWnds();
  UpdateSeleState(m_nSubWnd, false);
  SetBtnsState(false);
  m_nSpeed = m_nSavedSpeed = 0;
  SlotPlayHintsOntimer();
  SetPTZControlState(false);
  m_strState = Text("IDS_Global_Play", "Play");
  m_pUi->m_widgetPlayDlg->setEnabled(false);
  return true;
}

bool Sweepview::SlotPlayStep() {
  if (!m_pPanoramaCtrl || !m_pPanoramaCtrl->OneByOne()) return false;
  // State 4 makes the next SlotPlayPause call Play instead of Resume and then send the speed level
  // again.
  m_nPlayState = 4;
  m_pUi->m_multimediaarea->m_btnPlayPlayPause->setStyleSheet(ButtonStyle("PlayComponent/play", false));
  SlotPlayHintsOntimer();
  return true;
}

bool Sweepview::SlotPlayStepback() {
  if (!m_pPanoramaCtrl || !m_pPanoramaCtrl->OneByOneBack()) return false;
  m_nPlayState = 4;
  m_pUi->m_multimediaarea->m_btnPlayPlayPause->setStyleSheet(ButtonStyle("PlayComponent/play", false));
  SlotPlayHintsOntimer();
  return true;
}

bool Sweepview::SlotPlayFast() {
  // The level stays within -4 to 4. Outside state 1 only the number changes here, and
  // SlotPlayPause passes it to the engine when it resumes from a pause or a single step.
  if (m_nSpeed < 4) ++m_nSpeed;
  HintsOnLabel("Speed");
  if (m_nPlayState == 1) return m_pPanoramaCtrl && m_pPanoramaCtrl->Fast();
  return true;
}

bool Sweepview::SlotPlaySlow() {
  // The test still passes at -3, which makes -4 the lowest level.
  if (m_nSpeed >= -3) --m_nSpeed;
  HintsOnLabel("Speed");
  if (m_nPlayState == 1) return m_pPanoramaCtrl && m_pPanoramaCtrl->Slow();
  return true;
}

bool Sweepview::SlotGetScheduleTimer() {
  if (!m_pPanoramaCtrl) return false;
  m_nTotalTime = m_pPanoramaCtrl->GetFileTime();
  MultimediaArea* mm = m_pUi->m_multimediaarea;
  // A total above zero guards the division below. While the progress bar is held, the slider and
  // times are left alone so that the timer doesn't pull the handle away from the user; the frame
  // counter is still updated.
  if (m_nTotalTime > 0 && !m_bProgPressed) {
    m_nPlayedTime = m_pPanoramaCtrl->GetPlayedTime();
    mm->m_labCurrTime->setText(TimeText(m_nPlayedTime));
    mm->m_labFileTime->setText(TimeText(m_nTotalTime));
    // The slider counts in thousandths of the file: 1800000 ms of 7200000 ms gives 250. The
    // product is formed in 64 bits, since 7200000 * 1000 no longer fits a 32-bit int.
    mm->m_sliderProgressBar->setValue(static_cast<int>(int64_t(m_nPlayedTime) * 1000 / m_nTotalTime));
  }
  m_pUi->m_labelFrame->setText(
      QString("%1/%2").arg(m_pPanoramaCtrl->GetCurrentFrameNum()).arg(m_pPanoramaCtrl->GetFileTotalFrames()));
  return true;
}

bool Sweepview::SlotRefreshTimer() {
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->RefreshPlay();
  return true;
}

bool Sweepview::SlotOnProgBarPressed(int position) {
  if (!m_pPanoramaCtrl) return false;
  // Set before seeking, and it stays set even if the seek fails; SlotOnProgBarRelease clears it
  // and lets SlotGetScheduleTimer move the slider again.
  m_bProgPressed = true;
  // The reverse of the timer's conversion, using the total it last read: position 250 of 7200000
  // ms seeks to 1800000 ms.
  m_nPlayedTime = static_cast<int>(int64_t(position) * m_nTotalTime / 1000);
  if (!m_pPanoramaCtrl->SetPlayPos(m_nPlayedTime)) return false;
  m_pUi->m_multimediaarea->m_labCurrTime->setText(TimeText(m_nPlayedTime));
  return true;
}

bool Sweepview::SlotOnProgBarMove(int position) {
  if (m_nTotalTime <= 0 || !m_pPanoramaCtrl) return false;
  m_nPlayedTime = static_cast<int>(int64_t(position) * m_nTotalTime / 1000);
  if (!m_pPanoramaCtrl->SetPlayPos(m_nPlayedTime)) return false;
  m_pUi->m_multimediaarea->m_labCurrTime->setText(TimeText(m_nPlayedTime));
  return true;
}

bool Sweepview::SlotOnProgBarRelease() {
  m_bProgPressed = false;
  return true;
}

bool Sweepview::SlotSetVoiceState() {
  if (!m_pPanoramaCtrl) return false;
  MultimediaArea* mm = m_pUi->m_multimediaarea;
  // m_bSoundOn holds the state before the click, so each call switches to the other one. m_nVolume
  // isn't touched, and the volume slider can be used only while sound is on.
  if (m_bSoundOn) {
    m_pPanoramaCtrl->StopSound();
    mm->m_btnVoice->setStyleSheet(ButtonStyle("PlayComponent/silence", false));
    mm->m_sliderVoice->setEnabled(false);
    m_bSoundOn = false;
  } else {
    m_pPanoramaCtrl->PlaySound();
    mm->m_btnVoice->setStyleSheet(ButtonStyle("PlayComponent/voice", false));
    mm->m_sliderVoice->setEnabled(true);
    m_bSoundOn = true;
  }
  return true;
}

bool Sweepview::SlotOnVoiceBarMove(int value) {
  if (!m_pPanoramaCtrl) return false;
  const float f = static_cast<float>(value) / 100.0f;
  // Maps percent to 0 to 65535: 50 gives 32767, the fraction being cut off. From 100 upwards the
  // maximum is used directly, so larger values can't wrap around in the 16-bit mask below.
  const int volume = f >= 1.0f ? 65535 : static_cast<int>(f * 65535.0f);
  m_pPanoramaCtrl->SetVolume(volume & 0xFFFF);
  // The table's text is shown, never used as a format.
  m_pUi->m_multimediaarea->m_sliderVoice->setToolTip(Text("IDS_Global_SoundVolume", "Volume") + ": " +
                                                     QString::number(value) + "%");
  m_nVolume = value;
  HintsOnLabel("Volume");
  return true;
}

bool Sweepview::SlotVoiceUp() {
  // Steps of 10 that end at exactly 100: from 85 the volume goes to 95, then to 100. A value
  // already above 100 is left as it is.
  if (m_nVolume > 90) {
    if (m_nVolume > 100) return true;
    m_nVolume = 100;
  } else {
    m_nVolume += 10;
  }
  SlotOnVoiceBarMove(m_nVolume);
  m_pUi->m_multimediaarea->m_sliderVoice->setValue(m_nVolume);
  return true;
}

bool Sweepview::SlotVoiceDown() {
  // Below 10 a full step would go negative, so 7 becomes 0, while 25 becomes 15.
  m_nVolume = m_nVolume < 10 ? 0 : m_nVolume - 10;
  SlotOnVoiceBarMove(m_nVolume);
  m_pUi->m_multimediaarea->m_sliderVoice->setValue(m_nVolume);
  return true;
}

bool Sweepview::SlotSetFullScreen() {
  m_pUi->m_widgetPlayDlg->SwitchFullScreen();
  // The flag is flipped along with the widget rather than read back from it, so it matches only
  // while each switch goes through here.
  m_bFullScreen = !m_bFullScreen;
  return true;
}
