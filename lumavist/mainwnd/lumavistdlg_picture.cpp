// How the selected window shows its picture and how big the main window is:
// rotation, frame dropping, motion flow, overlays, captures, partial zoom,
// aspect ratio, window-size fit, window count and stick-on-top.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "dlgshow.h"
#include "lumavistdlg.h"
#include "playwndlayoutmenu.h"
#include "themedcontrols.h"

namespace {
// The value a group's action stands for, or the fallback when it is none of them.
int ValueOf(QAction* action, QAction* const* actions, const int* values, int count, int none) {
  // The tables run parallel to the action arrays, so a value's place must match its action's
  // place. A null action never matches, even where an array slot is null too.
  for (int i = 0; i < count; ++i)
    if (action && action == actions[i]) return values[i];
  return none;
}
// Lies outside the value tables below, because 0 and even -1 are real choices there. Where a table
// holds no 0, the methods pass 0 as the fallback instead.
constexpr int kNone = -1000;
}  // namespace

bool CLumavistDlg::On_SwitchImgRotate(QAction* action) {
  if (!m_pDlgShow) return false;
  static const int kValues[4] = {-1, 0, 1, 2};
  const int v = ValueOf(action, m_pActRotate, kValues, 4, kNone);
  if (v != kNone) m_pDlgShow->SetRotateAngle(v);
  return true;
}

bool CLumavistDlg::On_SwitchThrowFrame(QAction* action) {
  if (!m_pDlgShow) return false;
  static const int kValues[3] = {0, 1, 2};
  const int v = ValueOf(action, m_pActThrow, kValues, 3, kNone);
  if (v != kNone) m_pDlgShow->SetThrowBFrameNum(v);
  return true;
}

bool CLumavistDlg::On_SwitchMotionFlow(QAction* action) {
  if (!m_pDlgShow) return false;
  static const int kValues[3] = {0, 1, 2};
  const int v = ValueOf(action, m_pActMotionFlow, kValues, 3, kNone);
  if (v != kNone) m_pDlgShow->SetMotionFlow(v);
  return true;
}

bool CLumavistDlg::On_SwitchImageScaleMode(QAction* action) {
  if (!m_pDlgShow) return false;
  // The fourth action maps to 0, not 4, so the index cannot be used in place of the value.
  static const int kValues[4] = {1, 2, 3, 0};
  const int v = ValueOf(action, m_pActScale, kValues, 4, kNone);
  if (v != kNone) m_pDlgShow->SetImageScaleMode(m_pDlgShow->GetSelWndIndex(), v);
  return true;
}

bool CLumavistDlg::On_ShowIVSInfo(QAction* action) {
  if (!m_pDlgShow) return false;
  static const int kTypes[3] = {1, 2, 4};
  const int type = ValueOf(action, m_pActIVS, kTypes, 3, 0);
  if (type) {
    const int sel = m_pDlgShow->GetSelWndIndex();
    const int flags = m_pDlgShow->GetRenderPrivateData(sel);
    // The types are single bits, so each overlay flips on its own. With flags 5, type 4 is set and
    // gets switched off, while type 2 is clear and gets switched on.
    m_pDlgShow->RenderPrivateData(sel, type, !(flags & type));
  }
  return true;
}

bool CLumavistDlg::On_CapPic() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (state == 0 || state == 3) return false;
  return m_pDlgShow->CapPic(m_stConfig.nCapPicSaveType, m_stConfig.strCapPicFolder) != 0;
}

bool CLumavistDlg::On_ConCapPic() {
  if (!m_pDlgShow) return false;
  const int state = m_pDlgShow->GetPlayState();
  if (state == 0 || state == 3) return false;
  // One command both starts and ends the series, by passing the opposite of the current capturing
  // state.
  m_pDlgShow->ConCapPic(!m_pDlgShow->IsConCapturing(), m_stConfig.nConCapPicMode, m_stConfig.nConCapPicGap,
                        m_stConfig.nMaxConCapPicNum, m_stConfig.strCapPicFolder, m_stConfig.nCapPicSaveType);
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_PartZoom() {
  if (!m_pDlgShow || !IsActiveState(m_pDlgShow->GetPlayState())) return false;
  m_pDlgShow->SetPartZoom(!m_pDlgShow->IsPartZoom());
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_SwitchPlayWndPrecentMode(QAction* action) {
  if (!m_pDlgShow) return false;
  // The main window is sized around a single picture, so this needs a one-window grid or a
  // maximized selected window.
  if (m_pDlgShow->GetPlayWndNum() != 1 && !m_pDlgShow->IsSelWndMaximized()) return false;
  const int sel = m_pDlgShow->GetSelWndIndex();
  if (!IsActiveState(m_pDlgShow->GetWndPlayState(sel))) return false;
  int w = 0, h = 0;
  if (!m_pDlgShow->GetDisplaySize(sel, &w, &h) || w <= 0 || h <= 0) return false;
  // What the main window needs around the play area, plus 4 pixels. With a main window 1000 wide
  // and a play area 980 wide, fw is 24, so a 1920 wide picture at half size asks for 24 + 960 =
  // 984.
  const int fw = width() - m_pDlgShow->width() + 4;
  const int fh = height() - m_pDlgShow->height() + 4;
  int W = 0, H = 0, mode = 0;
  if (action && action == m_pActWndSize[0]) {
    W = fw + 2 * w, H = fh + 2 * h, mode = 2;
  } else if (action && action == m_pActWndSize[1]) {
    W = fw + w, H = fh + h, mode = 1;
  } else if (action && action == m_pActWndSize[2]) {
    W = fw + w / 2, H = fh + h / 2, mode = 3;
  } else if (action && action == m_pActWndSize[3]) {
    W = fw + w / 4, H = fh + h / 4, mode = 4;
  } else {
    return false;
  }
  // Small pictures do not shrink the window below 914 x 565: with fw 24, a quarter of 640 gives
  // 184, which is raised to 914.
  W = qMax(W, 914);
  H = qMax(H, 565);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QRect A = screen->availableGeometry();
  // Maximizing needs both sides to reach the available area. On_ShowMaximized serves both
  // directions, so m_bMaximized is tested before each call.
  if (W >= A.width() && H >= A.height()) {
    if (!m_bMaximized) On_ShowMaximized();
  } else {
    if (m_bMaximized) On_ShowMaximized();
    if (W < A.width() && H < A.height()) {
      setGeometry((A.width() - W) / 2, (A.height() - H) / 2, W, H);
    } else if (W < A.width()) {
      // Only the height is too large: it is cut to the screen and the width shrinks in proportion.
      // For 1300 x 1300 on 1920 x 1040, W2 is 1300 * 1040 / 1300 = 1040 and x is 440. The 64-bit
      // product keeps the multiplication from overflowing.
      const int W2 = int(qint64(W) * A.height() / H);
      setGeometry((A.width() - W2) / 2, 0, W2, A.height());
    } else {
      // The mirrored case, width too large: 2400 x 1000 on 1920 x 1040 gives H2 = 1000 * 1920 /
      // 2400 = 800 and y = 120.
      const int H2 = int(qint64(H) * A.width() / W);
      setGeometry(0, (A.height() - H2) / 2, A.width(), H2);
    }
  }
  m_pDlgShow->SetPlayWndPrecentMode(sel, mode);
  return true;
}

bool CLumavistDlg::On_SwitchLayoutMode(QAction* action) {
  if (!m_pDlgShow) return false;
  static const int kValues[4] = {1, 4, 9, 16};
  const int n = ValueOf(action, m_pActLayout, kValues, 4, 0);
  if (n) On_ChangePlayWndNum(n);
  return true;
}

bool CLumavistDlg::On_ChangePlayWndNum(int n) {
  if (!m_pDlgShow) return false;
  // SwitchSelWndMaximize is a toggle, hence the test; the maximized state is left before the grid
  // gets its new count.
  if (m_pDlgShow->IsSelWndMaximized()) m_pDlgShow->SwitchSelWndMaximize();
  m_pDlgShow->SetPlayWndNum(n);
  On_UpdateCtrlsState();
  if (m_pPlayWndLayoutMenu) m_pPlayWndLayoutMenu->hide();
  return true;
}

bool CLumavistDlg::On_SwitchTopMode(QAction* action) {
  static const int kValues[3] = {0, 1, 2};
  const int mode = ValueOf(action, m_pActTop, kValues, 3, kNone);
  if (mode == kNone) return m_pDlgShow != nullptr;
  return SetTopMode(mode);
}

bool CLumavistDlg::On_TopDisplay() {
  // Steps 2 to 1, 1 to 0, and 0 back to 2.
  const int next = m_nTopMode == 2 ? 1 : m_nTopMode == 1 ? 0 : 2;
  return SetTopMode(next);
}

// Mode 2 keeps the window on top, 0 releases it, and 1 follows whether a window is active. Mode 1
// is evaluated only when called, so the play code calls SetTopMode(1) again after a stop or a file
// end.
bool CLumavistDlg::SetTopMode(int mode) {
  auto setTop = [this](bool on) {
    // setWindowFlags would re-create the native window and with it the play
    // windows' ids that the engine draws into; tell the existing one instead.
    Qt::WindowFlags f = windowFlags();
    f.setFlag(Qt::WindowStaysOnTopHint, on);
    // Changes only the widget's own record of its flags; the window system learns of them through
    // setFlags on the next line, if a native window exists yet.
    overrideWindowFlags(f);
    if (QWindow* w = windowHandle()) w->setFlags(f);
  };
  if (mode == 2) {
    setTop(true);
    m_nTopMode = 2;
    m_bTopMost = true;
  } else if (mode == 0) {
    setTop(false);
    m_nTopMode = 0;
    m_bTopMost = false;
  } else if (mode == 1) {
    if (!m_pDlgShow) return false;
    bool any = false;
    for (int i = 0; i < 16; ++i) any = any || IsActiveState(m_pDlgShow->GetWndPlayState(i));
    // m_bTopMost holds what is applied now, so the flags are touched only on a change. Coming from
    // mode 2 with nothing active, it is still true and the window is released here.
    if (any && !m_bTopMost) {
      setTop(true);
      m_bTopMost = true;
    } else if (!any && m_bTopMost) {
      setTop(false);
      m_bTopMost = false;
    }
    m_nTopMode = 1;
  } else {
    return false;
  }
  activateWindow();
  On_UpdateCtrlsState();
  return true;
}
