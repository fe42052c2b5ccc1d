// The conversion controls: start, pause and stop of the file run, start and
// stop of the stream conversion, the automatic stop's countdown, the window
// timers and the processor indicator.
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QTimerEvent>

#include "CPUDetectThread.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "RecasterDlg.h"
#include "StreamCvtTableWidget.h"

namespace {

const char kPlayIcon[] = ":/Recaster/Resources/realstream/convert_play_light.png";
const char kPauseIcon[] = ":/Recaster/Resources/realstream/convert_pause_light.png";
const char kStopIcon[] = ":/Recaster/Resources/realstream/convert_stop_light.png";

}  // namespace

void RecasterDlg::SetStartButtonLook(QPushButton* button, const char* icon, const char* textKey) {
  if (!button) return;
  button->setIcon(QIcon(QLatin1String(icon)));
  button->setText(FindLangText(QLatin1String(textKey)));
}

void RecasterDlg::OnBtnStartClicked() {
  if (m_nPageType == 1 || !m_pFileTable || m_pFileTable->rowCount() == 0) return;
  if (m_nFileCvtState == 0) {
    m_nFileCvtState = 1;
    SetStartButtonLook(BtnStart, kPauseIcon, "FMT_Pause");
    // With nothing to start the table reports the end at once.
    m_pFileTable->StartConvert();
    return;
  }
  m_pFileTable->PauseConvert();
  m_nFileCvtState = 2;
  if (m_pFileTable->IsPaused())
    SetStartButtonLook(BtnStart, kPlayIcon, "FMT_Start");
  else
    SetStartButtonLook(BtnStart, kPauseIcon, "FMT_Pause");
}

void RecasterDlg::OnBtnStopClicked() { StopFileConvert(); }

// The controls are reset whichever page is shown: a run that ends while the
// stream page is up must not leave "Pause" behind.
void RecasterDlg::StopFileConvert() {
  if (m_pFileTable) m_pFileTable->StopConvert();
  m_nFileCvtState = 0;
  SetStartButtonLook(BtnStart, kPlayIcon, "FMT_Start");
}

void RecasterDlg::OnFileCvtTableFinished() { StopFileConvert(); }

// The table has already stopped the deleted task and goes on with the next
// waiting row; the run continues in either run state.
void RecasterDlg::OnDeleteConvertingFile() {}

void RecasterDlg::OnBtnStartStreamClicked() {
  if (!m_pStreamTable || m_pStreamTable->rowCount() == 0) return;
  if (m_nStreamCvtState == 1) {
    StopStreamConvert();
    return;
  }
  m_nStreamCvtState = 1;
  SetStartButtonLook(BtnStartStream, kStopIcon, "FMT_Stop");
  // Blocks while the header is awaited; a failure has reset the controls
  // through the table's signal before this returns.
  m_pStreamTable->StartConvert();
  if (CheckConvertTime) CheckConvertTime->setEnabled(true);
}

void RecasterDlg::StopStreamConvert() {
  if (!CheckConvertTime) return;
  CheckConvertTime->setEnabled(false);
  if (SpinConvertTime) SpinConvertTime->setEnabled(true);
  CheckConvertTime->setChecked(false);
  if (m_nAutoStopTimerId > 0) killTimer(m_nAutoStopTimerId);
  m_nAutoStopTimerId = 0;
  m_bAutoStop = false;
  if (!m_pStreamTable) return;
  SetStartButtonLook(BtnStartStream, kPlayIcon, "FMT_Start");
  m_pStreamTable->StopConvert();
  m_nStreamCvtState = 0;
}

void RecasterDlg::OnStreamCvtTableFinished() {
  if (!CheckConvertTime) return;
  CheckConvertTime->setEnabled(true);
  SetStartButtonLook(BtnStartStream, kPlayIcon, "FMT_Start");
  m_nStreamCvtState = 0;
  StopStreamConvert();
}

void RecasterDlg::OnCheckConvertTimeClicked() {
  if (!CheckConvertTime || !SpinConvertTime) return;
  m_bAutoStop = CheckConvertTime->checkState() != Qt::Unchecked;
  if (m_bAutoStop) {
    SpinConvertTime->setEnabled(false);
    const QTime t = SpinConvertTime->time();
    m_nAutoStopSeconds = t.hour() * 3600 + t.minute() * 60 + t.second();
    if (m_nAutoStopTimerId <= 0) m_nAutoStopTimerId = startTimer(1000);
  } else {
    SpinConvertTime->setEnabled(true);
    if (m_nAutoStopTimerId > 0) killTimer(m_nAutoStopTimerId);
    m_nAutoStopTimerId = 0;
  }
}

void RecasterDlg::DisarmAutoStop() {
  if (m_nAutoStopTimerId > 0) killTimer(m_nAutoStopTimerId);
  m_nAutoStopTimerId = 0;
  if (SpinConvertTime) SpinConvertTime->setEnabled(true);
  if (CheckConvertTime) CheckConvertTime->setChecked(false);
  m_bAutoStop = false;
}

void RecasterDlg::AutoStopTick() {
  --m_nAutoStopSeconds;
  const int s = m_nAutoStopSeconds > 0 ? m_nAutoStopSeconds : 0;
  if (SpinConvertTime) SpinConvertTime->setTime(QTime(s / 3600, (s % 3600) / 60, s % 60));
  if (m_nAutoStopSeconds > 0) return;
  if (m_nStreamCvtState == 1) StopStreamConvert();
  DisarmAutoStop();
}

void RecasterDlg::timerEvent(QTimerEvent* event) {
  const int id = event->timerId();
  if (id == m_nPlayTimerId) UpdatePlayPosition();
  if (id == m_nCpuTimerId) RefreshCpuUsage();
  if (id == m_nAutoStopTimerId) AutoStopTick();
  QDialog::timerEvent(event);
}

void RecasterDlg::RefreshCpuUsage() {
  if (!m_pCpuThread) {
    m_pCpuThread = new (std::nothrow) CPUDetectThread();
    if (!m_pCpuThread) return;
    m_pCpuThread->StartDetect();
  }
  if (CPU) CPU->setValue(m_pCpuThread->GetCpuUsage());
}
