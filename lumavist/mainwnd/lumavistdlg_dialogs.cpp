// The main window's dialogs: watermark, user manual, about, settings and
// their application, file information and colour adjustment; and the small
// accessors other windows ask the main window through.
#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QKeySequence>
#include <QUrl>
#include <cstring>
#include <new>

#include "aboutdlg.h"
#include "coloradjustdlg.h"
#include "dlgshow.h"
#include "fileinfodlg.h"
#include "lumavistdlg.h"
#include "playhelper.h"
#include "playlist.h"
#include "settingsdlgbridge.h"
#include "watermarkdlg.h"

namespace {
// An empty string here means no folder has been set.
QString g_strManualFolder;
}  // namespace

// An unset folder falls back to the directory of the executable, so passing an empty string to
// SetManualFolder brings that default back.
QString CLumavistDlg::ManualFolder() {
  return g_strManualFolder.isEmpty() ? QCoreApplication::applicationDirPath() : g_strManualFolder;
}

void CLumavistDlg::SetManualFolder(const QString& folder) { g_strManualFolder = folder; }

// The menu actions have to exist before this runs; a missing settings action ends the call before
// anything is connected. Run it once per window: these are plain connections, so a second run
// would make each menu click call its slot twice.
bool CLumavistDlg::ConnectDialogCommands() {
  if (!m_pActSettings) return false;
  connect(m_pActWatermark, &QAction::triggered, this, &CLumavistDlg::On_ShowWatermarkDlg);
  connect(m_pActUserManual, &QAction::triggered, this, &CLumavistDlg::On_ShowUserManual);
  connect(m_pActAbout, &QAction::triggered, this, &CLumavistDlg::On_ShowAboutDlg);
  connect(m_pActSettings, &QAction::triggered, this, &CLumavistDlg::On_ShowPlaySettingDlg);
  connect(m_pActFileInfo, &QAction::triggered, this, &CLumavistDlg::On_ShowFileInfoDlg);
  connect(m_pActColorAdjust, &QAction::triggered, this, &CLumavistDlg::On_ShowColorAdjustDlg);
  return true;
}

// ---------------------------------------------------------------- watermark

bool CLumavistDlg::On_ShowWatermarkDlg() {
  // The dialog is built on first use and then kept, which also keeps the timer signal connected
  // just once however often the dialog is shown.
  if (!m_pWatermarkDlg) {
    m_pWatermarkDlg = new (std::nothrow) CWatermarkDlg(this);
    if (!m_pWatermarkDlg) return false;
    m_pWatermarkDlg->Init();
    m_pWatermarkDlg->resize(CWatermarkDlg::kWidth, CWatermarkDlg::kHeight);
    connect(m_pWatermarkDlg, &CWatermarkDlg::Sig_WatermarkTimer, this, &CLumavistDlg::On_WatermarkTimer);
  }
  // Its bottom-left corner on the display area's.
  if (m_pDlgShow) {
    // The mapped point lies one row below the area, so subtracting the dialog's height makes the
    // last rows coincide. With the area at y 100 and 600 high, a 200 high dialog moves to 700 -
    // 200 = 500 and ends on row 699.
    QPoint p = m_pDlgShow->mapToGlobal(QPoint(0, m_pDlgShow->height()));
    p.ry() -= m_pWatermarkDlg->height();
    m_pWatermarkDlg->move(p);
  }
  m_pWatermarkDlg->show();
  // Fills the dialog at once instead of at the next timer signal. It has to follow show(), because
  // On_WatermarkTimer ignores a dialog that is not visible.
  On_WatermarkTimer();
  return true;
}

bool CLumavistDlg::On_WatermarkTimer() {
  if (!m_pDlgShow || !m_pWatermarkDlg || !m_pWatermarkDlg->isVisible()) return true;
  WndWatermarkInfo info;
  // Fields that GetWatermarkInfo leaves alone read as zero. Clearing by bytes requires the
  // structure to stay plain data; a QString member, for instance, would be corrupted.
  std::memset(&info, 0, sizeof(info));
  m_pDlgShow->GetWatermarkInfo(&info);
  m_pWatermarkDlg->UpdateWatermarkInfo(&info);
  return true;
}

// ---------------------------------------------------------------- user manual, about

bool CLumavistDlg::On_ShowUserManual() {
  // Language 1 selects the Chinese manual and every other value the English one. The version is
  // part of the file name, so a renamed manual needs a change here too.
  const QString name = m_stConfig.nLanguage == 1 ? QStringLiteral("Lumavist V7.2.0_CN.pdf")
                                                 : QStringLiteral("Lumavist V7.2.0_EN.pdf");
  const QString path = CPlayHelper::LinkFolderAndFileName(ManualFolder(), name);
  if (!QFile::exists(path)) {
    MessageBox("IDS_Global_NotFindUserManual", "No user manual found.");
    return false;
  }
  // Handed to the desktop as a document to open, never to a shell.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool CLumavistDlg::On_ShowAboutDlg() {
  AboutDlg dlg(this);
  dlg.SetVersionInfo();
  dlg.resize(AboutDlg::kWidth, AboutDlg::kHeight);
  dlg.exec();
  return true;
}

// ---------------------------------------------------------------- settings

bool CLumavistDlg::On_ShowPlaySettingDlg() {
  if (!m_pPlayerSetDlg) {
    m_pPlayerSetDlg = lumavist::CreatePlayerSetDlg(this, this, [this]() { On_ApplyPlayerSetting(); });
    if (!m_pPlayerSetDlg) return false;
  }
  QDialog* window = lumavist::PlayerSetDlgWindow(m_pPlayerSetDlg);
  // An open dialog is left alone: going on would overwrite what the user has entered and start a
  // second modal loop.
  if (window->isVisible()) return true;

  // Carries the settings into the dialog; On_ApplyPlayerSetting carries them back, so a new
  // setting needs a line in both. The top mode comes from m_nTopMode, not from the stored
  // configuration.
  lumavist::PlayerSettingValues v;
  v.nTopMode = m_nTopMode;
  v.nPlayLocateMode = m_stConfig.nPlayLocateMode;
  v.bExitKeepPlaylistFiles = m_stConfig.bExitKeepPlaylistFiles;
  v.bKeepPlayProgress = m_stConfig.bKeepPlayProgress;
  v.bAutoAddSimilarFileName = m_stConfig.bAutoAddSimilarFileName;
  v.strCapPicFolder = m_stConfig.strCapPicFolder;
  v.nCapPicSaveType = m_stConfig.nCapPicSaveType;
  v.nConCapPicMode = m_stConfig.nConCapPicMode;
  v.nConCapPicGap = m_stConfig.nConCapPicGap;
  v.nMaxConCapPicNum = m_stConfig.nMaxConCapPicNum;
  // The loop below runs to HOTKEY_COUNT over an array sized by the other constant, so a mismatch
  // has to stop the build rather than overrun the array or leave slots unset.
  static_assert(lumavist::PlayerSettingValues::kHotKeyCount == HOTKEY_COUNT, "the store keeps 19 hot keys");
  for (int i = 0; i < HOTKEY_COUNT; ++i) v.nHotKeys[i] = m_stConfig.nHotKeys[i];
  lumavist::SetPlayerSettingValues(m_pPlayerSetDlg, v);
  window->exec();
  return true;
}

// Runs through the callback given to CreatePlayerSetDlg. The values are read into a local copy
// first, so a failed read leaves the configuration untouched.
bool CLumavistDlg::On_ApplyPlayerSetting() {
  if (!m_pPlayerSetDlg) return false;
  lumavist::PlayerSettingValues v;
  if (!lumavist::GetPlayerSettingValues(m_pPlayerSetDlg, &v)) return false;
  m_stConfig.nPlayLocateMode = v.nPlayLocateMode;
  m_stConfig.bExitKeepPlaylistFiles = v.bExitKeepPlaylistFiles;
  m_stConfig.bKeepPlayProgress = v.bKeepPlayProgress;
  m_stConfig.bAutoAddSimilarFileName = v.bAutoAddSimilarFileName;
  m_stConfig.strCapPicFolder = v.strCapPicFolder;
  m_stConfig.nCapPicSaveType = v.nCapPicSaveType;
  m_stConfig.nConCapPicMode = v.nConCapPicMode;
  m_stConfig.nConCapPicGap = v.nConCapPicGap;
  m_stConfig.nMaxConCapPicNum = v.nMaxConCapPicNum;
  for (int i = 0; i < HOTKEY_COUNT; ++i) m_stConfig.nHotKeys[i] = v.nHotKeys[i];
  // The top mode goes through SetTopMode instead of a plain assignment, and the controls are
  // updated last, when all new values are in place.
  SetTopMode(v.nTopMode);
  On_UpdateCtrlsState();
  return true;
}

// ---------------------------------------------------------------- file information, colour

bool CLumavistDlg::On_ShowFileInfoDlg() {
  if (!m_pDlgShow) return false;
  if (!IsActiveState(m_pDlgShow->GetPlayState())) return true;
  CFileInfoDlg dlg(this);
  dlg.Init();
  dlg.resize(CFileInfoDlg::kWidth, CFileInfoDlg::kHeight);
  PlayWndFileInfo info;
  m_pDlgShow->GetSelWndFileInfo(&info);
  const QPixmap* thumb = m_pPlaylist ? m_pPlaylist->GetItemThumbnail(info.strFilePath) : nullptr;
  // A negative time must not reach the cast: -1 would turn into 4294967295 seconds.
  const int seconds = m_pDlgShow->GetFileTime();
  dlg.ShowFileInfo(&info, seconds > 0 ? static_cast<uint32_t>(seconds) : 0u, thumb);
  dlg.exec();
  return true;
}

bool CLumavistDlg::On_ShowColorAdjustDlg() {
  if (!m_pDlgShow || !IsActiveState(m_pDlgShow->GetPlayState())) return false;
  ColorAdjustDlg dlg(this);
  dlg.Init();
  dlg.resize(ColorAdjustDlg::kWidth, ColorAdjustDlg::kHeight);
  connect(&dlg, &ColorAdjustDlg::Sig_AdjustColor, this, &CLumavistDlg::On_AdjustSelWndColor);
  // The dialog starts from the colours last applied through On_AdjustSelWndColor, which the main
  // window remembers itself.
  dlg.SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
  dlg.exec();
  return true;
}

// Playback can end while the dialog is open, so the state is tested again for each change. A
// refused change leaves the remembered values as they were.
bool CLumavistDlg::On_AdjustSelWndColor(int brightness, int contrast, int saturation, int hue) {
  if (!m_pDlgShow || !IsActiveState(m_pDlgShow->GetPlayState())) return false;
  m_pDlgShow->SetColor(brightness, contrast, saturation, hue);
  m_nBrightness = brightness;
  m_nContrast = contrast;
  m_nSaturation = saturation;
  m_nHue = hue;
  return true;
}

// ---------------------------------------------------------------- accessors

int CLumavistDlg::GetLanguage() { return m_stConfig.nLanguage; }

int CLumavistDlg::GetFileTime() { return m_pDlgShow ? m_pDlgShow->GetFileTime() : 0; }

int CLumavistDlg::GetPlayedTime() { return m_pDlgShow ? m_pDlgShow->GetPlayedTime() : 0; }

bool CLumavistDlg::SetTimePos(int seconds) { return m_pDlgShow && m_pDlgShow->SetTimePos(seconds); }

QString CLumavistDlg::GetSelWndFilePath() { return m_pDlgShow ? m_pDlgShow->GetSelWndFilePath() : QString(); }

QString CLumavistDlg::HotKeyToString() {
  return QKeySequence(m_stConfig.nHotKeys[HOTKEY_VOLUMEUP]).toString(QKeySequence::NativeText);
}
