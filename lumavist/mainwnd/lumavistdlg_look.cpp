// Main window look and wiring: object names, style sheets, button images,
// signal connections, dragging the frameless window, the periodic status
// display and the controls' states after every change.
#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "customplayerslider.h"
#include "customslider.h"
#include "dlgshow.h"
#include "lumavistdlg.h"
#include "playhelper.h"
#include "playlist.h"
#include "playlistsearchbar.h"
#include "skinbutton.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "themedcontrols.h"

// Gives the finished widget tree its appearance and behaviour, then keeps it in line with the
// player. InitLook refuses to start if a widget it needs is null, and otherwise applies style
// sheets and starting images. BuildMenus has to run before ConnectSignals, which connects the menu
// actions to slots. From then on two methods read the state of m_pDlgShow afresh: On_PlayerTimer
// for times, progress and the play list, On_UpdateCtrlsState for which buttons are enabled and
// what they show. The event handlers drag the window by its title bar and pass keys to the hot
// keys.
bool CLumavistDlg::InitLook() {
  const QList<QWidget*> needed = {
      m_pMainWndContainer, m_pTitleBarContainer, m_pStatusBarContainer, m_pCtrlBarContainer,
      m_pListToolBarContainer, m_pSliderSound, m_pBtnLanguage, m_pBtnMainMenu, m_pBtnMin, m_pBtnMax,
      m_pBtnExit, m_pBtnListAdd, m_pBtnListDelete, m_pBtnPlayMode, m_pBtnSearch, m_pBtnPanoPlayer,
      m_pBtnPartZoom, m_pBtnCapPic, m_pBtnConCapPic, m_pBtnTopMode, m_pBtnFullScreen, m_pBtnPlaylist,
      m_pBtnOpenFiles, m_pBtnTools, m_pBtnReversePlay, m_pBtnSlow, m_pBtnLastFrame, m_pBtnPlayOrPause,
      m_pBtnStop, m_pBtnNextFrame, m_pBtnFast, m_pBtnSyncPlay, m_pBtnMute, m_pBtnLayout};
  for (QWidget* w : needed)
    if (!w) return false;

  // Each of these style sheets selects by object name, so the name must match the selector. It
  // also confines the background to the one widget, where a plain rule would spread to the
  // children.
  setObjectName(QStringLiteral("Lumavist"));
  setStyleSheet(QStringLiteral("#Lumavist{background-color: rgb(0, 7, 10);}"));
  // SetupMainWndUI leaves this container unnamed, and the rule on the next line would not match
  // without a name.
  m_pMainWndContainer->setObjectName(QStringLiteral("m_pMainWndContainer"));
  m_pMainWndContainer->setStyleSheet(QStringLiteral("#m_pMainWndContainer{background-color: rgb(0, 0, 0);}"));
  m_pTitleBarContainer->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{background-color: rgb(0, 34, 46);}"));
  m_pStatusBarContainer->setStyleSheet(QStringLiteral("#m_pStatusBarContainer{background-color: rgb(0, 28, 39);}"));
  m_pCtrlBarContainer->setStyleSheet(QStringLiteral("#m_pCtrlBarContainer{background-color: rgb(0, 22, 30);}"));
  m_pListToolBarContainer->setStyleSheet(QStringLiteral(
      "#m_pListToolBarContainer{background-color: rgb(27, 42, 49); border-left: 1px solid #000710;}"));
  // The groove is 2 pixels high and the handle reaches 7 beyond it on both sides, which makes 16
  // and fits the slider's fixed height of 18. Changing the handle image means adjusting these
  // margins in both the normal and the hover rule.
  m_pSliderSound->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal{border: none; height: 2px; left: 8px; right: 9px;}"
      "QSlider::handle:horizontal{background-image: url(:/Resources/progress_volume_point_normal.png);"
      " margin-top: -7px; margin-bottom: -7px; margin-left: -8px; margin-right: -9px;}"
      "QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed{"
      "background-image: url(:/Resources/progress_volume_point.png);"
      " margin-top: -7px; margin-bottom: -7px; margin-left: -8px; margin-right: -9px;}"
      "QSlider::add-page:horizontal{background-image: url(:/Resources/progress_volume_bg.png);}"
      "QSlider::sub-page:horizontal{background-image: url(:/Resources/progress_volume_bg_sel.png);}"));

  struct Skin {
    CSkinButton* button;
    const char* image;
    // Only compared with 3 below; any other value is treated like 4.
    int states;
  };
  // These are starting images. On_UpdateCtrlsState replaces those of the maximize, mute, top mode,
  // full screen, play-list and play buttons as the state changes, so a new image for one of them
  // has to be entered there too.
  const Skin skins[] = {
      {m_pBtnLanguage, "BtnTransBkg.png", 4},
      {m_pBtnMainMenu, "top_more.png", 3},
      {m_pBtnMin, "top_minimize.png", 3},
      {m_pBtnMax, "top_max.png", 3},
      {m_pBtnExit, "top_close.png", 3},
      {m_pBtnListAdd, "playlist_add.png", 4},
      {m_pBtnListDelete, "playlist_remove.png", 4},
      {m_pBtnPlayMode, "playlist_cycle.png", 4},
      {m_pBtnSearch, "filter.png", 4},
      {m_pBtnPanoPlayer, "FEC.png", 4},
      {m_pBtnPartZoom, "dingbugongjulan_zoom.png", 4},
      {m_pBtnCapPic, "dingbugongjulan_snapshot.png", 4},
      {m_pBtnConCapPic, "dingbugongjulan_snapshot_multiple.png", 4},
      {m_pBtnTopMode, "dingbugongjulan_front.png", 4},
      {m_pBtnFullScreen, "dingbugongjulan_fullscreen.png", 4},
      {m_pBtnPlaylist, "zhugongjulan_left_playlist_folder.png", 4},
      {m_pBtnOpenFiles, "zhugongjulan_left_open.png", 4},
      {m_pBtnTools, "zhugongjulan_left_tools.png", 4},
      {m_pBtnReversePlay, "zhugongjulan_middle_backwards.png", 4},
      {m_pBtnSlow, "zhugongjulan_middle_slow_down.png", 4},
      {m_pBtnLastFrame, "zhugongjulan_middle_butui.png", 4},
      {m_pBtnPlayOrPause, "zhugongjulan_middle_play.png", 4},
      {m_pBtnStop, "zhugongjulan_middle_stop.png", 4},
      {m_pBtnNextFrame, "zhugongjulan_middle_bujin.png", 4},
      {m_pBtnFast, "zhugongjulan_middle_speedup.png", 4},
      {m_pBtnSyncPlay, "zhugongjulan_middle_play_sync.png", 4},
      {m_pBtnMute, "zhugongjulan_right_volume.png", 4},
      {m_pBtnLayout, "zhugongjulan_right_multiple_screen.png", 4},
  };
  // The buttons are used without a check here, which is why each one in the table must also be in
  // the list of needed widgets.
  for (const Skin& s : skins)
    s.button->SetBitmap(QStringLiteral(":/Resources/") + QLatin1String(s.image), s.states == 3, false);
  return true;
}

// Each menu is built once, on the first call, so its entry in m_listMenus is not duplicated; the
// check marks at the end are renewed on every call. The actions start with empty texts. The menus
// belong to this window as their parent.
bool CLumavistDlg::BuildMenus() {
  if (!m_pOpenMenu) {
    m_pOpenMenu = new QMenuEx(this);
    m_pActOpenFile = m_pOpenMenu->addAction(QString());
    m_pActOpenFolder = m_pOpenMenu->addAction(QString());
    m_pActOpenURL = m_pOpenMenu->addAction(QString());
    m_listMenus << m_pOpenMenu;
  }
  if (!m_pLanguageMenu) {
    m_pLanguageMenu = new QMenuEx(this);
    // An action group is exclusive by default, so checking one language unchecks the other.
    m_pLanguageGroup = new QActionGroup(this);
    m_pActLangChinese = m_pLanguageMenu->addAction(QString());
    m_pActLangEnglish = m_pLanguageMenu->addAction(QString());
    for (QAction* a : {m_pActLangChinese, m_pActLangEnglish}) {
      a->setCheckable(true);
      m_pLanguageGroup->addAction(a);
    }
    m_listMenus << m_pLanguageMenu;
  }
  if (!m_pPlayModeMenu) {
    m_pPlayModeMenu = new QMenuEx(this);
    m_pPlayModeGroup = new QActionGroup(this);
    // Iterates by reference so that the new actions are stored in the member array itself.
    for (QAction*& a : m_pActPlayMode) {
      a = m_pPlayModeMenu->addAction(QString());
      a->setCheckable(true);
      m_pPlayModeGroup->addAction(a);
    }
    m_listMenus << m_pPlayModeMenu;
  }
  m_pActLangChinese->setChecked(m_stConfig.nLanguage == 1);
  m_pActLangEnglish->setChecked(m_stConfig.nLanguage == 2);
  // Modes count from 1 and the array from 0, so mode 3 checks entry 2; the range test protects the
  // index. Setting a check mark from code does not trigger the action, so On_SwitchPlayMode is not
  // called from here.
  if (m_nPlayMode >= 1 && m_nPlayMode <= 4) m_pActPlayMode[m_nPlayMode - 1]->setChecked(true);
  return true;
}

// Must run once only: a second call would connect everything twice and each click would then run
// its slot twice, which for a toggle such as mute cancels itself out.
bool CLumavistDlg::ConnectSignals() {
  connect(m_pBtnLanguage, &QPushButton::clicked, this, &CLumavistDlg::On_ChangeLanguageCN_EN);
  connect(m_pBtnMin, &QPushButton::clicked, this, &CLumavistDlg::On_ShowMinimized);
  connect(m_pBtnMax, &QPushButton::clicked, this, &CLumavistDlg::On_ShowMaximized);
  connect(m_pBtnExit, &QPushButton::clicked, this, &CLumavistDlg::On_Exit);
  connect(m_pBtnPlaylist, &QPushButton::clicked, this, &CLumavistDlg::On_ShowHidePlaylist);
  connect(m_pBtnOpenFiles, &QPushButton::clicked, this, &CLumavistDlg::On_ShowOpenMenu_OpenBtn);
  connect(m_pBtnPlayOrPause, &QPushButton::clicked, this, &CLumavistDlg::On_PlayOrPause);
  connect(m_pBtnStop, &QPushButton::clicked, this, &CLumavistDlg::On_Stop);
  connect(m_pBtnTools, &QPushButton::clicked, this, &CLumavistDlg::On_ShowToolsDlg);
  connect(m_pBtnLayout, &QPushButton::clicked, this, &CLumavistDlg::On_ShowSelectMultiWndsDlg);
  connect(m_pBtnReversePlay, &QPushButton::clicked, this, &CLumavistDlg::On_ReversePlay);
  connect(m_pBtnFast, &QPushButton::clicked, this, &CLumavistDlg::On_Fast);
  connect(m_pBtnSlow, &QPushButton::clicked, this, &CLumavistDlg::On_Slow);
  connect(m_pBtnNextFrame, &QPushButton::clicked, this, &CLumavistDlg::On_FrameForward);
  connect(m_pBtnLastFrame, &QPushButton::clicked, this, &CLumavistDlg::On_FrameBackward);
  connect(m_pBtnMute, &QPushButton::clicked, this, &CLumavistDlg::On_Mute);
  connect(m_pBtnListAdd, &QPushButton::clicked, this, &CLumavistDlg::On_AddFiles);
  connect(m_pBtnPlayMode, &QPushButton::clicked, this, &CLumavistDlg::On_ShowPlayModeMenu);
  connect(m_pBtnSearch, &QPushButton::clicked, this, &CLumavistDlg::On_ShowSearchBar);
  connect(m_pBtnSyncPlay, &QPushButton::clicked, this, &CLumavistDlg::On_SyncPlay);

  // Searches go straight from the bar to the play list without passing through the main window.
  connect(m_pPlayListSearchBar, &PlayListSearchBar::Sig_SearchByFileName, m_pPlaylist, &CPlaylist::On_SearchByFileName);
  connect(m_pPlayListSearchBar, &PlayListSearchBar::Sig_SearchByGlobalTime, m_pPlaylist,
          &CPlaylist::On_SearchByGlobalTime);
  connect(m_pPlayListSearchBar, &PlayListSearchBar::Sig_SearchShowAllFiles, m_pPlaylist,
          &CPlaylist::On_SearchShowAllFiles);

  // Value changes, press, release and movement arrive separately because On_PlayerTimer must leave
  // the slider alone while the user holds it.
  connect(m_pProgressSlider, &CustomPlayerSlider::Sig_ChangeValue, this, &CLumavistDlg::On_SetPlayProgress);
  connect(m_pProgressSlider, &CustomPlayerSlider::Sig_MousePress, this, &CLumavistDlg::On_PlayProgressSliderMousePress);
  connect(m_pProgressSlider, &CustomPlayerSlider::Sig_MouseRelease, this,
          &CLumavistDlg::On_PlayProgressSliderMouseRelease);
  connect(m_pProgressSlider, &CustomPlayerSlider::Sig_MouseMoveValue, this,
          &CLumavistDlg::On_PlayProgressSliderMouseMoveValue);
  connect(m_pSliderSound, &CCustomSlider::Sig_ChangeValue, this, &CLumavistDlg::On_SliderSetVolume);

  connect(m_pPlaylist, &CPlaylist::Sig_OpenFileInSelectedWnd, this, &CLumavistDlg::On_OpenFileInSelWnd);
  connect(m_pPlaylist, &CPlaylist::Sig_CloseFile, this, &CLumavistDlg::On_CloseByFilePath);

  connect(m_pDlgShow, &CDlgShow::Sig_FileEnd, this, &CLumavistDlg::On_FilePlayEnd);
  connect(m_pDlgShow, &CDlgShow::Sig_ChangeSelWnd, this, &CLumavistDlg::On_ChangeSelectWnd);
  connect(m_pDlgShow, &CDlgShow::Sig_UpdateCtrlStatus, this, &CLumavistDlg::On_UpdateCtrlsState);
  connect(m_pDlgShow, &CDlgShow::Sig_FileRefCreated, this, &CLumavistDlg::On_FileRefCreated);
  // Thumbnails too go directly to the play list.
  connect(m_pDlgShow, &CDlgShow::Sig_UpdateThumbnail, m_pPlaylist, &CPlaylist::On_UpdateThumbnail);
  connect(m_pDlgShow, &CDlgShow::Sig_OpenFiles, this, &CLumavistDlg::On_OpenFiles);
  connect(m_pDlgShow, &CDlgShow::Sig_OpenFolder, this, &CLumavistDlg::On_OpenFolder);
  connect(m_pDlgShow, &CDlgShow::Sig_OpenURL, this, &CLumavistDlg::On_OpenURL);
  connect(m_pDlgShow, &CDlgShow::Sig_NetStreamStartSound, this, &CLumavistDlg::On_NetStreamStartSound);

  // The menu entries share their slots with the open signals of m_pDlgShow, so both routes behave
  // alike.
  connect(m_pActOpenFile, &QAction::triggered, this, &CLumavistDlg::On_OpenFiles);
  connect(m_pActOpenFolder, &QAction::triggered, this, &CLumavistDlg::On_OpenFolder);
  connect(m_pActOpenURL, &QAction::triggered, this, &CLumavistDlg::On_OpenURL);
  // The group reports whichever of its actions was chosen, so one slot serves the whole menu.
  connect(m_pLanguageGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchLanguage);
  connect(m_pPlayModeGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchPlayMode);
  return true;
}

// ---------------------------------------------------------------- window events

void CLumavistDlg::mousePressEvent(QMouseEvent* event) {
  // A drag starts only with the left button on the title bar of a window that is not maximized;
  // the flag then lets mouseMoveEvent move the window.
  if (event->button() == Qt::LeftButton && !m_bMaximized && !m_bMousePressed && m_pTitleBarContainer) {
    // Compared in screen coordinates, since the title bar's own coordinates differ from those of
    // the window.
    const QRect bar(m_pTitleBarContainer->mapToGlobal(QPoint(0, 0)), m_pTitleBarContainer->size());
    if (bar.contains(event->globalPos())) {
      // Remembers where the window was grabbed. With the window at (100, 50) and a press at (160,
      // 60), the offset is (60, 10), and moving the cursor to (200, 90) puts the window at (140,
      // 80). If there is no normal geometry, the current one is used.
      m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
      if (normalGeometry().isEmpty()) m_ptDragOffset = event->globalPos() - geometry().topLeft();
      m_bMousePressed = true;
    }
  }
  On_DlgShowMousePressEvent(event);
  QDialog::mousePressEvent(event);
}

void CLumavistDlg::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && !m_bMaximized && m_bMousePressed)
    move(event->globalPos() - m_ptDragOffset);
  On_DlgShowMouseMoveEvent(event);
  QDialog::mouseMoveEvent(event);
}

void CLumavistDlg::mouseReleaseEvent(QMouseEvent* event) {
  m_bMousePressed = false;
  // A window dropped above the top of the screen is brought back to y = 1, otherwise its title bar
  // could end up out of reach and it could not be dragged again.
  if (y() < 0) move(x(), 1);
  setCursor(Qt::ArrowCursor);
  QDialog::mouseReleaseEvent(event);
}

void CLumavistDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && m_pTitleBarContainer) {
    const QRect bar(m_pTitleBarContainer->mapToGlobal(QPoint(0, 0)), m_pTitleBarContainer->size());
    if (bar.contains(event->globalPos())) {
      // The same slot as the maximize button, so a second double click follows the same path as a
      // second click there.
      On_ShowMaximized();
      return;
    }
  }
  QDialog::mouseDoubleClickEvent(event);
}

void CLumavistDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The base class has handled the move already, so the call works with the new position. The
  // visibility test keeps a mere move from bringing up a hidden progress dialog.
  if (IsSyncPlay() && m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible()) ShowSyncPlayProgress(true);
}

void CLumavistDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (IsSyncPlay() && m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible()) ShowSyncPlayProgress(true);
}

void CLumavistDlg::keyPressEvent(QKeyEvent* event) {
  // Every key goes to the hot keys and none to the dialog's own handling,
  // so Escape never dismisses the main window.
  On_KeyPressEvent(event);
  // Stops the event from travelling on to a parent.
  event->accept();
}

// ---------------------------------------------------------------- status display

QString CLumavistDlg::TimeText(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  // Hours are not wrapped at 24 and may take more than two digits: 3725 seconds give 01:02:05 and
  // 360000 give 100:00:00.
  return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// Maps the position to 0 to 65535, by time if the total is known and by frame otherwise. 30 of 120
// seconds give 16383; without a total time, frame 50 of 101 gives 50 * 65535 / 100 = 32767. A
// single frame has its own case because frames - 1 would divide by zero, and no frames at all give
// 0.
int CLumavistDlg::ProgressOf(qint64 played, qint64 total, qint64 frame, qint64 frames) {
  qint64 v = 0;
  if (total != 0)
    v = played * 65535 / total;
  else if (frames == 1)
    v = frame * 65535;
  else if (frames > 1)
    v = frame * 65535 / (frames - 1);
  // Keeps a position before the start or past the end on the scale.
  return static_cast<int>(qBound<qint64>(0, v, 65535));
}

// Polls the player and rewrites the display from scratch, so nothing has to be remembered between
// calls. The selected window feeds the labels and the slider, whereas the play list gets the
// progress of all windows.
bool CLumavistDlg::On_PlayerTimer() {
  if (!m_pDlgShow) return false;
  qint64 total = 0, played = 0, frames = 0, frame = 0;
  int progress = 0;
  // Without frames the values stay at 0, so an active window that reports none still shows zero
  // times.
  if (m_pDlgShow->GetFileTotalFrames() > 0) {
    total = m_pDlgShow->GetFileTime();
    played = m_pDlgShow->GetPlayedTime();
    if (played > total) played = 0;
    frames = m_pDlgShow->GetFileTotalFrames();
    frame = m_pDlgShow->GetCurrentFrameNum();
    // No current frame is available; the time is reset along with it so that label and slider
    // agree.
    if (frame == -1) {
      frame = 0;
      played = 0;
    }
    progress = ProgressOf(played, total, frame, frames);
  }
  if (!IsActiveState(m_pDlgShow->GetPlayState())) {
    m_pLabelFrameNum->setText(QString());
    m_pLabelFileName->setText(QString());
    m_pLabelFileName->setToolTip(QString());
    m_pLabelCurTime->setText(QStringLiteral("00:00:00"));
    m_pLabelTotalTime->setText(QStringLiteral("00:00:00"));
    m_pProgressSlider->SetValue(0);
  } else {
    m_pLabelFrameNum->setText(QStringLiteral("%1/%2").arg(frame).arg(frames));
    m_pLabelCurTime->setText(TimeText(played));
    m_pLabelTotalTime->setText(TimeText(total));
    const int sel = m_pDlgShow->GetSelWndIndex();
    const QString path = m_pDlgShow->GetSelWndFilePath();
    // Open type 1 shows just the file name, other types the full path.
    QString name = m_pDlgShow->GetWndOpenType(sel) == 1 ? CPlayHelper::GetFileNameFormPath(path) : path;
    const QFontMetrics fm(m_pLabelFileName->font());
    // Names wider than 300 pixels lose their middle, which keeps the beginning and the extension
    // readable; the tool tip holds the uncut name.
    const QString shown = fm.horizontalAdvance(name) > 300 ? fm.elidedText(name, Qt::ElideMiddle, 300) : name;
    m_pLabelFileName->setText(shown);
    m_pLabelFileName->setToolTip(name);
    // While the user holds the slider, writing the playback position would pull it away from the
    // cursor.
    if (!m_bSliderPressed) m_pProgressSlider->SetValue(progress);
  }

  if (IsSyncPlay()) {
    double fraction = 0;
    VCX_SYSTEM_TIME time{};
    // Only the time is passed on, to whichever of the two progress dialogs is visible.
    if (m_pDlgShow->GetSyncPlayPrecent(&fraction, &time)) {
      if (m_pSyncPlayProgressDlg && m_pSyncPlayProgressDlg->isVisible()) m_pSyncPlayProgressDlg->SetPlayPos(&time);
      if (m_pSyncPlayProgressFullScreenDlg && m_pSyncPlayProgressFullScreenDlg->isVisible())
        m_pSyncPlayProgressFullScreenDlg->SetPlayPos(&time);
    }
  }

  if (m_pPlaylist) {
    // Keyed by path because the play list knows files, not windows. When several active windows
    // show the same file, the one with the lowest index supplies the progress.
    QMap<QString, Item_PlayProgress> map;
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
      if (!IsActiveState(m_pDlgShow->GetWndPlayState(i))) continue;
      const QString path = m_pDlgShow->GetWndFilePath(i);
      if (path.isEmpty() || map.contains(path)) continue;
      Item_PlayProgress p;
      const int t = m_pDlgShow->GetWndFileTime(i), pl = m_pDlgShow->GetWndPlayedTime(i);
      p.nTotal = static_cast<unsigned>(qMax(0, t));
      // A played time beyond the total counts as 0, as for the labels: 130 of 120 seconds is
      // reported as 0.
      p.nPlayed = pl > t ? 0u : static_cast<unsigned>(qMax(0, pl));
      p.bHasProgress = true;
      map.insert(path, p);
    }
    // A second pass, so that a window in state 3 cannot displace the progress of an active window
    // with the same file. Its entry is left as constructed.
    for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
      if (m_pDlgShow->GetWndPlayState(i) != 3) continue;
      const QString path = m_pDlgShow->GetWndFilePath(i);
      if (path.isEmpty() || map.contains(path)) continue;
      map.insert(path, Item_PlayProgress());
    }
    // With nothing to report the play list is not called and keeps what it last received.
    if (!map.isEmpty()) m_pPlaylist->SetItemsPlayProgress(map);
  }
  return true;
}

// Derives the controls from the current state instead of from what has changed, so it can be
// called after any change. A new button that depends on the state belongs here.
bool CLumavistDlg::On_UpdateCtrlsState() {
  if (!m_pDlgShow) return false;
  int active = 0, activeShown = 0;
  bool net = false;
  for (int i = 0; i < CDlgShow::kMaxWnd; ++i) {
    if (!IsActiveState(m_pDlgShow->GetWndPlayState(i))) continue;
    ++active;
    // Active windows beyond the displayed number still count for sync play, but not for full
    // screen.
    if (i < m_pDlgShow->GetPlayWndNum()) ++activeShown;
    if (m_pDlgShow->GetWndOpenType(i) == 2) net = true;
  }
  const int sel = m_pDlgShow->GetSelWndIndex();
  const bool selActive = IsActiveState(m_pDlgShow->GetWndPlayState(sel));
  const bool selNet = selActive && m_pDlgShow->GetWndOpenType(sel) == 2;
  const bool sync = IsSyncPlay();

  // Sync play needs at least two active windows, and a single net stream among them rules it out.
  m_pBtnSyncPlay->setEnabled(!net && active >= 2);
  m_pBtnSyncPlay->SetSelected(sync);
  m_pBtnLastFrame->setEnabled(selActive && !sync && !selNet);
  m_pBtnNextFrame->setEnabled(selActive && !sync && !selNet);
  // In sync play the speed buttons work whatever the selected window is doing, while stepping and
  // reverse are blocked.
  m_pBtnSlow->setEnabled(sync || (selActive && !selNet));
  m_pBtnFast->setEnabled(sync || (selActive && !selNet));
  m_pBtnReversePlay->setEnabled(selActive && !sync && !selNet);
  m_pBtnReversePlay->SetSelected(m_pDlgShow->IsBackPlay());

  m_pBtnMax->SetBitmap(m_bMaximized ? QStringLiteral(":/Resources/top_restore.png")
                                    : QStringLiteral(":/Resources/top_max.png"),
                       true, false);
  // Mute wins over the volume. A volume above 100 lies past the slider's range of 0 to 100 and
  // gets its own image.
  m_pBtnMute->SetBitmap(m_bMute             ? QStringLiteral(":/Resources/zhugongjulan_right_mute.png")
                        : m_nVolume <= 100 ? QStringLiteral(":/Resources/zhugongjulan_right_volume.png")
                                           : QStringLiteral(":/Resources/zhugongjulan_right_volume_2.png"),
                        false, false);
  static const char* const kTop[3] = {":/Resources/dingbugongjulan_front.png",
                                      ":/Resources/dingbugongjulan_front_n.png",
                                      ":/Resources/dingbugongjulan_front_ shizhongzhiding.png"};
  // The range test protects the index into kTop; another mode leaves the image as it is.
  if (m_nTopMode >= 0 && m_nTopMode <= 2) m_pBtnTopMode->SetBitmap(QLatin1String(kTop[m_nTopMode]), false, false);
  m_pBtnTopMode->setEnabled(!m_bFullScreen);

  m_pBtnPanoPlayer->setEnabled(selActive && !selNet);
  m_pBtnPartZoom->setEnabled(selActive);
  m_pBtnPartZoom->SetSelected(m_pDlgShow->IsPartZoom());
  m_pBtnCapPic->setEnabled(selActive);
  m_pBtnConCapPic->setEnabled(selActive);
  m_pBtnConCapPic->SetSelected(m_pDlgShow->IsConCapturing());

  if (m_bFullScreen) {
    m_pBtnFullScreen->SetBitmap(QStringLiteral(":/Resources/dingbugongjulan_fullscreen_back.png"), false, false);
    // Enabled even with nothing playing, so that the user can leave full screen after the last
    // file has ended. Entering it takes an active window among those displayed.
    m_pBtnFullScreen->setEnabled(true);
    m_pBtnFullScreen->SetSelected(true);
  } else {
    m_pBtnFullScreen->SetBitmap(QStringLiteral(":/Resources/dingbugongjulan_fullscreen.png"), false, false);
    m_pBtnFullScreen->setEnabled(activeShown > 0);
  }
  m_pBtnPlaylist->SetBitmap(m_bShowPlaylist ? QStringLiteral(":/Resources/zhugongjulan_left_playlist_folder.png")
                                            : QStringLiteral(":/Resources/zhugongjulan_left_playlist_unfolder.png"),
                            false, false);

  const int state = m_pDlgShow->GetPlayState();
  if (state == 1) {
    m_pBtnPlayOrPause->SetBitmap(QStringLiteral(":/Resources/zhugongjulan_middle_pause.png"), false, false);
    // In state 1 the button pauses, which is not offered for a net stream; stopping remains
    // possible.
    m_pBtnPlayOrPause->setEnabled(!selNet);
    m_pBtnStop->setEnabled(true);
    m_pProgressSlider->SetActive(true);
  } else if (state == 2) {
    m_pBtnPlayOrPause->SetBitmap(QStringLiteral(":/Resources/zhugongjulan_middle_play.png"), false, false);
    m_pBtnPlayOrPause->setEnabled(true);
    m_pBtnStop->setEnabled(true);
    m_pProgressSlider->SetActive(true);
  } else {
    // Clears the display at once instead of leaving old times until the next On_PlayerTimer. Play
    // stays enabled without an active file, stop does not.
    m_pLabelFrameNum->setText(QString());
    m_pLabelCurTime->setText(QStringLiteral("00:00:00"));
    m_pLabelTotalTime->setText(QStringLiteral("00:00:00"));
    m_pProgressSlider->SetValue(0);
    m_pProgressSlider->SetActive(false);
    m_pBtnPlayOrPause->SetBitmap(QStringLiteral(":/Resources/zhugongjulan_middle_play.png"), false, false);
    m_pBtnPlayOrPause->setEnabled(true);
    m_pBtnStop->setEnabled(false);
  }

  UpdateTipTexts();
  m_pDlgShow->UpdateLayout();
  // The repeat marks follow the selected window once A-B repeat is wired in.
  return true;
}

// Toggles the search bar and redraws the line under the tool bar, with a lighter piece below the
// search button while the bar is open.
bool CLumavistDlg::On_ShowSearchBar() {
  if (!m_pPlayListSearchBar || !m_pBtnSearch || !m_pLabelListBottomBorder) return false;
  // A pixmap of width 0 would be null and could not be painted on, hence at least 1.
  const int w = qMax(1, m_pPlaylistCtrlContainer ? m_pPlaylistCtrlContainer->width() : m_pPlayListSearchBar->width());
  QPixmap line(w, 1);
  line.fill(QColor(19, 22, 24));
  // Asks for the bar's own hidden flag, which stays false when merely a parent is hidden, so the
  // toggle does not depend on whether the panel is shown.
  if (m_pPlayListSearchBar->isHidden()) {
    m_pPlayListSearchBar->show();
    m_pBtnSearch->SetSelected(true);
    QPainter p(&line);
    // The search button is last in the row, with no margin on its right. For a width of 250 and a
    // button of 30 the split is 221, so pixels 221 to 249 get the lighter colour.
    const int split = w - m_pBtnSearch->width() + 1;
    p.fillRect(QRect(split, 0, w - split, 1), QColor(82, 99, 107));
    p.end();
  } else {
    m_pPlayListSearchBar->hide();
    m_pBtnSearch->SetSelected(false);
    // Closing the bar also drops the filter, otherwise the list would stay shortened with no
    // visible cause.
    if (m_pPlaylist) m_pPlaylist->On_SearchShowAllFiles();
  }
  m_pLabelListBottomBorder->setPixmap(line);
  return true;
}
