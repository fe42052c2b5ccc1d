// The player's one main window: title bar, play-list panel, status bar,
// display area and control bar, and the commands that drive them.
// Each concern lives in its own source file (lumavistdlg_<concern>.cpp);
// its slots and members are grouped under the same heading here.
#pragma once
#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include "playerconfig.h"
#include "syncplaymainwnd.h"

class QAction;
class QActionGroup;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMimeData;
class QDragEnterEvent;
class QDragMoveEvent;
class QDragLeaveEvent;
class QDropEvent;
class QKeyEvent;
class QPropertyAnimation;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class QWidget;
class CCustomSlider;
class CDlgShow;
class CPlaylist;
class CPlayWndLayoutMenu;
class CToolsMenu;
class CPlayerSetDlg;
class CSkinButton;
class CWatermarkDlg;
class CustomPlayerSlider;
class AutoExpandWnd;
class PlayListSearchBar;
class QMenuEx;
class SliderTips;
class SyncPlayProgressDlg;
class SyncPlayProgressFullScreenDlg;
class Sweepview;
class TextLabel;
struct OpenInfo;
struct VCX_SYSTEM_TIME;

class CLumavistDlg;
// The one main window, parent of the message boxes that dialogs show.
extern CLumavistDlg* g_pMainDlg;

class CLumavistDlg : public QDialog, public SyncPlayMainWnd {
  Q_OBJECT
 public:
  explicit CLumavistDlg(QWidget* parent = nullptr);
  ~CLumavistDlg() override;

  // ---- start-up and life cycle (lumavistdlg.cpp)
  bool Init();
  bool LoadConfig();
  bool SaveConfig();
  void SetDefaultConfig(PlayerConfigInfo* info);
  bool LoadPlaylistFiles();
  bool UnInit();
  // Where PlayerConfig.xml and GlobalConfig.xml live: the program folder,
  // or $XDG_CONFIG_HOME/Lumavist when that is not writable. Tests point it
  // at a folder of their own.
  static QString ConfigFolder();
  static void SetConfigFolder(const QString& folder);

  // What the dialogs ask of the main window.
  int GetSelWndIndex() override;
  int GetPlayState() override;
  bool IsSyncPlay() override;

  // ---- layout (lumavistdlg_layout.cpp)
  bool SetupMainWndUI(QDialog* dialog);

  // ---- language (lumavistdlg_language.cpp)
  void LoadLanguage();
  void UpdateTipTexts();
  void RetranslateMenus();

  // ---- look, wiring and status (lumavistdlg_look.cpp)
  bool InitLook();
  bool ConnectSignals();
  bool BuildMenus();

  // ---- opening (lumavistdlg_open.cpp)
  bool OpenFileList(const QStringList& paths);
  bool OpenFileInWnd(int index, OpenInfo* info);
  bool ShowDecryptKeyDlg(QMap<QString, QString>& keys);
  bool GetOpenFileNames(QStringList& out, int max);
  bool GetFolderFileNames(QStringList& out, int max);

  // ---- play control (lumavistdlg_play.cpp)
  bool SetVolume(int value);
  bool StopWnd(int index);
  bool RePlayWnd(int index);

 public slots:
  // language
  bool On_ChangeLanguageCN_EN();
  bool On_SwitchLanguage(QAction* action);

  // look and status
  bool On_PlayerTimer();
  bool On_UpdateCtrlsState();
  bool On_ShowSearchBar();

  // play control
  bool On_GoToBegin();
  bool On_GoToEnd();
  bool On_FrameForward();
  bool On_FrameBackward();
  bool On_Fast();
  bool On_Slow();
  bool On_RestoreCommonSpeed();
  bool On_ReversePlay();
  bool On_PlayOrPause() override;
  bool On_PlayOrPauseWhenFECOpen();
  bool On_Stop();
  bool On_Mute();
  bool On_SliderSetVolume(int value);
  bool On_NetStreamStartSound(int index);
  bool On_ChangeSelectWnd(int index);
  bool On_FileRefCreated(int index);
  bool On_FilePlayEnd(int index);
  bool On_ShowPlayModeMenu();
  bool On_SwitchPlayMode(QAction* action);

  // opening and play-list commands
  bool On_OpenFiles();
  bool On_OpenFolder();
  bool On_AddFiles();
  bool On_OpenURL();
  bool On_ShowOpenMenu_OpenBtn();
  bool On_PopOpenMenu(QPoint pos);
  bool On_OpenFileInSelWnd(OpenInfo* info);
  bool On_ShowInputKeyDlg();
  bool On_DelSelFiles();
  bool On_ClearPlaylist();
  bool On_ClearInvalidFiles();
  bool On_CloseByFilePath(QString path);
  bool On_OpenCurFileFolder();
  bool On_ShowHidePlaylist();
  bool On_ClosePlaylist();

  // progress slider (lumavistdlg_slider.cpp)
  bool On_SetPlayProgress(int pos);
  bool On_PlayProgressSliderMousePress();
  bool On_PlayProgressSliderMouseRelease();
  bool On_PlayProgressSliderMouseMoveValue(bool show, QPoint pt, unsigned int value);

  // window buttons
  bool On_ShowMinimized();
  bool On_ShowMaximized();
  bool On_Exit();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Progress scale of a position: done in 64 bits so that a day-long
  // recording neither overflows nor loses its place.
  static int ProgressOf(qint64 played, qint64 total, qint64 frame, qint64 frames);
  // "%02d:%02d:%02d" of whole seconds.
  static QString TimeText(qint64 seconds);
  bool IsActiveState(int state) const { return state == 1 || state == 2; }
  void MessageBox(const char* key, const char* fallback);
  // The message for a file that would not open: its name and why.
  void TellUnplayable(const QString& path);
  // A command on the selected window's file: refused (with its message) for
  // a network stream, without a file playing or paused, or before the index.
  bool RefuseForNetStream();
  bool FileCommandAllowed();
  bool FileIndexReady();

  // ---- window state
  QPoint m_ptDragOffset;
  bool m_bMousePressed = false;
  bool m_bMaximized = false;
  QRect m_rcNormalGeometry;
  bool m_bFullScreen = false;
  bool m_bFullScreenBarsHovered = false;
  QPropertyAnimation* m_pStatusBarShowAnim = nullptr;
  QPropertyAnimation* m_pStatusBarHideAnim = nullptr;
  QPropertyAnimation* m_pCtrlBarShowAnim = nullptr;
  QPropertyAnimation* m_pCtrlBarHideAnim = nullptr;
  QPropertyAnimation* m_pSyncBarShowAnim = nullptr;
  QPropertyAnimation* m_pSyncBarHideAnim = nullptr;
  QTimer* m_pFullScreenHideTimer = nullptr;
  QTimer* m_pFullScreenMouseDetectTimer = nullptr;

  // ---- player state
  bool m_bMute = false;
  QString m_strLastOpenFolder;
  int m_nPlayMode = 1;
  int m_nTopMode = 0;
  bool m_bTopMost = false;
  int m_nBrightness = 64;
  int m_nContrast = 64;
  int m_nSaturation = 64;
  int m_nHue = 64;
  bool m_bShowPlaylist = true;
  bool m_bSliderPressed = false;
  int m_nSliderTipsTimerId = 0;
  int m_nVolume = 50;
  QTimer* m_pPlayerTimer = nullptr;
  CPlayerConfig m_PlayerConfig;
  PlayerConfigInfo m_stConfig;

  // ---- dialogs and popups made on first use
  CPlayerSetDlg* m_pPlayerSetDlg = nullptr;
  Sweepview* m_pSweepview = nullptr;
  CToolsMenu* m_pToolsMenu = nullptr;
  CPlayWndLayoutMenu* m_pPlayWndLayoutMenu = nullptr;
  CWatermarkDlg* m_pWatermarkDlg = nullptr;
  SyncPlayProgressDlg* m_pSyncPlayProgressDlg = nullptr;
  SyncPlayProgressFullScreenDlg* m_pSyncPlayProgressFullScreenDlg = nullptr;
  AutoExpandWnd* m_pAutoExpandWnd = nullptr;
  SliderTips* m_pSliderTips = nullptr;

  // ---- menus (only those the commands so far need)
  QMenuEx* m_pOpenMenu = nullptr;
  QAction* m_pActOpenFile = nullptr;
  QAction* m_pActOpenFolder = nullptr;
  QAction* m_pActOpenURL = nullptr;
  QMenuEx* m_pLanguageMenu = nullptr;
  QActionGroup* m_pLanguageGroup = nullptr;
  QAction* m_pActLangChinese = nullptr;
  QAction* m_pActLangEnglish = nullptr;
  QMenuEx* m_pPlayModeMenu = nullptr;
  QActionGroup* m_pPlayModeGroup = nullptr;
  QAction* m_pActPlayMode[4] = {};
  QList<QMenu*> m_listMenus;

  // ---- widget tree
  QVBoxLayout* verticalLayout_4 = nullptr;
  QWidget* m_pTitleBarContainer = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  TextLabel* m_pLabelTitle = nullptr;
  QSpacerItem* m_pTitleSpacer = nullptr;
  CSkinButton* m_pBtnLanguage = nullptr;
  CSkinButton* m_pBtnMainMenu = nullptr;
  CSkinButton* m_pBtnMin = nullptr;
  CSkinButton* m_pBtnMax = nullptr;
  CSkinButton* m_pBtnExit = nullptr;
  QHBoxLayout* m_pHLayoutMainClient = nullptr;
  QWidget* m_pPlaylistCtrlContainer = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QWidget* m_pListToolBarContainer = nullptr;
  QHBoxLayout* horizontalLayout_8 = nullptr;
  TextLabel* m_pLabelPlaylist = nullptr;
  QSpacerItem* m_pListSpacer = nullptr;
  CSkinButton* m_pBtnListAdd = nullptr;
  CSkinButton* m_pBtnListDelete = nullptr;
  CSkinButton* m_pBtnPlayMode = nullptr;
  CSkinButton* m_pBtnSearch = nullptr;
  QLabel* m_pLabelListBottomBorder = nullptr;
  PlayListSearchBar* m_pPlayListSearchBar = nullptr;
  CPlaylist* m_pPlaylist = nullptr;
  QWidget* m_pMainWndContainer = nullptr;
  QVBoxLayout* verticalLayout_3 = nullptr;
  QWidget* m_pStatusBarContainer = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  TextLabel* m_pLabelPlayState = nullptr;
  TextLabel* m_pLabelFileName = nullptr;
  TextLabel* m_pLabelFrameNum = nullptr;
  QSpacerItem* m_pStatusSpacer = nullptr;
  CSkinButton* m_pBtnPanoPlayer = nullptr;
  CSkinButton* m_pBtnPartZoom = nullptr;
  CSkinButton* m_pBtnCapPic = nullptr;
  CSkinButton* m_pBtnConCapPic = nullptr;
  CSkinButton* m_pBtnTopMode = nullptr;
  CSkinButton* m_pBtnFullScreen = nullptr;
  CDlgShow* m_pDlgShow = nullptr;
  QWidget* m_pCtrlBarContainer = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QWidget* m_pProgressBarContainer = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  TextLabel* m_pLabelCurTime = nullptr;
  CustomPlayerSlider* m_pProgressSlider = nullptr;
  TextLabel* m_pLabelTotalTime = nullptr;
  QWidget* m_pCtrlBtnsContainer = nullptr;
  QHBoxLayout* horizontalLayout_4 = nullptr;
  CSkinButton* m_pBtnPlaylist = nullptr;
  CSkinButton* m_pBtnOpenFiles = nullptr;
  CSkinButton* m_pBtnTools = nullptr;
  QSpacerItem* m_pCtrlSpacerLeft = nullptr;
  CSkinButton* m_pBtnReversePlay = nullptr;
  CSkinButton* m_pBtnSlow = nullptr;
  CSkinButton* m_pBtnLastFrame = nullptr;
  CSkinButton* m_pBtnPlayOrPause = nullptr;
  CSkinButton* m_pBtnStop = nullptr;
  CSkinButton* m_pBtnNextFrame = nullptr;
  CSkinButton* m_pBtnFast = nullptr;
  CSkinButton* m_pBtnSyncPlay = nullptr;
  QSpacerItem* m_pCtrlSpacerRight = nullptr;
  CSkinButton* m_pBtnMute = nullptr;
  CCustomSlider* m_pSliderSound = nullptr;
  CSkinButton* m_pBtnLayout = nullptr;

  // ==== menus, hot keys, drag and drop, picture commands
  // (lumavistdlg_menus.cpp, lumavistdlg_hotkeys.cpp, lumavistdlg_picture.cpp)
 public:
  bool CreateMenus();
  void RetranslateContextMenus();
  bool ShowRightMenu();
  // The states the right-click menu takes before it pops up.
  void UpdateRightMenuState();
  void UpdatePlaylistMenuState();
  // Volume steps of the hot keys, 0..200.
  static int VolumeStepUp(int volume);
  static int VolumeStepDown(int volume);
  bool SetTopMode(int mode);
  // full screen (lumavistdlg_fullscreen.cpp)
  bool InitFullScreenAnimations();
  bool AnimateStatusBar(bool show);
  bool AnimateCtrlBar(bool show);
  bool AnimateSyncPlayBar(bool show);
  // The default screen's rectangle, and a 250 ms "geometry" slide of a bar
  // between two of its rectangles (no parent: the shut-down deletes it).
  static QRect ScreenRect();
  static QPropertyAnimation* MakeSlide(QWidget* target, const QRect& from, const QRect& to);
  void RebindPlayWnds();
  // tool programs (lumavistdlg_tools.cpp); tests point the folder elsewhere
  bool StartToolProgram(QString program, bool bAddCurWndPlayFile);
  bool SelWndHasLocalFile();
  static QString ToolFolder();
  static void SetToolFolder(const QString& folder);
  // locate and A-B repeat (lumavistdlg_locate.cpp)
  bool SetRepeatAPoint(unsigned frame);
  bool SetRepeatBPoint(unsigned frame);
  bool UpdateRepeatMarks();
  bool LocateAllowed();
  bool RunLocateDlg(int type);
  void StartPlayForLocate();

 signals:
  void Sig_ShowAutoExpandWnd(int count, bool over);

 public slots:
  bool On_ShowMainMenu();
  bool On_ShowPlaylistRightMenu(QPoint pos);
  bool On_ShowPlaylistDelMenu();
  bool On_KeyPressEvent(QKeyEvent* event);
  bool On_ShowAutoExpandWnd(int count, bool over);
  bool On_SwitchImgRotate(QAction* action);
  bool On_SwitchThrowFrame(QAction* action);
  bool On_SwitchMotionFlow(QAction* action);
  bool On_SwitchImageScaleMode(QAction* action);
  bool On_ShowIVSInfo(QAction* action);
  bool On_SwitchPlayWndPrecentMode(QAction* action);
  bool On_SwitchLayoutMode(QAction* action);
  bool On_ChangePlayWndNum(int n);
  bool On_SwitchTopMode(QAction* action);
  bool On_TopDisplay();
  bool On_CapPic();
  bool On_ConCapPic();
  bool On_PartZoom();
  bool On_FullScreen();
  bool On_FullScreenMouseDetectTimer();
  bool On_FullScreenHideTimer();
  bool On_TopLevelChanged();
  bool On_DlgShowMousePressEvent(QMouseEvent* event);
  bool On_DlgShowMouseMoveEvent(QMouseEvent* event);
  bool On_ShowToolsDlg();
  bool On_ShowSelectMultiWndsDlg();
  bool On_ShowFileConvertDlg(bool bAddCurWndPlayFile);
  bool On_ShowStitcherDlg(bool bAddCurWndPlayFile);
  bool On_ShowSnipperDlg(bool bAddCurWndPlayFile);
  bool On_ShowCastdeskDlg(bool bAddCurWndPlayFile);
  bool On_RightMenuSnipperClick();
  bool On_RightMenuFileConvertClick();
  bool On_RightMenuStitcherClick();
  bool On_RightMenuShubStreamClick();
  bool On_ShowTimeStampLocateDlg();
  bool On_ShowFrameLocateDlg();
  bool On_ShowGlobalTimeLocateDlg();
  bool On_PlayLocate(int type, int value);
  bool On_PlayLocateByGlobalTime(VCX_SYSTEM_TIME* time);
  bool On_ABRepeat();
  bool On_ChangeRepeatPointValue(bool isA, unsigned value);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  int CountDragItems(const QMimeData* data);

  QMenuEx* m_pMainMenu = nullptr;
  QAction* m_pActSettings = nullptr;
  QAction* m_pActUserManual = nullptr;
  QAction* m_pActAbout = nullptr;
  QMenuEx* m_pPlaylistMenu = nullptr;
  QMenuEx* m_pPlaylistDelMenu = nullptr;
  QAction* m_pActPlayOrPause = nullptr;
  QAction* m_pActDelFile = nullptr;
  QAction* m_pActRemoveInvalid = nullptr;
  QAction* m_pActClearList = nullptr;
  QAction* m_pActFileLocation = nullptr;
  QAction* m_pActEnterKey = nullptr;
  QMenuEx* m_pRightMenu = nullptr;
  QAction* m_pActFullScreen = nullptr;
  QMenuEx* m_pTopMenu = nullptr;
  QActionGroup* m_pTopGroup = nullptr;
  QAction* m_pActTop[3] = {};  // modes 0, 1, 2
  QMenuEx* m_pPlayControlMenu = nullptr;
  QAction* m_pActStop = nullptr;
  QAction* m_pActReversePlay = nullptr;
  QAction* m_pActLocateTimeStamp = nullptr;
  QAction* m_pActLocateFrame = nullptr;
  QAction* m_pActLocateGlobalTime = nullptr;
  QAction* m_pActFrameForward = nullptr;
  QAction* m_pActFrameBackward = nullptr;
  QAction* m_pActFast = nullptr;
  QAction* m_pActSlow = nullptr;
  QAction* m_pActRestoreSpeed = nullptr;
  QAction* m_pActGoToBegin = nullptr;
  QAction* m_pActGoToEnd = nullptr;
  QMenuEx* m_pThrowFrameMenu = nullptr;
  QActionGroup* m_pThrowFrameGroup = nullptr;
  QAction* m_pActThrow[3] = {};  // 0, 1, 2 frames
  QMenuEx* m_pMotionFlowMenu = nullptr;
  QActionGroup* m_pMotionFlowGroup = nullptr;
  QAction* m_pActMotionFlow[3] = {};  // none, CPU, GPU
  QAction* m_pActABRepeat = nullptr;
  QAction* m_pActMute = nullptr;
  QMenuEx* m_pImageControlMenu = nullptr;
  QMenuEx* m_pRotateMenu = nullptr;
  QActionGroup* m_pRotateGroup = nullptr;
  QAction* m_pActRotate[4] = {};  // none, left 90, right 90, 180
  QAction* m_pActColorAdjust = nullptr;
  QAction* m_pActWatermark = nullptr;
  QMenuEx* m_pIVSMenu = nullptr;
  QActionGroup* m_pIVSGroup = nullptr;
  QAction* m_pActIVS[3] = {};  // analysis, motion, POS
  QMenuEx* m_pScaleMenu = nullptr;
  QActionGroup* m_pScaleGroup = nullptr;
  QAction* m_pActScale[4] = {};  // original, 4:3, 16:9, fill
  QMenuEx* m_pWndSizeMenu = nullptr;
  QActionGroup* m_pWndSizeGroup = nullptr;
  QAction* m_pActWndSize[4] = {};  // 2x, 1x, 1/2, 1/4
  QMenuEx* m_pLayoutMenu = nullptr;
  QActionGroup* m_pLayoutGroup = nullptr;
  QAction* m_pActLayout[4] = {};  // 1, 4, 9, 16
  QAction* m_pActCapPic = nullptr;
  QAction* m_pActConCapPic = nullptr;
  QAction* m_pActPartZoom = nullptr;
  QAction* m_pActClip = nullptr;
  QAction* m_pActConvert = nullptr;
  QAction* m_pActMerge = nullptr;
  QAction* m_pActCastdesk = nullptr;
  QAction* m_pActFisheye = nullptr;
  QAction* m_pActFileInfo = nullptr;
  friend class MainMenusTestAccess;
  // ==== end of menus, hot keys, drag and drop, picture commands

  // ==== full-screen and state rules (lumavistdlg_fullscreen.cpp)
 public slots:
  bool On_DbClickPlayWnd(int index);

 protected:
  // Whether any of the 16 play windows plays or is paused.
  bool AnyWndActive();
  // ==== end of full-screen and state rules

  // ==== synchronised playback (lumavistdlg_sync.cpp)
 public slots:
  bool On_SyncPlay();
  bool On_SyncPlayLocate(double precent, VCX_SYSTEM_TIME* time);

 protected:
  // Places or hides the timeline dialogs, making them on first use.
  bool ShowSyncPlayProgress(bool show);
  friend class MainSyncPlayTestAccess;
  // ==== end of synchronised playback

  // ==== dialog commands and accessors (lumavistdlg_dialogs.cpp)
 public:
  int GetLanguage();
  int GetFileTime();
  int GetPlayedTime();
  bool SetTimePos(int seconds);
  QString GetSelWndFilePath();
  // The display area asks for it by name for its volume hint.
  Q_INVOKABLE QString HotKeyToString();
  // Binds the dialog commands to their menu actions.
  bool ConnectDialogCommands();
  // Where the user manuals are: the program folder; tests point it elsewhere.
  static QString ManualFolder();
  static void SetManualFolder(const QString& folder);

 public slots:
  bool On_ShowWatermarkDlg();
  bool On_WatermarkTimer();
  bool On_ShowUserManual();
  bool On_ShowAboutDlg();
  bool On_ShowPlaySettingDlg();
  bool On_ApplyPlayerSetting();
  bool On_ShowFileInfoDlg();
  bool On_ShowColorAdjustDlg();
  bool On_AdjustSelWndColor(int brightness, int contrast, int saturation, int hue);
  // ==== end of dialog commands and accessors

  // ==== panorama hand-over (lumavistdlg_pano.cpp)
 public:
  bool ConnectPanoCommands();
 public slots:
  bool On_ShowPanoDlg(bool bAddCurWndPlayFile);
  bool On_OpenFEC();
  // ==== end of panorama hand-over

  friend class LumavistDlgTestAccess;
};
