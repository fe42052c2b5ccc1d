// Snipper's window: set-up, texts, pictures, pages and release.
#include "snipperdlg.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <new>

#include "cutadjustbar.h"
#include "globalcfghelper.h"
#include "languageparser.h"
#include "messagebox.h"
#include "qprogressbarex.h"
#include "skinbutton.h"
#include "themedcontrols.h"

namespace {

// Creates a part and reports whether the memory was there. Returning a bool lets creations be
// chained with ||, where the first failure stops the chain and the parts after it stay null.
template <typename T, typename... Args>
bool Make(T*& part, Args&&... args) {
  part = new (std::nothrow) T(std::forward<Args>(args)...);
  return part != nullptr;
}

// Deleting null does nothing, so this also serves a window that was only partly built. Clearing
// the pointer makes a second release harmless.
template <typename T>
void Release(T*& part) {
  delete part;
  part = nullptr;
}

// No member keeps the spacers: addItem hands them to the layout, which deletes them when it goes.
QSpacerItem* HSpacer() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }
QSpacerItem* VSpacer() { return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding); }

// An equal minimum and maximum take the height out of the layout's hands.
void FixHeight(QWidget* w, int h) {
  w->setMinimumHeight(h);
  w->setMaximumHeight(h);
}

void FixWidth(QWidget* w, int width) {
  w->setMinimumWidth(width);
  w->setMaximumWidth(width);
}

const QColor kLabelColour(152, 158, 160);
const QColor kGreyText(193, 196, 200);
const QColor kWhite(255, 255, 255);

// The rules select by object name, so they take effect only while InitCtrl gives the edit this
// very name. Focus and hover swap the grey frame for the blue one.
const char kEditStyle[] =
    "#m_pEditDstFilePath{background: rgb(0, 28, 39); border: 2px solid gray;"
    "border-image: url(:/Resources/LineEdit_Normal.png);"
    "selection-background-color: rgb(51, 153, 255); selection-color: white; color: rgb(37, 37, 37);}"
    "#m_pEditDstFilePath:focus{border-image: url(:/Resources/LineEdit_Hover.png);}"
    "#m_pEditDstFilePath:hover{border-image: url(:/Resources/LineEdit_Hover.png);}";

}  // namespace

CSnipperDlg::CSnipperDlg(QWidget* parent) : CustomDialog(parent) {}

CSnipperDlg::~CSnipperDlg() {
  // A clip still running reads this window's paths: stop it and wait first.
  if (m_cutThread.isRunning()) {
    // The flag is raised before the library is told to stop, so it already stands when the clip
    // call returns. The handle is tested because a running thread need not have one yet.
    m_bStopCut = true;
    if (m_hCliplib) CLIPLIB_Stop(m_hCliplib);
    m_cutThread.wait();
  }
  // The engine draws into the surface's X window from its own thread: the
  // file is closed before that window goes with the widgets.
  if (m_previewPlayer.GetPlayState() != 0) m_previewPlayer.CloseFile();
  // Comes last, when neither the clip thread nor the player still needs the widgets.
  UnInitCtrl();
}

QString CSnipperDlg::Text(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
}

// The title always uses the same key; callers choose only its fallback text.
void CSnipperDlg::Message(const char* key, const char* fallback, const char* titleFallback) {
  CustomMessageBox::MsgBox(this, Text("IDS_Global_Information", titleFallback), Text(key, fallback), 2);
}

QFont CSnipperDlg::ButtonFont(int size) const {
  return QFont(CLanguageParser::CurrentLanguageTypeStr(), size);
}

void CSnipperDlg::SetButtonText(CSkinButton* button, const char* key, const char* fallback, QColor colour,
                                int size) {
  if (!button) return;
  // All four colour arguments get the same colour, so the caption does not change with the
  // button's state.
  button->SetCenterWndText(Text(key, fallback), ButtonFont(size), colour, colour, colour, colour);
}

QString CSnipperDlg::FormatTime(unsigned nSeconds) {
  // The operators run left to right: 3725 seconds give 1 hour, 3725 % 3600 / 60 = 2 minutes and 5
  // seconds, so 01:02:05. Hours do not wrap: 360000 seconds give 100:00:00.
  return QString::asprintf("%02u:%02u:%02u", nSeconds / 3600, nSeconds % 3600 / 60, nSeconds % 60);
}

bool CSnipperDlg::LoadLanguage() {
  m_nLanguageType = 2;
  m_nLanguageType = GlobalCfgHelper::StartLanguage();
  return true;
}

// Each step needs the one before: SetupUI supplies the client container, InitCtrl fills it, and
// texts, pictures and signals need the finished widgets. A failed step returns false and leaves
// what was built to the destructor. The caller in main shows the window in either case.
bool CSnipperDlg::Init(bool bHasLanguage, int nLanguage) {
  // A language of 0 or below counts as not given and falls back to the configured one.
  if (bHasLanguage && nLanguage > 0)
    m_nLanguageType = nLanguage;
  else
    LoadLanguage();
  if (!CustomDialog::SetupUI(this) || !m_pClientContainer) return false;
  if (!InitCtrl(m_pClientContainer) || !InitTexts() || !InitBkgs() || !ConnectSignals()) return false;

  // Changing the flags hides a window that is already visible, so this belongs before the caller's
  // show.
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
  const QString title = Text("IDS_Global_Cut", "Cut");
  SetTitleText(title);
  setWindowTitle(title);
  if (m_pLabelIcon) {
    m_pLabelIcon->setFixedSize(18, 18);
    m_pLabelIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/Snipper_TitleIcon.png"))
                                .scaled(18, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  setFixedSize(657, 627);
  ShowPage(0);
  // Hidden by its own call, the label stays hidden when ShowPage(1) shows its page, until
  // something shows it explicitly.
  m_pLabelCutting->hide();
  // Creating the bar does not build its children; this call does. Without it the bar would neither
  // paint nor react to the mouse.
  m_pRulerContainer->InitCtrl();
  // A new bar is already disabled, so this changes nothing and causes no repaint; the first
  // picture comes with the bar's resize event.
  m_pRulerContainer->SetDisable(true);
  const QString zero = FormatTime(0);
  m_pLabelBeginTime->setText(zero);
  m_pLabelBeforeFileTime->setText(zero);
  m_pLabelCuttingFileTime->setText(zero);
  m_pLabelEndTime->setText(zero);
  CustomDialog::SetAllowEscClose(false);
  return true;
}

// Builds the tree from the outside in: a container, its layout, then its children, since each
// needs its parent at creation. The outer layout stacks the preview surface above three pages, of
// which ShowPage leaves one visible. On failure the rest stays null, which UnInitCtrl can handle.
bool CSnipperDlg::InitCtrl(QWidget* pParent) {
  if (!pParent) return false;
  if (!Make(verticalLayout, pParent)) return false;
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  // The preview surface: the engine draws into its own X window.
  if (!Make(m_pDisplayWnd, pParent)) return false;
  m_pDisplayWnd->setObjectName(QStringLiteral("m_pDisplayWnd"));
  // A child widget normally shares its parent's window; this attribute gives the surface a window
  // of its own to hand to the engine.
  m_pDisplayWnd->setAttribute(Qt::WA_NativeWindow);
  m_pDisplayWnd->setMinimumHeight(150);
  // The window watches the surface's events from here on; UnInitCtrl takes the filter off again
  // before it deletes widgets.
  m_pDisplayWnd->installEventFilter(this);
  verticalLayout->addWidget(m_pDisplayWnd);
  if (!Make(m_pDisplayWndHLayout, m_pDisplayWnd)) return false;
  m_pDisplayWndHLayout->setSpacing(0);
  m_pDisplayWndHLayout->setContentsMargins(0, 0, 0, 0);
  if (!Make(m_pStartPageContainer, m_pDisplayWnd)) return false;
  m_pStartPageContainer->setObjectName(QStringLiteral("m_pStartPageContainer"));
  m_pDisplayWndHLayout->addWidget(m_pStartPageContainer);
  if (!Make(m_pStartPageVLayout, m_pStartPageContainer)) return false;
  m_pStartPageVLayout->setContentsMargins(0, 0, 0, 0);
  // Together with the spacer added at the end, this centres the icon and the button vertically;
  // the pairs of horizontal spacers do the same across.
  m_pStartPageVLayout->addItem(VSpacer());
  // The chain runs from left to right, so the container exists before the layout and the icon that
  // name it as parent. In another order they would get a null parent.
  if (!Make(m_pStartIconContainer, m_pStartPageContainer) || !Make(m_pStartIconHLayout, m_pStartIconContainer) ||
      !Make(m_pStartIcon, m_pStartIconContainer))
    return false;
  m_pStartIconHLayout->setContentsMargins(0, 0, 0, 0);
  m_pStartIconHLayout->addItem(HSpacer());
  m_pStartIconHLayout->addWidget(m_pStartIcon);
  m_pStartIconHLayout->addItem(HSpacer());
  m_pStartPageVLayout->addWidget(m_pStartIconContainer);
  if (!Make(m_pOpenFileBtnContainer, m_pStartPageContainer) ||
      !Make(m_pOpenFileBtnHLayout, m_pOpenFileBtnContainer) || !Make(m_pBtnStartOpenFile, m_pOpenFileBtnContainer))
    return false;
  m_pOpenFileBtnHLayout->setContentsMargins(0, 0, 0, 0);
  m_pBtnStartOpenFile->setMinimumWidth(80);
  m_pOpenFileBtnHLayout->addItem(HSpacer());
  m_pOpenFileBtnHLayout->addWidget(m_pBtnStartOpenFile);
  m_pOpenFileBtnHLayout->addItem(HSpacer());
  m_pStartPageVLayout->addWidget(m_pOpenFileBtnContainer);
  m_pStartPageVLayout->addItem(VSpacer());

  // Page 0: the range, the steps, preview and clip, the source and the output.
  if (!Make(m_pCtrlBarContainer_Brfore, pParent)) return false;
  m_pCtrlBarContainer_Brfore->setObjectName(QStringLiteral("m_pCtrlBarContainer_Brfore"));
  // The three pages share the height of 140, so the preview keeps its size when the page changes.
  FixHeight(m_pCtrlBarContainer_Brfore, 140);
  verticalLayout->addWidget(m_pCtrlBarContainer_Brfore);
  if (!Make(verticalLayout_3, m_pCtrlBarContainer_Brfore)) return false;
  verticalLayout_3->setSpacing(0);
  verticalLayout_3->setContentsMargins(0, 0, 0, 0);

  if (!Make(m_pProgressContainer, m_pCtrlBarContainer_Brfore) || !Make(horizontalLayout, m_pProgressContainer) ||
      !Make(m_pLabelBeginTime, m_pProgressContainer) || !Make(m_pRulerContainer, m_pProgressContainer) ||
      !Make(m_pLabelEndTime, m_pProgressContainer))
    return false;
  // The same 30 pixels that CutAdjustBar fixes as its own height.
  FixHeight(m_pProgressContainer, 30);
  horizontalLayout->setContentsMargins(8, 0, 8, 0);
  for (TextLabel* t : {m_pLabelBeginTime, m_pLabelEndTime}) {
    FixWidth(t, 55);
    // The track lies near the bottom of the bar, under a top margin of 22, so the times are set at
    // the bottom to stand beside it.
    t->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  }
  horizontalLayout->addWidget(m_pLabelBeginTime);
  horizontalLayout->addWidget(m_pRulerContainer);
  horizontalLayout->addWidget(m_pLabelEndTime);
  verticalLayout_3->addWidget(m_pProgressContainer);

  if (!Make(m_pTrimContainer, m_pCtrlBarContainer_Brfore) || !Make(horizontalLayout_2, m_pTrimContainer) ||
      !Make(m_pBtnTrimLastSecond, m_pTrimContainer) || !Make(m_pLabelTrim, m_pTrimContainer) ||
      !Make(m_pBtnTrimNextSecond, m_pTrimContainer) || !Make(m_pBtnPreview, m_pTrimContainer) ||
      !Make(m_pBtnSave, m_pTrimContainer))
    return false;
  FixHeight(m_pTrimContainer, 50);
  horizontalLayout_2->setSpacing(11);
  horizontalLayout_2->setContentsMargins(11, 0, 11, 0);
  FixWidth(m_pBtnTrimLastSecond, 20);
  FixWidth(m_pBtnTrimNextSecond, 20);
  m_pLabelTrim->setAlignment(Qt::AlignCenter);
  horizontalLayout_2->addWidget(m_pBtnTrimLastSecond);
  horizontalLayout_2->addWidget(m_pLabelTrim);
  horizontalLayout_2->addWidget(m_pBtnTrimNextSecond);
  horizontalLayout_2->addItem(HSpacer());
  horizontalLayout_2->addWidget(m_pBtnPreview);
  horizontalLayout_2->addWidget(m_pBtnSave);
  // Without focus, a click on these buttons leaves the keyboard focus where it was, and the space
  // bar cannot trigger them.
  for (CSkinButton* b : {m_pBtnTrimLastSecond, m_pBtnTrimNextSecond, m_pBtnPreview, m_pBtnSave})
    b->setFocusPolicy(Qt::NoFocus);
  verticalLayout_3->addWidget(m_pTrimContainer);

  if (!Make(m_pLabelSplitLine, m_pCtrlBarContainer_Brfore)) return false;
  FixHeight(m_pLabelSplitLine, 1);
  m_pLabelSplitLine->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0);"));
  verticalLayout_3->addWidget(m_pLabelSplitLine);

  if (!Make(m_pReadyWidgetContainer, m_pCtrlBarContainer_Brfore) ||
      !Make(horizontalLayout_3, m_pReadyWidgetContainer) || !Make(m_pSrcFileInfoContainer, m_pReadyWidgetContainer) ||
      !Make(gridLayout_2, m_pSrcFileInfoContainer) || !Make(m_pLabelBeforeName, m_pSrcFileInfoContainer) ||
      !Make(m_pLabelBeforeFileName, m_pSrcFileInfoContainer) || !Make(m_pBtnSrcPathBrowse, m_pSrcFileInfoContainer) ||
      !Make(m_pLabelBeforeTime, m_pSrcFileInfoContainer) || !Make(m_pLabelBeforeFileTime, m_pSrcFileInfoContainer) ||
      !Make(m_pLabelDst, m_pReadyWidgetContainer) || !Make(m_pEditDstFilePath, m_pReadyWidgetContainer) ||
      !Make(m_pBtnDstPathBrowse, m_pReadyWidgetContainer))
    return false;
  FixHeight(m_pReadyWidgetContainer, 60);
  horizontalLayout_3->setSpacing(0);
  horizontalLayout_3->setContentsMargins(6, 3, 6, 3);
  FixWidth(m_pSrcFileInfoContainer, 220);
  gridLayout_2->setContentsMargins(6, 3, 6, 3);
  FixWidth(m_pLabelBeforeName, 70);
  FixWidth(m_pBtnSrcPathBrowse, 20);
  gridLayout_2->addWidget(m_pLabelBeforeName, 1, 0);
  gridLayout_2->addWidget(m_pLabelBeforeFileName, 1, 1);
  gridLayout_2->addWidget(m_pBtnSrcPathBrowse, 1, 2);
  gridLayout_2->addWidget(m_pLabelBeforeTime, 2, 0);
  gridLayout_2->addWidget(m_pLabelBeforeFileTime, 2, 1);
  horizontalLayout_3->addWidget(m_pSrcFileInfoContainer);
  horizontalLayout_3->addItem(HSpacer());
  FixWidth(m_pLabelDst, 80);
  horizontalLayout_3->addWidget(m_pLabelDst);
  m_pEditDstFilePath->setObjectName(QStringLiteral("m_pEditDstFilePath"));
  FixHeight(m_pEditDstFilePath, 24);
  // The edit takes focus by a click, and the Tab key passes it by.
  m_pEditDstFilePath->setFocusPolicy(Qt::ClickFocus);
  m_pEditDstFilePath->setContextMenuPolicy(Qt::NoContextMenu);
  horizontalLayout_3->addWidget(m_pEditDstFilePath);
  horizontalLayout_3->addWidget(m_pBtnDstPathBrowse);
  verticalLayout_3->addWidget(m_pReadyWidgetContainer);

  // Page 1: clipping.
  if (!Make(m_pCtrlBarContainer_Cutting, pParent) || !Make(gridLayout_3, m_pCtrlBarContainer_Cutting) ||
      !Make(m_pLabelCutting, m_pCtrlBarContainer_Cutting) || !Make(m_pProgressCutting, m_pCtrlBarContainer_Cutting) ||
      !Make(m_pBtnStopCutting, m_pCtrlBarContainer_Cutting) || !Make(m_pLabelCuttingName, m_pCtrlBarContainer_Cutting) ||
      !Make(m_pLabelCuttingFileName, m_pCtrlBarContainer_Cutting) ||
      !Make(m_pLabelCuttingTime, m_pCtrlBarContainer_Cutting) ||
      !Make(m_pLabelCuttingFileTime, m_pCtrlBarContainer_Cutting))
    return false;
  m_pCtrlBarContainer_Cutting->setObjectName(QStringLiteral("m_pCtrlBarContainer_Cutting"));
  FixHeight(m_pCtrlBarContainer_Cutting, 140);
  gridLayout_3->setHorizontalSpacing(10);
  gridLayout_3->setVerticalSpacing(3);
  gridLayout_3->setContentsMargins(55, 36, 55, 36);
  // The label and the progress bar span the two columns that the captions and values use below;
  // the stop button has the third column to itself.
  gridLayout_3->addWidget(m_pLabelCutting, 0, 0, 1, 2);
  gridLayout_3->addWidget(m_pProgressCutting, 1, 0, 1, 2);
  FixWidth(m_pBtnStopCutting, 120);
  gridLayout_3->addWidget(m_pBtnStopCutting, 1, 2);
  FixWidth(m_pLabelCuttingName, 70);
  gridLayout_3->addWidget(m_pLabelCuttingName, 2, 0);
  gridLayout_3->addWidget(m_pLabelCuttingFileName, 2, 1);
  gridLayout_3->addWidget(m_pLabelCuttingTime, 5, 0);
  gridLayout_3->addWidget(m_pLabelCuttingFileTime, 5, 1);
  verticalLayout->addWidget(m_pCtrlBarContainer_Cutting);

  // Page 2: the result.
  if (!Make(m_pCtrlBarContainer_After, pParent) || !Make(m_pCutAfterGridLayout, m_pCtrlBarContainer_After) ||
      !Make(m_pCutSuccInfoContainer, m_pCtrlBarContainer_After) ||
      !Make(m_pCutAfterSuccInfoHLayout, m_pCutSuccInfoContainer) ||
      !Make(m_pLabelCutSuccessIcon, m_pCutSuccInfoContainer) ||
      !Make(m_pLabelCutSuccessText, m_pCutSuccInfoContainer) || !Make(m_pBtnOpenDstFolder, m_pCtrlBarContainer_After) ||
      !Make(m_pBtnCutOK, m_pCtrlBarContainer_After))
    return false;
  m_pCtrlBarContainer_After->setObjectName(QStringLiteral("m_pCtrlBarContainer_After"));
  FixHeight(m_pCtrlBarContainer_After, 140);
  m_pCutAfterGridLayout->setVerticalSpacing(20);
  int left = 0, right = 0, top = 0, bottom = 0;
  // Only the top and bottom margins are to change, so the left and right ones are read first and
  // put back as they were.
  m_pCutAfterGridLayout->getContentsMargins(&left, &top, &right, &bottom);
  m_pCutAfterGridLayout->setContentsMargins(left, 33, right, 36);
  // The spacers in columns 0 and 6 push the result towards the middle. The message spans columns 1
  // to 4, and the two buttons stand under its first two columns.
  m_pCutAfterGridLayout->addItem(HSpacer(), 1, 0);
  m_pCutAfterGridLayout->addWidget(m_pCutSuccInfoContainer, 1, 1, 1, 4);
  m_pCutAfterGridLayout->addItem(HSpacer(), 1, 6);
  m_pCutAfterSuccInfoHLayout->setSpacing(10);
  m_pCutAfterSuccInfoHLayout->setContentsMargins(0, 0, 0, 0);
  m_pCutAfterSuccInfoHLayout->addWidget(m_pLabelCutSuccessIcon);
  m_pCutAfterSuccInfoHLayout->addWidget(m_pLabelCutSuccessText);
  m_pCutAfterSuccInfoHLayout->addItem(HSpacer());
  m_pCutAfterGridLayout->addWidget(m_pBtnOpenDstFolder, 2, 1);
  m_pCutAfterGridLayout->addWidget(m_pBtnCutOK, 2, 2);
  verticalLayout->addWidget(m_pCtrlBarContainer_After);
  return true;
}

// Runs after InitCtrl, because it writes into the widgets. The test at the top covers a few of
// them; a successful InitCtrl guarantees the others.
bool CSnipperDlg::InitTexts() {
  if (!m_pBtnPreview || !m_pBtnSave || !m_pLabelTrim || !m_pLabelCutSuccessText || !m_pEditDstFilePath) return false;
  CLanguageParser* parser = CLanguageParser::GetInstance();
  // The strings have to be loaded before the first call of Text below. A failed load ends the
  // set-up here, before a caption is set.
  if (!parser || !parser->LoadStringFile(m_nLanguageType)) return false;
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QString arial = QStringLiteral("Arial");

  SetPreviewText(false);
  SetButtonText(m_pBtnSave, "IDS_Global_Cut", "Cut", kWhite);
  SetButtonText(m_pBtnDstPathBrowse, "IDS_Global_Browse", "Browse", kWhite);
  m_pBtnSrcPathBrowse->SetToolTipText(Text("IDS_Global_Browse", "Browse"));
  SetButtonText(m_pBtnStartOpenFile, "IDS_Global_OpenFile", "Open File", kGreyText, 11);
  SetButtonText(m_pBtnStopCutting, "IDS_Global_Stop", "Stop", kGreyText);
  SetButtonText(m_pBtnOpenDstFolder, "IDS_StitcherDlg_OPENDIR", "Open Dir", kGreyText);
  SetButtonText(m_pBtnCutOK, "IDS_Global_OK", "OK", kGreyText);

  // One row for each fixed caption; the last field picks Arial instead of the language's font. The
  // path and time captions appear twice, since pages 0 and 1 each have their own labels with the
  // same keys.
  struct LabelText {
    TextLabel* label;
    const char* key;
    const char* fallback;
    bool arial;
  };
  const LabelText labels[] = {
      {m_pLabelTrim, "IDS_SnipperDlg_Trimming", "Trim", false},
      {m_pLabelBeforeName, "IDS_FileInfoDlg_FilePath_2", "File Path:", false},
      {m_pLabelCuttingName, "IDS_FileInfoDlg_FilePath_2", "File Path:", false},
      {m_pLabelBeforeTime, "IDS_FileInfoDlg_FileTime_2", "File Time:", false},
      {m_pLabelCuttingTime, "IDS_FileInfoDlg_FileTime_2", "File Time:", true},
      {m_pLabelDst, "IDS_PlaySetDlg_SavePath", "Saving Path:", false},
      {m_pLabelCutting, "IDS_SnipperDlg_SnipperWait", "File cutting,please wait......", false},
      {m_pLabelCutSuccessText, "IDS_SnipperDlg_CutSucc", "Clipping completed.", false},
  };
  for (const LabelText& l : labels) {
    l.label->SetFontCfg(kLabelColour, l.arial ? arial : family, 12, false);
    l.label->setText(Text(l.key, l.fallback));
  }
  // These labels show what FormatTime returns, digits and colons, so they do not need the
  // language's font.
  for (TextLabel* t : {m_pLabelBeginTime, m_pLabelEndTime, m_pLabelBeforeFileTime, m_pLabelCuttingFileTime})
    t->SetFontCfg(kLabelColour, arial, 12, false);
  for (TextLabel* t : {m_pLabelBeforeFileName, m_pLabelCuttingFileName}) t->SetFontCfg(kLabelColour, family, 12, false);
  QFont edit(family, 10);
  edit.setBold(false);
  m_pEditDstFilePath->setFont(edit);
  return true;
}

// One button serves for both starting and stopping the preview, so its caption has to follow the
// playing state. InitTexts sets it to the idle form.
void CSnipperDlg::SetPreviewText(bool bPlaying) {
  if (bPlaying)
    SetButtonText(m_pBtnPreview, "IDS_Global_Stop", "Stop", kGreyText);
  else
    SetButtonText(m_pBtnPreview, "IDS_SnipperDlg_Preview", "Preview", kGreyText);
}

bool CSnipperDlg::InitBkgs() {
  // The base class goes first, and the controls this window does not want are hidden after it.
  if (!CustomDialog::InitBkgs()) return false;
  // The window keeps its icon, title, minimise and close controls.
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pSubFrame) m_pSubFrame->setVisible(false);
  if (m_pBottomContainer) m_pBottomContainer->setVisible(false);
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(true);
  // Init calls this only after a successful InitCtrl, so testing four widgets is enough before the
  // table below uses the others without a test.
  if (!m_pBtnTrimLastSecond || !m_pEditDstFilePath || !m_pProgressCutting || !m_pStartIcon) return false;

  // Pictures such as stop_btns.png and file.png are drawn by drawsnipperskins, so a new name has
  // to be entered there as well.
  struct Skin {
    CSkinButton* button;
    const char* path;
  };
  const Skin skins[] = {
      {m_pBtnTrimLastSecond, ":/Resources/Snipper_TrimLast.png"},
      {m_pBtnTrimNextSecond, ":/Resources/Snipper_TrimNext.png"},
      {m_pBtnPreview, ":/Resources/btns_2.png"},
      {m_pBtnSave, ":/Resources/btns_1.png"},
      {m_pBtnSrcPathBrowse, ":/Resources/file.png"},
      {m_pBtnDstPathBrowse, ":/Resources/btns_5_extra.png"},
      {m_pBtnStopCutting, ":/Resources/stop_btns.png"},
      {m_pBtnOpenDstFolder, ":/Resources/open_ok_btns.png"},
      {m_pBtnCutOK, ":/Resources/open_ok_btns.png"},
      {m_pBtnStartOpenFile, ":/Resources/btns_5_extra_2.png"},
  };
  for (const Skin& s : skins) s.button->SetBitmap(QString::fromLatin1(s.path), false, false);
  const QPixmap icon(QStringLiteral(":/Resources/MainWndIcon.png"));
  // The label takes the size of the picture, so the spacers around it centre the picture itself.
  m_pStartIcon->setFixedSize(icon.size());
  m_pStartIcon->setPixmap(icon);
  // The background comes first: cut_progress2 is the empty groove and cut_progress1 the filled
  // bar, so the numbers run against the order of the arguments.
  m_pProgressCutting->SetPixmaps(QStringLiteral(":/Resources/cut_progress2.png"),
                                 QStringLiteral(":/Resources/cut_progress1.png"));
  m_pEditDstFilePath->setStyleSheet(QString::fromLatin1(kEditStyle));

  // The surface is black behind the picture; the bars are the suite's dark blue.
  m_pDisplayWnd->setStyleSheet(QStringLiteral("#m_pDisplayWnd{background-color: rgb(10, 14, 16);}"));
  // A custom QWidget subclass does not paint a style sheet background without this attribute.
  m_pDisplayWnd->setAttribute(Qt::WA_StyledBackground);
  for (QWidget* page : {m_pCtrlBarContainer_Brfore, m_pCtrlBarContainer_Cutting, m_pCtrlBarContainer_After}) {
    page->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name colours the page alone; a bare background rule would spread to its
    // children. The names were set in InitCtrl, which therefore has to come first.
    page->setStyleSheet(QStringLiteral("#%1{background-color: rgb(16, 34, 43);}").arg(page->objectName()));
  }
  return true;
}

bool CSnipperDlg::ConnectSignals() {
  if (!CustomDialog::ConnectSignals()) return false;
  if (!m_pBtnTrimLastSecond || !m_pRulerContainer) return false;
  // SIGNAL and SLOT are matched as text at run time, so a renamed slot still compiles but fails
  // here, ends the chain and makes Init return false. Both open buttons share one slot. With the
  // default connection type, a signal emitted from another thread is queued to this window's
  // thread, where the slot may touch widgets.
  return connect(m_pBtnTrimLastSecond, SIGNAL(clicked()), this, SLOT(On_TrimLastSecond())) &&
         connect(m_pBtnTrimNextSecond, SIGNAL(clicked()), this, SLOT(On_TrimNextSecond())) &&
         connect(m_pBtnPreview, SIGNAL(clicked()), this, SLOT(On_Preview())) &&
         connect(m_pBtnStartOpenFile, SIGNAL(clicked()), this, SLOT(On_BrowseSrcFilePath())) &&
         connect(m_pBtnSrcPathBrowse, SIGNAL(clicked()), this, SLOT(On_BrowseSrcFilePath())) &&
         connect(m_pBtnDstPathBrowse, SIGNAL(clicked()), this, SLOT(On_BrowseDstFilePath())) &&
         connect(m_pBtnSave, SIGNAL(clicked()), this, SLOT(On_CutBtnClick())) &&
         connect(m_pBtnStopCutting, SIGNAL(clicked()), this, SLOT(On_Stop())) &&
         connect(m_pBtnOpenDstFolder, SIGNAL(clicked()), this, SLOT(On_OpenDstFileFolder())) &&
         connect(m_pBtnCutOK, SIGNAL(clicked()), this, SLOT(On_CutSuccOK())) &&
         connect(this, SIGNAL(Sig_CutFinish(int)), this, SLOT(On_CutFinish(int))) &&
         connect(&m_previewPlayer, SIGNAL(Sig_DecCallBack()), this, SLOT(On_DecCallBack())) &&
         connect(m_pRulerContainer, SIGNAL(Sig_ChangeValue(bool, int)), this,
                 SLOT(On_CutProgressChangeValue(bool, int)));
}

// Hides all three pages and then shows the wanted one, so two are not visible together. A number
// other than 0, 1 or 2 leaves them all hidden and still returns true.
bool CSnipperDlg::ShowPage(int nPage) {
  if (!m_pCtrlBarContainer_Brfore || !m_pCtrlBarContainer_Cutting || !m_pCtrlBarContainer_After) return false;
  m_pCtrlBarContainer_Brfore->hide();
  m_pCtrlBarContainer_Cutting->hide();
  m_pCtrlBarContainer_After->hide();
  switch (nPage) {
    case 0:
      m_pCtrlBarContainer_Brfore->show();
      break;
    case 1:
      // Each clip starts with an empty bar. The scale of 100 allows values from 0 to 99, because
      // SetValue refuses the maximum itself.
      m_pProgressCutting->SetMaxValue(100);
      m_pProgressCutting->SetValue(0);
      m_pCtrlBarContainer_Cutting->show();
      break;
    case 2:
      m_pCtrlBarContainer_After->show();
      break;
    default:
      break;
  }
  return true;
}

// Zero means that no timer runs, which works because startTimer returns 0 only on failure.
// Resetting the id makes a second call harmless.
void CSnipperDlg::KillTimerId(int& id) {
  if (id) killTimer(id);
  id = 0;
}

// Releases each group from the inside out. A deleted QObject takes its children with it, so
// releasing a container first would leave the members for its children pointing at deleted
// objects, and their own Release would delete them again. A child deleted first simply leaves its
// parent and its layout.
void CSnipperDlg::UnInitCtrl() {
  KillTimerId(m_nPreviewTimer);
  KillTimerId(m_nProgressTimer);
  // Events of the surface must not reach this window's filter while the widgets are going one by
  // one.
  if (m_pDisplayWnd) m_pDisplayWnd->removeEventFilter(this);
  // Children before the layouts that hold them.
  Release(m_pLabelCutSuccessIcon);
  Release(m_pLabelCutSuccessText);
  Release(m_pCutAfterSuccInfoHLayout);
  Release(m_pCutSuccInfoContainer);
  Release(m_pBtnOpenDstFolder);
  Release(m_pBtnCutOK);
  Release(m_pCutAfterGridLayout);
  Release(m_pCtrlBarContainer_After);

  Release(m_pLabelCutting);
  Release(m_pProgressCutting);
  Release(m_pBtnStopCutting);
  Release(m_pLabelCuttingName);
  Release(m_pLabelCuttingFileName);
  Release(m_pLabelCuttingTime);
  Release(m_pLabelCuttingFileTime);
  Release(gridLayout_3);
  Release(m_pCtrlBarContainer_Cutting);

  // Page 0 is nested deeper than the others: the source labels and their grid go before the source
  // container, and that goes before the row holding it.
  Release(m_pLabelBeforeName);
  Release(m_pLabelBeforeFileName);
  Release(m_pBtnSrcPathBrowse);
  Release(m_pLabelBeforeTime);
  Release(m_pLabelBeforeFileTime);
  Release(gridLayout_2);
  Release(m_pSrcFileInfoContainer);
  Release(m_pLabelDst);
  Release(m_pEditDstFilePath);
  Release(m_pBtnDstPathBrowse);
  Release(horizontalLayout_3);
  Release(m_pReadyWidgetContainer);
  Release(m_pLabelSplitLine);
  Release(m_pBtnTrimLastSecond);
  Release(m_pLabelTrim);
  Release(m_pBtnTrimNextSecond);
  Release(m_pBtnPreview);
  Release(m_pBtnSave);
  Release(horizontalLayout_2);
  Release(m_pTrimContainer);
  Release(m_pLabelBeginTime);
  Release(m_pRulerContainer);
  Release(m_pLabelEndTime);
  Release(horizontalLayout);
  Release(m_pProgressContainer);
  Release(verticalLayout_3);
  Release(m_pCtrlBarContainer_Brfore);

  // The start page lives inside the preview surface, so its parts are released before the surface.
  Release(m_pBtnStartOpenFile);
  Release(m_pOpenFileBtnHLayout);
  Release(m_pOpenFileBtnContainer);
  Release(m_pStartIcon);
  Release(m_pStartIconHLayout);
  Release(m_pStartIconContainer);
  Release(m_pStartPageVLayout);
  Release(m_pStartPageContainer);
  Release(m_pDisplayWndHLayout);
  Release(m_pDisplayWnd);
  // This layout was installed on the client container, which is not released here, so it has to be
  // deleted by itself.
  Release(verticalLayout);
}

void CSnipperDlg::mousePressEvent(QMouseEvent* event) { CustomDialog::mousePressEvent(event); }
void CSnipperDlg::mouseMoveEvent(QMouseEvent* event) { CustomDialog::mouseMoveEvent(event); }
void CSnipperDlg::mouseReleaseEvent(QMouseEvent* event) { CustomDialog::mouseReleaseEvent(event); }
// Resize and show go straight to QDialog, so any handling CustomDialog has for them does not run
// here, unlike the mouse events above.
void CSnipperDlg::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }
void CSnipperDlg::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
