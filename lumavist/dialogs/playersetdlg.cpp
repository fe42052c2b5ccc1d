#include "playersetdlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <new>

#include "dialoghost.h"
#include "hotkeyedit.h"
#include "languageparser.h"
#include "playhelper.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {

const char* kRestoreImage = ":/Resources/BtnTransBkg_3.png";

// One row of the hot-key page, in creation order.
struct HotKeyRow {
  int slot;
  const char* labelName;
  int lx, ly, lw;
  const char* fieldName;
  int fx, fy;
  const char* key;
  const char* fallback;
};

const HotKeyRow kHotKeyRows[HOTKEY_COUNT] = {
    {HOTKEY_OPENFILES, "m_pLabelOpenFiles", 10, 20, 110, "m_pHotKey_OpenFiles", 130, 20,
     "IDS_Global_OpenFile_2", "Open File"},
    {HOTKEY_OPENFOLDER, "m_pLabelOpenFolder", 10, 50, 110, "m_pHotKey_OpenFolder", 130, 50,
     "IDS_Global_OpenFolder_2", "Open Folder"},
    {HOTKEY_OPENURL, "m_pLabelOpenURL", 10, 80, 110, "m_pHotKey_OpenURL", 130, 80,
     "IDS_Global_OpenURL_2", "Open URL"},
    {HOTKEY_PLAYORPAUSE, "m_pLabelPlayOrPause", 10, 110, 110, "m_pHotKey_PlayOrPause", 130, 110,
     "IDS_Global_PlayOrPause_2", "play Or Pause"},
    {HOTKEY_STOP, "m_pLabelStop", 10, 140, 110, "m_pHotKey_Stop", 130, 140, "IDS_Global_Stop_2",
     "Stop"},
    {HOTKEY_FRAMEFORWARD, "m_pLabelNextFrame", 10, 170, 110, "m_pHotKey_FrameForward", 130, 170,
     "IDS_Global_NextFrame_2", "Next Frame"},
    {HOTKEY_FRAMEBACKWARD, "m_pLabelLastFrame", 10, 200, 110, "m_pHotKey_FrameBackward", 130, 200,
     "IDS_Global_LastFrame_2", "Last Frame"},
    {HOTKEY_VOLUMEUP, "m_pLabelSoundUp", 10, 230, 110, "m_pHotKey_VolumeUp", 130, 230,
     "IDS_Global_SoundUp_2", "Volume Up"},
    {HOTKEY_VOLUMEDOWN, "m_pLabelSoundDown", 10, 260, 110, "m_pHotKey_VolumeDown", 130, 260,
     "IDS_Global_SoundDown_2", "Volume Down"},
    {HOTKEY_FISHEYEEXPANSION, "m_pLabelFEC", 10, 290, 110, "m_pHotKey_FisheyeExpansion", 130, 290,
     "IDS_FEC_FisheyeExpansion_2", "Fisheye Expansion"},
    {HOTKEY_FAST, "m_pLabelFast", 280, 20, 120, "m_pHotKey_Fast", 410, 20, "IDS_Global_SpeedUp_2",
     "Fast"},
    {HOTKEY_SLOW, "m_pLabelSlow", 280, 50, 120, "m_pHotKey_Slow", 410, 50,
     "IDS_Global_SpeedDown_2", "Slow"},
    {HOTKEY_RESTORESPEED, "m_pLabelRestoreSpeed", 260, 80, 140, "m_pHotKey_RestoreSpeed", 410, 80,
     "IDS_Global_RestoreCommonSpeed_2", "Restore Common Speed"},
    {HOTKEY_GOTOEND, "m_pLabelGoToEnd", 280, 110, 120, "m_pHotKey_GoToEnd", 410, 110,
     "IDS_Global_GotoEnd_2", "Go To End"},
    {HOTKEY_GOTOBEGIN, "m_pLabelGoToStart", 280, 140, 120, "m_pHotKey_GoToBegin", 410, 140,
     "IDS_Global_GotoStart_2", "Go To Start"},
    {HOTKEY_CAPPIC, "m_pLabelCapPic", 280, 170, 120, "m_pHotKey_CapPic", 410, 170,
     "IDS_Global_Capture_2", "Capture"},
    {HOTKEY_FULLSCREEN, "m_pLabelFullScreen", 280, 200, 120, "m_pHotKey_FullScreen", 410, 200,
     "IDS_PlaySetDlg_NormalOrScreen_2", "Nomal/Full Screen"},
    {HOTKEY_REPEATAB, "m_pLabelRepeatAB", 280, 230, 120, "m_pHotKey_RepeatAB", 410, 230,
     "IDS_MainWnd_ABRepeat_2", "Repeat A-B Segment"},
    {HOTKEY_EXIT, "m_pLabelExit", 280, 260, 120, "m_pHotKey_Exit", 410, 260, "IDS_Global_Exit_2",
     "Exit"},
};

const QString kPageBackground = QStringLiteral("background-color: rgb(5, 33, 43);");

QString VerticalScrollStyle() {
  return QStringLiteral(
      "QScrollBar:vertical{width:14px;margin:13px 0px 13px 0px;background:rgb(13,34,42);"
      "border:2px solid rgb(13,34,42);}"
      "QScrollBar::handle:vertical{background:rgb(53,72,80);min-height:20px;}"
      "QScrollBar::add-line:vertical{height:13px;subcontrol-position:bottom;"
      "subcontrol-origin:margin;background:rgb(13,34,42);}"
      "QScrollBar::sub-line:vertical{height:13px;subcontrol-position:top;"
      "subcontrol-origin:margin;background:rgb(13,34,42);}"
      "QScrollBar::up-arrow:vertical{image:url(:/Resources/tongbubofang_scroll_up_n.png);}"
      "QScrollBar::up-arrow:vertical:hover{image:url(:/Resources/tongbubofang_scroll_up_h.png);}"
      "QScrollBar::up-arrow:vertical:pressed{image:url(:/Resources/"
      "tongbubofang_scroll_up_p.png);}"
      "QScrollBar::down-arrow:vertical{image:url(:/Resources/tongbubofang_scroll_down_n.png);}"
      "QScrollBar::down-arrow:vertical:hover{image:url(:/Resources/"
      "tongbubofang_scroll_down_h.png);}"
      "QScrollBar::down-arrow:vertical:pressed{image:url(:/Resources/"
      "tongbubofang_scroll_down_p.png);}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}");
}

QString HorizontalScrollStyle() {
  return QStringLiteral(
      "QScrollBar:horizontal{height:14px;margin:0px 13px 0px 13px;background:rgb(13,34,42);"
      "border:2px solid rgb(13,34,42);}"
      "QScrollBar::handle:horizontal{background:rgb(53,72,80);min-width:20px;}"
      "QScrollBar::add-line:horizontal{width:13px;subcontrol-position:right;"
      "subcontrol-origin:margin;background:rgb(13,34,42);}"
      "QScrollBar::sub-line:horizontal{width:13px;subcontrol-position:left;"
      "subcontrol-origin:margin;background:rgb(13,34,42);}"
      "QScrollBar::left-arrow:horizontal{image:url(:/Resources/tongbubofang_scroll_left_n.png);}"
      "QScrollBar::left-arrow:horizontal:hover{image:url(:/Resources/"
      "tongbubofang_scroll_left_h.png);}"
      "QScrollBar::left-arrow:horizontal:pressed{image:url(:/Resources/"
      "tongbubofang_scroll_left_p.png);}"
      "QScrollBar::right-arrow:horizontal{image:url(:/Resources/"
      "tongbubofang_scroll_right_n.png);}"
      "QScrollBar::right-arrow:horizontal:hover{image:url(:/Resources/"
      "tongbubofang_scroll_right_h.png);}"
      "QScrollBar::right-arrow:horizontal:pressed{image:url(:/Resources/"
      "tongbubofang_scroll_right_p.png);}"
      "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}");
}

template <typename T>
bool Make(T*& w, QWidget* parent, const char* name = nullptr) {
  if (w) return true;
  w = new (std::nothrow) T(parent);
  if (!w) return false;
  if (name) w->setObjectName(QString::fromLatin1(name));
  return true;
}

// A right-aligned caption of the Capture page.
bool MakeSideLabel(TextLabel*& label, QWidget* page, const char* name, const QRect& r) {
  if (!Make(label, page, name)) return false;
  label->setGeometry(r);
  label->setFixedHeight(20);
  label->setLayoutDirection(Qt::RightToLeft);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return true;
}

QString ScreenshotFolder() {
  return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/Screenshot/"));
}

}  // namespace

CPlayerSetDlg::CPlayerSetDlg(QWidget* parent) : CustomDialog(parent) {}

CPlayerSetDlg::~CPlayerSetDlg() {
  // Groups have no parent object; the widgets go with the dialog.
  delete m_pBtnGroupPages;
  delete m_pBtnGroupTopMode;
  delete m_pBtnGroupLocateMode;
}

bool CPlayerSetDlg::Init() {
  CustomDialog::SetupUI(this);
  SetupPages(m_pClientContainer);
  InitCtrls();
  InitBkgs();
  ConnectSignals();
  CustomDialog::ReTranslateUI(this);
  RetranslateTexts();
  ShowPage(1);
  return true;
}

bool CPlayerSetDlg::SetupPages(QWidget* client) {
  if (!client) return false;
  client->setAutoFillBackground(false);
  client->setStyleSheet(QString());
  if (!verticalLayout) {
    verticalLayout = new (std::nothrow) QVBoxLayout(client);
    if (!verticalLayout) return false;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
  }
  const bool fresh = verticalLayout->count() == 0;
  if (!Make(m_pConfigPageHead, client, "m_pConfigPageHead")) return false;
  m_pConfigPageHead->setFixedHeight(85);
  if (!horizontalLayout_3) {
    horizontalLayout_3 = new (std::nothrow) QHBoxLayout(m_pConfigPageHead);
    if (!horizontalLayout_3) return false;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
  }
  CSkinButton** pageButtons[3] = {&m_pBtnCommonConfig, &m_pBtnCapPic, &m_pBtnHotKeys};
  const char* pageNames[3] = {"m_pBtnCommonConfig", "m_pBtnCapPic", "m_pBtnHotKeys"};
  for (int i = 0; i < 3; ++i) {
    const bool made = *pageButtons[i] == nullptr;
    if (!Make(*pageButtons[i], m_pConfigPageHead, pageNames[i])) return false;
    (*pageButtons[i])->setFixedSize(64, 64);
    (*pageButtons[i])->setFocusPolicy(Qt::NoFocus);
    if (made) horizontalLayout_3->addWidget(*pageButtons[i], 0);
  }
  if (!Make(m_pConfigPageBody, client, "m_pConfigPageBody")) return false;
  if (!verticalLayout_3) {
    verticalLayout_3 = new (std::nothrow) QVBoxLayout(m_pConfigPageBody);
    if (!verticalLayout_3) return false;
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(3);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
  }
  if (fresh) {
    verticalLayout->addWidget(m_pConfigPageHead, 0);
    verticalLayout->addWidget(m_pConfigPageBody, 0);
  }
  if (!SetupCommonPage() || !SetupCapPicPage() || !SetupHotKeysPage()) return false;
  if (verticalLayout_3->count() == 0) {
    verticalLayout_3->addWidget(m_pCommonConfigPage, 0);
    verticalLayout_3->addWidget(m_pCapPicPage, 0);
    verticalLayout_3->addWidget(m_pHotKeysPage, 0);
  }
  return true;
}

bool CPlayerSetDlg::SetupCommonPage() {
  if (!Make(m_pCommonConfigPage, m_pConfigPageBody, "m_pCommonConfigPage")) return false;
  QWidget* page = m_pCommonConfigPage;
  page->setFixedHeight(320);
  if (!Make(m_pLabelTopMode, page, "m_pLabelTopMode")) return false;
  m_pLabelTopMode->setGeometry(80, 20, 80, 12);
  m_pLabelTopMode->setFocusPolicy(Qt::NoFocus);
  if (!Make(m_pRadioPlayTop, page) || !Make(m_pRadioNeverTop, page) ||
      !Make(m_pRadioAlwaysTop, page))
    return false;
  if (!Make(m_pLabelPlayLocateMode, page, "m_pLabelPlayLocateMode")) return false;
  m_pLabelPlayLocateMode->setGeometry(80, 130, 180, 12);
  m_pLabelPlayLocateMode->setFocusPolicy(Qt::NoFocus);
  if (!Make(m_pRadioTimeStampLocate, page) || !Make(m_pRadioFrameLocate, page)) return false;
  if (!Make(m_pCheckExitSavePlaylistFiles, page) || !Make(m_pCheckExitSavePlayProgress, page) ||
      !Make(m_pCheckAutoShowGuide, page) || !Make(m_pCheckAutoAddSimilarFiles, page))
    return false;
  const std::pair<QAbstractButton*, QRect> placed[] = {
      {m_pRadioPlayTop, QRect(100, 40, 200, 16)},
      {m_pRadioNeverTop, QRect(100, 70, 200, 16)},
      {m_pRadioAlwaysTop, QRect(100, 100, 200, 16)},
      {m_pRadioTimeStampLocate, QRect(100, 160, 200, 16)},
      {m_pRadioFrameLocate, QRect(100, 190, 200, 16)},
      {m_pCheckExitSavePlaylistFiles, QRect(80, 220, 200, 16)},
      {m_pCheckExitSavePlayProgress, QRect(80, 160, 250, 16)},
      {m_pCheckAutoShowGuide, QRect(80, 190, 200, 16)},
      {m_pCheckAutoAddSimilarFiles, QRect(80, 220, 200, 16)},
  };
  for (const auto& p : placed) {
    p.first->setGeometry(p.second);
    p.first->setFocusPolicy(Qt::NoFocus);
  }
  if (!Make(m_pBtnResetCommon, page, "m_pBtnResetCommon")) return false;
  m_pBtnResetCommon->setGeometry(380, 260, 75, 23);
  m_pBtnResetCommon->setFocusPolicy(Qt::NoFocus);
  return true;
}

bool CPlayerSetDlg::SetupCapPicPage() {
  if (!Make(m_pCapPicPage, m_pConfigPageBody, "m_pCapPicPage")) return false;
  QWidget* page = m_pCapPicPage;
  page->setFixedHeight(320);
  if (!Make(m_pLabelOutputType, page, "m_pLabelOutputType")) return false;
  m_pLabelOutputType->setGeometry(90, 20, 150, 12);
  if (!Make(m_pLabelConCapSet, page, "m_pLabelConCapSet")) return false;
  m_pLabelConCapSet->setGeometry(90, 120, 200, 12);
  if (!MakeSideLabel(m_pLabelSaveType, page, "m_pLabelSaveType", QRect(85, 40, 80, 20)))
    return false;
  if (!MakeSideLabel(m_pLabelSaveFolder, page, "m_pLabelSaveFolder", QRect(85, 80, 80, 20)))
    return false;
  if (!Make(m_pEditSaveFolder, page)) return false;
  m_pEditSaveFolder->setGeometry(190, 80, 161, 24);
  m_pEditSaveFolder->setFixedHeight(24);
  m_pEditSaveFolder->setFocusPolicy(Qt::StrongFocus);
  m_pEditSaveFolder->setReadOnly(true);
  m_pEditSaveFolder->setContextMenuPolicy(Qt::NoContextMenu);
  if (!Make(m_pBtnCapSaveFolder, page, "m_pBtnCapSaveFolder")) return false;
  m_pBtnCapSaveFolder->setGeometry(350, 80, 61, 24);
  m_pBtnCapSaveFolder->setFixedHeight(24);
  m_pBtnCapSaveFolder->setFocusPolicy(Qt::NoFocus);
  if (!Make(m_pComboBoxSaveType, page)) return false;
  m_pComboBoxSaveType->setGeometry(190, 40, 101, 22);
  m_pComboBoxSaveType->setFocusPolicy(Qt::StrongFocus);
  if (!MakeSideLabel(m_pLabelConCapMode, page, "m_pLabelConCapMode", QRect(65, 150, 100, 20)))
    return false;
  if (!MakeSideLabel(m_pLabelConCapSpace, page, "m_pLabelConCapSpace", QRect(85, 190, 80, 20)))
    return false;
  if (!MakeSideLabel(m_pLabelConCapMaxNum, page, "m_pLabelConCapMaxNum",
                     QRect(15, 230, 150, 20)))
    return false;
  if (!Make(m_pComboBoxConCapMode, page)) return false;
  m_pComboBoxConCapMode->setGeometry(190, 150, 101, 22);
  m_pComboBoxConCapMode->setFocusPolicy(Qt::StrongFocus);
  if (!Make(m_pSpinConCapGap, page)) return false;
  m_pSpinConCapGap->setGeometry(190, 190, 101, 22);
  m_pSpinConCapGap->setFocusPolicy(Qt::StrongFocus);
  // No maximum of its own: the spin box's 99.99 rounds to 100 at no decimals.
  m_pSpinConCapGap->setDecimals(0);
  m_pSpinConCapGap->setMinimum(1);
  m_pSpinConCapGap->setSingleStep(1);
  m_pSpinConCapGap->setContextMenuPolicy(Qt::NoContextMenu);
  if (!Make(m_pLabelConCapUnit, page, "m_pLabelConCapUnit")) return false;
  m_pLabelConCapUnit->setGeometry(300, 192, 100, 20);
  m_pLabelConCapUnit->setFixedHeight(20);
  m_pLabelConCapUnit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (!Make(m_pSpinConCapMaxNum, page)) return false;
  m_pSpinConCapMaxNum->setGeometry(190, 230, 101, 22);
  m_pSpinConCapMaxNum->setFocusPolicy(Qt::StrongFocus);
  m_pSpinConCapMaxNum->setDecimals(0);
  m_pSpinConCapMaxNum->setRange(1, 200);
  m_pSpinConCapMaxNum->setValue(100);
  m_pSpinConCapMaxNum->setSingleStep(1);
  m_pSpinConCapMaxNum->setContextMenuPolicy(Qt::NoContextMenu);
  if (!Make(m_pBtnResetCapPic, page, "m_pBtnResetCapPic")) return false;
  m_pBtnResetCapPic->setGeometry(380, 260, 75, 23);
  m_pBtnResetCapPic->setFocusPolicy(Qt::NoFocus);
  return true;
}

bool CPlayerSetDlg::SetupHotKeysPage() {
  if (!Make(m_pHotKeysPage, m_pConfigPageBody, "m_pHotKeysPage")) return false;
  m_pHotKeysPage->setFixedHeight(320);
  m_pHotKeysPage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pHotKeysPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pHotKeysPage->setWidgetResizable(false);
  const QString look = QStringLiteral(
      "background-color: rgb(0, 28, 39); border: 0px solid rgb(13, 34, 42);");
  m_pHotKeysPage->setStyleSheet(QStringLiteral("#m_pHotKeysPage{") + look + QStringLiteral("}"));
  m_pHotKeysPage->verticalScrollBar()->setStyleSheet(VerticalScrollStyle());
  m_pHotKeysPage->horizontalScrollBar()->setStyleSheet(HorizontalScrollStyle());
  if (!m_pHotKeysContainer) {
    m_pHotKeysContainer = new (std::nothrow) QWidget();
    if (!m_pHotKeysContainer) return false;
    m_pHotKeysContainer->setObjectName(QStringLiteral("m_pHotKeysContainer"));
    m_pHotKeysContainer->resize(540, 350);
    m_pHotKeysContainer->setStyleSheet(QStringLiteral("#m_pHotKeysContainer{") + look +
                                       QStringLiteral("}"));
  }
  QWidget* box = m_pHotKeysContainer;
  for (const HotKeyRow& row : kHotKeyRows) {
    if (!Make(m_pHotKeyLabels[row.slot], box, row.labelName)) return false;
    TextLabel* label = m_pHotKeyLabels[row.slot];
    label->setGeometry(row.lx, row.ly, row.lw, 20);
    label->setFixedHeight(20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (const HotKeyRow& row : kHotKeyRows) {
    if (!Make(m_pHotKeyEdits[row.slot], box, row.fieldName)) return false;
    CHotKeyEdit* field = m_pHotKeyEdits[row.slot];
    field->setGeometry(row.fx, row.fy, 131, 21);
    field->setStyleSheet(QStringLiteral("background-color: rgb(168, 168, 168);"));
  }
  if (!Make(m_pBtnResetHotKeys, box, "m_pBtnResetHotKeys")) return false;
  m_pBtnResetHotKeys->setGeometry(380, 290, 75, 23);
  m_pBtnResetHotKeys->setFocusPolicy(Qt::NoFocus);
  if (m_pHotKeysPage->widget() != box) m_pHotKeysPage->setWidget(box);
  return true;
}

bool CPlayerSetDlg::InitCtrls() {
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(false);
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (!m_pBtnGroupPages) {
    m_pBtnGroupPages = new (std::nothrow) QButtonGroup();
    if (!m_pBtnGroupPages) return false;
    m_pBtnGroupPages->addButton(m_pBtnCommonConfig);
    m_pBtnGroupPages->addButton(m_pBtnCapPic);
    m_pBtnGroupPages->addButton(m_pBtnHotKeys);
  }
  if (!m_pBtnGroupTopMode) {
    m_pBtnGroupTopMode = new (std::nothrow) QButtonGroup();
    if (!m_pBtnGroupTopMode) return false;
    m_pBtnGroupTopMode->setExclusive(true);
    m_pBtnGroupTopMode->addButton(m_pRadioPlayTop);
    m_pBtnGroupTopMode->addButton(m_pRadioNeverTop);
    m_pBtnGroupTopMode->addButton(m_pRadioAlwaysTop);
  }
  if (!m_pBtnGroupLocateMode) {
    m_pBtnGroupLocateMode = new (std::nothrow) QButtonGroup();
    if (!m_pBtnGroupLocateMode) return false;
    m_pBtnGroupLocateMode->setExclusive(true);
    m_pBtnGroupLocateMode->addButton(m_pRadioTimeStampLocate);
    m_pBtnGroupLocateMode->addButton(m_pRadioFrameLocate);
  }
  if (m_pComboBoxSaveType && m_pComboBoxSaveType->count() == 0) {
    m_pComboBoxSaveType->addItem(QStringLiteral("BMP"));
    m_pComboBoxSaveType->addItem(QStringLiteral("JPEG"));
  }
  if (m_pComboBoxConCapMode && m_pComboBoxConCapMode->count() == 0) {
    m_pComboBoxConCapMode->addItem(Text("IDS_MainWnd_ConCapPicMode_ByTime", "By time"));
    m_pComboBoxConCapMode->addItem(Text("IDS_MainWnd_ConCapPicMode_ByFrame", "By frame index"));
  }
  return true;
}

bool CPlayerSetDlg::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pSubFrame) m_pSubFrame->setVisible(false);
  for (CSkinButton* b : {m_pBtnDlgOK, m_pBtnDlgCancel, m_pBtnDlgApply})
    if (b) b->setVisible(true);
  if (m_pTitleBar) {
    m_pTitleBar->setObjectName(QStringLiteral("m_pTitleBarContainer"));
    m_pTitleBar->setStyleSheet(QStringLiteral("#m_pTitleBarContainer{") + kPageBackground +
                               QStringLiteral("}"));
  }
  if (m_pConfigPageHead) {
    m_pConfigPageHead->setAttribute(Qt::WA_StyledBackground, true);
    m_pConfigPageHead->setStyleSheet(QStringLiteral("#m_pConfigPageHead{") + kPageBackground +
                                     QStringLiteral("}"));
  }
  if (m_pBtnCommonConfig)
    m_pBtnCommonConfig->SetBitmap(QStringLiteral(":/Resources/settings_general.png"), true, false);
  if (m_pBtnCapPic)
    m_pBtnCapPic->SetBitmap(QStringLiteral(":/Resources/settings_snapshot.png"), true, false);
  if (m_pBtnHotKeys)
    m_pBtnHotKeys->SetBitmap(QStringLiteral(":/Resources/settings_hotkey.png"), true, false);
  for (CSkinButton* b : {m_pBtnResetCommon, m_pBtnResetCapPic, m_pBtnResetHotKeys})
    if (b) b->SetBitmap(QLatin1String(kRestoreImage), true, false);
  if (m_pBtnCapSaveFolder)
    m_pBtnCapSaveFolder->SetBitmap(QStringLiteral(":/Resources/btns_5_select.png"), false, false);
  return true;
}

bool CPlayerSetDlg::ConnectSignals() {
  CustomDialog::ConnectSignals();
  bool ok = true;
  if (m_pBtnGroupPages)
    ok = connect(m_pBtnGroupPages, SIGNAL(buttonClicked(QAbstractButton*)), this,
                 SLOT(On_ShowPage(QAbstractButton*)), Qt::UniqueConnection) &&
         ok;
  if (m_pBtnCapSaveFolder)
    ok = connect(m_pBtnCapSaveFolder, SIGNAL(clicked()), this, SLOT(On_BrowserCapPicFolder()),
                 Qt::UniqueConnection) &&
         ok;
  if (m_pBtnResetCommon)
    ok = connect(m_pBtnResetCommon, SIGNAL(clicked()), this, SLOT(On_ResetCommon()),
                 Qt::UniqueConnection) &&
         ok;
  if (m_pBtnResetCapPic)
    ok = connect(m_pBtnResetCapPic, SIGNAL(clicked()), this, SLOT(On_ResetCapPic()),
                 Qt::UniqueConnection) &&
         ok;
  if (m_pBtnResetHotKeys)
    ok = connect(m_pBtnResetHotKeys, SIGNAL(clicked()), this, SLOT(On_ResetHotKeys()),
                 Qt::UniqueConnection) &&
         ok;
  if (m_pComboBoxConCapMode)
    ok = connect(m_pComboBoxConCapMode, SIGNAL(currentIndexChanged(int)), this,
                 SLOT(On_ConCapModeChanged(int)), Qt::UniqueConnection) &&
         ok;
  for (CHotKeyEdit* field : m_pHotKeyEdits)
    if (field)
      ok = connect(field, SIGNAL(Sig_NewHotKey(CHotKeyEdit*, int, int)), this,
                   SLOT(On_NewHotKey(CHotKeyEdit*, int, int)), Qt::UniqueConnection) &&
           ok;
  return ok;
}

bool CPlayerSetDlg::RetranslateTexts() {
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  SetTitleText(Text("IDS_PlaySetDlg_PlayerSetting", "Player Setting"));

  const QColor pageColours[4] = {QColor(88, 88, 88), QColor(215, 148, 25), QColor(215, 148, 25),
                                 QColor(88, 88, 88)};
  const struct {
    CSkinButton* button;
    const char* key;
    const char* fallback;
  } pages[3] = {{m_pBtnCommonConfig, "IDS_PlaySetDlg_Basic", "General"},
                {m_pBtnCapPic, "IDS_Global_Capture", "Capture"},
                {m_pBtnHotKeys, "IDS_PlaySetDlg_HotKeys", "HotKey"}};
  for (const auto& p : pages) {
    if (!p.button) continue;
    const QString text = Text(p.key, p.fallback);
    QRect r = p.button->rect();
    r.setTop(36);
    p.button->SetBottomWndText(text, r, QFont(family, 10), pageColours[0], pageColours[1],
                               pageColours[2], pageColours[3], Qt::AlignCenter);
    p.button->SetToolTipText(text);
  }

  const QColor caption(150, 157, 163);
  const QFont controlFont(family, 10, QFont::Normal);
  const QString colon = QStringLiteral(" :");
  if (m_pLabelTopMode) {
    m_pLabelTopMode->setText(Text("IDS_MainWnd_TopDiaplay", "Top Display") + colon);
    m_pLabelTopMode->SetFontCfg(caption, family, 12, true);
  }
  if (m_pLabelPlayLocateMode) {
    m_pLabelPlayLocateMode->setText(Text("IDS_PlaySetDlg_PlayLocateMode", "Play Locate Mode") +
                                    colon);
    m_pLabelPlayLocateMode->SetFontCfg(caption, family, 12, true);
  }
  const struct {
    QAbstractButton* button;
    const char* key;
    const char* fallback;
  } choices[] = {
      {m_pRadioPlayTop, "IDS_MainWnd_PlayTop", "Play Top"},
      {m_pRadioNeverTop, "IDS_MainWnd_NeverTop", "Never Top"},
      {m_pRadioAlwaysTop, "IDS_MainWnd_AlwaysTop", "Always Top"},
      {m_pRadioTimeStampLocate, "IDS_PlaySetDlg_TimeStampLocate", "Locate Time Stamp"},
      {m_pRadioFrameLocate, "IDS_PlaySetDlg_FrameLocate", "Locate Frame"},
      {m_pCheckExitSavePlaylistFiles, "IDS_PlaySetDlg_ExitSavePlaylistFiles",
       "Exit Save Playlist Files"},
      {m_pCheckExitSavePlayProgress, "IDS_PlaySetDlg_ExitSavePlayProgress",
       "Exit Save Play Progress"},
      {m_pCheckAutoAddSimilarFiles, "IDS_PlaySetDlg_AutoAddSimilarFiles",
       "Auto Add Similar Files"},
      {m_pCheckAutoShowGuide, "IDS_PlaySetDlg_AutoShowGuide", "Auto Show Guide"},
  };
  for (const auto& c : choices) {
    if (!c.button) continue;
    c.button->setText(Text(c.key, c.fallback));
    c.button->setFont(controlFont);
  }
  const QString restore = Text("IDS_PlaySetDlg_ResetDefaultSetting", "Restore");
  for (CSkinButton* b : {m_pBtnResetCommon, m_pBtnResetCapPic, m_pBtnResetHotKeys})
    if (b)
      b->SetCenterWndText(restore, QFont(family, 9), QColor(203, 182, 81), QColor(234, 226, 130),
                          QColor(187, 160, 57), QColor(203, 182, 81));

  // Capture page.
  const struct {
    TextLabel* label;
    const char* key;
    const char* fallback;
    bool bold;
  } labels[] = {
      {m_pLabelOutputType, "IDS_PlaySetDlg_OutputConfig_2", "Output Config", true},
      {m_pLabelSaveType, "IDS_PlaySetDlg_Format_2", "Format", false},
      {m_pLabelSaveFolder, "IDS_PlaySetDlg_SavePath", "Save Path", false},
      {m_pLabelConCapSet, "IDS_PlaySetDlg_ConCapConfig_2", "Continuous Capture Config", true},
      {m_pLabelConCapMode, "IDS_MainWnd_ConCapPicMode_2", "Mode", false},
      {m_pLabelConCapSpace, "IDS_PlaySetDlg_ConCapGap_2", "Gap", false},
      {m_pLabelConCapMaxNum, "IDS_PlaySetDlg_ConCapMaxNum_2", "Max Frame Number", false},
  };
  for (const auto& l : labels) {
    if (!l.label) continue;
    l.label->setText(Text(l.key, l.fallback));
    l.label->SetFontCfg(caption, family, 12, l.bold);
  }
  if (m_pBtnCapSaveFolder) {
    const QColor grey(193, 196, 200);
    m_pBtnCapSaveFolder->SetCenterWndText(Text("IDS_Global_Browse", "Browse"), QFont(family, 8),
                                          grey, grey, grey, grey);
    m_pBtnCapSaveFolder->setFont(controlFont);
  }
  if (m_pComboBoxConCapMode) {
    // Refilling selects item 0; the stored mode returns with the next load.
    m_pComboBoxConCapMode->clear();
    m_pComboBoxConCapMode->addItem(Text("IDS_MainWnd_ConCapPicMode_ByTime", "By time"));
    m_pComboBoxConCapMode->addItem(Text("IDS_MainWnd_ConCapPicMode_ByFrame", "By frame index"));
  }
  if (m_pLabelConCapUnit) {
    const bool frames = m_pComboBoxConCapMode && m_pComboBoxConCapMode->currentIndex() != 0;
    m_pLabelConCapUnit->setText(frames ? Text("IDS_MainWnd_Locate_UnitFrameIndex", "Frame")
                                       : Text("IDS_MainWnd_Locate_UnitSecond", "Second"));
    m_pLabelConCapUnit->SetFontCfg(caption, family, 12, false);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{m_pEditSaveFolder, m_pComboBoxSaveType,
                                                    m_pComboBoxConCapMode, m_pSpinConCapGap,
                                                    m_pSpinConCapMaxNum})
    if (w) w->setFont(controlFont);
  RetranslateHotKeyPage(family);
  return true;
}

void CPlayerSetDlg::RetranslateHotKeyPage(const QString& family) {
  const QColor caption(150, 157, 163);
  for (const HotKeyRow& row : kHotKeyRows) {
    if (TextLabel* label = m_pHotKeyLabels[row.slot]) {
      label->setText(Text(row.key, row.fallback));
      label->SetFontCfg(caption, family, 12, false);
    }
    if (CHotKeyEdit* field = m_pHotKeyEdits[row.slot])
      field->SetFontCfg(caption, QStringLiteral("Arial"), 10, false);
  }
}

void CPlayerSetDlg::ShowPage(int nPage) {
  QWidget* pages[3] = {m_pCommonConfigPage, m_pCapPicPage, m_pHotKeysPage};
  CSkinButton* buttons[3] = {m_pBtnCommonConfig, m_pBtnCapPic, m_pBtnHotKeys};
  for (int i = 0; i < 3; ++i) {
    if (pages[i]) pages[i]->setVisible(false);
    if (buttons[i]) buttons[i]->SetSelected(false);
  }
  const int index = (nPage == 2 || nPage == 3) ? nPage - 1 : 0;
  if (pages[index]) pages[index]->setVisible(true);
  if (buttons[index]) buttons[index]->SetSelected(true);
  if (index == 0) {
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             m_pCheckAutoAddSimilarFiles, m_pCheckAutoShowGuide, m_pCheckExitSavePlayProgress})
      if (hidden) hidden->setVisible(false);
  }
}

bool CPlayerSetDlg::UnInit() { return true; }

bool CPlayerSetDlg::SetPlayerSetting(const PlayerSettingInfo* info) {
  if (!info) return false;
  m_stPlayerSetting = *info;
  const PlayerSettingInfo& s = m_stPlayerSetting;
  if (m_pRadioPlayTop && m_pRadioAlwaysTop && m_pRadioNeverTop) {
    QRadioButtonEx* top = s.nTopMode == 1   ? m_pRadioPlayTop
                          : s.nTopMode == 2 ? m_pRadioAlwaysTop
                                            : m_pRadioNeverTop;
    top->setChecked(true);
  }
  if (m_pRadioFrameLocate && m_pRadioTimeStampLocate)
    (s.nPlayLocateMode == 1 ? m_pRadioFrameLocate : m_pRadioTimeStampLocate)->setChecked(true);
  if (m_pCheckExitSavePlaylistFiles) m_pCheckExitSavePlaylistFiles->setChecked(s.bExitKeepPlaylistFiles);
  if (m_pCheckExitSavePlayProgress) m_pCheckExitSavePlayProgress->setChecked(s.bKeepPlayProgress);
  if (m_pCheckAutoAddSimilarFiles) m_pCheckAutoAddSimilarFiles->setChecked(s.bAutoAddSimilarFileName);
  if (m_pCheckAutoShowGuide) m_pCheckAutoShowGuide->setChecked(s.bAutoShowGuide);
  if (m_pComboBoxSaveType) m_pComboBoxSaveType->setCurrentIndex(s.nCapPicSaveType != 0 ? 1 : 0);
  if (m_pEditSaveFolder) m_pEditSaveFolder->setText(s.strCapPicFolder);
  if (m_pComboBoxConCapMode) m_pComboBoxConCapMode->setCurrentIndex(s.nConCapPicMode != 0 ? 1 : 0);
  if (m_pSpinConCapGap) m_pSpinConCapGap->setValue(s.nConCapPicGap);
  if (m_pSpinConCapMaxNum) m_pSpinConCapMaxNum->setValue(s.nMaxConCapPicNum);
  for (int i = 0; i < HOTKEY_COUNT; ++i)
    if (m_pHotKeyEdits[i]) m_pHotKeyEdits[i]->SetKey(s.nHotKeys[i]);
  return true;
}

bool CPlayerSetDlg::GetPlayerSetting(PlayerSettingInfo* out) {
  if (!out) return false;
  const int* keep = m_stPlayerSetting.nHotKeys;
  int keys[HOTKEY_COUNT];
  for (int i = 0; i < HOTKEY_COUNT; ++i)
    keys[i] = m_pHotKeyEdits[i] ? m_pHotKeyEdits[i]->GetKey() : keep[i];
  *out = m_stPlayerSetting;
  for (int i = 0; i < HOTKEY_COUNT; ++i) out->nHotKeys[i] = keys[i];
  return true;
}

bool CPlayerSetDlg::On_Apply() {
  PlayerSettingInfo& s = m_stPlayerSetting;
  if (m_pRadioPlayTop && m_pRadioAlwaysTop)
    s.nTopMode = m_pRadioPlayTop->isChecked() ? 1 : m_pRadioAlwaysTop->isChecked() ? 2 : 0;
  if (m_pRadioTimeStampLocate) s.nPlayLocateMode = m_pRadioTimeStampLocate->isChecked() ? 0 : 1;
  if (m_pCheckExitSavePlaylistFiles) s.bExitKeepPlaylistFiles = m_pCheckExitSavePlaylistFiles->isChecked();
  if (m_pCheckExitSavePlayProgress) s.bKeepPlayProgress = m_pCheckExitSavePlayProgress->isChecked();
  if (m_pCheckAutoAddSimilarFiles) s.bAutoAddSimilarFileName = m_pCheckAutoAddSimilarFiles->isChecked();
  if (m_pCheckAutoShowGuide) s.bAutoShowGuide = m_pCheckAutoShowGuide->isChecked();
  if (m_pComboBoxSaveType) s.nCapPicSaveType = m_pComboBoxSaveType->currentIndex() != 0 ? 1 : 0;
  if (m_pComboBoxConCapMode) s.nConCapPicMode = m_pComboBoxConCapMode->currentIndex() != 0 ? 1 : 0;
  if (m_pEditSaveFolder) s.strCapPicFolder = m_pEditSaveFolder->text();
  if (m_pSpinConCapGap) s.nConCapPicGap = static_cast<int>(m_pSpinConCapGap->value());
  if (m_pSpinConCapMaxNum) s.nMaxConCapPicNum = static_cast<int>(m_pSpinConCapMaxNum->value());
  emit ApplyPlayerSetting();
  return true;
}

bool CPlayerSetDlg::On_OK() {
  On_Apply();
  done(1);
  return true;
}

bool CPlayerSetDlg::On_Cancel() {
  done(0);
  return true;
}

bool CPlayerSetDlg::On_ShowPage(QAbstractButton* pBtn) {
  if (pBtn == m_pBtnCommonConfig) ShowPage(1);
  else if (pBtn == m_pBtnCapPic) ShowPage(2);
  else if (pBtn == m_pBtnHotKeys) ShowPage(3);
  return true;
}

bool CPlayerSetDlg::On_BrowserCapPicFolder() {
  const QString folder = CPlayHelper::BrowseDirectory(
      this, Text("IDS_Global_OpenFolder", "Open Folder"), QDir::currentPath());
  if (folder.isEmpty() || !m_pEditSaveFolder) return false;
  m_pEditSaveFolder->setText(QDir::toNativeSeparators(folder));
  return true;
}

bool CPlayerSetDlg::On_ResetCommon() {
  if (m_pRadioNeverTop) m_pRadioNeverTop->setChecked(true);
  if (m_pRadioFrameLocate) m_pRadioFrameLocate->setChecked(true);
  for (QCheckBoxEx* off :
       {m_pCheckExitSavePlayProgress, m_pCheckAutoAddSimilarFiles, m_pCheckAutoShowGuide})
    if (off) off->setChecked(false);
  if (m_pCheckExitSavePlaylistFiles) m_pCheckExitSavePlaylistFiles->setChecked(true);
  return true;
}

bool CPlayerSetDlg::On_ResetCapPic() {
  if (m_pComboBoxSaveType) m_pComboBoxSaveType->setCurrentIndex(1);
  if (m_pEditSaveFolder) m_pEditSaveFolder->setText(ScreenshotFolder());
  if (m_pComboBoxConCapMode) m_pComboBoxConCapMode->setCurrentIndex(0);
  if (m_pSpinConCapGap) m_pSpinConCapGap->setValue(1);
  if (m_pSpinConCapMaxNum) m_pSpinConCapMaxNum->setValue(100);
  return true;
}

bool CPlayerSetDlg::On_ResetHotKeys() {
  for (int i = 0; i < HOTKEY_COUNT; ++i)
    if (m_pHotKeyEdits[i]) m_pHotKeyEdits[i]->SetKey(kDefaultHotKeys[i]);
  return true;
}

bool CPlayerSetDlg::On_NewHotKey(CHotKeyEdit* pThis, int nNewKey, int) {
  // Whole codes compare: Ctrl+Right and Right are different keys.
  for (CHotKeyEdit* other : m_pHotKeyEdits) {
    if (!other || other == pThis) continue;
    if (other->GetCurKey() == nNewKey && pThis) pThis->SetSaveKey();
  }
  return true;
}

bool CPlayerSetDlg::On_ConCapModeChanged(int nMode) {
  if (!m_pLabelConCapUnit) return false;
  if (nMode == 0) m_pLabelConCapUnit->setText(Text("IDS_MainWnd_Locate_UnitSecond", "Second"));
  else if (nMode == 1)
    m_pLabelConCapUnit->setText(Text("IDS_MainWnd_Locate_UnitFrameIndex", "Frame"));
  return true;
}
