// Stitcher's window: the checks before a merge, the merge on the worker, its
// progress, stop and end, and closing the window.
#include <QCloseEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTimerEvent>

#include "cliplibctrl.h"
#include "cliplibprothread.h"
#include "playhelper.h"
#include "qmergelineeditex.h"
#include "skinbutton.h"
#include "skinmergebutton.h"
#include "stitcherdlg.h"
#include "themedcontrols.h"

namespace {

constexpr int kMaxRows = 100;
constexpr quint64 kMaxOutputBytes = 4294967296ull;  // the record's sizes are 32-bit
constexpr int kProgressMs = 500;

}  // namespace

// One button both starts and stops, and m_bMerging decides which. A stop request leaves m_bMerging
// set and the button off until OnProThreadFinished reports the worker's end, so a second click can
// neither stop twice nor start over a running merge.
void CStitcherDlg::OnBtnMergeClicked() {
  if (m_bMerging) {
    m_bStopMerge = true;
    if (m_pBtnStart) m_pBtnStart->setEnabled(false);
    StopMerge();
    return;
  }
  // Cleared before the start, or OnProThreadFinished would take the new merge's end for a stopped
  // one and drop its result.
  m_bStopMerge = false;
  if (StartMerge()) m_bMerging = true;
}

bool CStitcherDlg::HasDiskSpace(QString path) {
  quint64 free = 0;
  CPlayHelper::GetDiskFreeSpaceW(path, free);
  return free >= m_nTotalSize;
}

// Rebuilds the list first, because the rebuild can empty a save path that names a listed file, and
// the checks must see that. Each refusal returns before the controls, the worker or the timer are
// touched, so the window stays idle.
bool CStitcherDlg::StartMerge() {
  RebuildMergeList();
  if (!m_pEditSavePath || !m_pMergeThread || !m_pBtnStart) return false;
  const QString output = m_pEditSavePath->text();
  if (output.isEmpty()) {
    Message("IDS_StitcherDlg_SavePathEmpty", "The save path can not be empty!");
    return false;
  }
  // Counts unusable rows too: 2 recordings and 99 other files make 101 rows and are refused.
  if (m_pTableFiles && m_pTableFiles->rowCount() > kMaxRows) {
    Message("IDS_StitcherDlg_MaxMergeFileCount", "No more file can be merged.");
    return false;
  }
  if (!CCliplibCtrl::GetInstance()) return false;
  if (m_listMergeItems.size() <= 1) {
    Message("IDS_StitcherDlg_MinMergeValidFileCount", "There must be at least 2 files to be merged.");
    return false;
  }
  if (m_bHasInvalid && Message("IDS_StitcherDlg_InvalidFile", "Invalid file, whether to continue with!") == 0)
    return false;
  if (!HasDiskSpace(output)) {
    Message("IDS_Global_DiskNotEnough", "No enough space.");
    return false;
  }
  // Sums the listed paths, unusable ones included, in 64 bits. A total of 4294967296 is refused
  // and 4294967295 goes on; a file whose size cannot be read adds nothing.
  quint64 total = 0;
  for (const QString& path : m_listFilePath) {
    quint64 size = 0;
    if (CPlayHelper::GetFileDiskSize(path, size)) total += size;
  }
  if (total >= kMaxOutputBytes) {
    Message("IDS_MainWnd_MergeResultFileLargeThan4G", "Merging failed: Target file is larger than 4 GB.");
    return false;
  }

  for (QLabel* label : m_listMergeLabels) ShowRowState(label, ROW_WORKING);
  SetIdle(false);
  m_pMergeThread->SetOutputPath(output);
  m_pMergeThread->start(QThread::InheritPriority);
  SetStartText(Text("IDS_StitcherDlg_Stop", "Stop"));
  if (m_nTimerId < 1) m_nTimerId = startTimer(kProgressMs);
  return true;
}

void CStitcherDlg::SetIdle(bool bIdle) {
  if (m_pBtnAdd) m_pBtnAdd->setEnabled(bIdle);
  for (CSkinButton* b : {m_pBtnDelete, m_pBtnUp, m_pBtnDown, m_pBtnOpenDir})
    if (b) b->setEnabled(bIdle);
  if (m_pBtnBrowse) m_pBtnBrowse->setEnabled(bIdle);
  SetStartText(bIdle ? Text("IDS_StitcherDlg_Start", "Start") : Text("IDS_StitcherDlg_Stop", "Stop"));
}

void CStitcherDlg::StopMerge() {
  if (CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance()) ctrl->Stop();
  if (!m_pLabelNotice) return;
  m_pLabelNotice->setText(Text("IDS_StitcherDlg_STOP",
                               "It is stopping merging\xEF\xBC\x8C" "please Waittting\xEF\xBC\x81"));
  m_pLabelNotice->setAlignment(Qt::AlignHCenter);
}

void CStitcherDlg::ResetRowIcons() {
  for (QLabel* label : m_listMergeLabels) ShowRowState(label, ROW_WAITING);
}

void CStitcherDlg::timerEvent(QTimerEvent*) {
  CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
  if (!ctrl) return;
  uint32_t percent = 0;
  if (!ctrl->GetPercent(&percent)) {
    if (m_nTimerId > 0) killTimer(m_nTimerId);
    m_nTimerId = 0;
    return;
  }
  // Each file is an equal share; 100 rows at most, so the share is at least 1.
  if (m_nMergeCount <= 0 || m_nMergeCount > kMaxRows) return;
  // With 3 files the share is 100 / 3 = 33, so 70 percent gives 70 / 33 = 2 and the first two rows
  // show as finished. At 99 percent the result is 3, the number of labels, and the function
  // returns: the final row is left to OnProThreadFinished.
  const uint32_t done = percent / static_cast<uint32_t>(100 / m_nMergeCount);
  if (done >= static_cast<uint32_t>(m_listMergeLabels.size())) return;
  for (uint32_t i = 0; i < done; ++i) ShowRowState(m_listMergeLabels.at(static_cast<int>(i)), ROW_FINISH);
}

void CStitcherDlg::OnProThreadFinished(bool bState) {
  SetIdle(true);
  if (m_nTimerId > 0) killTimer(m_nTimerId);
  m_nTimerId = 0;
  // The order of these cases counts: a pending exit comes before a stop, and a stop before the
  // worker's result, so a merge that succeeds after the stop click is still shown as stopped.
  if (m_bExitPending) {
    CustomDialog::On_Exit();
    return;
  }
  if (m_bStopMerge) {
    m_bMerging = false;
    if (m_pBtnStart) m_pBtnStart->setEnabled(true);
    if (m_pLabelNotice) m_pLabelNotice->clear();
    ResetRowIcons();
    return;
  }
  // The window was closed without asking (its rows are gone): nothing to tell.
  if (!isVisible()) {
    m_bMerging = false;
    return;
  }
  if (bState) {
    for (QLabel* label : m_listMergeLabels) ShowRowState(label, ROW_FINISH);
    Message("IDS_StitcherDlg_MergeSucc", "Merging complete.");
    m_bMerging = false;
    return;
  }
  m_bMerging = false;
  CCliplibCtrl* ctrl = CCliplibCtrl::GetInstance();
  if (ctrl && static_cast<uint32_t>(ctrl->LastResult()) == CLIPLIB_ERR_CHECK) {
    Message("IDS_StitcherDlg_MergeCheckFail",
            "Merging failed: the merged file does not hold every picture of the files.");
    return;
  }
  Message("IDS_StitcherDlg_MergeFail", "Merging failed.");
}

// While a merge runs, closing takes two steps: this asks the worker to stop and returns, and
// OnProThreadFinished later calls CustomDialog::On_Exit. Until then further calls return false. No
// question is asked when a stop is already under way.
bool CStitcherDlg::On_Exit() {
  if (m_bExitPending) return false;
  if (m_pMergeThread && m_pMergeThread->isRunning() && !m_bStopMerge &&
      Message("IDS_Stitcher_OnExit", "It is Merging File! Do you close Windows!") == 0)
    return false;
  if (m_bMerging) {
    if (m_pBtnStart) m_pBtnStart->setEnabled(false);
    m_bExitPending = true;
    StopMerge();
    m_bMerging = false;
  } else {
    CustomDialog::On_Exit();
  }
  return true;
}

void CStitcherDlg::closeEvent(QCloseEvent* event) {
  // Row 0 is removed each time, since the rows below move up.
  if (m_pTableFiles)
    for (int n = m_pTableFiles->rowCount(); n > 0; --n) RemoveRow(0);
  // The rows' pictures go with them; a merge that reports later must not reach them.
  m_listMergeLabels.clear();
  m_listMergeItems.clear();
  CustomDialog::closeEvent(event);
}
