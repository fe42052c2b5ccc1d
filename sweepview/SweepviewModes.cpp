// Mounting types and display modes of the panorama dialog.
#include <QButtonGroup>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstring>

#include "AdjustDlg.h"
#include "PanelStyle.h"
#include "PanoramaControl.h"
#include "Sweepview.h"
#include "SweepviewInternal.h"

namespace {
// The selected window after choosing each display mode.
const int kModeWindow[11] = {11, 10, 9, 9, 9, 9, 9, 8, 8, 8, 8};

// Marks the chosen mode button of a page and shows the others normally; with
// no chosen button of the page, mode 0.
void MarkPage(QPushButton* const* byMode, int place, QObject* sender) {
  int chosen = 0;
  for (int mode = 0; mode <= 10; ++mode)
    if (byMode[mode] && byMode[mode] == sender) chosen = mode;
  for (int mode = 0; mode <= 10; ++mode) {
    if (!byMode[mode]) continue;
    const QString base = OperatingArea::ModeImage(place, mode);
    byMode[mode]->setStyleSheet(mode == chosen ? SelectedStyle(base) : ButtonStyle(base, false));
  }
}
}  // namespace

bool Sweepview::SlotSetInstallStyle(int type) {
  if (!m_pUi || type == m_nInstallStyle) return false;
  m_nInstallStyle = type;
  const int page = type == 1 ? 1 : type == 2 ? 2 : type == 3 ? 0 : -1;
  if (page >= 0) {
    m_pUi->m_operatingarea->m_widgetDisplay->setCurrentIndex(page);
    SlotChangeView(0);
    m_nDisplayStyle = 0;
  }
  m_nSubWnd = 8;
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->StopCruise();
  SetPTZControlState(false);
  if (m_pAdjustDlg) m_pAdjustDlg->ResetCircle();
  if (m_pCircleParam) std::memset(m_pCircleParam, 0, sizeof(tagCycleParam));
  return true;
}

bool Sweepview::SlotChangeView(int mode) {
  if (mode < 0 || mode > 10 || !m_pUi) return false;
  m_nDisplayStyle = mode;
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->ChangeView(m_nInstallStyle, mode);
  m_nSubWnd = kModeWindow[mode];
  m_pUi->m_widgetPlayDlg->SetSelectedWnd(m_nSubWnd);
  m_pUi->m_widgetPlayDlg->SetDisplayMode(mode);
  m_pOutlineTimer->start(5000);
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->StopCruise();
  SetPTZControlState(false);
  if (!m_pPanoramaCtrl) return false;
  // Before any calibration the record is all zero, a circle the engine must
  // refuse; the views keep the whole picture then.
  static const tagCycleParam kNone{};
  if (!m_pCircleParam || std::memcmp(m_pCircleParam, &kNone, sizeof kNone) == 0) return true;
  return m_pPanoramaCtrl->SetCircleParam(m_nInstallStyle, mode, m_pCircleParam);
}

bool Sweepview::SlotSetInstallIcon() {
  OperatingArea* op = m_pUi->m_operatingarea;
  QObject* s = sender();
  if (s != op->m_btnCeiling && s != op->m_btnWall && s != op->m_btnFloor) return false;
  op->m_btnCeiling->setStyleSheet(s == op->m_btnCeiling ? SelectedStyle("Ceiling") : ButtonStyle("Ceiling", false));
  op->m_btnWall->setStyleSheet(s == op->m_btnWall ? SelectedStyle("Wall") : ButtonStyle("Wall", false));
  op->m_btnFloor->setStyleSheet(s == op->m_btnFloor ? SelectedStyle("Floor") : ButtonStyle("Floor", false));
  return true;
}

bool Sweepview::SlotSetCeilingIcon() {
  MarkPage(m_pUi->m_operatingarea->m_btnCeilingViewByMode, 3, sender());
  return true;
}

bool Sweepview::SlotSetWallIcon() {
  MarkPage(m_pUi->m_operatingarea->m_btnWallViewByMode, 1, sender());
  return true;
}

bool Sweepview::SlotSetFloorIcon() {
  MarkPage(m_pUi->m_operatingarea->m_btnFloorViewByMode, 2, sender());
  return true;
}

// The calibration dialog is not part of this build of the player.
bool Sweepview::SlotOpenAdjustDlg() {
  if (!m_pAdjustDlg) return false;
  m_pAdjustDlg->SetFilePath(m_strFilePath);
  m_pAdjustDlg->OpenPreview(m_bEncrypted, m_strKey);
  m_pAdjustDlg->exec();
  return true;
}

bool Sweepview::SlotSetCirclePrama(CYCLEPARAM* param) {
  if (!m_pPanoramaCtrl || !param || !m_pCircleParam) return false;
  std::memcpy(m_pCircleParam, param, sizeof(tagCycleParam));
  return m_pPanoramaCtrl->SetCircleParam(m_nInstallStyle, m_nDisplayStyle, param);
}
