// Snapshots, hints, language texts, hot keys and the text overlay of the
// panorama dialog.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "AdjustDlg.h"
#include "PanoramaControl.h"
#include "ProgressSlider.h"
#include "SubWnd.h"
#include "Sweepview.h"
#include "SweepviewInternal.h"
#include "Glaze.h"
#include "languageparser.h"

namespace {

// The fisheye display callback: (user, -, -, device context, -, -).
int HintsCallBack(void* user, int, int, void* dc, int, int) {
  // The user pointer is the dialog that DisplayHints registered, so the dialog must outlive the
  // registration; a null one draws nothing.
  if (user) static_cast<Sweepview*>(user)->DrawHints(dc);
  return 0;
}

}  // namespace

// Capture type 0 gives a bitmap and any other value a JPEG. The choice goes back through bmp, so
// that the format passed to the engine matches the file's extension.
QString Sweepview::SnapshotPath(bool* bmp) {
  *bmp = m_nCaptureType == 0;
  // Seconds and zero-padded fields, and a suffix for a name already taken:
  // no snapshot replaces another.
  const QString stem = "picture" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss");
  const QString ext = *bmp ? ".bmp" : ".jpg";
  QDir folder(m_strCapturePath);
  QString path = folder.filePath(stem + ext);
  // The first free name wins: a second shot within the same second gets _1 before the extension, a
  // third _2.
  for (int n = 1; QFileInfo::exists(path); ++n) path = folder.filePath(QString("%1_%2%3").arg(stem).arg(n).arg(ext));
  return QDir::toNativeSeparators(path);
}

bool Sweepview::SlotOnBtnCapture() {
  if (!m_pPanoramaCtrl) return false;
  bool bmp = false;
  // mkpath also creates missing parent folders, and it has to run before the engine writes the
  // file.
  if (!QDir(m_strCapturePath).exists()) QDir().mkpath(m_strCapturePath);
  // Stored in the member first, because HintsOnLabel reads the path from there for its success
  // text.
  m_strCaptureFile = SnapshotPath(&bmp);
  // The encoded name is a temporary that lives until the whole condition has been evaluated, so
  // the pointer is valid only during this call.
  if (m_pPanoramaCtrl->Capture(m_nInstallStyle, m_nSubWnd, bmp ? 1 : 0,
                               QFile::encodeName(m_strCaptureFile).constData())) {
    HintsOnLabel("Capture");
    return true;
  }
  HintsOnLabel("CapFail");
  return false;
}

// Shows a passing message chosen by kind. The speed text is also kept in m_strState, so it comes
// back after a capture or volume message has had its second.
bool Sweepview::HintsOnLabel(QString kind) {
  QLabel* label = m_pUi->m_labelHints;
  // Texts from the table are shown as they stand; a number goes in where the
  // table's text has its "%d", never through a format.
  if (kind == "Capture") {
    label->setText(Text("IDS_MainWnd_CaptureSuccess", "Capture Success") + ":" + m_strCaptureFile);
  } else if (kind == "CapFail") {
    label->setText(Text("IDS_MainWnd_CaptureFail", "Capture Fail"));
  } else if (kind == "Speed") {
    if (m_nSpeed == 0) {
      m_strState = Text("IDS_Global_Play", "Play");
    } else {
      // The sign only picks the wording, the size gives the factor: 3 and -3 both give 1 << 3 = 8.
      const int factor = 1 << (m_nSpeed > 0 ? m_nSpeed : -m_nSpeed);
      QString text = m_nSpeed > 0 ? Text("IDS_MainWnd_SpeedUp", "Speed Up") : Text("IDS_MainWnd_SpeedDown", "Speed Down");
      const int at = text.indexOf("%d");
      // Replaces just the two characters of the placeholder; a translation without one is shown
      // without the factor.
      if (at >= 0) text.replace(at, 2, QString::number(factor));
      m_strState = text;
    }
    label->setText(m_strState);
  } else if (kind == "Volume") {
    label->setText(Text("IDS_Global_SoundVolume", "Volume") + ": " + QString::number(m_nVolume) + "%");
  }
  // Starting a running timer begins its second anew, so quick messages in a row each get the full
  // time.
  m_pHintsTimer->start(1000);
  return true;
}

// Puts the lasting text for the play state back on the label once a message has had its time. A
// state outside 1 to 4 leaves the label as it is.
bool Sweepview::SlotPlayHintsOntimer() {
  QLabel* label = m_pUi->m_labelHints;
  if (m_nPlayState == 1)
    label->setText(m_strState);
  else if (m_nPlayState == 3)
    label->setText(Text("IDS_MainWnd_Ready", "Ready"));
  else if (m_nPlayState == 2 || m_nPlayState == 4)
    label->setText(Text("IDS_Global_Pause", "Pause"));
  // Stopped here so that it fires once per message; HintsOnLabel starts it again.
  m_pHintsTimer->stop();
  return true;
}

// The text argument isn't used: the callback draws whatever m_strState holds at that moment. The
// registration covers only the current mounting and window, so another window needs its own call.
bool Sweepview::DisplayHints(QString) {
  return m_pPanoramaCtrl && m_pPanoramaCtrl->SetViewCallBack(m_nInstallStyle, m_nSubWnd, HintsCallBack, this);
}

// Runs inside the engine's display callback and paints onto the surface the engine hands over. A
// surface without pixels or with an empty size is refused.
bool Sweepview::DrawHints(void* dc) {
  auto* s = static_cast<GLZ_DRAW_SURFACE*>(dc);
  if (!s || !s->pPixels || s->nWidth <= 0 || s->nHeight <= 0) return false;
  // Wraps the engine's pixels without copying them, so the text lands in the picture itself; the
  // image must not be kept beyond this call.
  QImage surface(s->pPixels, s->nWidth, s->nHeight, s->nStride, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&surface);
  // Language type 1 needs a font with Chinese characters.
  QFont font(CLanguageParser::CurrentLanguageType() == 1 ? QString::fromUtf8("宋体") : QString("Arial"));
  font.setPixelSize(14);
  font.setStyleHint(QFont::TypeWriter);
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 0));
  painter.drawText(QRect(5, 5, s->nWidth - 5, s->nHeight - 5), Qt::TextWordWrap, m_strState);
  return true;
}

// Fills in the texts and tooltips, so the widgets must exist already. It also resets m_strState to
// the Play text, which replaces a speed text shown before.
bool Sweepview::InitLanguage() {
  CLanguageParser::GetInstance();
  OperatingArea* op = m_pUi->m_operatingarea;
  MultimediaArea* mm = m_pUi->m_multimediaarea;
  op->m_labMountType->setText(Text("IDS_FEC_MountingType", "Mounting"));
  op->m_labDisplayMode->setText(Text("IDS_FEC_DisplayMode", "Display Mode"));
  op->m_labPTZControl->setText(Text("IDS_FEC_PTZControl", "PTZ Control"));
  op->m_labelCruiseSpeed->setText(Text("IDS_FEC_PatrolSpeed", "Patrol Speed"));
  op->m_labelPanSpeed->setText(Text("IDS_FEC_PanSpeed", "Pan Speed"));
  op->m_labelTiltSpeed->setText(Text("IDS_FEC_TiltSpeed", "Tilt Speed"));
  op->m_labZoom->setText(Text("IDS_FEC_Zoom", "Zoom"));
  m_strState = Text("IDS_Global_Play", "Play");
  m_pUi->m_labelHints->setText(m_strState);
  m_pUi->m_labFisheyeExp->setText(Text("IDS_FEC_FisheyeExpansion", "Fisheye Expansion"));
  op->m_btnAutoCruise->setToolTip(Text("IDS_FEC_AutoScan", "Auto-Scan"));
  op->m_btnEnlarge->setToolTip(Text("IDS_FEC_FoucusIn", "Focus in(+)"));
  op->m_btnShrink->setToolTip(Text("IDS_FEC_FoucusOut", "Focus out(-)"));
  m_pUi->m_btnAdjustDlgOpen->setToolTip(Text("IDS_FEC_CircleCenterCalibration", "Circle Center Calibration"));
  // The calibration dialog is optional, and its texts are set only if it has been created.
  if (m_pAdjustDlg)
    m_pAdjustDlg->SetTexts(Text("IDS_FEC_CircleCenterCalibration", "Circle Center Calibration"),
                           Text("IDS_Global_OK", "OK"), Text("IDS_Global_Cancel", "Cancel"));
  m_pUi->m_btnCapture->setToolTip(Text("IDS_Global_Capture", "Capture"));
  m_pUi->m_btnFullScreen->setToolTip(Text("IDS_MainWnd_FullScreen", "Full Screen"));
  mm->m_btnPlayStepBack->setToolTip(Text("IDS_Global_LastFrame", "Frame Backward"));
  mm->m_btnPlayStep->setToolTip(Text("IDS_Global_NextFrame", "Frame Forward"));
  mm->m_btnPlaySlow->setToolTip(Text("IDS_Global_SpeedDown", "Slow Forward"));
  mm->m_btnPlayFast->setToolTip(Text("IDS_Global_SpeedUp", "Fast Forward"));
  mm->m_btnPlayStop->setToolTip(Text("IDS_Global_Stop", "Stop"));
  mm->m_btnPlayPlayPause->setToolTip(Text("IDS_Global_Pause", "Pause"));
  mm->m_btnVoice->setToolTip(Text("IDS_Global_SoundVolume", "Volume"));
  mm->m_btnOperWiget->setToolTip(Text("IDS_MainWnd_HidePlaylist", "Hide Control List"));
  mm->m_sliderVoice->setToolTip(Text("IDS_Global_SoundVolume", "Volume") + ": 50%");
  op->m_btnCeiling->setToolTip(Text("IDS_FEC_CelingMounting", "Ceiling Mounting"));
  op->m_btnWall->setToolTip(Text("IDS_FEC_WallMounting", "Wall Mounting"));
  op->m_btnFloor->setToolTip(Text("IDS_FEC_TableMounting", "Table Mounting"));
  // One row per display mode, with separate texts for the wall page because some modes are named
  // differently there. A row with null wall texts counts on the wall page having no button for
  // that mode.
  struct Tip {
    int mode;
    const char* key;
    const char* fallback;
    const char* wallKey;
    const char* wallFallback;
  };
  const Tip tips[] = {
      {0, "IDS_FEC_Fisheye", "Fisheye", "IDS_FEC_Fisheye", "Fisheye"},
      {1, "IDS_FEC_Dual180Panorama", "Dual-180°Panorama", nullptr, nullptr},
      {2, "IDS_FEC_Dual360Panorama", "360°Panorama", "IDS_FEC_Panorama", "Panorama"},
      {3, "IDS_FEC_Dual360Panorama1PTZ", "Panorama+1PTZ", nullptr, nullptr},
      {4, "IDS_FEC_Dual360Panorama3PTZ", "Panorama+3PTZ", "IDS_FEC_Panorama3PTZ", "Panorama+3PTZ"},
      {5, "IDS_FEC_Dual360Panorama6PTZ", "Panorama+6PTZ", nullptr, nullptr},
      {6, "IDS_FEC_Dual360Panorama8PTZ", "Panorama+8PTZ", "IDS_FEC_Panorama8PTZ", "Panorama+8PTZ"},
      {7, "IDS_FEC_2PTZ", "2PTZ", nullptr, nullptr},
      {8, "IDS_FEC_4PTZ", "4PTZ", "IDS_FEC_4PTZ", "4PTZ"},
      {9, "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ", "IDS_FEC_Fisheye3PTZ", "Fisheye+3PTZ"},
      {10, "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ", "IDS_FEC_Fisheye8PTZ", "Fisheye+8PTZ"},
  };
  // A page has a null entry for a mode it doesn't offer, hence the test before each tooltip.
  // Ceiling and floor share the same text.
  for (const Tip& t : tips) {
    if (QPushButton* b = op->m_btnCeilingViewByMode[t.mode]) b->setToolTip(Text(t.key, t.fallback));
    if (QPushButton* b = op->m_btnFloorViewByMode[t.mode]) b->setToolTip(Text(t.key, t.fallback));
    if (QPushButton* b = op->m_btnWallViewByMode[t.mode]) b->setToolTip(Text(t.wallKey, t.wallFallback));
  }
  return true;
}

// A list longer than the 20 entries of m_nHotKeys is refused before anything is written. A shorter
// list replaces only its first entries, and the later ones keep their keys.
bool Sweepview::SetHotkey(int* keys, int count) {
  if (count > 20) return false;
  for (int i = 0; i < count && keys; ++i) m_nHotKeys[i] = keys[i];
  m_pUi->m_widgetPlayDlg->SetHotkey(keys, count);
  return true;
}

// Compares the key and its modifiers, added into one number, with the stored codes. Ctrl+S, for
// example, is 0x04000000 + 0x53 = 0x04000053, so plain S doesn't match it.
void Sweepview::keyPressEvent(QKeyEvent* event) {
  const int code = event->key() + static_cast<int>(event->modifiers());
  // Zero marks an unassigned action and must not match. The tests below are independent, so a code
  // stored for two actions runs both.
  auto is = [&](int index) { return m_nHotKeys[index] != 0 && m_nHotKeys[index] == code; };
  if (is(3)) SlotPlayPause();
  if (is(4)) SlotPlayStop();
  if (is(5)) SlotPlayStep();
  if (is(6)) SlotPlayStepback();
  if (is(7)) SlotPlayFast();
  if (is(8)) SlotPlaySlow();
  if (is(14)) SlotOnBtnCapture();
  if (is(15)) SlotSetFullScreen();
  if (is(10)) SlotVoiceUp();
  if (is(11)) SlotVoiceDown();
  if (is(16)) SlotExit();
  // Keeps the keyboard focus on the dialog, so that the next hot key arrives here too.
  setFocus();
  // Escape neither closes nor rejects the dialog.
  if (event->key() != Qt::Key_Escape) QDialog::keyPressEvent(event);
}
