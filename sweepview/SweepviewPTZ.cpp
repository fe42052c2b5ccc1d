// PTZ control of the panorama dialog by mouse, wheel and buttons, and the
// auto cruise.
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "PanelStyle.h"
#include "PanoramaControl.h"
#include "SubWnd.h"
#include "Sweepview.h"
#include "SweepviewInternal.h"
#include "VexLog.h"
#include "ViewLabel.h"

// Turns drags, wheel turns and button clicks into PTZ moves, panorama scrolling and zoom for the
// selected window, and runs the auto cruise. A press selects the window and records where the drag
// starts; each move compares the pointer with that record and sends the engine a new position or
// scroll offset; the release clears the record. Positions are fractions of the video label's size,
// which is looked up here and is invalid for a window number out of range. The outline is shown
// during these actions, and m_pOutlineTimer limits how long it stays.
QSize Sweepview::VideoSize(int nSubWnd) const {
  if (!m_pUi || nSubWnd < 0 || nSubWnd >= CPlayDlg::VIEWS) return QSize();
  return m_pUi->m_widgetPlayDlg->m_pSubWnd[nSubWnd]->Label()->size();
}

// Switches the direction, cruise and zoom buttons together. A press in a PTZ window turns them on;
// a change of mode or mounting turns them off.
bool Sweepview::SetPTZControlState(bool enable) {
  OperatingArea* op = m_pUi->m_operatingarea;
  for (QPushButton* b : {op->m_btnUp, op->m_btnDown, op->m_btnLeft, op->m_btnRight, op->m_btnLeftUp, op->m_btnRightUp,
                         op->m_btnLeftDown, op->m_btnRightDown, op->m_btnAutoCruise, op->m_btnEnlarge, op->m_btnShrink})
    b->setEnabled(enable);
  return true;
}

bool Sweepview::DealWithPTZControl(int direction) {
  return m_pPanoramaCtrl &&
         m_pPanoramaCtrl->MovePTZ(m_nInstallStyle, m_nSubWnd, direction, m_nPanSpeed, m_nTiltSpeed);
}

// A successful move shows the outline and restarts its five seconds, so it stays up while the
// clicks keep coming.
bool Sweepview::SlotDealWithPTZControl(int code) {
  if (!DealWithPTZControl(code)) return false;
  m_pPanoramaCtrl->SetOutlineShowMode(m_nDisplayStyle);
  m_pOutlineTimer->start(5000);
  return true;
}

bool Sweepview::SlotOnSliderChangeCruiseSpeed(int value) {
  m_nCruiseSpeed = value;
  // The engine is told at once, so a running cruise can follow; pan and tilt speeds are only
  // stored and go along with the next button move.
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->SetCruiseSpeed(static_cast<unsigned>(value));
  m_pUi->m_operatingarea->m_labelCruiseSpeedNum->setText(QString::number(value));
  return true;
}

bool Sweepview::SlotOnSliderChangePanSpeed(int value) {
  m_nPanSpeed = value;
  m_pUi->m_operatingarea->m_labelPanSpeedNum->setText(QString::number(value));
  return true;
}

bool Sweepview::SlotOnSliderChangeTiltSpeed(int value) {
  m_nTiltSpeed = value;
  m_pUi->m_operatingarea->m_labelTiltSpeedNum->setText(QString::number(value));
  return true;
}

// Step -1 is the enlarging direction and 1 the shrinking one; the wheel follows the same signs.
bool Sweepview::SlotOnBtnEnlarge() {
  return m_pPanoramaCtrl && m_pPanoramaCtrl->SetPTZZoom(m_nInstallStyle, m_nSubWnd, -1, m_nZoomStep);
}

bool Sweepview::SlotOnBtnShrink() {
  return m_pPanoramaCtrl && m_pPanoramaCtrl->SetPTZZoom(m_nInstallStyle, m_nSubWnd, 1, m_nZoomStep);
}

bool Sweepview::SlotSetPTZZoom(int window, int delta) {
  if (!m_pPanoramaCtrl || window != m_nSubWnd) return false;
  // Turns smaller than a notch add up, so a fine wheel zooms the way it is
  // turned once a notch's worth has come.
  m_nWheelRemainder += delta;
  // Division truncates towards zero, so both directions behave alike: three turns of 50 add up to
  // 150, which gives one notch and leaves 30, and -150 gives -1 and leaves -30.
  const int notches = m_nWheelRemainder / 120;
  m_nWheelRemainder -= notches * 120;
  if (notches == 0) return true;
  return m_pPanoramaCtrl->SetPTZZoom(m_nInstallStyle, m_nSubWnd, -notches, m_nZoomStep);
}

// Starts a drag: selects the window and records what the moves need, which depends on the display
// mode. The two panorama modes need the scroll offset at the press, the modes with PTZ windows
// need the pointer and the PTZ position.
bool Sweepview::SlotSubWndLeftBtnDown(int window, QPointF* point) {
  if (window < 0 || !point) return false;
  m_nSubWnd = window;
  m_pUi->m_widgetPlayDlg->SetSelectedWnd(m_nSubWnd);
  m_ptPress = *point;
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->SetOutlineShowMode(m_nDisplayStyle);
  // The outline must not vanish while the button is held; the release starts the timer again.
  m_pOutlineTimer->stop();
  if (!m_pPanoramaCtrl) return true;
  const QSize size = VideoSize(window);
  // A label without a size counts as 1 pixel, which avoids a division by zero below.
  const float w = size.width() > 0 ? float(size.width()) : 1.0f, h = size.height() > 0 ? float(size.height()) : 1.0f;
  if (m_nDisplayStyle == 1) {
    if (m_nSubWnd == 10 && !m_pPanoramaCtrl->FEC_GetStart180WideScanOff(m_nInstallStyle, &m_f180ScanOff))
      VexLog("vexlog::FEC_GetStart180WideScanOff Fail\n");
  } else if (m_nDisplayStyle == 2) {
    if (m_nSubWnd == 9 && !m_pPanoramaCtrl->FEC_GetStart360WideScanOff(m_nInstallStyle, &m_f360ScanOff))
      VexLog("vexlog::FEC_GetStart360WideScanOff Fail\n");
  } else if (m_nDisplayStyle >= 3 && m_nDisplayStyle <= 10) {
    if (window < 8) {
      // In a label of 640 by 480, a press at (160, 120) is stored as (0.25, 0.25).
      m_pPressPos[0] = float(point->x()) / w;
      m_pPressPos[1] = float(point->y()) / h;
      m_pPanoramaCtrl->GetPTZPosition(m_nInstallStyle, m_nSubWnd, m_pPTZStartPos);
      m_pPanoramaCtrl->SetCurrentPTZPort(m_nInstallStyle, m_nSubWnd);
      SetPTZControlState(true);
    } else if (window == 8 || window == 9 || window == 11) {
      // A whole view can't be steered by the buttons, but the PTZ area under the pointer can be
      // dragged; the engine tells which window it belongs to.
      SetPTZControlState(false);
      const float x = float(point->x()) / w, y = float(point->y()) / h;
      if (!m_pPanoramaCtrl->GetCurrentPTZWindow(x, y, m_nInstallStyle, &m_nSelectedPTZ)) return false;
      VexLog("Selected Window %d", m_nSelectedPTZ);
      m_pPressPos[0] = x;
      m_pPressPos[1] = y;
      m_pPanoramaCtrl->GetPTZPosition(m_nInstallStyle, m_nSelectedPTZ, m_pPTZStartPos);
    }
  }
  return true;
}

bool Sweepview::SlotSubWndMoveMouse(QPointF* point) {
  if (!point || m_nPlayState == 3) return false;
  // Measured from the press and not from the last move, so each call gives the full displacement
  // and a skipped mouse event loses nothing.
  QPointF offset = *point - m_ptPress;
  if (offset.x() == 0 && offset.y() == 0) return false;
  const unsigned speed = GetSpeedByPtOff(offset);
  const unsigned code = GetCommandByPtOff(offset);
  const float angle = GetAngleByPtOff(offset);
  if (!m_pPanoramaCtrl) return true;
  if (m_nDisplayStyle == 1 && m_nSubWnd == 10 &&
      !m_pPanoramaCtrl->Set180WideScanOffset(m_nInstallStyle, int(code), int(speed), m_f180ScanOff, angle))
    return false;
  if (m_nDisplayStyle == 2 && m_nSubWnd == 9 &&
      !m_pPanoramaCtrl->Set360WideScanOffset(m_nInstallStyle, int(code), int(speed), m_f360ScanOff, angle))
    return false;
  const QSize size = VideoSize(m_nSubWnd);
  float result[2] = {0, 0};
  // Inside a PTZ window the engine converts start, press and current position into the new one,
  // since the window shows only a part of the picture.
  if (m_nSubWnd >= 0 && m_nSubWnd < 8) {
    if (size.width() <= 0 || size.height() <= 0) return true;
    m_pCurPos[0] = float(point->x()) / size.width();
    m_pCurPos[1] = float(point->y()) / size.height();
    if (!m_pPanoramaCtrl->PTZ2Window(m_nInstallStyle, m_nSubWnd, m_nSubWnd, m_pPTZStartPos[0], m_pPTZStartPos[1],
                                     m_pPressPos[0], m_pPressPos[1], m_pCurPos[0], m_pCurPos[1], &result[0],
                                     &result[1]))
      return false;
    return m_pPanoramaCtrl->SetPTZPosition(m_nInstallStyle, m_nSubWnd, result);
  }
  if ((m_nSubWnd == 8 || m_nSubWnd == 9) && m_nSelectedPTZ >= 0) {
    if (size.width() <= 0 || size.height() <= 0) return true;
    m_pCurPos[0] = float(point->x()) / size.width();
    m_pCurPos[1] = float(point->y()) / size.height();
    if (m_nSubWnd == 8) {
      // In window 8 the displacement is simply added: a start of 0.5, a press at 0.25 and a
      // pointer at 0.40 give 0.65. Window 9 needs the engine's conversion instead.
      result[0] = m_pPTZStartPos[0] + m_pCurPos[0] - m_pPressPos[0];
      result[1] = m_pPTZStartPos[1] + m_pCurPos[1] - m_pPressPos[1];
    } else if (!m_pPanoramaCtrl->PTZ2Window(m_nInstallStyle, m_nSelectedPTZ, 9, m_pPTZStartPos[0],
                                            m_pPTZStartPos[1], m_pPressPos[0], m_pPressPos[1], m_pCurPos[0],
                                            m_pCurPos[1], &result[0], &result[1])) {
      return false;
    }
    return m_pPanoramaCtrl->SetPTZPosition(m_nInstallStyle, m_nSelectedPTZ, result);
  }
  return true;
}

bool Sweepview::SlotSubWndLeftBtnUp() {
  // The buffers are kept for the next drag and only zeroed; one that doesn't exist is skipped.
  for (float* p : {m_pPressPos, m_pCurPos, m_pPTZStartPos})
    if (p) p[0] = p[1] = 0;
  m_nSelectedPTZ = -1;
  // During a cruise the outline stays visible, and SlotCruiseStopped starts the timer later.
  if (!m_bCruising) m_pOutlineTimer->start(5000);
  return true;
}

// Screen y grows downwards, so a negative dy is up. Codes: 0 up, 1 down, 2 right, 3 left, 4
// right-up, 5 left-up, 6 right-down, 7 left-down. One pixel off the axis is already diagonal:
// (100, 1) gives 6. No offset also gives 0, so the caller filters that out first.
unsigned Sweepview::GetCommandByPtOff(QPointF& offset) {
  const double dx = offset.x(), dy = offset.y();
  if (dx > 0) return dy < 0 ? 4 : dy == 0 ? 2 : 6;
  if (dx < 0) return dy < 0 ? 5 : dy == 0 ? 3 : 7;
  return dy > 0 ? 1 : 0;
}

// Scales the drag length to the window's diagonal, in steps from 1 to 10. In 640 by 480 the
// diagonal is 800: a drag of (120, 160) is 200 long and gives 2000 / 800 = 2, and one of 50 is
// raised from 0 to 1.
unsigned Sweepview::GetSpeedByPtOff(QPointF& offset) {
  const unsigned d = static_cast<unsigned>(std::sqrt(offset.x() * offset.x() + offset.y() * offset.y()));
  const QSize size = VideoSize(m_nSubWnd);
  const double w = size.width(), h = size.height();
  const unsigned diagonal = static_cast<unsigned>(std::sqrt(w * w + h * h));
  if (diagonal == 0) return 1;
  unsigned s = d * 10 / diagonal;
  if (s == 0) s = 1;
  if (s >= 10) s = 10;
  return s;
}

// Only the horizontal distance counts, without its sign, as the command code carries the
// direction. The full width gives 4π, so 160 of 640 pixels gives π.
float Sweepview::GetAngleByPtOff(QPointF& offset) {
  const unsigned a = static_cast<unsigned>(std::fabs(offset.x()));
  const unsigned w = static_cast<unsigned>(std::abs(VideoSize(m_nSubWnd).width()));
  if (w == 0) return 0.1f;
  return static_cast<float>(double(a) / double(w) * double(3.1415927f) * 4.0);
}

// Only a PTZ window can cruise. The outline timer is stopped first so that the outline stays up
// for the whole cruise.
bool Sweepview::AutoCruise() {
  if (m_nSubWnd < 0 || m_nSubWnd >= 8 || !m_pPanoramaCtrl || m_nDisplayStyle > 10) return false;
  m_pOutlineTimer->stop();
  m_pPanoramaCtrl->SetOutlineShowMode(m_nDisplayStyle);
  if (!m_pPanoramaCtrl->StartCruise(m_nInstallStyle, m_nDisplayStyle, m_nSubWnd)) return false;
  // With a cruise already under way, the engine call above is repeated but the button has its
  // active look already.
  if (m_bCruising) return true;
  m_pUi->m_operatingarea->m_btnAutoCruise->setStyleSheet(
      "QPushButton{border-image: url(:/images/CradleHead/ptz_click.png);}\n"
      "QPushButton:hover{border-image: url(:/images/CradleHead/ptz_hov.png);}\n"
      "QPushButton:pressed{border-image: url(:/images/CradleHead/ptz_click.png);}\n"
      "QPushButton:disabled{border-image: url(:/images/CradleHead/ptz_dis.png);}\n");
  m_bCruising = true;
  return true;
}

bool Sweepview::SlotAutoCruise() {
  AutoCruise();
  return true;
}

// Undoes what AutoCruise set up: the outline gets its time limit back and the button its normal
// look.
bool Sweepview::SlotCruiseStopped() {
  m_pOutlineTimer->start(5000);
  m_bCruising = false;
  m_pUi->m_operatingarea->m_btnAutoCruise->setStyleSheet(ButtonStyle("CradleHead/ptz", true));
  return true;
}

bool Sweepview::SlotHideOutlineByTimer() {
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->SetOutlineShowMode(0);
  return true;
}

bool Sweepview::UpdateSeleState(int nSubWnd, bool selected) {
  if (nSubWnd < 0 || nSubWnd >= CPlayDlg::VIEWS) return false;
  m_pUi->m_widgetPlayDlg->m_pSubWnd[nSubWnd]->SetSelected(selected);
  return true;
}

// Removes the draw callback from the eight PTZ windows under each of the three mountings, 24 calls
// in all, and gives up at the first failure.
bool Sweepview::ResetPTZDrawCallBack() {
  if (!m_pPanoramaCtrl) return false;
  for (int i = 0; i < 8; ++i)
    for (int place = 1; place <= 3; ++place)
      if (!m_pPanoramaCtrl->SetPTZCallBack(place, i, nullptr, this)) return false;
  return true;
}

// Registers nothing: it clears the callbacks in the same way, so no PTZ window has one afterwards.
bool Sweepview::SetPTZDrawCallBack() { return ResetPTZDrawCallBack(); }
