/*
 * Builds the dialog, connects its controls to their slots and starts a recording in the play area.
 * Init must come before StartPlay: it creates the widgets, the panorama control and the timers and
 * gives the cells' window handles to the control, which StartPlay then uses to open and play the
 * file. Buttons carry ids that serve directly as mounting types, display modes or directions, so
 * one slot can handle a whole group. The window has no system frame, so moving and maximising are
 * done here, with m_bCanMove, m_bMoving and m_bMaxSize as their shared state.
 */
#include "Sweepview.h"

#include "AdjustDlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <new>

#include "Headline.h"
#include "MultimediaArea.h"
#include "OperatingArea.h"
#include "PanelStyle.h"
#include "PanoramaControl.h"
#include "PlayDlg.h"
#include "ProgressSlider.h"
#include "SubWnd.h"
#include "SweepviewInternal.h"
#include "VexLog.h"
#include "languageparser.h"
#include "playhelper.h"

namespace {

// Without a focus policy of its own the button leaves the keyboard focus where it is when clicked,
// so key presses keep going to the widget that had it.
QPushButton* ImageButton(QWidget* parent, const char* name, int size, const QString& style) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setFixedSize(size, size);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(style);
  return b;
}

}  // namespace

// Builds a title strip above a client area, which has the operating area on the left and, on the
// right, a tool strip, the play area and the playback controls. The widgets are all created with a
// parent, so Qt deletes them together with the dialog.
void Ui_Sweepview::setupUi(QDialog* d) {
  if (d->objectName().isEmpty()) d->setObjectName("Sweepview");
  d->resize(986, 582);
  // The rule selects by object name, so it applies only while the dialog is named Sweepview; a
  // dialog that arrives with another name keeps that name and misses this style.
  d->setStyleSheet("QWidget#Sweepview{\n\tbackground-color: #001c27;\n\tborder:1px solid;\n\tcolor: #cecfd0;\n}");
  auto* verticalLayout = new QVBoxLayout(d);
  verticalLayout->setObjectName("verticalLayout");
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  m_headline = new QWidget(d);
  m_headline->setObjectName("m_headline");
  m_headline->setMinimumSize(0, 35);
  // 16777215 is Qt's QWIDGETSIZE_MAX, meaning no width limit, while equal minimum and maximum
  // heights hold the strip at 35 pixels.
  m_headline->setMaximumSize(16777215, 35);
  m_headline->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  m_headline->setStyleSheet(
      "QWidget#m_headline{\n\tbackground-color: #001c27;\n\tborder:1px solid;\n\tcolor: #cecfd0;\n}\n");
  auto* horizontalLayout_3 = new QHBoxLayout(m_headline);
  horizontalLayout_3->setObjectName("horizontalLayout_3");
  horizontalLayout_3->setContentsMargins(9, 0, 9, 1);
  m_labFisheyeExp = new QLabel(m_headline);
  m_labFisheyeExp->setObjectName("m_labFisheyeExp");
  m_labFisheyeExp->setStyleSheet("color:#cecfd0;\n");
  m_labelFileName = new QLabel(m_headline);
  m_labelFileName->setObjectName("m_labelFileName");
  m_labelFileName->setStyleSheet("color:#8d9396;\n");
  m_labelFrame = new QLabel(m_headline);
  m_labelFrame->setObjectName("m_labelFrame");
  m_labelFrame->setStyleSheet("color:#8d9396;\n");
  horizontalLayout_3->addWidget(m_labFisheyeExp);
  horizontalLayout_3->addWidget(m_labelFileName);
  horizontalLayout_3->addWidget(m_labelFrame);
  // The expanding spacer takes up the free width and so pushes the two window buttons to the right
  // edge.
  horizontalLayout_3->addItem(new QSpacerItem(856, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_btnMaxSize = ImageButton(m_headline, "m_btnMaxSize", 20, ButtonStyle("max", false));
  m_btnClose = ImageButton(m_headline, "m_btnClose", 20, ButtonStyle("other/close", false));
  horizontalLayout_3->addWidget(m_btnMaxSize);
  horizontalLayout_3->addWidget(m_btnClose);
  verticalLayout->addWidget(m_headline);

  m_pClientWnd = new QWidget(d);
  m_pClientWnd->setObjectName("m_pClientWnd");
  auto* horizontalLayout_2 = new QHBoxLayout(m_pClientWnd);
  horizontalLayout_2->setObjectName("horizontalLayout_2");
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(1, 0, 1, 1);
  m_operatingarea = new OperatingArea(m_pClientWnd);
  m_operatingarea->setObjectName("m_operatingarea");
  m_operatingarea->setAutoFillBackground(true);
  horizontalLayout_2->addWidget(m_operatingarea);
  m_pDisplayArea = new QWidget(m_pClientWnd);
  m_pDisplayArea->setObjectName("m_pDisplayArea");
  auto* verticalLayout_2 = new QVBoxLayout(m_pDisplayArea);
  verticalLayout_2->setObjectName("verticalLayout_2");
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  widget = new QWidget(m_pDisplayArea);
  widget->setObjectName("widget");
  widget->setFixedHeight(35);
  widget->setStyleSheet("QWidget{\n\tbackground-color: #001c27;\n\n}\nQWidget#widget{\n\tcolor: #cecfd0;\n}\n");
  auto* horizontalLayout = new QHBoxLayout(widget);
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setContentsMargins(0, 0, 1, 0);
  horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  m_labelHints = new QLabel(widget);
  m_labelHints->setObjectName("m_labelHints");
  m_labelHints->setMinimumSize(10, 0);
  m_labelHints->setMaximumSize(16777215, 25);
  m_labelHints->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  m_labelHints->setStyleSheet("color:#8d9396;\n");
  horizontalLayout->addWidget(m_labelHints);
  horizontalLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
  m_btnAdjustDlgOpen = ImageButton(widget, "m_btnAdjustDlgOpen", 16, ButtonStyle("other/CircleAdjust", true));
  horizontalLayout->addWidget(m_btnAdjustDlgOpen);
  horizontalLayout->addItem(new QSpacerItem(6, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  m_btnCapture = ImageButton(widget, "m_btnCapture", 24, ButtonStyle("other/screen", true));
  horizontalLayout->addWidget(m_btnCapture);
  m_btnFullScreen = ImageButton(widget, "m_btnFullScreen", 24, ButtonStyle("other/magnify", true));
  horizontalLayout->addWidget(m_btnFullScreen);
  verticalLayout_2->addWidget(widget);
  widget_2 = new QWidget(m_pDisplayArea);
  widget_2->setObjectName("widget_2");
  auto* verticalLayout_4 = new QVBoxLayout(widget_2);
  verticalLayout_4->setObjectName("verticalLayout_4");
  verticalLayout_4->setSpacing(0);
  verticalLayout_4->setContentsMargins(0, 0, 0, 0);
  m_widgetPlayDlg = new CPlayDlg(widget_2);
  m_widgetPlayDlg->setObjectName("m_widgetPlayDlg");
  m_widgetPlayDlg->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  m_widgetPlayDlg->setFocusPolicy(Qt::StrongFocus);
  verticalLayout_4->addWidget(m_widgetPlayDlg);
  m_multimediaarea = new MultimediaArea(widget_2);
  m_multimediaarea->setObjectName("m_multimediaarea");
  m_multimediaarea->setAutoFillBackground(true);
  verticalLayout_4->addWidget(m_multimediaarea);
  verticalLayout_2->addWidget(widget_2);
  horizontalLayout_2->addWidget(m_pDisplayArea);
  verticalLayout->addWidget(m_pClientWnd);

  // These texts fill the labels until real ones are set; StartPlay replaces the file name.
  m_labFisheyeExp->setText(QString::fromUtf8("鱼眼展开"));
  m_labelFileName->setText("fileName");
  m_labelFrame->setText("frams");
  m_labelHints->setText("hints");
}

Sweepview::Sweepview(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {}

// The panorama control goes first among the things that use the view cells: the cells are children
// of the dialog and are destroyed after this body, so their windows still exist while the control
// shuts down. The timers are stopped at the start so that none fires into a half-released dialog.
Sweepview::~Sweepview() {
  if (m_pScheduleTimer) m_pScheduleTimer->stop();
  if (m_pRefreshTimer) m_pRefreshTimer->stop();
  if (m_pPanoramaCtrl) m_pPanoramaCtrl->StopSound();
  delete m_pCircleParam;
  delete[] m_pPressPos;
  delete[] m_pCurPos;
  delete[] m_pPTZStartPos;
  delete m_pAdjustDlg;
  m_pAdjustDlg = nullptr;
  delete m_pPanoramaCtrl;
  m_pPanoramaCtrl = nullptr;
  ReleaseRightMenu();
  delete m_pOutlineTimer;
  delete m_pScheduleTimer;
  delete m_pRefreshTimer;
  delete m_pHintsTimer;
  delete m_pUi;
}

QString Sweepview::Text(const char* key, const char* fallback) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(fallback));
  return out;
}

bool Sweepview::InitSweepview() { return Init(); }

// Returns false at the first object that cannot be created; what exists by then stays in the
// members for the destructor. A failing InitPanoramaControl is only logged, and the set-up goes
// on.
bool Sweepview::Init() {
  m_pUi = new (std::nothrow) Ui_Sweepview;
  if (!m_pUi) return false;
  m_pUi->setupUi(this);
  qDebug() << "setupUi Succ";
  InitRightMenu(this);
  m_pPanoramaCtrl = new (std::nothrow) CPanoramaControl;
  if (!m_pPanoramaCtrl) return false;
  m_pAdjustDlg = new (std::nothrow) AdjustDlg(this);
  if (!m_pAdjustDlg) return false;
  m_pOutlineTimer = new (std::nothrow) QTimer;
  m_pScheduleTimer = new (std::nothrow) QTimer;
  m_pRefreshTimer = new (std::nothrow) QTimer;
  m_pHintsTimer = new (std::nothrow) QTimer;
  if (!m_pOutlineTimer || !m_pScheduleTimer || !m_pRefreshTimer || !m_pHintsTimer) return false;
  // Needs the widgets, the panorama control, the adjust dialog and the four timers, because it
  // connects signals of all of them.
  InitConnecter();
  m_nInstallStyle = 3;
  m_nDisplayStyle = 0;
  // Cell 11 is the one that display mode 0 shows, and the one StartPlay plays into.
  m_nSubWnd = 11;
  m_nPlayState = 1;
  m_nCaptureType = 1;
  m_strFilePath = "E:/1.mp4";
  m_strCapturePath = QCoreApplication::applicationDirPath() + "/Screenshot/";
  m_nCruiseSpeed = m_nPanSpeed = m_nTiltSpeed = m_nZoomStep = 1;
  m_f180ScanOff = m_f360ScanOff = 0;
  m_pPressPos = new (std::nothrow) float[2]{0, 0};
  m_pCurPos = new (std::nothrow) float[2]{0, 0};
  m_pPTZStartPos = new (std::nothrow) float[2]{0, 0};
  if (!m_pPressPos || !m_pCurPos || !m_pPTZStartPos) return false;
  m_bMoving = m_bFullScreen = m_bCruising = false;
  if (!m_pPanoramaCtrl->InitPanoramaControl()) qDebug() << "InitPanoramaControl Fail";
  CPlayDlg* play = m_pUi->m_widgetPlayDlg;
  // Cells 8, 9 and 10 take the fisheye, panorama and 180 views and cells 0 to 7 the PTZ views.
  // Cell 11 is left out here because StartPlay passes its handle to Play.
  m_pPanoramaCtrl->SetFisheyeWnd(play->m_pSubWnd[8]->GetViewHandle());
  m_pPanoramaCtrl->SetPanoramaWnd(play->m_pSubWnd[9]->GetViewHandle());
  m_pPanoramaCtrl->Set180Wnd(play->m_pSubWnd[10]->GetViewHandle());
  for (int i = 0; i < 8; ++i) m_pPanoramaCtrl->SetPTZWnd(i, play->m_pSubWnd[i]->GetViewHandle());
  // Twelve 32-bit values give the 48 bytes that SetOutlineColors reads, four per cell. They start
  // at zero, so an entry that is not filled in stays fully transparent black.
  uint32_t colours[12] = {};
  m_pPanoramaCtrl->GetPTZColors(reinterpret_cast<uint8_t*>(colours), 12);
  InitLanguage();
  play->SetOutlineColors(reinterpret_cast<const unsigned char*>(colours), 12);
  m_pCircleParam = new (std::nothrow) tagCycleParam;
  if (!m_pCircleParam) return false;
  std::memset(m_pCircleParam, 0, sizeof(tagCycleParam));
  return true;
}

// Meant to run once per dialog: Qt keeps repeated connections, so a second run would make each
// click call its slot twice.
bool Sweepview::InitConnecter() {
  OperatingArea* op = m_pUi->m_operatingarea;
  MultimediaArea* mm = m_pUi->m_multimediaarea;
  CPlayDlg* play = m_pUi->m_widgetPlayDlg;
  // Ids: mounting types, display modes, PTZ directions.
  op->m_btnGInstallStyle->setId(op->m_btnCeiling, 3);
  op->m_btnGInstallStyle->setId(op->m_btnWall, 1);
  op->m_btnGInstallStyle->setId(op->m_btnFloor, 2);
  // The id equals the display mode, which idClicked later hands to SlotChangeView. A mode that a
  // mounting does not offer has a null button and is skipped.
  for (int mode = 0; mode <= 10; ++mode) {
    if (op->m_btnCeilingViewByMode[mode]) op->m_btnGCeilingView->setId(op->m_btnCeilingViewByMode[mode], mode);
    if (op->m_btnWallViewByMode[mode]) op->m_btnGWallView->setId(op->m_btnWallViewByMode[mode], mode);
    if (op->m_btnFloorViewByMode[mode]) op->m_btnGFloorView->setId(op->m_btnFloorViewByMode[mode], mode);
  }
  // The position in this array becomes the direction number given to SlotDealWithPTZControl: up is
  // 0, down 1, left 2, right 3, then the diagonals 4 to 7. Reordering the entries would change
  // what the buttons do.
  QPushButton* dirs[8] = {op->m_btnUp,     op->m_btnDown,    op->m_btnLeft,     op->m_btnRight,
                          op->m_btnLeftUp, op->m_btnRightUp, op->m_btnLeftDown, op->m_btnRightDown};
  for (int i = 0; i < 8; ++i) op->m_btnGPTZDirection->setId(dirs[i], i);

  connect(op->btnShowInstallWidget, &QPushButton::clicked, this, &Sweepview::SlotShowInstallWidget);
  connect(op->m_headInstallStyle, &Headline::SignalMousePressed, this, &Sweepview::SlotShowInstallWidget);
  connect(op->btnShowDisplayWidget, &QPushButton::clicked, this, &Sweepview::SlotShowDisplayWidget);
  connect(op->m_headDisplayMode, &Headline::SignalMousePressed, this, &Sweepview::SlotShowDisplayWidget);
  connect(op->btnShowCradleHeadWidget, &QPushButton::clicked, this, &Sweepview::SlotShowCradleHeadWidget);
  connect(op->m_headPTZControl, &Headline::SignalMousePressed, this, &Sweepview::SlotShowCradleHeadWidget);
  // Once: one click is one step.
  connect(op->m_btnGPTZDirection, &QButtonGroup::idClicked, this,
          &Sweepview::SlotDealWithPTZControl);
  // A press that jumps the handle and a drag arrive through different signals, so both are
  // connected to the same slot.
  connect(op->m_sliderCruiseSpeed, &ProgressSlider::SignalMousePressed, this,
          &Sweepview::SlotOnSliderChangeCruiseSpeed);
  connect(op->m_sliderCruiseSpeed, &QSlider::sliderMoved, this, &Sweepview::SlotOnSliderChangeCruiseSpeed);
  // The pan and tilt sliders use valueChanged, so their slots also run when code changes the
  // value, not just when the user moves the handle.
  connect(op->m_sliderPanSpeed, &QSlider::valueChanged, this, &Sweepview::SlotOnSliderChangePanSpeed);
  connect(op->m_sliderTiltSpeed, &QSlider::valueChanged, this, &Sweepview::SlotOnSliderChangeTiltSpeed);
  for (CSubWnd* w : play->m_pSubWnd) {
    connect(w, &CSubWnd::SignalMouseMove, this, &Sweepview::SlotSubWndMoveMouse);
    connect(w, &CSubWnd::SignalLeftBtnDown, this, &Sweepview::SlotSubWndLeftBtnDown);
    connect(w, &CSubWnd::SignalLeftBtnUp, this, &Sweepview::SlotSubWndLeftBtnUp);
  }
  connect(op->m_btnGInstallStyle, &QButtonGroup::idClicked, this,
          &Sweepview::SlotSetInstallStyle);
  // The three groups can share a slot because their ids are display modes in each of them.
  for (QButtonGroup* g : {op->m_btnGCeilingView, op->m_btnGWallView, op->m_btnGFloorView})
    connect(g, &QButtonGroup::idClicked, this, &Sweepview::SlotChangeView);
  connect(op->m_btnAutoCruise, &QPushButton::clicked, this, &Sweepview::SlotAutoCruise);
  connect(mm->m_btnPlayPlayPause, &QPushButton::clicked, this, &Sweepview::SlotPlayPause);
  connect(mm->m_btnPlayStop, &QPushButton::clicked, this, &Sweepview::SlotPlayStop);
  connect(mm->m_btnPlayStep, &QPushButton::clicked, this, &Sweepview::SlotPlayStep);
  connect(mm->m_btnPlayStepBack, &QPushButton::clicked, this, &Sweepview::SlotPlayStepback);
  connect(mm->m_btnPlayFast, &QPushButton::clicked, this, &Sweepview::SlotPlayFast);
  connect(mm->m_btnPlaySlow, &QPushButton::clicked, this, &Sweepview::SlotPlaySlow);
  for (QPushButton* b : {op->m_btnCeiling, op->m_btnWall, op->m_btnFloor})
    connect(b, &QPushButton::clicked, this, &Sweepview::SlotSetInstallIcon);
  for (int mode = 0; mode <= 10; ++mode) {
    if (op->m_btnCeilingViewByMode[mode])
      connect(op->m_btnCeilingViewByMode[mode], &QPushButton::clicked, this, &Sweepview::SlotSetCeilingIcon);
    if (op->m_btnWallViewByMode[mode])
      connect(op->m_btnWallViewByMode[mode], &QPushButton::clicked, this, &Sweepview::SlotSetWallIcon);
    if (op->m_btnFloorViewByMode[mode])
      connect(op->m_btnFloorViewByMode[mode], &QPushButton::clicked, this, &Sweepview::SlotSetFloorIcon);
  }
  // Choosing a mounting also runs the icon slots of the other two: m_btnWall, for example, runs
  // SlotSetCeilingIcon and SlotSetFloorIcon, but not SlotSetWallIcon.
  connect(op->m_btnWall, &QPushButton::clicked, this, &Sweepview::SlotSetCeilingIcon);
  connect(op->m_btnFloor, &QPushButton::clicked, this, &Sweepview::SlotSetCeilingIcon);
  connect(op->m_btnFloor, &QPushButton::clicked, this, &Sweepview::SlotSetWallIcon);
  connect(op->m_btnCeiling, &QPushButton::clicked, this, &Sweepview::SlotSetWallIcon);
  connect(op->m_btnCeiling, &QPushButton::clicked, this, &Sweepview::SlotSetFloorIcon);
  connect(op->m_btnWall, &QPushButton::clicked, this, &Sweepview::SlotSetFloorIcon);
  connect(m_pUi->m_btnAdjustDlgOpen, &QPushButton::clicked, this, &Sweepview::SlotOpenAdjustDlg);
  connect(m_pAdjustDlg, &AdjustDlg::SignalSetCirclePrama, this, &Sweepview::SlotSetCirclePrama);
  connect(m_pUi->m_btnClose, &QPushButton::clicked, this, &QDialog::close);
  connect(mm->m_btnOperWiget, &QPushButton::clicked, this, &Sweepview::SlotShowOperWidget);
  connect(mm->m_btnVoice, &QPushButton::clicked, this, &Sweepview::SlotSetVoiceState);
  connect(mm->m_sliderVoice, &ProgressSlider::SignalMousePressed, this, &Sweepview::SlotOnVoiceBarMove);
  connect(mm->m_sliderVoice, &QSlider::sliderMoved, this, &Sweepview::SlotOnVoiceBarMove);
  connect(m_pScheduleTimer, &QTimer::timeout, this, &Sweepview::SlotGetScheduleTimer);
  connect(m_pRefreshTimer, &QTimer::timeout, this, &Sweepview::SlotRefreshTimer);
  // A seek has three stages, each with its own slot: the press that jumps the handle, the moves
  // while it is held, and the release.
  connect(mm->m_sliderProgressBar, &ProgressSlider::SignalMousePressed, this, &Sweepview::SlotOnProgBarPressed);
  connect(mm->m_sliderProgressBar, &QSlider::sliderMoved, this, &Sweepview::SlotOnProgBarMove);
  connect(mm->m_sliderProgressBar, &ProgressSlider::SignalMouseRelessed, this, &Sweepview::SlotOnProgBarRelease);
  connect(m_pUi->m_btnFullScreen, &QPushButton::clicked, this, &Sweepview::SlotSetFullScreen);
  // The play area merely asks for full screen, on Escape or on a double-click in a view shown
  // alone; the request takes the same path as the button.
  connect(play, &CPlayDlg::SignalSetFullScreen, this, &Sweepview::SlotSetFullScreen);
  for (CSubWnd* w : play->m_pSubWnd) connect(w, &CSubWnd::SignalSetPTZZoom, this, &Sweepview::SlotSetPTZZoom);
  connect(op->m_btnEnlarge, &QPushButton::clicked, this, &Sweepview::SlotOnBtnEnlarge);
  connect(op->m_btnShrink, &QPushButton::clicked, this, &Sweepview::SlotOnBtnShrink);
  connect(m_pUi->m_btnCapture, &QPushButton::clicked, this, &Sweepview::SlotOnBtnCapture);
  connect(m_pHintsTimer, &QTimer::timeout, this, &Sweepview::SlotPlayHintsOntimer);
  connect(m_pOutlineTimer, &QTimer::timeout, this, &Sweepview::SlotHideOutlineByTimer);
  connect(m_pPanoramaCtrl, &CPanoramaControl::SignalSetHideOutlionTimer, this, &Sweepview::SlotCruiseStopped);
  // The hot keys lead to the same slots as the on-screen buttons, so a change to a slot affects
  // both ways of control.
  connect(play, &CPlayDlg::ZQ_SignalPlayPause, this, &Sweepview::SlotPlayPause);
  connect(play, &CPlayDlg::ZQ_SignalPlayStop, this, &Sweepview::SlotPlayStop);
  connect(play, &CPlayDlg::ZQ_SignalPlayStep, this, &Sweepview::SlotPlayStep);
  connect(play, &CPlayDlg::ZQ_SignalStepback, this, &Sweepview::SlotPlayStepback);
  connect(play, &CPlayDlg::ZQ_SignalPlayFast, this, &Sweepview::SlotPlayFast);
  connect(play, &CPlayDlg::ZQ_SignalPlaySlow, this, &Sweepview::SlotPlaySlow);
  connect(play, &CPlayDlg::ZQ_SignalCapture, this, &Sweepview::SlotOnBtnCapture);
  connect(play, &CPlayDlg::ZQ_SignalFullScreen, this, &Sweepview::SlotSetFullScreen);
  connect(play, &CPlayDlg::ZQ_SignalVoiceUp, this, &Sweepview::SlotVoiceUp);
  connect(play, &CPlayDlg::ZQ_SignalVoiceDown, this, &Sweepview::SlotVoiceDown);
  connect(play, &CPlayDlg::ZQ_SignalExit, this, &Sweepview::SlotExit);
  connect(m_pUi->m_btnMaxSize, &QPushButton::clicked, this, &Sweepview::SlotSetMaxSize);
  return true;
}

// Requires a successful Init. An empty file or capture folder keeps the value already stored. A
// failure returns false without undoing earlier steps: if Play fails, for instance, the path, key
// and file name are already set, but the hot keys are not and the timers have not been started.
bool Sweepview::StartPlay(QString file, QString captureFolder, int captureFormat, int* hotKeys, int hotKeyCount,
                          bool encrypted, QString key, int) {
  if (!m_pPanoramaCtrl || !m_pUi) return false;
  if (!file.isEmpty()) m_strFilePath = file;
  if (!captureFolder.isEmpty()) m_strCapturePath = captureFolder;
  m_nCaptureType = captureFormat;
  // The key's bytes as the recorders hold them.
  m_pPanoramaCtrl->OpenFile(m_strFilePath, encrypted, CPlayHelper::StreamKeyBytes(key));
  m_bEncrypted = encrypted;
  m_strKey = key;
  m_pUi->m_labelFileName->setText(QFileInfo(m_strFilePath).fileName());
  if (!m_pPanoramaCtrl->Play(m_pUi->m_widgetPlayDlg->m_pSubWnd[11]->GetViewHandle())) return false;
  SetHotkey(hotKeys, hotKeyCount);
  if (!m_pPanoramaCtrl->EnableFEC()) return false;
  int w = 0, h = 0;
  // The size itself is not used; a failed query ends the start before a view is chosen or a timer
  // runs.
  if (!m_pPanoramaCtrl->GetPictureSize(&w, &h)) return false;
  // Calls the slot directly, as a click on the button with id 0 would, to begin in display mode 0.
  SlotChangeView(0);
  // Intervals are in milliseconds: SlotGetScheduleTimer runs about twice a second, while
  // SlotRefreshTimer is due every 10 ms.
  m_pScheduleTimer->start(500);
  m_pRefreshTimer->start(10);
  setFocus();
  return true;
}

// ---- window frame

void Sweepview::mousePressEvent(QMouseEvent* event) {
  // A drag starts only with the left button on the title strip, and not while the window is
  // maximised, since m_bCanMove is false then. The strip is compared in global coordinates because
  // the event gives the cursor's global position.
  if (m_bCanMove && event->button() == Qt::LeftButton && !m_bMoving && m_pUi && m_pUi->m_headline) {
    const QRect bar(m_pUi->m_headline->mapToGlobal(QPoint(0, 0)), m_pUi->m_headline->size());
    if (bar.contains(event->globalPos())) {
      m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
      m_bMoving = true;
    }
  }
  QDialog::mousePressEvent(event);
}

void Sweepview::mouseMoveEvent(QMouseEvent* event) {
  // The stored offset keeps the grabbed spot under the cursor. With the window at (100, 50) and a
  // press at (300, 60) the offset is (200, 10), so a cursor at (350, 90) moves the window to (150,
  // 80).
  if (m_bCanMove && event->buttons() != Qt::NoButton && m_bMoving) move(event->globalPos() - m_ptDragOffset);
  QDialog::mouseMoveEvent(event);
}

void Sweepview::mouseReleaseEvent(QMouseEvent* event) {
  m_bMoving = false;
  QDialog::mouseReleaseEvent(event);
}

// Qt delivers press, release and then the double-click, so the release has already cleared
// m_bMoving. The base handler is left out on purpose of order: by default it treats the event as
// another press, which would start a drag.
void Sweepview::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_bMoving || !m_pUi) return;
  const QRect bar(m_pUi->m_headline->mapToGlobal(QPoint(0, 0)), m_pUi->m_headline->size());
  if (bar.contains(event->globalPos())) SlotSetMaxSize();
}

// Maximises by setting the geometry, so Qt's own window state does not change and m_bMaxSize is
// the record of it. The target is the primary screen's available area, which leaves out space
// reserved for task bars, whichever screen the window is on.
bool Sweepview::SlotSetMaxSize() {
  if (!m_pUi) return false;
  if (m_bMaxSize) {
    setGeometry(m_rcNormal);
    m_bMaxSize = false;
    m_pUi->m_btnMaxSize->setStyleSheet(ButtonStyle("max", false));
    m_bCanMove = true;
  } else {
    // Must be read before setGeometry below, or the size and place to return to would be lost.
    m_rcNormal = geometry();
    setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    m_bMaxSize = true;
    m_pUi->m_btnMaxSize->setStyleSheet(ButtonStyle("restore", false));
    m_bCanMove = false;
  }
  return true;
}

// The flag, not the widget, holds the state: it is flipped and then applied to the panel and its
// arrow. It therefore has to agree with the panel's visibility at the start, or the first click
// would change nothing. The two slots below work the same way.
bool Sweepview::SlotShowInstallWidget() {
  m_bInstallShown = !m_bInstallShown;
  m_pUi->m_operatingarea->m_widgetInstall->setVisible(m_bInstallShown);
  m_pUi->m_operatingarea->btnShowInstallWidget->setStyleSheet(
      QString("QPushButton{border-image: url(:/images/other/%1.png);}").arg(m_bInstallShown ? "up" : "down"));
  return true;
}

bool Sweepview::SlotShowDisplayWidget() {
  m_bDisplayShown = !m_bDisplayShown;
  m_pUi->m_operatingarea->m_widgetDisplay->setVisible(m_bDisplayShown);
  m_pUi->m_operatingarea->btnShowDisplayWidget->setStyleSheet(
      QString("QPushButton{border-image: url(:/images/other/%1.png);}").arg(m_bDisplayShown ? "up" : "down"));
  return true;
}

bool Sweepview::SlotShowCradleHeadWidget() {
  m_bCradleHeadShown = !m_bCradleHeadShown;
  m_pUi->m_operatingarea->m_widgetCradleHead->setVisible(m_bCradleHeadShown);
  m_pUi->m_operatingarea->btnShowCradleHeadWidget->setStyleSheet(
      QString("QPushButton{border-image: url(:/images/other/%1.png);}").arg(m_bCradleHeadShown ? "up" : "down"));
  return true;
}

// The icon and tooltip describe what the next click will do, so a visible control list gets the
// text for hiding it.
bool Sweepview::SlotShowOperWidget() {
  m_bOperShown = !m_bOperShown;
  m_pUi->m_operatingarea->setVisible(m_bOperShown);
  QPushButton* b = m_pUi->m_multimediaarea->m_btnOperWiget;
  if (m_bOperShown) {
    b->setStyleSheet(ButtonStyle("PlayComponent/list-hide", false));
    b->setToolTip(Text("IDS_MainWnd_HidePlaylist", "Hide Control List"));
  } else {
    b->setStyleSheet(ButtonStyle("PlayComponent/list-show", false));
    b->setToolTip(Text("IDS_MainWnd_ShowPlaylist", "Show Control List"));
  }
  return true;
}

bool Sweepview::SlotExit() {
  close();
  return true;
}

// Expects screen coordinates. popup returns at once without waiting for a choice, and nothing
// happens if the menu could not be created.
bool Sweepview::SlotPopRightMenu(QPoint ptGlobelPos) {
  if (m_pRightMenu) m_pRightMenu->popup(ptGlobelPos);
  return true;
}

// All parts are created before any is added to a menu, so a failed allocation leaves the menus
// empty. The objects made so far remain in the members, where ReleaseRightMenu finds them.
bool Sweepview::InitRightMenu(Sweepview* parent) {
  m_pRightMenu = new (std::nothrow) QMenu(parent);
  if (!m_pRightMenu) return false;
  m_pMenuAction = new (std::nothrow) QAction(parent);
  m_pSubMenu1 = new (std::nothrow) QMenu(parent);
  if (!m_pMenuAction || !m_pSubMenu1) return false;
  // The loop variable is a reference, so the new action is stored in the member array itself and
  // can be released from there.
  for (QAction*& a : m_pSubMenu1Actions)
    if (!(a = new (std::nothrow) QAction(parent))) return false;
  m_pSubMenu2 = new (std::nothrow) QMenu(parent);
  if (!m_pSubMenu2) return false;
  for (QAction*& a : m_pSubMenu2Actions)
    if (!(a = new (std::nothrow) QAction(parent))) return false;
  for (QAction* a : m_pSubMenu1Actions) m_pSubMenu1->addAction(a);
  for (QAction* a : m_pSubMenu2Actions) m_pSubMenu2->addAction(a);
  m_pRightMenu->addAction(m_pMenuAction);
  m_pRightMenu->addMenu(m_pSubMenu1);
  m_pRightMenu->addMenu(m_pSubMenu2);
  return true;
}

// The menus and actions also have the dialog as parent; deleting them here removes them from it,
// so it does not delete them again. Null entries from an incomplete InitRightMenu are harmless to
// delete, and clearing the pointers lets this be called twice.
void Sweepview::ReleaseRightMenu() {
  delete m_pMenuAction;
  m_pMenuAction = nullptr;
  for (QAction*& a : m_pSubMenu1Actions) {
    delete a;
    a = nullptr;
  }
  for (QAction*& a : m_pSubMenu2Actions) {
    delete a;
    a = nullptr;
  }
  delete m_pRightMenu;
  m_pRightMenu = nullptr;
  delete m_pSubMenu1;
  m_pSubMenu1 = nullptr;
  delete m_pSubMenu2;
  m_pSubMenu2 = nullptr;
}
