// Main window: construction, initialisation, the saved play list, and the
// shut-down that records play progress and writes the settings.
#include "lumavistdlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "SysLang.h"
#include "autoexpandwnd.h"
#include "customplayerslider.h"
#include "customslider.h"
#include "dialoghost.h"
#include "dlgshow.h"
#include "globalcfghelper.h"
#include "languageparser.h"
#include "messagebox.h"
#include "settingsdlgbridge.h"
#include "playhelper.h"
#include "playlist.h"
#include "playlistsearchbar.h"
#include "playwndlayoutmenu.h"
#include "VcxApi.h"
#include "slidertips.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "toolsmenu.h"
#include "watermarkdlg.h"

// Takes the player window from saved settings to a working widget tree and back. Init fills
// m_stConfig first, then builds widgets, menus and connections in that order. LoadPlaylistFiles
// turns the rows kept in m_stConfig into play-list items, so it needs the widgets that Init made.
// UnInit goes the other way: it gathers rows and played seconds into m_stConfig, saves them, and
// only then deletes timers, dialogs and animations. Both settings files are found through
// ConfigFolder, so an override has to be set before Init.
CLumavistDlg* g_pMainDlg = nullptr;

namespace {
// Empty means no override: ConfigFolder then picks a folder itself.
QString g_strConfigFolder;
}

// Makes no widgets: until Init has run, the widget pointers are null, which is why the accessors
// below test m_pDlgShow.
CLumavistDlg::CLumavistDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  g_pMainDlg = this;
  lumavist::SetMainWindow(this);
  lumavist::SetSdkVersionSource(&Vcx_GetSdkVersion);
}

CLumavistDlg::~CLumavistDlg() {
  // The children outlive this part of the window; what they signal while
  // they go must not reach its slots.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  delete m_pPlayerTimer;
  m_pPlayerTimer = nullptr;
  // A dialog constructed later has taken the pointer over and keeps it.
  if (g_pMainDlg == this) g_pMainDlg = nullptr;
}

// Decided afresh on each call and not cached, so loading and saving meet in the same folder only
// while the program folder stays writable or stays read-only. Only the fallback folder is created
// here; an override is returned as given.
QString CLumavistDlg::ConfigFolder() {
  if (!g_strConfigFolder.isEmpty()) return g_strConfigFolder;
  const QString own = QCoreApplication::applicationDirPath();
  if (QFileInfo(own).isWritable()) return own;
  const QString folder = GlobalCfgHelper::SuiteConfigFolder();
  QDir().mkpath(folder);
  return folder;
}

void CLumavistDlg::SetConfigFolder(const QString& folder) { g_strConfigFolder = folder; }

bool CLumavistDlg::Init() {
  LoadConfig();

  if (!SetupMainWndUI(this)) return false;
  m_pProgressSlider->Init();
  m_pProgressSlider->setFocusPolicy(Qt::NoFocus);
  // A fixed scale rather than seconds or frames: the middle of a recording lies near 32767
  // whatever its length.
  m_pProgressSlider->SetMinimum(0);
  m_pProgressSlider->SetMaximum(0xFFFF);

  if (!m_pSliderTips) m_pSliderTips = new SliderTips(this);
  if (!m_pSliderTips) return false;
  m_pSliderTips->Init();
  m_pSliderTips->hide();

  m_pPlayListSearchBar->Init();
  m_pPlayListSearchBar->hide();

  // Matches the starting value of m_nVolume, so slider, tool tip and member agree from the start.
  m_pSliderSound->setValue(50);
  QString volume;
  CLanguageParser::FindString("IDS_Global_SoundVolume", volume, QStringLiteral("Volume"));
  m_pSliderSound->setToolTip(QStringLiteral("%1: %2%").arg(volume).arg(50));

  // Replaces the whole flag set, so the frameless hint from the constructor must be named again.
  // Qt hides a visible widget when its flags change, so Init belongs before the window is shown.
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);
  setMinimumSize(914, 565);
  // Both sides must reach 1920 x 1080 for the larger start size; a 1366 x 768 screen is left
  // alone.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize s = screen->size();
    if (s.width() > 1919 && s.height() > 1079) resize(1160, 660);
  }

  setAcceptDrops(true);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setSizeGripEnabled(true);

  BuildMenus();
  InitLook();
  ConnectSignals();
  // ---- menus, hot keys and drag and drop
  CreateMenus();
  // ----
  // ---- the fisheye button, menu entry and hot key
  ConnectPanoCommands();
  // Comes after both menu builders, so that the actions exist when texts are loaded; the control
  // states follow last, on the finished window.
  LoadLanguage();
  On_UpdateCtrlsState();
  return true;
}

void CLumavistDlg::SetDefaultConfig(PlayerConfigInfo* info) {
  PlayerConfigInfo::SetDefaults(info, QCoreApplication::applicationDirPath());
}

bool CLumavistDlg::LoadConfig() {
  const QString folder = ConfigFolder();
  const QString path = CPlayHelper::LinkFolderAndFileName(folder, QStringLiteral("PlayerConfig.xml"));
  // Defaults go in before the read, so a failed read still leaves usable settings.
  SetDefaultConfig(&m_stConfig);
  if (m_PlayerConfig.ReadConfigFile(path, &m_stConfig)) return true;

  // Only the language is sought elsewhere; every other setting keeps its default.
  GlobalCfgHelper helper;
  AllGlobalConfig global;
  global.nLanguageType = 0;
  // A readable GlobalConfig.xml decides the language. Otherwise the system language does: 2052,
  // the Windows identifier for Chinese (PRC), gives 1 and any other, such as 1033, gives 2.
  if (helper.ReadConfigFile(CPlayHelper::LinkFolderAndFileName(folder, QStringLiteral("GlobalConfig.xml")), &global))
    m_stConfig.nLanguage = global.nLanguageType;
  else
    m_stConfig.nLanguage = Suite_GetSystemDefaultLangID() == 2052 ? 1 : 2;
  return true;
}

// The language goes into both files, since LoadConfig falls back on GlobalConfig.xml when
// PlayerConfig.xml cannot be read. The result reports on PlayerConfig.xml alone.
bool CLumavistDlg::SaveConfig() {
  const QString folder = ConfigFolder();
  GlobalCfgHelper helper;
  AllGlobalConfig global;
  global.nLanguageType = m_stConfig.nLanguage;
  helper.WriteConfigFile(CPlayHelper::LinkFolderAndFileName(folder, QStringLiteral("GlobalConfig.xml")), &global);
  return m_PlayerConfig.WriteConfigFile(CPlayHelper::LinkFolderAndFileName(folder, QStringLiteral("PlayerConfig.xml")),
                                        &m_stConfig);
}

bool CLumavistDlg::LoadPlaylistFiles() {
  // With the keep option off nothing is added, even though UnInit may have saved progress entries
  // in the same list. Having nothing to restore counts as success.
  if (!m_stConfig.bExitKeepPlaylistFiles || m_stConfig.listPlaylistFiles.isEmpty() || !m_pPlaylist) return true;
  for (const PlaylistFileItem& item : m_stConfig.listPlaylistFiles) {
    // Counts rows already present too, so a long saved list is cut off at the limit.
    if (m_pPlaylist->count() >= CPlaylist::kMaxItems) break;
    OpenInfo info;
    info.nMediaType = item.nMediaType;
    info.strPath = item.strFilePath;
    // Type 2 is a network stream, which needs transmit mode and port; other types carry the
    // decryption key and flag instead.
    if (item.nMediaType == 2) {
      info.nTransmitMode = item.nTransmitMode;
      info.nPort = item.nPort;
      m_pPlaylist->AddNetStream(&info);
    } else {
      info.strDecryptKey = item.strDecryptKey;
      info.bEncrypted = item.bIsEncrypt;
      m_pPlaylist->AddFile(&info);
    }
  }
  return true;
}

// Without a play list or display area the list in m_stConfig is saved as it stands. Example with
// both options on: rows A, B, C, with B playing at 40 s and an unlisted X at 10 s, are saved as A,
// B with 40, C, then X with 10.
bool CLumavistDlg::UnInit() {
  if (m_pPlaylist && m_pDlgShow) {
    m_stConfig.listPlaylistFiles.clear();
    // The played second of every file a window plays or pauses, first window first.
    QList<PlaylistFileItem> progress;
    if (m_stConfig.bKeepPlayProgress) {
      for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
        const QString path = m_pDlgShow->GetWndFilePath(i);
        if (!IsActiveState(m_pDlgShow->GetWndPlayState(i)) || path.isEmpty()) continue;
        PlaylistFileItem item;
        item.strFilePath = path;
        item.nFilePlayProgress = m_pDlgShow->GetWndPlayedTime(i);
        const int row = m_pPlaylist->FindItemIndex(path);
        OpenInfo info;
        if (row >= 0 && m_pPlaylist->GetItemOpenInfo(row, &info)) {
          item.nMediaType = info.nMediaType;
          // Takes the row's own spelling of the path, because the merge below compares paths
          // exactly.
          item.strFilePath = info.strPath;
          item.strDecryptKey = info.strDecryptKey;
          item.bIsEncrypt = info.bEncrypted;
          item.nTransmitMode = info.nTransmitMode;
          item.nPort = info.nPort;
        }
        progress.append(item);
      }
    }
    // A played file that is also a play-list row is written once, at its
    // row's place and with its progress, so the progress is not undone by
    // a later entry with progress 0 when the list is put back.
    if (m_stConfig.bExitKeepPlaylistFiles) {
      for (int row = 0; row < m_pPlaylist->count(); ++row) {
        OpenInfo info;
        if (!m_pPlaylist->GetItemOpenInfo(row, &info) || info.strPath.isEmpty()) continue;
        PlaylistFileItem item;
        item.nMediaType = info.nMediaType;
        item.strFilePath = info.strPath;
        item.strDecryptKey = info.strDecryptKey;
        item.bIsEncrypt = info.bEncrypted;
        item.nTransmitMode = info.nTransmitMode;
        item.nPort = info.nPort;
        for (int k = 0; k < progress.size(); ++k) {
          if (progress[k].strFilePath == info.strPath) {
            item.nFilePlayProgress = progress[k].nFilePlayProgress;
            // Taken out so that the final append does not write it again; the loop must end here,
            // as the removal shifts the indexes.
            progress.removeAt(k);
            break;
          }
        }
        m_stConfig.listPlaylistFiles.append(item);
      }
    }
    // What is left was playing without a matching row, or is the whole progress list when rows are
    // not kept.
    m_stConfig.listPlaylistFiles.append(progress);
  }
  SaveConfig();

  if (m_pPlayerTimer) {
    m_pPlayerTimer->stop();
    delete m_pPlayerTimer;
    // Cleared so that the destructor's delete does nothing.
    m_pPlayerTimer = nullptr;
  }
  if (m_pSyncPlayProgressDlg) {
    m_pSyncPlayProgressDlg->ResetTimeRange();
    delete m_pSyncPlayProgressDlg;
    m_pSyncPlayProgressDlg = nullptr;
  }
  if (m_pSyncPlayProgressFullScreenDlg) {
    m_pSyncPlayProgressFullScreenDlg->ResetTimeRange();
    delete m_pSyncPlayProgressFullScreenDlg;
    m_pSyncPlayProgressFullScreenDlg = nullptr;
  }
  lumavist::ReleasePlayerSetDlg(m_pPlayerSetDlg);
  // Goes through the addresses of the members, so that each member itself becomes null and not
  // just a copy. The slides have no parent that would delete them.
  for (QPropertyAnimation** anim : {&m_pStatusBarShowAnim, &m_pStatusBarHideAnim, &m_pCtrlBarShowAnim,
                                    &m_pCtrlBarHideAnim, &m_pSyncBarShowAnim, &m_pSyncBarHideAnim}) {
    if (!*anim) continue;
    (*anim)->stop();
    delete *anim;
    *anim = nullptr;
  }
  for (QTimer** timer : {&m_pFullScreenHideTimer, &m_pFullScreenMouseDetectTimer}) {
    if (!*timer) continue;
    (*timer)->stop();
    delete *timer;
    *timer = nullptr;
  }
  delete m_pToolsMenu;
  m_pToolsMenu = nullptr;
  delete m_pPlayWndLayoutMenu;
  m_pPlayWndLayoutMenu = nullptr;
  delete m_pAutoExpandWnd;
  m_pAutoExpandWnd = nullptr;
  CLanguageParser::DeleteInstance();
  return true;
}

// These three answer 0 or false until the display area exists, so dialogs may ask at any time.
int CLumavistDlg::GetSelWndIndex() { return m_pDlgShow ? m_pDlgShow->GetSelWndIndex() : 0; }

int CLumavistDlg::GetPlayState() { return m_pDlgShow ? m_pDlgShow->GetPlayState() : 0; }

bool CLumavistDlg::IsSyncPlay() { return m_pDlgShow && m_pDlgShow->IsSyncPlay(); }

void CLumavistDlg::MessageBox(const char* key, const char* fallback) {
  QString title, text;
  CLanguageParser::FindString("IDS_Global_Information", title, QStringLiteral("Information"));
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  NonModalMessageBox::MsgBox(this, title, text);
}

bool CLumavistDlg::On_ShowMinimized() {
  showMinimized();
  return true;
}

// A toggle that sets the geometry itself instead of using Qt's maximised state, so m_bMaximized is
// the flag to test, not isMaximized().
bool CLumavistDlg::On_ShowMaximized() {
  if (m_bMaximized) {
    setGeometry(m_rcNormalGeometry);
    m_bMaximized = false;
    setSizeGripEnabled(true);
  } else {
    // Must be stored before the geometry changes, or restoring would bring back the maximised
    // size.
    m_rcNormalGeometry = geometry();
    if (QScreen* screen = this->screen()) {
      // The available area leaves out task bars. With 1040 pixels of height and a timeline 60
      // high, the window gets 980.
      QRect area = screen->availableGeometry();
      // The timeline docked under the window stays on the screen.
      if (IsSyncPlay() && m_pSyncPlayProgressDlg) area.setHeight(area.height() - m_pSyncPlayProgressDlg->height());
      setGeometry(area);
    }
    m_bMaximized = true;
    // A maximised window is not resized by hand.
    setSizeGripEnabled(false);
  }
  On_UpdateCtrlsState();
  return true;
}

// Goes through close(), so the button and the window manager's close request both end in
// closeEvent.
bool CLumavistDlg::On_Exit() {
  close();
  return true;
}

void CLumavistDlg::closeEvent(QCloseEvent* event) {
  // The base class runs first because it may ignore the event, and then the application must go
  // on. UnInit is not called here, so saving is left to whoever runs the event loop.
  QDialog::closeEvent(event);
  // The dialog is the application's only top-level window that ends the loop.
  if (event->isAccepted()) QCoreApplication::quit();
}
