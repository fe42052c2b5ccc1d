// The main menu, the display area's right-click menu and the play list's
// menus: built once, their texts renewed at each language load, their check
// marks and enabled states set from the play state before each pop-up.
#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QMouseEvent>

#include "customplayerslider.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "lumavistdlg.h"
#include "openinfo.h"
#include "playlist.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {
// Looks up a text by key. The fallback literal is decoded as UTF-8 and handed to the parser as the
// default, and the result comes back through the reference argument, so callers can use this
// inline in setText or setTitle.
QString Tr(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
}

// Adds a checkable entry with an empty text, which RetranslateContextMenus fills in later. With a
// group, the entry's triggered signal is also reported by the group, so one connection serves the
// whole set. A null group leaves the entry as a toggle of its own.
QAction* AddCheck(QMenu* menu, QActionGroup* group) {
  QAction* a = menu->addAction(QString());
  a->setCheckable(true);
  if (group) group->addAction(a);
  return a;
}

// Puts the mark on the entry at index and clears the others. Null slots are skipped, and an index
// outside the array clears them all. setChecked emits toggled but not triggered, and the commands
// are wired to triggered, so bringing the marks in line with the play state runs no command.
void CheckOne(QAction* const* actions, int count, int index) {
  for (int i = 0; i < count; ++i)
    if (actions[i]) actions[i]->setChecked(i == index);
}
}  // namespace

// Some actions sit in more than one menu, so each must be created in its first menu before a later
// one adds it. m_pActPlayOrPause is made for the play list and reused under play control;
// m_pActSettings is made for the main menu and reused in the right-click menu. Moving the blocks
// around would add an action that does not exist yet.
bool CLumavistDlg::CreateMenus() {
  // m_pRightMenu doubles as the "already built" flag. Returning here on a second call keeps the
  // connections below from being made twice, which would run each command twice per click.
  if (m_pRightMenu) return true;
  // The open, language and play-mode menus come first (BuildMenus).
  if (!m_pOpenMenu || !m_pLanguageMenu || !m_pPlayModeMenu) BuildMenus();
  // Nothing has been created by this method at this point, so on failure m_pRightMenu stays null,
  // the guards on it in the other methods hold, and a later call can try again.
  if (!m_pOpenMenu || !m_pLanguageMenu || !m_pPlayModeMenu) return false;

  // Main menu.
  m_pMainMenu = new QMenuEx(this);
  m_pMainMenu->addMenu(m_pOpenMenu);
  m_pMainMenu->addMenu(m_pLanguageMenu);
  m_pActSettings = m_pMainMenu->addAction(QString());
  m_pActUserManual = m_pMainMenu->addAction(QString());
  m_pActAbout = m_pMainMenu->addAction(QString());

  // Play-list context and delete menus.
  m_pPlaylistMenu = new QMenuEx(this);
  // An action added by text belongs to the menu that creates it, so this one is owned by the
  // play-list menu although the play-control menu shows it too. Visibility and enabled state live
  // in the action, not in the menu: a change made for one menu shows in the other, which is why
  // the state has to be set again before each pop-up.
  m_pActPlayOrPause = m_pPlaylistMenu->addAction(QString());
  m_pPlaylistMenu->addSeparator();
  m_pActDelFile = m_pPlaylistMenu->addAction(QString());
  m_pActRemoveInvalid = m_pPlaylistMenu->addAction(QString());
  m_pActClearList = m_pPlaylistMenu->addAction(QString());
  m_pPlaylistMenu->addSeparator();
  m_pActFileLocation = m_pPlaylistMenu->addAction(QString());
  m_pPlaylistMenu->addSeparator();
  m_pActEnterKey = m_pPlaylistMenu->addAction(QString());
  m_pPlaylistDelMenu = new QMenuEx(this);
  // The delete menu shows the very actions of the play-list menu, not copies, so their texts,
  // connections and visibility are shared and need no second set.
  m_pPlaylistDelMenu->addAction(m_pActDelFile);
  m_pPlaylistDelMenu->addAction(m_pActRemoveInvalid);
  m_pPlaylistDelMenu->addAction(m_pActClearList);

  // Right-click menu of the display area.
  m_pRightMenu = new QMenuEx(this);
  m_pRightMenu->addSeparator();
  m_pActFullScreen = AddCheck(m_pRightMenu, nullptr);
  m_pRightMenu->addSeparator();

  m_pTopMenu = new QMenuEx(this);
  m_pTopGroup = new QActionGroup(this);
  // The array index is the top mode value, while the order of these calls is the order on screen:
  // mode 1 first, then 0, then 2. UpdateRightMenuState picks the entry by mode, so the entries may
  // be reordered but not renumbered.
  m_pActTop[1] = AddCheck(m_pTopMenu, m_pTopGroup);
  m_pActTop[0] = AddCheck(m_pTopMenu, m_pTopGroup);
  m_pActTop[2] = AddCheck(m_pTopMenu, m_pTopGroup);
  m_pRightMenu->addMenu(m_pTopMenu);

  m_pPlayControlMenu = new QMenuEx(this);
  m_pPlayControlMenu->addAction(m_pActPlayOrPause);
  m_pActStop = m_pPlayControlMenu->addAction(QString());
  m_pPlayControlMenu->addSeparator();
  m_pActReversePlay = AddCheck(m_pPlayControlMenu, nullptr);
  m_pActLocateTimeStamp = m_pPlayControlMenu->addAction(QString());
  m_pActLocateFrame = m_pPlayControlMenu->addAction(QString());
  m_pActLocateGlobalTime = m_pPlayControlMenu->addAction(QString());
  m_pActFrameForward = m_pPlayControlMenu->addAction(QString());
  m_pActFrameBackward = m_pPlayControlMenu->addAction(QString());
  m_pActFast = m_pPlayControlMenu->addAction(QString());
  m_pActSlow = m_pPlayControlMenu->addAction(QString());
  m_pActRestoreSpeed = m_pPlayControlMenu->addAction(QString());
  m_pActGoToBegin = m_pPlayControlMenu->addAction(QString());
  m_pActGoToEnd = m_pPlayControlMenu->addAction(QString());
  m_pPlayControlMenu->addSeparator();
  m_pThrowFrameMenu = new QMenuEx(this);
  m_pThrowFrameGroup = new QActionGroup(this);
  // The loop variable is a reference to the pointer, so each pass fills a slot of the member array
  // itself. The index is the number of dropped frames that UpdateRightMenuState compares with, 0
  // to 2.
  for (QAction*& a : m_pActThrow) a = AddCheck(m_pThrowFrameMenu, m_pThrowFrameGroup);
  m_pPlayControlMenu->addMenu(m_pThrowFrameMenu);
  m_pMotionFlowMenu = new QMenuEx(this);
  m_pMotionFlowGroup = new QActionGroup(this);
  for (QAction*& a : m_pActMotionFlow) a = AddCheck(m_pMotionFlowMenu, m_pMotionFlowGroup);
  // Entry 2 is hidden but keeps its slot, so the array still lines up with the motion flow values
  // 0 to 2 and the loops over texts and marks can treat all three alike.
  m_pActMotionFlow[2]->setVisible(false);
  m_pPlayControlMenu->addMenu(m_pMotionFlowMenu);
  m_pPlayControlMenu->addSeparator();
  m_pActABRepeat = AddCheck(m_pPlayControlMenu, nullptr);
  m_pRightMenu->addMenu(m_pPlayControlMenu);
  m_pRightMenu->addMenu(m_pPlayModeMenu);

  m_pActMute = AddCheck(m_pRightMenu, nullptr);

  m_pImageControlMenu = new QMenuEx(this);
  m_pRotateMenu = new QMenuEx(this);
  m_pRotateGroup = new QActionGroup(this);
  for (QAction*& a : m_pActRotate) a = AddCheck(m_pRotateMenu, m_pRotateGroup);
  m_pImageControlMenu->addMenu(m_pRotateMenu);
  m_pImageControlMenu->addSeparator();
  m_pActColorAdjust = m_pImageControlMenu->addAction(QString());
  m_pImageControlMenu->addSeparator();
  m_pActWatermark = m_pImageControlMenu->addAction(QString());
  m_pIVSMenu = new QMenuEx(this);
  m_pIVSGroup = new QActionGroup(this);
  // An action group is exclusive by default. These entries are independent switches, each for one
  // bit of the render flags, so several may be checked at once; the group only gathers their
  // triggered signals.
  m_pIVSGroup->setExclusive(false);
  for (QAction*& a : m_pActIVS) a = AddCheck(m_pIVSMenu, m_pIVSGroup);
  m_pImageControlMenu->addMenu(m_pIVSMenu);
  m_pRightMenu->addMenu(m_pImageControlMenu);

  m_pScaleMenu = new QMenuEx(this);
  m_pScaleGroup = new QActionGroup(this);
  for (QAction*& a : m_pActScale) a = AddCheck(m_pScaleMenu, m_pScaleGroup);
  m_pWndSizeMenu = new QMenuEx(this);
  m_pWndSizeGroup = new QActionGroup(this);
  // The size entries are plain commands without a check mark. Their group is there for the common
  // signal, not for an exclusive choice.
  m_pWndSizeGroup->setExclusive(false);
  for (QAction*& a : m_pActWndSize) {
    a = m_pWndSizeMenu->addAction(QString());
    m_pWndSizeGroup->addAction(a);
  }
  m_pScaleMenu->addMenu(m_pWndSizeMenu);
  m_pRightMenu->addMenu(m_pScaleMenu);
  m_pRightMenu->addSeparator();

  m_pLayoutMenu = new QMenuEx(this);
  m_pLayoutGroup = new QActionGroup(this);
  for (QAction*& a : m_pActLayout) a = AddCheck(m_pLayoutMenu, m_pLayoutGroup);
  m_pRightMenu->addMenu(m_pLayoutMenu);
  m_pRightMenu->addSeparator();

  m_pActCapPic = m_pRightMenu->addAction(QString());
  m_pActConCapPic = AddCheck(m_pRightMenu, nullptr);
  m_pActPartZoom = AddCheck(m_pRightMenu, nullptr);
  m_pRightMenu->addSeparator();
  m_pActClip = m_pRightMenu->addAction(QString());
  m_pActConvert = m_pRightMenu->addAction(QString());
  m_pActMerge = m_pRightMenu->addAction(QString());
  m_pActCastdesk = m_pRightMenu->addAction(QString());
  m_pActFisheye = m_pRightMenu->addAction(QString());
  m_pRightMenu->addSeparator();
  m_pRightMenu->addAction(m_pActSettings);
  m_pActFileInfo = m_pRightMenu->addAction(QString());

  // Holds the menus made in this method. The open, language and play-mode menus come from
  // BuildMenus and are not added here.
  m_listMenus << m_pMainMenu << m_pPlaylistMenu << m_pPlaylistDelMenu << m_pRightMenu << m_pTopMenu
              << m_pPlayControlMenu << m_pThrowFrameMenu << m_pMotionFlowMenu << m_pImageControlMenu << m_pRotateMenu
              << m_pIVSMenu << m_pScaleMenu << m_pWndSizeMenu << m_pLayoutMenu;

  // Wiring of the commands that exist.
  connect(m_pActPlayOrPause, &QAction::triggered, this, &CLumavistDlg::On_PlayOrPause);
  connect(m_pActDelFile, &QAction::triggered, this, &CLumavistDlg::On_DelSelFiles);
  connect(m_pActRemoveInvalid, &QAction::triggered, this, &CLumavistDlg::On_ClearInvalidFiles);
  connect(m_pActClearList, &QAction::triggered, this, &CLumavistDlg::On_ClearPlaylist);
  connect(m_pActFileLocation, &QAction::triggered, this, &CLumavistDlg::On_OpenCurFileFolder);
  connect(m_pActEnterKey, &QAction::triggered, this, &CLumavistDlg::On_ShowInputKeyDlg);
  connect(m_pActStop, &QAction::triggered, this, &CLumavistDlg::On_Stop);
  connect(m_pActReversePlay, &QAction::triggered, this, &CLumavistDlg::On_ReversePlay);
  connect(m_pActFrameForward, &QAction::triggered, this, &CLumavistDlg::On_FrameForward);
  connect(m_pActFrameBackward, &QAction::triggered, this, &CLumavistDlg::On_FrameBackward);
  connect(m_pActFast, &QAction::triggered, this, &CLumavistDlg::On_Fast);
  connect(m_pActSlow, &QAction::triggered, this, &CLumavistDlg::On_Slow);
  connect(m_pActRestoreSpeed, &QAction::triggered, this, &CLumavistDlg::On_RestoreCommonSpeed);
  connect(m_pActGoToBegin, &QAction::triggered, this, &CLumavistDlg::On_GoToBegin);
  connect(m_pActGoToEnd, &QAction::triggered, this, &CLumavistDlg::On_GoToEnd);
  // Qt flips a checkable action before it emits triggered, so the mark has already changed when
  // the slot runs, whether or not the command takes effect. UpdateRightMenuState sets the mark
  // from m_bMute again at the next pop-up.
  connect(m_pActMute, &QAction::triggered, this, &CLumavistDlg::On_Mute);
  connect(m_pActCapPic, &QAction::triggered, this, &CLumavistDlg::On_CapPic);
  connect(m_pActConCapPic, &QAction::triggered, this, &CLumavistDlg::On_ConCapPic);
  connect(m_pActPartZoom, &QAction::triggered, this, &CLumavistDlg::On_PartZoom);
  // One connection per group covers all its entries. The signal carries the chosen action, which
  // is what tells the entries apart.
  connect(m_pTopGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchTopMode);
  connect(m_pThrowFrameGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchThrowFrame);
  connect(m_pMotionFlowGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchMotionFlow);
  connect(m_pRotateGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchImgRotate);
  connect(m_pIVSGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_ShowIVSInfo);
  connect(m_pScaleGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchImageScaleMode);
  connect(m_pWndSizeGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchPlayWndPrecentMode);
  connect(m_pLayoutGroup, &QActionGroup::triggered, this, &CLumavistDlg::On_SwitchLayoutMode);
  // Buttons, slider, play list and display area are tested for null, so the menus can be built
  // with one of them absent. Its connection is then left out, and a later call does not add it,
  // because the method returns at the top once the menus exist.
  if (m_pBtnMainMenu) connect(m_pBtnMainMenu, &QPushButton::clicked, this, &CLumavistDlg::On_ShowMainMenu);
  if (m_pBtnListDelete) connect(m_pBtnListDelete, &QPushButton::clicked, this, &CLumavistDlg::On_ShowPlaylistDelMenu);
  if (m_pBtnCapPic) connect(m_pBtnCapPic, &QPushButton::clicked, this, &CLumavistDlg::On_CapPic);
  if (m_pBtnConCapPic) connect(m_pBtnConCapPic, &QPushButton::clicked, this, &CLumavistDlg::On_ConCapPic);
  if (m_pBtnPartZoom) connect(m_pBtnPartZoom, &QPushButton::clicked, this, &CLumavistDlg::On_PartZoom);
  if (m_pBtnFullScreen) connect(m_pBtnFullScreen, &QPushButton::clicked, this, &CLumavistDlg::On_FullScreen);
  connect(m_pActFullScreen, &QAction::triggered, this, &CLumavistDlg::On_FullScreen);
  connect(m_pActLocateTimeStamp, &QAction::triggered, this, &CLumavistDlg::On_ShowTimeStampLocateDlg);
  connect(m_pActLocateFrame, &QAction::triggered, this, &CLumavistDlg::On_ShowFrameLocateDlg);
  connect(m_pActLocateGlobalTime, &QAction::triggered, this, &CLumavistDlg::On_ShowGlobalTimeLocateDlg);
  connect(m_pActABRepeat, &QAction::triggered, this, &CLumavistDlg::On_ABRepeat);
  if (m_pProgressSlider)
    connect(m_pProgressSlider, &CustomPlayerSlider::Sig_ChangeRepeatValue, this, &CLumavistDlg::On_ChangeRepeatPointValue);
  connect(m_pActClip, &QAction::triggered, this, &CLumavistDlg::On_RightMenuSnipperClick);
  connect(m_pActConvert, &QAction::triggered, this, &CLumavistDlg::On_RightMenuFileConvertClick);
  connect(m_pActMerge, &QAction::triggered, this, &CLumavistDlg::On_RightMenuStitcherClick);
  connect(m_pActCastdesk, &QAction::triggered, this, &CLumavistDlg::On_RightMenuShubStreamClick);
  if (m_pBtnTopMode) connect(m_pBtnTopMode, &QPushButton::clicked, this, &CLumavistDlg::On_TopDisplay);
  if (m_pPlaylist) connect(m_pPlaylist, &CPlaylist::Sig_ListRButtonDown, this, &CLumavistDlg::On_ShowPlaylistRightMenu);
  connect(this, &CLumavistDlg::Sig_ShowAutoExpandWnd, this, &CLumavistDlg::On_ShowAutoExpandWnd);
  if (m_pDlgShow) {
    connect(m_pDlgShow, &CDlgShow::Sig_KeyPressEvent, this, &CLumavistDlg::On_KeyPressEvent);
    connect(m_pDlgShow, &CDlgShow::Sig_MousePressEvent, this, &CLumavistDlg::On_DlgShowMousePressEvent);
    connect(m_pDlgShow, &CDlgShow::Sig_MouseMoveEvent, this, &CLumavistDlg::On_DlgShowMouseMoveEvent);
    connect(m_pDlgShow, &CDlgShow::Sig_TopLevelChanged, this, &CLumavistDlg::On_TopLevelChanged);
    connect(m_pDlgShow, &CDlgShow::Sig_DbClickPlayWnd, this, &CLumavistDlg::On_DbClickPlayWnd);
  }

  ConnectDialogCommands();
  // Has to come after all actions are created: the tables in there use them without a null check,
  // and until this call the entries made here have empty texts.
  RetranslateContextMenus();
  return true;
}

// Before the menus exist this does nothing, and no text is lost by it, since CreateMenus calls it
// at its end. Later calls overwrite the texts in place and leave marks, enabled states and
// connections as they are.
void CLumavistDlg::RetranslateContextMenus() {
  if (!m_pRightMenu) return;
  struct Text {
    QAction* action;
    const char* key;
    const char* fallback;
  };
  // An entry added in CreateMenus needs a row here, or it appears without a text. An action shared
  // by two menus needs only one row. The array indexes must agree with those in
  // UpdateRightMenuState: m_pActRotate[1], for example, is "Turn left 90" here and is the entry
  // checked there for rotate value 0.
  const Text texts[] = {
      {m_pActSettings, "IDS_Global_Setting", "Setting"},
      {m_pActUserManual, "IDS_Global_UserManual", "User Manual"},
      {m_pActAbout, "IDS_Global_About", "About"},
      {m_pActPlayOrPause, "IDS_Global_PlayOrPause", "Play/Pause"},
      {m_pActDelFile, "IDS_MainWnd_DelFileInPlaylist", "Delete the Selected File"},
      {m_pActRemoveInvalid, "IDS_MainWnd_RemoveInvalidFiles", "Remove invalid files"},
      {m_pActClearList, "IDS_MainWnd_ClearPlaylist", "Clear the Playlist"},
      {m_pActFileLocation, "IDS_MainWnd_OpenFolderOfFile", "Open folder of file"},
      {m_pActEnterKey, "IDS_MainWnd_SetSecret", "Enter Key"},
      {m_pActFullScreen, "IDS_MainWnd_FullScreen", "Full Screen"},
      {m_pActTop[1], "IDS_MainWnd_PlayTop", "Only When Playing"},
      {m_pActTop[0], "IDS_MainWnd_NeverTop", "Never"},
      {m_pActTop[2], "IDS_MainWnd_AlwaysTop", "Always"},
      {m_pActStop, "IDS_Global_Stop", "Stop"},
      {m_pActReversePlay, "IDS_Global_BackPlay", "Reverse Play"},
      {m_pActLocateTimeStamp, "IDS_PlaySetDlg_TimeStampLocate", "Locate Time Stamp"},
      {m_pActLocateFrame, "IDS_PlaySetDlg_FrameLocate", "Locate Frame"},
      {m_pActLocateGlobalTime, "IDS_PlaySetDlg_GlobalTimeLocate", "Locate Global Time"},
      {m_pActFrameForward, "IDS_Global_NextFrame", "Forward One Frame"},
      {m_pActFrameBackward, "IDS_Global_LastFrame", "Backward One Frame"},
      {m_pActFast, "IDS_Global_SpeedUp", "Fast Forward"},
      {m_pActSlow, "IDS_Global_SpeedDown", "Slow Forward"},
      {m_pActRestoreSpeed, "IDS_Global_RestoreCommonSpeed", "Restore Common Speed"},
      {m_pActGoToBegin, "IDS_Global_GotoStart", "Back to the Opening"},
      {m_pActGoToEnd, "IDS_Global_GotoEnd", "Go to End"},
      {m_pActThrow[0], "IDS_PlaySetDlg_DonotThrowB", "Don't drop frame"},
      {m_pActThrow[1], "IDS_PlaySetDlg_ThrowB1", "Drop 1 frame"},
      {m_pActThrow[2], "IDS_PlaySetDlg_ThrowB2", "Drop 2 frame"},
      {m_pActMotionFlow[0], "IDS_MainWnd_MotionFlow_No", "No motion flow"},
      {m_pActMotionFlow[1], "IDS_MainWnd_MotionFlow_CPU", "CPU motion flow"},
      {m_pActMotionFlow[2], "IDS_MainWnd_MotionFlow_GPU", "GPU motion flow"},
      {m_pActABRepeat, "IDS_MainWnd_ABRepeat", "A-B repeat"},
      {m_pActMute, "IDS_Global_Mute", "Mute"},
      {m_pActRotate[0], "IDS_MainWnd_Turn0", "Turn 0"},
      {m_pActRotate[1], "IDS_MainWnd_TurnLeft90", "Turn left 90"},
      {m_pActRotate[2], "IDS_MainWnd_TurnRight90", "Turn right 90"},
      {m_pActRotate[3], "IDS_MainWnd_Turn180", "Turn 180"},
      {m_pActColorAdjust, "IDS_PlaySetDlg_ColorAdjust", "Color Adjustment"},
      {m_pActWatermark, "IDS_Global_Watermark", "Watermark"},
      {m_pActIVS[0], "IDS_IVS_AnaIntelData", "Intelligent Analysis"},
      {m_pActIVS[1], "IDS_IVS_MD", "Move Detect"},
      {m_pActIVS[2], "IDS_IVS_AddPos", "POS add"},
      {m_pActScale[0], "IDS_MainWnd_WHRatio_Original", "Original size"},
      {m_pActScale[1], "IDS_MainWnd_WHRatio_4_3", "4:3"},
      {m_pActScale[2], "IDS_MainWnd_WHRatio_16_9", "16:9"},
      {m_pActScale[3], "IDS_MainWnd_WHRatio_Covered", "Covered window"},
      {m_pActWndSize[0], "IDS_Global_DoubleSize", "2x"},
      {m_pActWndSize[1], "IDS_Global_NormalSize", "Original Size"},
      {m_pActWndSize[2], "IDS_Global_HalfSize", "1/2 Size"},
      {m_pActWndSize[3], "IDS_Global_QuarterSize", "1/4 Size"},
      {m_pActLayout[0], "IDS_PlayWnd_1PlayWnd", "1 window"},
      {m_pActLayout[1], "IDS_PlayWnd_4PlayWnd", "4 window"},
      {m_pActLayout[2], "IDS_PlayWnd_9PlayWnd", "9 window"},
      {m_pActLayout[3], "IDS_PlayWnd_16PlayWnd", "16 window"},
      {m_pActCapPic, "IDS_Global_Capture", "Capture"},
      {m_pActConCapPic, "IDS_Global_ContinuousCapture", "Continuous Capture"},
      {m_pActPartZoom, "IDS_Global_Part", "Partial Zoom"},
      {m_pActClip, "IDS_Global_Cut", "Cut"},
      {m_pActConvert, "IDS_Global_Convert", "Convert"},
      {m_pActMerge, "IDS_Global_Merge", "Merge"},
      {m_pActCastdesk, "IDS_Global_Castdesk", "Castdesking"},
      {m_pActFisheye, "IDS_FEC_FisheyeExpansion", "Fisheye Expansion"},
      {m_pActFileInfo, "IDS_Global_FileInfo", "File Information"},
  };
  for (const Text& t : texts) t.action->setText(Tr(t.key, t.fallback));
  struct Title {
    QMenu* menu;
    const char* key;
    const char* fallback;
  };
  // A menu's title is the text of its entry in the parent menu. The main, play-list, delete and
  // right-click menus have no row because they are only popped up directly and are not inserted in
  // another menu here.
  const Title titles[] = {
      {m_pTopMenu, "IDS_MainWnd_TopDiaplay", "Display on Top"},
      {m_pPlayControlMenu, "IDS_Global_PlayControl", "Play Control"},
      {m_pThrowFrameMenu, "IDS_MainWnd_ThrowFrame", "Throw frame"},
      {m_pMotionFlowMenu, "IDS_MainWnd_MotionFlow", "Motion flow"},
      {m_pImageControlMenu, "IDS_PlaySetDlg_ImageControl", "Image Control"},
      {m_pRotateMenu, "IDS_MainWnd_ImgTurn", "Image rotate angle"},
      {m_pIVSMenu, "IDS_Global_IVS", "VCA Info"},
      {m_pScaleMenu, "IDS_MainWnd_WHRatio", "Aspect ratio"},
      {m_pWndSizeMenu, "IDS_MainWnd_PlayWndPrecent", "Play windows precent"},
      {m_pLayoutMenu, "IDS_PlayWnd_PlayWndLayout", "Layout"},
  };
  for (const Title& t : titles) t.menu->setTitle(Tr(t.key, t.fallback));
}

// m_pOpenMenu is used without a test of its own: CreateMenus makes the main menu only once the
// open menu exists, so the check on m_pMainMenu covers it.
bool CLumavistDlg::On_ShowMainMenu() {
  if (!m_pMainMenu || !m_pBtnMainMenu) return false;
  // The open commands refuse to run during synchronised play, and the disabled submenu shows that
  // beforehand. The same menu is also shown from the right-click code and the open button, so each
  // of these paths sets the state for itself.
  m_pOpenMenu->setEnabled(!IsSyncPlay());
  // Language 1 marks Chinese and every other value marks English, so exactly one of the two is
  // checked whatever the setting holds.
  m_pActLangChinese->setChecked(m_stConfig.nLanguage == 1);
  m_pActLangEnglish->setChecked(m_stConfig.nLanguage != 1);
  // Opens one pixel below the button's lower edge. popup returns at once instead of waiting for a
  // choice, so all states must be set before this line.
  m_pMainMenu->popup(m_pBtnMainMenu->mapToGlobal(QPoint(0, m_pBtnMainMenu->height() + 1)));
  return true;
}

// Brings the shared actions in line with the play state. Most decisions follow from three flags:
// the selected window is active, the windows play in sync, or the selected window shows a network
// stream. It must run before each pop-up, because the play-list code changes some of the same
// actions.
void CLumavistDlg::UpdateRightMenuState() {
  if (!m_pRightMenu || !m_pDlgShow) return;
  CDlgShow* show = m_pDlgShow;
  const int sel = show->GetSelWndIndex();
  const bool active = IsActiveState(show->GetPlayState());
  const bool sync = IsSyncPlay();
  // A window that is not active never counts as a network stream, whatever its open type reads.
  const bool net = active && show->GetWndOpenType(sel) == 2;

  m_pOpenMenu->setEnabled(!sync);

  // Any mode other than 1 or 2 is taken as 0, so a stored 7 would mark "Never" rather than leave
  // the group without a mark.
  const int top = (m_nTopMode == 1 || m_nTopMode == 2) ? m_nTopMode : 0;
  CheckOne(m_pActTop, 3, top);
  m_pTopMenu->setEnabled(!m_bFullScreen);

  // Play modes count from 1 but the array counts from 0: mode 3 marks entry 2. Values outside 2 to
  // 4 are taken as mode 1 and mark entry 0.
  const int mode = (m_nPlayMode >= 2 && m_nPlayMode <= 4) ? m_nPlayMode : 1;
  CheckOne(m_pActPlayMode, 4, mode - 1);
  m_pPlayModeMenu->setEnabled(!sync);

  const int count = show->GetPlayWndNum();
  // The layout entries stand for 1, 4, 9 and 16 windows, so a count of 9 marks entry 2. Any other
  // count falls back to the single-window entry.
  CheckOne(m_pActLayout, 4, count == 4 ? 1 : count == 9 ? 2 : count == 16 ? 3 : 0);

  // During synchronised play or on a stream the reverse mark is not read from the display area and
  // stays as it was last set.
  if (!sync && !net) m_pActReversePlay->setChecked(show->IsBackPlay());
  m_pActMute->setChecked(m_bMute);

  bool anyActive = false;
  // Full screen depends on all windows of the layout, not just the selected one: a single active
  // window is enough. While full screen is on, the entry stays enabled even with nothing playing,
  // so the user can still leave it.
  for (int i = 0; i < count && i < 16; ++i) anyActive = anyActive || IsActiveState(show->GetWndPlayState(i));
  m_pActFullScreen->setEnabled(m_bFullScreen || anyActive);
  m_pActFullScreen->setChecked(m_bFullScreen);

  const int thr = show->GetThrowBFrameNum();
  CheckOne(m_pActThrow, 3, (thr == 1 || thr == 2) ? thr : 0);
  const int flow = show->GetMotionFlow();
  CheckOne(m_pActMotionFlow, 3, (flow == 1 || flow == 2) ? flow : 0);
  m_pActMotionFlow[2]->setVisible(false);

  const int ivs = show->GetRenderPrivateData(sel);
  // Bit i belongs to entry i: a value of 5, binary 101, checks entries 0 and 2 and clears entry 1.
  // These are the types 1, 2 and 4 that OpenFileInWnd applies again after opening.
  for (int i = 0; i < 3; ++i) m_pActIVS[i]->setChecked((ivs >> i) & 1);

  // Starts at 0 so the value is defined even if the call does not write it. Scale modes 1 to 3
  // mark entries 0 to 2; 0 and everything else mark entry 3, "Covered window".
  int scale = 0;
  show->GetImageScaleMode(sel, &scale);
  CheckOne(m_pActScale, 4, scale == 1 ? 0 : scale == 2 ? 1 : scale == 3 ? 2 : 3);

  m_pActPartZoom->setChecked(show->IsPartZoom());
  m_pActConCapPic->setChecked(show->IsConCapturing());

  // A submenu's entry in its parent is its menuAction, so that is what must be hidden. Window
  // sizes are offered only when one window fills the area, either by layout or because the
  // selected one is maximized.
  m_pWndSizeMenu->menuAction()->setVisible(count == 1 || show->IsSelWndMaximized());
  m_pLayoutMenu->menuAction()->setVisible(!sync);

  const int rot = show->GetRotateAngle();
  // The rotate values do not follow the array: 0 marks "Turn left 90", 1 "Turn right 90" and 2
  // "Turn 180". Any other value stands for no rotation and marks entry 0.
  CheckOne(m_pActRotate, 4, rot == 0 ? 1 : rot == 1 ? 2 : rot == 2 ? 3 : 0);

  // UpdatePlaylistMenuState may have hidden this shared action when the selection was not a single
  // local file. It is set again here from the selected window, and hidden only for a network
  // stream.
  m_pActPlayOrPause->setVisible(!net);
  m_pActPlayOrPause->setEnabled(!net);

  // In synchronised play these stay enabled even when the selected window itself is idle.
  for (QAction* a : {m_pActStop, m_pActReversePlay, m_pActLocateTimeStamp, m_pActLocateFrame, m_pActLocateGlobalTime,
                     m_pActFrameForward, m_pActFrameBackward, m_pActFast, m_pActSlow, m_pActRestoreSpeed,
                     m_pActGoToBegin, m_pActGoToEnd})
    a->setEnabled(active || sync);

  m_pActFisheye->setEnabled(active && !net);
  m_pActFileInfo->setEnabled(active && !net);
  // Disabling a submenu closes off everything below it, so the rotate, colour, watermark and IVS
  // entries need no enabled state of their own.
  for (QMenu* m : {static_cast<QMenu*>(m_pThrowFrameMenu), static_cast<QMenu*>(m_pMotionFlowMenu),
                   static_cast<QMenu*>(m_pImageControlMenu), static_cast<QMenu*>(m_pScaleMenu)})
    m->setEnabled(active);
  for (QAction* a : {m_pActCapPic, m_pActConCapPic, m_pActPartZoom}) a->setEnabled(active);

  // A-B repeat is offered only for a local file playing outside synchronised mode. In the other
  // cases the mark is cleared too, so none is left over from an earlier window.
  if (net || sync || !active) {
    m_pActABRepeat->setChecked(false);
    m_pActABRepeat->setEnabled(false);
  } else {
    bool aSet = false, bSet = false;
    unsigned frame = 0;
    // The mark needs both points: with only A set the entry stays unchecked. The frame numbers are
    // not used, so both calls may write to the same variable.
    show->GetRepeatAPoint(&aSet, &frame);
    show->GetRepeatBPoint(&bSet, &frame);
    m_pActABRepeat->setEnabled(true);
    m_pActABRepeat->setChecked(aSet && bSet);
  }
}

bool CLumavistDlg::ShowRightMenu() {
  if (!m_pRightMenu || !m_pDlgShow) return false;
  UpdateRightMenuState();
  m_pRightMenu->popup(QCursor::pos());
  return true;
}

// Visibility follows the selection. With two files selected, one of them encrypted, delete and key
// entry are shown while play and open folder are hidden, since those two need exactly one item
// that is not a stream.
void CLumavistDlg::UpdatePlaylistMenuState() {
  if (!m_pPlaylistMenu || !m_pPlaylist) return;
  const QList<QListWidgetItem*> items = m_pPlaylist->selectedItems();
  bool oneLocal = false;
  bool anyEncrypted = false;
  for (QListWidgetItem* item : items) {
    OpenInfo info;
    // An item without a record sets neither flag but still counts in items.size(), so delete stays
    // visible for it.
    if (!m_pPlaylist->GetItemOpenInfoByItem(item, &info)) continue;
    if (info.bEncrypted) anyEncrypted = true;
    if (items.size() == 1 && info.nMediaType != 2) oneLocal = true;
  }
  m_pActPlayOrPause->setVisible(oneLocal);
  // The right-click menu disables this shared action for a network stream; without this line it
  // could stay greyed out here.
  m_pActPlayOrPause->setEnabled(true);
  m_pActFileLocation->setVisible(oneLocal);
  m_pActDelFile->setVisible(!items.isEmpty());
  m_pActEnterKey->setVisible(anyEncrypted);
  m_pActRemoveInvalid->setVisible(true);
  m_pActClearList->setVisible(true);
}

// The position goes straight to popup, so it must be in global screen coordinates.
bool CLumavistDlg::On_ShowPlaylistRightMenu(QPoint pos) {
  if (!m_pPlaylistMenu || !m_pPlaylist) return false;
  UpdatePlaylistMenuState();
  m_pPlaylistMenu->popup(pos);
  return true;
}

bool CLumavistDlg::On_ShowPlaylistDelMenu() {
  if (!m_pPlaylistDelMenu || !m_pPlaylist || !m_pBtnListDelete) return false;
  // Set here as well as in UpdatePlaylistMenuState, because this menu can open without that method
  // having run since the selection last changed.
  m_pActDelFile->setVisible(!m_pPlaylist->selectedItems().isEmpty());
  m_pActRemoveInvalid->setVisible(true);
  m_pActClearList->setVisible(true);
  m_pPlaylistDelMenu->popup(m_pBtnListDelete->mapToGlobal(QPoint(0, m_pBtnListDelete->height() + 1)));
  return true;
}
