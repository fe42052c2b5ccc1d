// Snipper's window: the clip request, the clip on the worker, its progress,
// stop and result, and closing.
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QUrl>

#include "playhelper.h"
#include "qprogressbarex.h"
#include "skinbutton.h"
#include "snipperdlg.h"
#include "themedcontrols.h"

namespace {

// An 8-bit path for Cliplib and the engine, in a buffer of their size.
bool EightBit(const QString& path, QByteArray& out) {
  out = QByteArray(1040, '\0');
  const QString native = QDir::toNativeSeparators(path);
  return CPlayHelper::UnicodeToAscii(const_cast<ushort*>(native.utf16()), out.data(), out.size());
}

}  // namespace

bool CSnipperDlg::On_CutBtnClick() {
  if (!m_pEditDstFilePath || !m_pLabelCuttingFileTime) return false;
  if (m_strSrcFilePath.isEmpty()) {
    Message("IDS_Convert_SelFile", "Please select a file first.");
    return false;
  }
  m_strDstFilePath = m_pEditDstFilePath->text();
  if (m_strDstFilePath.isEmpty()) {
    Message("IDS_SnipperDlg_SaveFolderIsEmpty", "Save folder is empty!");
    return false;
  }
  if (m_previewPlayer.GetPlayState() == 0) return false;
  if (m_previewPlayer.GetPlayState() == 1) On_Preview();
  m_pLabelCuttingFileTime->setText(FormatTime(m_nEndTime - m_nStartTime));
  const unsigned length = m_previewPlayer.GetFileTime();
  if (length == 0) return false;

  const float ratio = static_cast<float>(static_cast<double>(m_nEndTime - m_nStartTime) / length);
  quint64 size = 0, freeBytes = 0;
  CPlayHelper::GetFileDiskSize(m_strSrcFilePath, size);
  const quint64 estimate = static_cast<quint64>(static_cast<double>(size) * ratio);
  CPlayHelper::GetDiskFreeSpaceW(m_strDstFilePath, freeBytes);
  if (!(freeBytes > estimate)) {
    Message("IDS_Global_DiskNotEnough", "No enough space.");
    return false;
  }

  if (!m_hCliplib) m_hCliplib = CLIPLIB_CreateHandle();
  if (!m_hCliplib) {
    Message("IDS_MainWnd_AVIConvertInfo_4", "Open Fail", "Initialization failed!");
    return false;
  }
  if (!m_cutThread.isRunning()) {
    m_cutThread.SetOwner(this);
    m_bStopCut = false;
    m_cutThread.start(QThread::InheritPriority);
  }
  KillTimerId(m_nProgressTimer);
  m_nProgressTimer = startTimer(500);
  if (!m_nProgressTimer) return false;
  ShowPage(1);
  return true;
}

bool CSnipperDlg::DoClip() {
  // Early ends still end the clipping page: they are failures.
  if (!m_hCliplib || m_strSrcFilePath.isEmpty() || m_strDstFilePath.isEmpty()) {
    emit Sig_CutFinish(5);
    return false;
  }
  QByteArray source, target;
  if (!EightBit(m_strSrcFilePath, source) || !EightBit(m_strDstFilePath, target)) {
    emit Sig_CutFinish(5);
    return false;
  }
  const int32_t result =
      CLIPLIB_Clip(m_hCliplib, source.constData(), m_nStartTime * 1000u, m_nEndTime * 1000u, target.constData());
  if (m_bStopCut) return true;
  emit Sig_CutFinish(result == 0 ? 4 : 5);
  return true;
}

bool CSnipperDlg::On_Stop() {
  m_bStopCut = true;
  if (m_cutThread.isRunning()) {
    if (m_hCliplib) CLIPLIB_Stop(m_hCliplib);
    m_cutThread.wait();
  }
  ShowPage(0);
  return true;
}

bool CSnipperDlg::On_CutFinish(int nErr) {
  if (!m_pLabelCutSuccessText || !m_pLabelCutSuccessIcon) return false;
  KillTimerId(m_nProgressTimer);
  static const struct {
    const char* key;
    const char* fallback;
  } results[] = {
      {"IDS_SnipperDlg_CreateFileFail", "Fail to cut the file!"},
      {"IDS_SnipperDlg_AllocMemFail", "Fail to request memory!"},
      {"IDS_SnipperDlg_ReadFileFail", "Fail to read file!"},
      {"IDS_SnipperDlg_WriteFileFail", "Fail to write file!"},
      {"IDS_SnipperDlg_CutSucc", "Cutting succeeded!"},
      {"IDS_SnipperDlg_CutFail", "Cutting failed!"},
  };
  QString text = nErr >= 0 && nErr <= 5 ? Text(results[nErr].key, results[nErr].fallback) : QString();
  if (nErr == 4) {
    // A copy begins at a key picture: the result tells where that is (the
    // file's index is whole by the time a clip has ended).
    m_nClipStartMs = m_previewPlayer.KeyTimeAtOrBefore(m_nStartTime * 1000u);
    const QString at = FormatTime(m_nClipStartMs / 1000u) + QString::asprintf(".%03u", m_nClipStartMs % 1000u);
    text += " " + Text("IDS_SnipperDlg_CutStartsAt", "The clip starts at %1.").arg(at);
  }
  m_pLabelCutSuccessText->setText(text);
  const QPixmap icon(nErr == 4 ? QStringLiteral(":/Resources/CutSucc.png") : QStringLiteral(":/Resources/CutFail.png"));
  m_pLabelCutSuccessIcon->setFixedSize(icon.size());
  m_pLabelCutSuccessIcon->setPixmap(icon);
  ShowPage(2);
  return false;
}

bool CSnipperDlg::On_OpenDstFileFolder() {
  if (m_strDstFilePath.isEmpty()) return false;
  const QString folder = CPlayHelper::GetFolderFromPath(m_strDstFilePath);
  if (folder.isEmpty()) return false;
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  return true;
}

bool CSnipperDlg::On_CutSuccOK() { return ShowPage(0); }

bool CSnipperDlg::On_Exit() {
  KillTimerId(m_nPreviewTimer);
  KillTimerId(m_nProgressTimer);
  On_Stop();
  return CustomDialog::On_Exit();
}

// However the window closes (also by the window manager), a clip stops and
// is waited for, and the engine stops drawing into the surface before the
// window goes: Mesa's software renderer crashes creating its drawing
// surface on a window being taken down.
void CSnipperDlg::closeEvent(QCloseEvent* event) {
  KillTimerId(m_nPreviewTimer);
  KillTimerId(m_nProgressTimer);
  if (m_cutThread.isRunning()) On_Stop();
  if (m_previewPlayer.GetPlayState() != 0) m_previewPlayer.CloseFile();
  CustomDialog::closeEvent(event);
}
