// The main window's construction: its set-up order, the builders of the title
// bar, task area, information area and menus, the fixed geometry, the texts
// and their re-translation, and the teardown.
#include "RecasterDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <new>

#include "CPUDetectThread.h"
#include "DeviceStream.h"
#include "FileConvertTask.h"
#include "FileCvtTableWidget.h"
#include "LangText.h"
#include "StreamCvtTableWidget.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {

// The text is looked up at the moment of the call and handed over as a plain string, so a widget
// keeps its old wording after a language change until ReTranslateUI sets it again.
QString Text(const char* key) { return FindLangText(QLatin1String(key)); }

// Creates a member only while it is null; false when it could not be made.
template <typename T, typename... Args>
bool Make(T*& member, Args&&... args) {
  // A member that already exists is kept and the arguments are ignored, so a repeated build reuses
  // it. The nothrow form gives null instead of an exception when the object's memory cannot be
  // had, and the callers turn that into a false result.
  if (!member) member = new (std::nothrow) T(std::forward<Args>(args)...);
  return member != nullptr;
}

// Deleting null does nothing and the pointer is null afterwards, so the same member can be dropped
// twice, as happens when Init fails and the destructor runs later. A deleted QObject also leaves
// its parent's child list, so the parent does not free it again.
template <typename T>
void Drop(T*& member) {
  delete member;
  member = nullptr;
}

}  // namespace

// A constructor cannot report failure, so the widgets and task objects are made in Init, whose
// result the caller has to check. Drops must be accepted here for dragEnterEvent and dropEvent to
// be called.
RecasterDlg::RecasterDlg(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  RegisterTaskMetaTypes();
  setAcceptDrops(true);
}

// DeleteWidgets goes first because it ends a running preview through m_pPreviewTask and
// m_pDeviceStream, which must still exist at that point. The detect thread is told to stop before
// its object is deleted.
RecasterDlg::~RecasterDlg() {
  DeleteWidgets();
  Drop(m_pDeviceStream);
  Drop(m_pFormatTask);
  Drop(m_pPreviewTask);
  if (m_pCpuThread) m_pCpuThread->StopDetect();
  Drop(m_pCpuThread);
}

// The steps depend on each other: ConnectSignals refuses a null sender, so the widgets must be
// complete before it. A failure from CreateWidgets onwards takes the widgets down again, while the
// three task objects stay until the destructor, and Make would reuse them on another call.
bool RecasterDlg::Init() {
  if (!Make(m_pDeviceStream)) return false;
  if (!Make(m_pFormatTask)) return false;
  if (!Make(m_pPreviewTask)) return false;
  if (!CreateWidgets()) {
    DeleteWidgets();
    return false;
  }
  if (!ConnectSignals()) {
    DeleteWidgets();
    return false;
  }
  if (!InitStyle()) {
    DeleteWidgets();
    return false;
  }
  // The processor timer was started a moment ago and first fires after 3000 ms, so one refresh is
  // made by hand.
  RefreshCpuUsage();
  UpdateButtonStates();
  // This opens the add wizard modally, so Init does not return until the wizard closes, and
  // cancelling it does not make Init fail. The path is tested here, but AddSingleFileTask passes
  // it on only while m_bPendingFile is set, so both have to be in place.
  if (!m_strPendingFile.isEmpty()) OnActionAddSingleFileClicked();
  return true;
}

// Works from the outer containers inwards, then lets the four builders fill the layouts made here.
// It returns at the first failure and leaves the half-built window as it is; the caller has to run
// DeleteWidgets, as Init does.
bool RecasterDlg::CreateWidgets() {
  // This replaces the constructor's flags rather than adding to them, so the frameless hint is
  // repeated. Qt hides a visible window when its flags change, so the call belongs before the
  // window is shown.
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint);

  if (!Make(DialogContainer) || !Make(LayoutMain)) return false;
  LayoutMain->setContentsMargins(0, 0, 0, 0);
  LayoutMain->addWidget(DialogContainer);

  if (!Make(DialogSubContainer) || !Make(LayoutContainer)) return false;
  DialogContainer->setLayout(LayoutContainer);
  // The one-pixel margins here and on LayoutSubContainer leave two nested rings around the
  // content, which therefore starts 2 pixels inside the window on each side.
  LayoutContainer->setContentsMargins(1, 1, 1, 1);
  LayoutContainer->addWidget(DialogSubContainer);

  if (!Make(LayoutSubContainer)) return false;
  DialogSubContainer->setLayout(LayoutSubContainer);
  LayoutSubContainer->setContentsMargins(1, 1, 1, 1);

  // LayoutSubContainer must exist by now because the builder adds TitleBar to it. BodyWidget is
  // added to the same vertical layout further down, and that order puts the title bar on top.
  if (!CreateTitleBar()) return false;

  // LayoutTask and LayoutInfo are created and placed empty; CreateTaskArea and CreateInfoArea only
  // fill them and would use null pointers if they ran earlier.
  if (!Make(BodyWidget, this) || !Make(LayoutBody) || !Make(LayoutTask) || !Make(LabelDivide) ||
      !Make(LayoutInfo))
    return false;
  LayoutBody->addLayout(LayoutTask);
  LayoutBody->addStretch();
  LayoutBody->addWidget(LabelDivide);
  LayoutBody->addLayout(LayoutInfo);
  LayoutBody->setContentsMargins(0, 0, 0, 0);
  LayoutBody->setSpacing(0);

  // The menus come last because CreateMenus attaches them to BtnAddItem, BtnClean and BtnMainMenu,
  // which the title bar and task area builders create.
  if (!CreateTaskArea() || !CreateInfoArea() || !CreateMenus()) return false;

  LayoutSubContainer->addWidget(BodyWidget);
  LayoutSubContainer->setSpacing(0);
  BodyWidget->setLayout(LayoutBody);
  // DialogContainer was made without a parent; installing the layout makes the dialog the parent
  // of both the layout and the container.
  setLayout(LayoutMain);

  // Needs both tables in StackTable and all the page buttons. It replaces the provisional tool and
  // player rows from the builders with those of the current page, which is the file page at start.
  UpdatePageLayout();
  InitTexts();
  SetFixedSizes();
  // startTimer returns 0 on failure, so a value below 1 means that no timer runs. The test keeps a
  // second call from starting another timer and losing the first id.
  if (m_nCpuTimerId < 1) m_nCpuTimerId = startTimer(3000);
  return true;
}

bool RecasterDlg::CreateTitleBar() {
  if (!Make(TitleBar, this) || !Make(LayoutTitle) || !Make(Icon) || !Make(LabelTitle) || !Make(CPU) ||
      !Make(LabelTitleDivide) || !Make(BtnMainMenu) || !Make(BtnMini) || !Make(BtnExit))
    return false;
  LayoutTitle->addWidget(Icon);
  LayoutTitle->addWidget(LabelTitle);
  // The stretch takes the spare width, so the icon and title stay at the left edge and whatever is
  // added after it moves to the right.
  LayoutTitle->addStretch();
  LayoutTitle->addWidget(CPU);
  LayoutTitle->addWidget(LabelTitleDivide);
  LayoutTitle->addWidget(BtnMainMenu);
  LayoutTitle->addWidget(BtnMini);
  LayoutTitle->addWidget(BtnExit);
  LayoutSubContainer->addWidget(TitleBar);
  TitleBar->setLayout(LayoutTitle);
  LayoutTitle->setContentsMargins(10, 3, 1, 3);
  return true;
}

// Fills LayoutTask from top to bottom with the tool row, the stacked tables and the start row; the
// order of the calls on LayoutTask is the order on screen.
bool RecasterDlg::CreateTaskArea() {
  if (!Make(LayoutTools) || !Make(LayoutPages)) return false;
  LayoutTask->addLayout(LayoutTools);
  LayoutTask->setSpacing(0);
  LayoutTools->setContentsMargins(8, 8, 8, 8);
  LayoutTools->addLayout(LayoutPages);
  LayoutPages->setSpacing(0);
  LayoutPages->setContentsMargins(0, 0, 0, 0);

  if (!Make(BtnLocalFile) || !Make(BtnRealStream) || !Make(BtnAddItem) || !Make(BtnAddStreamItem) ||
      !Make(BtnUpItem) || !Make(BtnDownItem) || !Make(BtnModifyPara) || !Make(BtnDeleteItem) ||
      !Make(BtnClean) || !Make(BtnCleanStreamItem))
    return false;
  LayoutPages->addWidget(BtnLocalFile);
  LayoutPages->addWidget(BtnRealStream);
  LayoutTools->addStretch();
  // Tools of both pages go into the row here, which holds only until UpdatePageLayout empties it
  // and puts back those of the current page.
  for (CSkinButton* b : {BtnAddItem, BtnAddStreamItem, BtnUpItem, BtnDownItem, BtnModifyPara,
                         BtnDeleteItem, BtnClean, BtnCleanStreamItem})
    LayoutTools->addWidget(b);

  if (!Make(StackTable)) return false;
  if (!Make(m_pFileTable)) return false;
  if (!m_pFileTable->Init()) return false;
  // The file table has to enter the stack before the stream table: UpdatePageLayout selects index
  // 0 for the file page and 1 for the stream page.
  StackTable->addWidget(m_pFileTable);
  if (!Make(m_pStreamTable)) return false;
  if (!m_pStreamTable->Init()) return false;
  StackTable->addWidget(m_pStreamTable);
  LayoutTask->addWidget(StackTable);

  if (!Make(LayoutBottom)) return false;
  LayoutTask->addLayout(LayoutBottom);
  if (!Make(CheckConvertTime) || !Make(SpinConvertTime) || !Make(LabelConvertTime) || !Make(BtnStart) ||
      !Make(BtnStop) || !Make(BtnStartStream))
    return false;
  LayoutBottom->setContentsMargins(12, 5, 9, 5);
  LayoutBottom->addWidget(CheckConvertTime);
  LayoutBottom->addWidget(LabelConvertTime);
  LayoutBottom->addWidget(SpinConvertTime);
  LayoutBottom->addStretch();
  LayoutBottom->addWidget(BtnStartStream);
  LayoutBottom->addWidget(BtnStart);
  LayoutBottom->addWidget(BtnStop);
  LayoutBottom->setSpacing(9);
  SpinConvertTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  // UpdateButtonStates does not touch this box, so it stays greyed until other code enables it.
  CheckConvertTime->setEnabled(false);
  return true;
}

// Fills LayoutInfo from top to bottom with the source and target switch, the path and seven
// description rows, the preview with its slider, and the player buttons.
bool RecasterDlg::CreateInfoArea() {
  if (!Make(LayoutView)) return false;
  LayoutInfo->addLayout(LayoutView);
  LayoutInfo->setContentsMargins(0, 0, 0, 0);
  LayoutInfo->setSpacing(0);

  if (!Make(ResourceView) || !Make(TargetView) || !Make(MiddleArrow)) return false;
  LayoutView->addWidget(ResourceView);
  LayoutView->addWidget(MiddleArrow);
  LayoutView->addWidget(TargetView);
  LayoutView->setContentsMargins(44, 15, 44, 15);
  LayoutView->setSpacing(0);

  if (!Make(PointArrow)) return false;
  LayoutInfo->addWidget(PointArrow);

  if (!Make(LayoutPara)) return false;
  LayoutInfo->addLayout(LayoutPara);
  // The arrays hold the addresses of the members, so that Make can store the new labels in them.
  // Row i pairs names[i] with values[i], so both arrays must keep the same order, and their length
  // must match LayoutRows in the header.
  QLabel** names[7] = {&LabelVideoType, &LabelCodeRate,   &LabelResolution, &LabelFrameRate,
                       &LabelAudioType, &LabelSampleRate, &LabelBitRate};
  QLabel** values[7] = {&LabelVideoTypeValue, &LabelCodeRateValue,   &LabelResolutionValue,
                        &LabelFrameRateValue, &LabelAudioTypeValue, &LabelSampleRateValue,
                        &LabelBitRateValue};
  if (!Make(LabelFilePath)) return false;
  for (int i = 0; i < 7; ++i) {
    if (!Make(*names[i]) || !Make(*values[i]) || !Make(LayoutRows[i])) return false;
    // A stretch on either side keeps the name and its value together in the middle of the row.
    LayoutRows[i]->addStretch();
    LayoutRows[i]->addWidget(*names[i]);
    LayoutRows[i]->addWidget(*values[i]);
    LayoutRows[i]->addStretch();
  }
  LayoutPara->setContentsMargins(20, 14, 19, 0);
  LayoutPara->addWidget(LabelFilePath);
  LayoutPara->addSpacing(20);
  for (int i = 0; i < 7; ++i) {
    // The gap goes in front of each row but the first, so seven rows get six gaps, 84 pixels in
    // total.
    if (i > 0) LayoutPara->addSpacing(14);
    LayoutPara->addLayout(LayoutRows[i]);
  }

  LayoutInfo->addStretch();
  if (!Make(LabelDivideRight)) return false;
  LayoutInfo->addWidget(LabelDivideRight);

  if (!Make(LayoutPreview)) return false;
  LayoutInfo->addLayout(LayoutPreview);
  if (!Make(DisplayPage) || !Make(SliderPlayProgress, Qt::Horizontal)) return false;
  // The engine draws into the surface's own X window.
  DisplayPage->setAttribute(Qt::WA_NativeWindow);
  // Events of the surface pass through this dialog's eventFilter before the surface handles them.
  DisplayPage->installEventFilter(this);
  // A provisional height: SetFixedSizes makes the surface 230 by 166 later in the same build.
  DisplayPage->setFixedSize(230, 100);
  SliderPlayProgress->setFixedWidth(230);
  SliderPlayProgress->setFixedHeight(9);
  // With an empty range the slider has nowhere to move. Setting it before ConnectSignals also
  // means that no value change reaches OnSliderChangeValue during the build.
  SliderPlayProgress->setRange(0, 0);
  LayoutPreview->addWidget(DisplayPage);
  LayoutPreview->addWidget(SliderPlayProgress);
  LayoutPreview->setContentsMargins(4, 4, 4, 4);

  if (!Make(LayoutPlayer)) return false;
  LayoutInfo->addLayout(LayoutPlayer);
  if (!Make(BtnPlay) || !Make(BtnStopPlay) || !Make(LabelPlayTime)) return false;
  LabelPlayTime->setFixedHeight(27);
  LabelPlayTime->setAlignment(Qt::AlignBottom);
  // The order and spacings of this row last until UpdatePageLayout rebuilds it, when the file page
  // starts with 15 pixels instead of 27. The margins set below are kept.
  LayoutPlayer->addSpacing(27);
  LayoutPlayer->addWidget(BtnPlay);
  LayoutPlayer->addSpacing(10);
  LayoutPlayer->addWidget(BtnStopPlay);
  LayoutPlayer->addStretch();
  LayoutPlayer->addWidget(LabelPlayTime);
  LayoutPlayer->setContentsMargins(4, 10, 4, 9);
  return true;
}

bool RecasterDlg::CreateMenus() {
  if (!Make(MenuAdd, this) || !Make(ActionSingleAdd, this) || !Make(ActionFolderAdd, this)) return false;
  MenuAdd->addAction(ActionSingleAdd);
  MenuAdd->addSeparator();
  MenuAdd->addAction(ActionFolderAdd);
  // The same menu also appears as a submenu of the context menu, through its menuAction in
  // BuildRightMenu; MenuClean is shared in the same way.
  BtnAddItem->setMenu(MenuAdd);

  if (!Make(MenuClean, this) || !Make(ActionCleanAll, this) || !Make(ActionCleanFinished, this))
    return false;
  MenuClean->addAction(ActionCleanAll);
  MenuClean->addSeparator();
  MenuClean->addAction(ActionCleanFinished);
  BtnClean->setMenu(MenuClean);

  if (!Make(MenuMain, this) || !Make(ActionSystemSet, this) || !Make(ActionUserManual, this) ||
      !Make(ActionAbout, this))
    return false;
  ActionSystemSet->setIcon(QIcon(QStringLiteral(":/Recaster/Resources/set_nor.png")));
  ActionUserManual->setIcon(QIcon(QStringLiteral(":/Recaster/Resources/yonghushouce_nor.png")));
  ActionAbout->setIcon(QIcon(QStringLiteral(":/Recaster/Resources/about_nor.png")));
  MenuMain->addAction(ActionSystemSet);
  MenuMain->addSeparator();
  MenuMain->addAction(ActionUserManual);
  MenuMain->addSeparator();
  MenuMain->addAction(ActionAbout);
  BtnMainMenu->setMenu(MenuMain);

  // MenuRight has no parent, unlike the other three menus, so it is freed by DeleteWidgets and not
  // by the dialog's child list.
  if (!Make(MenuRight) || !Make(ActionAddItem, this) || !Make(ActionModifyItem, this) ||
      !Make(ActionUpItem, this) || !Make(ActionDownItem, this) || !Make(ActionDeleteItem, this) ||
      !Make(ActionClean, this) || !Make(ActionOpenOutputFolder, this))
    return false;
  // BuildRightMenu adds the actions to the menu, so it must follow their creation.
  SetRightMenuTexts();
  BuildRightMenu();
  UpdateMenuStyles();
  return true;
}

// Shared by the build and ReTranslateUI. The pointers are used without a test, so all the context
// menu's actions and both submenus must exist. The two titles are what the submenus show as
// entries of the context menu.
void RecasterDlg::SetRightMenuTexts() {
  ActionAddItem->setText(Text("FMT_AddItem"));
  ActionModifyItem->setText(Text("FMT_ModifyItem"));
  ActionUpItem->setText(Text("FMT_UpItem"));
  ActionDownItem->setText(Text("FMT_DownItem"));
  ActionDeleteItem->setText(Text("FMT_DeleteItem"));
  ActionClean->setText(Text("FMT_Clean"));
  ActionOpenOutputFolder->setText(Text("FMT_OpenOutputFolder"));
  MenuAdd->setTitle(Text("FMT_AddItem"));
  MenuClean->setTitle(Text("FMT_Clean"));
}

void RecasterDlg::SetFixedSizes() {
  // This size does not last: the final call of this method sets 875 by 585.
  setFixedSize(1000, 800);
  Icon->setFixedSize(18, 18);
  CPU->setFixedSize(70, 16);
  LabelTitleDivide->setFixedSize(1, 20);
  for (CSkinButton* b : {BtnMini, BtnMainMenu, BtnExit}) b->setFixedSize(24, 24);
  for (CSkinButton* b : {BtnAddItem, BtnAddStreamItem, BtnUpItem, BtnDownItem, BtnModifyPara,
                         BtnDeleteItem, BtnClean, BtnCleanStreamItem})
    b->setFixedSize(27, 27);
  m_pFileTable->setFixedSize(632, 470);
  m_pStreamTable->setFixedSize(632, 470);
  // Name and value take 180 pixels, and with LayoutPara's margins of 20 and 19 that makes 219 of
  // the 238 pixel column, which leaves 19 for the spacing in the row.
  for (QLabel* l : {LabelCodeRate, LabelVideoType, LabelResolution, LabelFrameRate, LabelAudioType,
                    LabelSampleRate, LabelBitRate, LabelCodeRateValue, LabelVideoTypeValue,
                    LabelResolutionValue, LabelFrameRateValue, LabelAudioTypeValue,
                    LabelSampleRateValue, LabelBitRateValue})
    l->setFixedWidth(90);
  for (QPushButton* b : {BtnStart, BtnStop, BtnStartStream}) b->setFixedSize(68, 24);
  CheckConvertTime->setFixedSize(14, 14);
  SpinConvertTime->setFixedSize(70, 23);
  ResourceView->setFixedSize(41, 41);
  TargetView->setFixedSize(41, 41);
  MiddleArrow->setFixedSize(60, 6);
  PointArrow->setFixedSize(238, 9);
  LabelDivideRight->setFixedSize(238, 1);
  // The surface's 230 pixels and LayoutPreview's margins of 4 on both sides give 238, the same
  // width as PointArrow and LabelDivideRight. A change to one of them has to be carried to the
  // others.
  DisplayPage->setFixedSize(230, 166);
  SliderPlayProgress->setFixedSize(230, 9);
  LabelFilePath->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The two rings of margins take 4 pixels, which leaves 871 of width. The tables use 632 and the
  // information column 238, together 870, so a single pixel remains for LabelDivide and the
  // stretch beside it.
  setFixedSize(875, 585);
}

// Gives the idle wording, such as start and play, together with alignments and formats that do not
// depend on the language. A new translated text has to be added to ReTranslateUI as well, or it
// keeps the old language after a change.
void RecasterDlg::InitTexts() {
  setWindowTitle(Text("FMT_Recaster"));
  LabelTitle->setText(Text("FMT_Recaster"));
  CPU->setAlignment(Qt::AlignCenter);
  // Qt replaces %p by the percentage and leaves the last sign as it is, so a value of 42 in the
  // default range of 0 to 100 reads CPU:42%.
  CPU->setFormat(QStringLiteral("CPU:%p%"));
  BtnMainMenu->SetToolTipText(Text("FMT_MainMenu"));
  BtnMini->SetToolTipText(Text("FMT_Mini"));
  BtnExit->SetToolTipText(Text("FMT_Exit"));
  BtnLocalFile->setText(Text("FMT_LocalFile"));
  BtnRealStream->setText(Text("FMT_RealStream"));
  BtnAddItem->SetToolTipText(Text("FMT_AddItem"));
  BtnAddStreamItem->SetToolTipText(Text("FMT_AddItem"));
  BtnUpItem->SetToolTipText(Text("FMT_UpItem"));
  BtnDownItem->SetToolTipText(Text("FMT_DownItem"));
  BtnModifyPara->SetToolTipText(Text("FMT_ModifyItem"));
  BtnDeleteItem->SetToolTipText(Text("FMT_DeleteItem"));
  BtnClean->SetToolTipText(Text("FMT_Clean"));
  BtnCleanStreamItem->SetToolTipText(Text("FMT_Clean"));
  LabelConvertTime->setText(Text("FMT_AutoStop"));
  BtnStart->setText(Text("FMT_Start"));
  BtnStartStream->setText(Text("FMT_Start"));
  BtnStop->setText(Text("FMT_Stop"));
  BtnPlay->SetToolTipText(Text("FMT_Play"));
  BtnStopPlay->SetToolTipText(Text("FMT_Stop"));
  LabelPlayTime->setText(QStringLiteral("00:00:00/00:00:00"));
  LabelPlayTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ActionSingleAdd->setText(Text("FMT_SingleAdd"));
  ActionFolderAdd->setText(Text("FMT_FolderAdd"));
  ActionCleanAll->setText(Text("FMT_CleanAll"));
  ActionCleanFinished->setText(Text("FMT_CleanFinished"));
  ActionSystemSet->setText(Text("FMT_SystemSet"));
  ActionUserManual->setText(Text("FMT_UserManual"));
  ActionAbout->setText(Text("FMT_About"));
  const std::pair<QLabel*, const char*> names[] = {
      {LabelCodeRate, "FMT_CodeRate"},     {LabelVideoType, "FMT_VideoType"},
      {LabelResolution, "FMT_Resolution"}, {LabelFrameRate, "FMT_FrameRate"},
      {LabelAudioType, "FMT_AudioType"},   {LabelSampleRate, "FMT_SampleRate"},
      {LabelBitRate, "FMT_BitRate"}};
  for (const auto& n : names) {
    n.first->setText(Text(n.second));
    n.first->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  ClearMediaInfo();
}

// LabelTitle stands for the whole window here: while it is null, before the build or after
// DeleteWidgets, there is nothing to translate. Formats, alignments and the play time are left
// alone because they do not change with the language.
void RecasterDlg::ReTranslateUI() {
  if (!LabelTitle) return;
  setWindowTitle(Text("FMT_Recaster"));
  LabelTitle->setText(Text("FMT_Recaster"));
  BtnMainMenu->SetToolTipText(Text("FMT_MainMenu"));
  BtnMini->SetToolTipText(Text("FMT_Mini"));
  BtnExit->SetToolTipText(Text("FMT_Exit"));
  BtnLocalFile->setText(Text("FMT_LocalFile"));
  BtnRealStream->setText(Text("FMT_RealStream"));
  BtnAddItem->SetToolTipText(Text("FMT_AddItem"));
  BtnAddStreamItem->SetToolTipText(Text("FMT_AddItem"));
  BtnUpItem->SetToolTipText(Text("FMT_UpItem"));
  BtnDownItem->SetToolTipText(Text("FMT_DownItem"));
  BtnModifyPara->SetToolTipText(Text("FMT_ModifyItem"));
  BtnDeleteItem->SetToolTipText(Text("FMT_DeleteItem"));
  BtnClean->SetToolTipText(Text("FMT_Clean"));
  BtnCleanStreamItem->SetToolTipText(Text("FMT_Clean"));
  LabelConvertTime->setText(Text("FMT_AutoStop"));
  BtnStart->setText(Text(m_nFileCvtState == 1 ? "FMT_Pause" : "FMT_Start"));
  // One button starts and stops the stream conversion, so its wording comes from the run state;
  // fixed text would offer a start during a running conversion.
  BtnStartStream->setText(Text(m_nStreamCvtState == 1 ? "FMT_Stop" : "FMT_Start"));
  BtnStop->setText(Text("FMT_Stop"));
  BtnPlay->SetToolTipText(Text(m_bPreviewPlaying ? "FMT_Pause" : "FMT_Play"));
  BtnStopPlay->SetToolTipText(Text("FMT_Stop"));
  ActionSingleAdd->setText(Text("FMT_SingleAdd"));
  ActionFolderAdd->setText(Text("FMT_FolderAdd"));
  ActionCleanAll->setText(Text("FMT_CleanAll"));
  ActionCleanFinished->setText(Text("FMT_CleanFinished"));
  ActionSystemSet->setText(Text("FMT_SystemSet"));
  ActionUserManual->setText(Text("FMT_UserManual"));
  ActionAbout->setText(Text("FMT_About"));
  LabelCodeRate->setText(Text("FMT_CodeRate"));
  LabelVideoType->setText(Text("FMT_VideoType"));
  LabelResolution->setText(Text("FMT_Resolution"));
  LabelFrameRate->setText(Text("FMT_FrameRate"));
  LabelAudioType->setText(Text("FMT_AudioType"));
  LabelSampleRate->setText(Text("FMT_SampleRate"));
  LabelBitRate->setText(Text("FMT_BitRate"));
  SetRightMenuTexts();
  if (m_pFileTable) m_pFileTable->ReTranslateUI();
  if (m_pStreamTable) m_pStreamTable->ReTranslateUI();
  ShowMediaInfo();
  if (!m_bMediaInfoShown) ClearMediaInfo();
}

// Can be repeated, since ids return to 0 and pointers to null. Contents go before the layout or
// widget that holds them: a parent deletes its remaining children, and a pointer still kept here
// would then be deleted a second time.
void RecasterDlg::DeleteWidgets() {
  // Timers first: nothing may tick into widgets that are going.
  if (m_nPlayTimerId > 0) killTimer(m_nPlayTimerId);
  m_nPlayTimerId = 0;
  if (m_nAutoStopTimerId > 0) killTimer(m_nAutoStopTimerId);
  m_nAutoStopTimerId = 0;
  if (m_nCpuTimerId > 0) killTimer(m_nCpuTimerId);
  m_nCpuTimerId = 0;
  // A preview still playing into the surface ends before the surface goes.
  if (m_bPreviewPlaying && m_pPreviewTask) m_pPreviewTask->StopPlay();
  // One flag serves the file and the live preview and does not tell which of them is playing, so
  // the preview task and the device source are both ended.
  if (m_bPreviewPlaying && m_pDeviceStream) m_pDeviceStream->Close();
  m_bPreviewPlaying = false;
  m_bPreviewPaused = false;

  Drop(Icon);
  Drop(LabelTitle);
  Drop(LabelTitleDivide);
  Drop(CPU);
  Drop(BtnMainMenu);
  Drop(BtnMini);
  Drop(BtnExit);
  Drop(ActionSystemSet);
  Drop(ActionUserManual);
  Drop(ActionAbout);
  Drop(MenuMain);
  Drop(LayoutTitle);
  Drop(BtnLocalFile);
  Drop(BtnRealStream);
  Drop(BtnAddItem);
  Drop(BtnAddStreamItem);
  Drop(BtnUpItem);
  Drop(BtnDownItem);
  Drop(BtnModifyPara);
  Drop(BtnDeleteItem);
  Drop(BtnClean);
  Drop(BtnCleanStreamItem);
  // A box layout deletes the layouts nested in it, so the inner one must go first. The same holds
  // for LayoutRows before LayoutPara, and for LayoutTask and LayoutInfo before LayoutBody.
  Drop(LayoutPages);
  Drop(LayoutTools);
  // The file table ends a running conversion with itself: the task is
  // cancelled and its output removed.
  Drop(m_pFileTable);
  Drop(m_pStreamTable);
  // The stack is the parent of both tables, so it has to follow them.
  Drop(StackTable);
  Drop(BtnStart);
  Drop(BtnStartStream);
  Drop(BtnStop);
  Drop(CheckConvertTime);
  Drop(SpinConvertTime);
  Drop(LabelConvertTime);
  Drop(LayoutBottom);
  Drop(LayoutTask);
  Drop(LabelDivide);
  Drop(ResourceView);
  Drop(TargetView);
  Drop(MiddleArrow);
  Drop(PointArrow);
  Drop(LayoutView);
  Drop(LabelFilePath);
  for (QLabel** l : {&LabelCodeRate, &LabelVideoType, &LabelResolution, &LabelFrameRate, &LabelAudioType,
                     &LabelSampleRate, &LabelBitRate, &LabelCodeRateValue, &LabelVideoTypeValue,
                     &LabelResolutionValue, &LabelFrameRateValue, &LabelAudioTypeValue,
                     &LabelSampleRateValue, &LabelBitRateValue})
    Drop(*l);
  for (QHBoxLayout*& row : LayoutRows) Drop(row);
  Drop(LayoutPara);
  Drop(LabelDivideRight);
  Drop(DisplayPage);
  Drop(SliderPlayProgress);
  Drop(LayoutPreview);
  Drop(BtnPlay);
  Drop(BtnStopPlay);
  Drop(LabelPlayTime);
  Drop(LayoutPlayer);
  Drop(LayoutInfo);
  Drop(LayoutBody);
  Drop(ActionSingleAdd);
  Drop(ActionFolderAdd);
  Drop(MenuAdd);
  Drop(ActionCleanAll);
  Drop(ActionCleanFinished);
  Drop(MenuClean);
  Drop(TitleBar);
  Drop(BodyWidget);
  Drop(LayoutSubContainer);
  Drop(DialogSubContainer);
  Drop(LayoutContainer);
  Drop(MenuRight);
  Drop(ActionAddItem);
  Drop(ActionModifyItem);
  Drop(ActionUpItem);
  Drop(ActionDownItem);
  Drop(ActionDeleteItem);
  Drop(ActionClean);
  Drop(ActionOpenOutputFolder);
}
