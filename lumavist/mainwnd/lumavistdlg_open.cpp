// Opening commands: files, folders, URLs and the command line, opening one
// record in one window (with the stream-key dialog), and the play-list
// commands.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "dlgshow.h"
#include "folderfiles.h"
#include "getdecryptkeydlg.h"
#include "inputurldlg.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "messagebox.h"
#include "openinfo.h"
#include "playhelper.h"
#include "playlist.h"
#include "skinbutton.h"
#include "themedcontrols.h"
#include "unplayablereason.h"

namespace {
QString Tr(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
}
}  // namespace

// Appends to out up to max entries in total, counting those already in it, and drops the rest of
// the choice. A cancelled dialog leaves out as it was. The folder of the first path becomes the
// starting folder of the next dialog; until then the current directory is used.
bool CLumavistDlg::GetOpenFileNames(QStringList& out, int max) {
  const QString filter = tr("ALL File (*.*);;Media File (*.mp4 *.264)");
  if (m_strLastOpenFolder.isEmpty()) m_strLastOpenFolder = QDir::currentPath();
  QStringList chosen;
  try {
    chosen = QFileDialog::getOpenFileNames(this, Tr("IDS_Global_OpenFile", "Open File"), m_strLastOpenFolder, filter);
  } catch (...) {
    return false;
  }
  for (const QString& path : chosen) {
    if (out.size() >= max) break;
    out << path;
  }
  if (out.isEmpty()) return false;
  m_strLastOpenFolder = CPlayHelper::GetFolderFromPath(out.first());
  return true;
}

// Replaces out instead of appending. It returns true for an existing folder even when no file was
// found, so callers must look at the list itself.
bool CLumavistDlg::GetFolderFileNames(QStringList& out, int max) {
  QString folder = CPlayHelper::BrowseDirectory(this, Tr("IDS_Global_OpenFolder", "Open Folder"), QDir::currentPath());
  if (folder.isEmpty()) return false;
  folder = QDir::toNativeSeparators(folder);
  if (!QDir(folder).exists()) return false;
  out = FolderFilesInNameOrder(folder, max);
  return true;
}

bool CLumavistDlg::On_OpenFiles() {
  if (IsSyncPlay()) {
    MessageBox("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
    return false;
  }
  QStringList paths;
  // The result can be ignored: a cancelled dialog leaves paths empty, and OpenFileList returns
  // false for an empty list.
  GetOpenFileNames(paths, 201);
  return OpenFileList(paths);
}

bool CLumavistDlg::On_OpenFolder() {
  if (IsSyncPlay()) {
    MessageBox("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
    return false;
  }
  QStringList paths;
  GetFolderFileNames(paths, 201);
  return OpenFileList(paths);
}

// Adds each path to the play list and opens as many as there are windows. A single path goes to
// the selected window and may ask for a key; several go to the windows by position. Six paths with
// four windows open 0 to 3 and only list 4 and 5. The result is true even if a file fails to open.
bool CLumavistDlg::OpenFileList(const QStringList& paths) {
  if (paths.isEmpty()) return false;
  if (!m_pPlaylist || !m_pDlgShow) return true;
  for (int i = 0; i < paths.size(); ++i) {
    if (m_pPlaylist->count() >= CPlaylist::kMaxItems) {
      MessageBox("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
      break;
    }
    OpenInfo add;
    add.nMediaType = 0;
    add.strPath = paths[i];
    m_pPlaylist->AddFile(&add);
    // The record is read back from the list, so opening works with what the list holds for the
    // path. A path that is not found there is skipped, and its window is left alone because i
    // still advances.
    const int row = m_pPlaylist->FindItemIndex(paths[i]);
    if (row < 0) continue;
    OpenInfo record;
    if (!m_pPlaylist->GetItemOpenInfo(row, &record)) continue;
    if (paths.size() == 1) {
      On_OpenFileInSelWnd(&record);
      break;
    }
    if (i < m_pDlgShow->GetPlayWndNum()) {
      // Selecting the window first makes it the selected one inside OpenFileInWnd, which gives it
      // the sound and refreshes the controls for it.
      m_pDlgShow->On_ChangeSelWnd(i);
      OpenFileInWnd(i, &record);
    }
  }
  return true;
}

// Only lists the files and opens none, so it needs no check for synchronised play.
bool CLumavistDlg::On_AddFiles() {
  QStringList paths;
  if (!GetOpenFileNames(paths, 201)) return false;
  if (!m_pPlaylist) return true;
  for (const QString& path : paths) {
    if (m_pPlaylist->count() >= CPlaylist::kMaxItems) {
      MessageBox("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
      break;
    }
    OpenInfo add;
    add.strPath = path;
    m_pPlaylist->AddFile(&add);
  }
  return true;
}

bool CLumavistDlg::On_OpenURL() {
  if (IsSyncPlay()) {
    MessageBox("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
    return false;
  }
  if (m_pPlaylist && m_pPlaylist->count() >= CPlaylist::kMaxItems) {
    MessageBox("IDS_MainWnd_PlaylistIsMax", "Playlist is Maximum, can not add!");
    return false;
  }
  InputURLDlg dlg(this);
  dlg.Init();
  dlg.resize(380, 180);
  if (dlg.exec() != QDialog::Accepted) return false;
  OpenInfo info;
  info.nMediaType = 2;
  dlg.GetURLInfo(info.strPath, info.nTransmitMode, info.nPort);
  // The result is not used: the stream is added to the play list whether or not it opened.
  OpenFileInWnd(GetSelWndIndex(), &info);
  if (m_pPlaylist) m_pPlaylist->AddNetStream(&info);
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_ShowOpenMenu_OpenBtn() {
  if (!m_pBtnOpenFiles) return false;
  return On_PopOpenMenu(m_pBtnOpenFiles->mapToGlobal(QPoint(0, m_pBtnOpenFiles->height() + 1)));
}

bool CLumavistDlg::On_PopOpenMenu(QPoint pos) {
  if (!m_pOpenMenu) return false;
  m_pOpenMenu->setEnabled(!IsSyncPlay());
  m_pOpenMenu->popup(pos);
  return true;
}

// For a listed file that is not a stream, makes sure a key is asked for before opening. If the
// record's details are not known yet, the file itself is probed; otherwise the dialog appears only
// when the record is encrypted and has no key. Cancelling opens nothing.
bool CLumavistDlg::On_OpenFileInSelWnd(OpenInfo* info) {
  if (!m_pDlgShow || !info) return false;
  if (IsSyncPlay()) {
    MessageBox("IDS_PlaySetDlg_UnSupportInSyncMode", "The operation is not supported in sychronization mode.");
    return false;
  }
  if (info->nMediaType != 2 && m_pPlaylist && m_pPlaylist->FindItemIndex(info->strPath) >= 0) {
    QMap<QString, QString> keys;
    if (!info->bInfoKnown) {
      bool encrypted = false;
      if (CPlayHelper::IsEncryption(info->strPath, &encrypted) && encrypted) keys.insert(info->strPath, QString());
    } else if (info->bEncrypted && info->strDecryptKey.isEmpty()) {
      keys.insert(info->strPath, QString());
    }
    if (!keys.isEmpty()) {
      if (!ShowDecryptKeyDlg(keys)) return false;
      // The key goes into the caller's record for this opening and into the list for later ones.
      info->strDecryptKey = keys.value(info->strPath);
      m_pPlaylist->UpdateItemByPath(info->strPath, info->strDecryptKey);
    }
  }
  return OpenFileInWnd(GetSelWndIndex(), info);
}

// The map is both input and output, path to key. On an empty map or a cancelled dialog it returns
// false and leaves the map unchanged.
bool CLumavistDlg::ShowDecryptKeyDlg(QMap<QString, QString>& keys) {
  if (keys.isEmpty()) return false;
  CGetDecryptKeyDlg dlg(this);
  dlg.Init();
  dlg.SetFileKeyMap(keys);
  dlg.resize(CGetDecryptKeyDlg::DialogSizeFor(keys.size()));
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.GetFileKeyMap(keys);
  return true;
}

bool CLumavistDlg::On_ShowInputKeyDlg() {
  if (!m_pPlaylist || !m_pDlgShow) return false;
  QMap<QString, QString> keys;
  for (QListWidgetItem* item : m_pPlaylist->selectedItems()) {
    OpenInfo info;
    if (m_pPlaylist->GetItemOpenInfoByItem(item, &info) && info.bEncrypted) keys.insert(info.strPath, QString());
  }
  // With no encrypted item selected the map is empty and this returns false without showing a
  // dialog.
  if (!ShowDecryptKeyDlg(keys)) return false;
  for (auto it = keys.cbegin(); it != keys.cend(); ++it) m_pPlaylist->UpdateItemByPath(it.key(), it.value());
  return true;
}

void CLumavistDlg::TellUnplayable(const QString& path) {
  const UnplayableReason why = FindUnplayableReason(path);
  QString title, text, reason;
  CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
  CLanguageParser::FindString("IDS_MainWnd_CannotPlayFile", text, QStringLiteral("Cannot play \"%1\": %2"));
  CLanguageParser::FindString(why.key, reason, QString::fromUtf8(why.text));
  // The two-argument form of arg fills both places in one pass, so a "%2" inside the file name is
  // kept as it is and not replaced by the reason.
  NonModalMessageBox::MsgBox(this, title, text.arg(QDir::toNativeSeparators(path), reason));
}

bool CLumavistDlg::OpenFileInWnd(int index, OpenInfo* info) {
  if (!m_pDlgShow || index < 0 || index >= CDlgShow::kMaxWnd || !m_pPlaylist || !info || IsSyncPlay()) return false;

  // Read before opening, since the window is about to take another file. The old file's progress
  // is reset to the default unless another active window still shows the same path. This happens
  // even if the new file then fails to open.
  const QString shown = m_pDlgShow->GetWndFilePath(index);
  bool elsewhere = false;
  for (int i = 0; i < CDlgShow::kMaxWnd; ++i)
    if (i != index && IsActiveState(m_pDlgShow->GetWndPlayState(i)) && m_pDlgShow->GetWndFilePath(i) == shown)
      elsewhere = true;
  if (!shown.isEmpty() && !elsewhere) {
    QMap<QString, Item_PlayProgress> map;
    map.insert(shown, Item_PlayProgress());
    m_pPlaylist->SetItemsPlayProgress(map);
  }

  const int sel = m_pDlgShow->GetSelWndIndex();
  if (!m_pDlgShow->OpenFileInWnd(index, info)) {
    // The flag means failure: true marks the item as not opened, false further down clears that
    // mark.
    m_pPlaylist->SetItemOpenResult(info->strPath, true);
    if (index == sel) On_UpdateCtrlsState();
    // Streams say why themselves (the play window's connection messages).
    const bool stream = info->nMediaType == 2 ||
                        (info->nMediaType != 1 && info->strPath.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive));
    if (!stream) TellUnplayable(info->strPath);
    return false;
  }
  m_pPlaylist->SetItemOpenResult(info->strPath, false);

  // Only the selected window may sound, and only when not muted; a file opened in any other window
  // is silenced.
  if (index == sel && !m_bMute)
    m_pDlgShow->SetVolume(index, true, m_nVolume, false);
  else
    m_pDlgShow->SetVolume(index, false, 0, false);

  // Applies the window's render flags to the newly opened file, one bit at a time. A value of 5
  // turns types 1 and 4 on and type 2 off.
  const int flags = m_pDlgShow->GetRenderPrivateData(index);
  for (int type : {1, 2, 4}) m_pDlgShow->RenderPrivateData(index, type, (flags & type) != 0);

  // Resumes at the saved position, matched by path, when keeping progress is switched on.
  if (info->nMediaType == 1 && m_stConfig.bKeepPlayProgress && !m_stConfig.listPlaylistFiles.isEmpty()) {
    for (const PlaylistFileItem& item : m_stConfig.listPlaylistFiles)
      if (item.strFilePath == info->strPath) m_pDlgShow->SetWndTimePos(index, item.nFilePlayProgress);
  }

  if (index == sel) {
    On_UpdateCtrlsState();
    On_PlayerTimer();
  }
  m_pDlgShow->SetColor(m_nBrightness, m_nContrast, m_nSaturation, m_nHue);
  // Stick-on-top while playing: a window plays now.
  if (m_nTopMode == 1) SetTopMode(1);

  if (!m_pPlayerTimer) {
    m_pPlayerTimer = new QTimer();
    if (!connect(m_pPlayerTimer, &QTimer::timeout, this, &CLumavistDlg::On_PlayerTimer)) return false;
  }
  // One timer serves all windows. Starting a running timer would restart its 500 ms interval,
  // hence the check.
  if (!m_pPlayerTimer->isActive()) m_pPlayerTimer->start(500);
  return true;
}

bool CLumavistDlg::On_DelSelFiles() {
  if (!m_pPlaylist) return false;
  const QList<QListWidgetItem*> items = m_pPlaylist->selectedItems();
  // Windows are closed before the items are deleted, because the path to close comes from the
  // item's record.
  for (QListWidgetItem* item : items) {
    OpenInfo info;
    if (m_pPlaylist->GetItemOpenInfoByItem(item, &info)) On_CloseByFilePath(info.strPath);
  }
  m_pPlaylist->DeleteItems(items);
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_ClearPlaylist() {
  if (!m_pPlaylist || m_pPlaylist->count() == 0) return false;
  QString title;
  CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
  const QString text = Tr("IDS_MainWnd_ConfirmClearPlaylist",
                          "List of files will be cleared, please confirm whether this operation?");
  // A result of 0 means the user declined, and nothing is closed or removed.
  if (CustomMessageBox::MsgBox(this, title, text, 1) == 0) return false;
  for (int row = 0; row < m_pPlaylist->count(); ++row) {
    OpenInfo info;
    if (m_pPlaylist->GetItemOpenInfo(row, &info)) On_CloseByFilePath(info.strPath);
  }
  m_pPlaylist->Clear();
  On_UpdateCtrlsState();
  return true;
}

bool CLumavistDlg::On_ClearInvalidFiles() {
  if (!m_pPlaylist) return false;
  // Collected first and deleted afterwards, so rows do not shift during the loop. Type 0 records
  // and type 1 records whose file no longer exists are removed; streams, type 2, are kept.
  QList<QListWidgetItem*> invalid;
  for (int row = 0; row < m_pPlaylist->count(); ++row) {
    OpenInfo info;
    if (!m_pPlaylist->GetItemOpenInfo(row, &info)) continue;
    if (info.nMediaType == 0 || (info.nMediaType == 1 && !QFile::exists(info.strPath)))
      if (QListWidgetItem* item = m_pPlaylist->FindItem(info.strPath)) invalid << item;
  }
  m_pPlaylist->DeleteItems(invalid);
  return true;
}

bool CLumavistDlg::On_CloseByFilePath(QString path) {
  if (!m_pDlgShow) return false;
  // A synchronised run is ended by the sync command before a window of it closes.
  return m_pDlgShow->CloseByFilePath(path);
}

bool CLumavistDlg::On_OpenCurFileFolder() {
  if (!m_pPlaylist) return false;
  const QList<QListWidgetItem*> items = m_pPlaylist->selectedItems();
  if (items.size() != 1) return false;
  OpenInfo info;
  if (!m_pPlaylist->GetItemOpenInfoByItem(items.first(), &info)) return false;
  // The file manager selects the file; without one, its folder is opened.
  const QFileInfo file(QDir::toNativeSeparators(info.strPath));
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList(QUrl::fromLocalFile(file.absoluteFilePath()).toString()) << QString();
  // Blocks for up to 3000 ms waiting for the file manager. Anything but a normal reply, a timeout
  // included, leads to opening the folder.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

bool CLumavistDlg::On_ShowHidePlaylist() {
  if (!m_pPlaylistCtrlContainer) return false;
  // isHidden tells whether the container itself was hidden, even while the main window is not on
  // screen; isVisible would then be false in both cases. The member is read back after the switch
  // so it matches the widget.
  m_pPlaylistCtrlContainer->setVisible(m_pPlaylistCtrlContainer->isHidden());
  m_bShowPlaylist = !m_pPlaylistCtrlContainer->isHidden();
  On_UpdateCtrlsState();
  return true;
}

// Uses the toggle only when the list is showing, so it can close the list but never open it.
bool CLumavistDlg::On_ClosePlaylist() {
  if (m_pPlaylistCtrlContainer && !m_pPlaylistCtrlContainer->isHidden()) return On_ShowHidePlaylist();
  return false;
}
