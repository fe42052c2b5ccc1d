// Stitcher's window: set-up, texts and release.
#include "stitcherdlg.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTableWidget>
#include <QVBoxLayout>
#include <new>

#include "cliplibprothread.h"
#include "globalcfghelper.h"
#include "languageparser.h"
#include "messagebox.h"
#include "qmergelineeditex.h"
#include "skinbutton.h"
#include "skinmergebutton.h"
#include "stitcherinfo.h"
#include "themedcontrols.h"

namespace {

// Builds one part without throwing when memory runs out: the pointer is then null and the result
// false. InitCtrl can stop there, and Release can still run over all the pointers.
template <typename T, typename... Args>
bool Make(T*& part, Args&&... args) {
  part = new (std::nothrow) T(std::forward<Args>(args)...);
  return part != nullptr;
}

// Nulls the pointer after the delete, so UnInitCtrl can run twice: once when Init fails and again
// from the destructor.
template <typename T>
void Release(T*& part) {
  delete part;
  part = nullptr;
}

const char kHeaderStyle[] =
    "QHeaderView::section {\t\t\t\t\t\tborder: 1px solid #d6d6d6;                        "
    "background-image: url(:/Resources/transcoding_list_bg.png);}";

// The font, or its condensed face when the caption would not fit the
// button's fixed width with two pixels either side.
QFont Fitting(QFont font, const QString& text, int width) {
  // The 4 is the two pixels on either side. For a width of 50, a caption 46 pixels wide keeps its
  // font (46 + 4 = 50), while one of 47 gets the condensed face.
  if (QFontMetrics(font).horizontalAdvance(text) + 4 > width) font.setStretch(QFont::Condensed);
  return font;
}

}  // namespace

CStitcherDlg::CStitcherDlg(QWidget* parent) : CustomDialog(parent) {
  // Table items carry this record in their QVariant data; the registration also makes the type
  // known to Qt by name.
  qRegisterMetaType<STITCHER_INFO>("STITCHER_INFO");
}

CStitcherDlg::~CStitcherDlg() { UnInitCtrl(); }

// Looks a text up by key in the language file that Init loaded, so it belongs after
// LoadStringFile. The fallback is read as UTF-8.
QString CStitcherDlg::Text(const char* key, const char* fallback) {
  QString text;
  CLanguageParser::FindString(key, text, QString::fromUtf8(fallback));
  return text;
}

int CStitcherDlg::Message(const char* key, const char* fallback) {
  return CustomMessageBox::MsgBox(this, Text("IDS_Global_Information", "Information"), Text(key, fallback), 2);
}

// The order matters: the language is chosen and its strings loaded first, then the controls are
// built, then InitTexts fills them from those strings. A false from any step means the window must
// not be shown.
bool CStitcherDlg::Init(bool bHasLanguage, int nLanguage) {
  // A language given as 0 or below counts as none: with bHasLanguage true and nLanguage 0 the
  // configured start language is used.
  if (bHasLanguage && nLanguage > 0)
    m_nLanguageType = nLanguage;
  else
    LoadLanguage();
  CLanguageParser* parser = CLanguageParser::GetInstance();
  if (!parser) return false;
  parser->LoadStringFile(m_nLanguageType);

  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
  SetAllowEscClose(false);
  if (!InitCtrl()) {
    // Frees what was built before the failure. The destructor calls this again and then finds only
    // null pointers.
    UnInitCtrl();
    return false;
  }
  return InitTexts();
}

bool CStitcherDlg::LoadLanguage() {
  m_nLanguageType = GlobalCfgHelper::StartLanguage();
  return true;
}

// Builds the parts, lays them out and connects them, stopping at the first failure. It does not
// clean up after itself; Init does that through UnInitCtrl.
bool CStitcherDlg::InitCtrl() {
  // SetupUI has to come first: the client container checked here is the parent of everything built
  // below.
  if (!CustomDialog::SetupUI(this) || !m_pClientContainer) return false;

  if (!Make(m_pLayoutMain, m_pClientContainer)) return false;
  m_pLayoutMain->setContentsMargins(1, 0, 1, 0);
  if (!Make(m_pTopWidget, m_pClientContainer) || !Make(m_pBottomWidget, m_pClientContainer)) return false;
  m_pLayoutMain->addWidget(m_pTopWidget);
  m_pLayoutMain->addWidget(m_pBottomWidget);

  // The layouts made without a parent belong to nobody until addLayout hands them to an outer
  // layout. If a step fails before that, only the member pointers can free them.
  if (!Make(m_pLayoutTop, m_pTopWidget) || !Make(m_pLayoutButtons) || !Make(m_pLayoutNotice) ||
      !Make(m_pLayoutOutput) || !Make(m_pLayoutPath) || !Make(m_pLayoutBottom, m_pBottomWidget))
    return false;
  if (!Make(m_pBtnAdd, m_pTopWidget) || !Make(m_pBtnDelete, m_pTopWidget) || !Make(m_pBtnUp, m_pTopWidget) ||
      !Make(m_pBtnDown, m_pTopWidget) || !Make(m_pTableFiles, 0, 4, m_pTopWidget) ||
      !Make(m_pLabelNotice, m_pTopWidget) || !Make(m_pLabelFormat, m_pTopWidget) ||
      !Make(m_pLabelSavePath, m_pTopWidget) || !Make(m_pEditSavePath, m_pTopWidget) ||
      !Make(m_pBtnBrowse, m_pTopWidget) || !Make(m_pBtnOpenDir, m_pTopWidget) ||
      !Make(m_pBtnStart, m_pBottomWidget))
    return false;

  m_pLayoutTop->addSpacing(5);
  m_pLayoutTop->addLayout(m_pLayoutButtons);
  m_pLayoutButtons->addWidget(m_pBtnAdd);
  m_pLayoutButtons->addStretch();
  m_pLayoutButtons->addWidget(m_pBtnDelete);
  m_pLayoutButtons->addWidget(m_pBtnUp);
  m_pLayoutButtons->addWidget(m_pBtnDown);
  m_pLayoutTop->addWidget(m_pTableFiles);
  m_pLayoutTop->addLayout(m_pLayoutNotice);
  m_pLayoutNotice->addWidget(m_pLabelNotice);
  m_pLayoutTop->addSpacing(10);
  m_pLayoutTop->addLayout(m_pLayoutOutput);
  m_pLayoutOutput->addWidget(m_pLabelFormat);
  m_pLayoutOutput->addLayout(m_pLayoutPath);
  m_pLayoutPath->addWidget(m_pLabelSavePath);
  m_pLayoutPath->addWidget(m_pEditSavePath);
  // A negative space takes back part of the layout's own gap, so the browse button sits close to
  // the path box.
  m_pLayoutPath->addSpacing(-7);
  m_pLayoutPath->addWidget(m_pBtnBrowse);
  m_pLayoutPath->addSpacing(5);
  m_pLayoutPath->addWidget(m_pBtnOpenDir);
  m_pLayoutBottom->addStretch();
  m_pLayoutBottom->addWidget(m_pBtnStart);

  setFixedSize(540, 540);
  CustomDialog::ReTranslateUI(this);
  // The window keeps its icon, title, minimise and close controls.
  if (m_pBtnMaximize) m_pBtnMaximize->setVisible(false);
  if (m_pSubFrame) m_pSubFrame->setVisible(false);
  if (m_pBottomContainer) m_pBottomContainer->setVisible(false);
  if (m_pBtnMinimize) m_pBtnMinimize->setVisible(true);
  if (!CustomDialog::ConnectSignals()) return false;
  // These connections are resolved by name at run time. A slot renamed without its string here
  // still compiles, but connect then fails and Init returns false.
  if (!connect(m_pBtnAdd, SIGNAL(clicked()), this, SLOT(OnBtnAddFileClicked())) ||
      !connect(m_pBtnDelete, SIGNAL(clicked()), this, SLOT(OnBtnDelFileClicked())) ||
      !connect(m_pBtnUp, SIGNAL(clicked()), this, SLOT(OnBtnUpClicked())) ||
      !connect(m_pBtnDown, SIGNAL(clicked()), this, SLOT(OnBtnDownClicked())) ||
      !connect(m_pBtnBrowse, SIGNAL(clicked()), this, SLOT(OnBtnDirSelectClicked())) ||
      !connect(m_pBtnOpenDir, SIGNAL(clicked()), this, SLOT(OnBtnDirOpenClicked())) ||
      !connect(m_pBtnStart, SIGNAL(clicked()), this, SLOT(OnBtnMergeClicked())))
    return false;
  // Made without a parent, so Release in UnInitCtrl is what frees it.
  if (!Make(m_pMergeThread)) return false;
  // With the default connection type, a signal emitted from another thread is queued and the slot
  // runs in the window's thread, where widgets may be touched.
  if (!connect(m_pMergeThread, SIGNAL(SigMergeFinish(bool)), this, SLOT(OnProThreadFinished(bool))))
    return false;

  m_pTableFiles->verticalHeader()->setVisible(false);
  // IsSelectOneItem divides the number of selected items by the three items of a row, which holds
  // only while whole rows are selected.
  m_pTableFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows may be selected for deleting; the move buttons ask IsSelectOneItem for a single
  // one.
  m_pTableFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pTableFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // They add up to 515. Of the window's 540 pixels, the main layout's margins take 2 and the top
  // layout's 12, which leaves at most 526.
  const int widths[4] = {50, 270, 95, 100};
  for (int c = 0; c < 4; ++c) m_pTableFiles->setColumnWidth(c, widths[c]);
  // The four columns fill the table's width; a long list's scroll bar covers
  // the end of the last one rather than adding a second bar.
  m_pTableFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_pLayoutTop->setContentsMargins(6, 0, 6, 6);
  // The user cannot type here: the path is set from the save dialog, and RebuildMergeList clears
  // it when it names one of the source files.
  m_pEditSavePath->setReadOnly(true);
  m_pEditSavePath->setFixedHeight(23);
  m_pEditSavePath->setContextMenuPolicy(Qt::NoContextMenu);
  return true;
}

QFont CStitcherDlg::TextFont() { return QFont(CLanguageParser::CurrentLanguageTypeStr(), 10); }

void CStitcherDlg::SetStartText(const QString& text) {
  // Without a button, as after UnInitCtrl, the call does nothing.
  if (!m_pBtnStart) return;
  const QColor white(255, 255, 255);
  m_pBtnStart->SetCenterWndText(text, TextFont(), white, white, white, QColor(103, 108, 111));
}

// Runs after InitCtrl has succeeded, since it uses the window's own parts without null checks. It
// fails only when a header item cannot be allocated; the parts then stay until the destructor
// frees them.
bool CStitcherDlg::InitTexts() {
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QFont font = TextFont();
  CustomDialog::InitBkgs();
  const QString title = Text("IDS_Global_Merge", "Merge");
  SetTitleText(title);
  setWindowTitle(title);
  if (m_pLabelIcon) {
    m_pLabelIcon->setFixedSize(18, 18);
    m_pLabelIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/Stitcher_TitleIcon.png"))
                                .scaled(18, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  QPalette palette = m_pTopWidget->palette();
  palette.setColor(QPalette::Window, QColor(218, 223, 226));
  m_pTopWidget->setPalette(palette);
  // A plain child widget does not paint its palette's window colour by itself; without this the
  // colour set above would not show.
  m_pTopWidget->setAutoFillBackground(true);

  SetStartText(Text("IDS_StitcherDlg_Start", "Start"));
  m_pBtnStart->SetBitmap(QStringLiteral(":/Resources/btns_1.png"), false, false);
  const QColor grey(193, 196, 200);
  const QString browse = Text("IDS_Global_Browse", "Browse");
  // The 50 must stay equal to the fixed width set below, or the caption is fitted to the wrong
  // size.
  m_pBtnBrowse->SetCenterWndText(browse, Fitting(font, browse, 50), grey, grey, grey, grey);
  m_pBtnBrowse->setFixedWidth(50);
  m_pBtnBrowse->SetBitmap(QStringLiteral(":/Resources/btns_5_select.png"), false, false);
  m_pBtnBrowse->setFixedHeight(23);
  const QString openDir = Text("IDS_StitcherDlg_OPENDIR", "Open Dir");
  m_pBtnOpenDir->SetCenterWndText(openDir, Fitting(font, openDir, 60), grey, grey, grey, grey);
  m_pBtnOpenDir->SetBitmap(QStringLiteral(":/Resources/btns_2.png"), false, false);
  m_pBtnDelete->SetBitmap(QStringLiteral(":/Resources/combine_remove.png"), false, false);
  m_pBtnDown->SetBitmap(QStringLiteral(":/Resources/combine_move_down.png"), false, false);
  m_pBtnUp->SetBitmap(QStringLiteral(":/Resources/combine_move_up.png"), false, false);
  m_pBtnAdd->SetCenterWndText(Text("IDS_StitcherDlg_AddFile", "Add"), grey, font);
  m_pBtnAdd->SetBkBitmap(QStringLiteral(":/Resources/btns_2.png"), false, false);
  m_pBtnAdd->SetBitmap(QStringLiteral(":/Resources/transcoding_add.png"), false, false);

  m_pLabelFormat->setFont(font);
  m_pLabelFormat->SetFontCfg(QColor(0, 0, 0), family, 13, false);
  m_pLabelFormat->setText(Text("IDS_PlaySetDlg_Format_2", "Format") + QStringLiteral("      MP4"));
  m_pLabelSavePath->SetFontCfg(QColor(0, 0, 0), family, 13, false);
  // The escaped bytes are the UTF-8 form of the full-width colon, which Text decodes.
  m_pLabelSavePath->setText(Text("IDS_PlaySetDlg_SavePath", "Save Path\xEF\xBC\x9A"));

  const char* const headers[4][2] = {{"IDS_StitcherDlg_Status", "Status"},
                                     {"IDS_StitcherDlg_FileName2", "File Name"},
                                     {"IDS_StitcherDlg_FileTimeLen", "File Length"},
                                     {"IDS_FileInfoDlg_FileSize", "File Size"}};
  for (int c = 0; c < 4; ++c) {
    QTableWidgetItem* header = new (std::nothrow) QTableWidgetItem(Text(headers[c][0], headers[c][1]));
    if (!header) return false;
    header->setFont(font);
    // The table takes ownership of the header item, so nothing here deletes it.
    m_pTableFiles->setHorizontalHeaderItem(c, header);
  }
  m_pTableFiles->horizontalHeader()->setFixedHeight(32);
  m_pTableFiles->horizontalHeader()->setStyleSheet(QString::fromUtf8(kHeaderStyle));
  // Red; the label shows the colour's red, green and blue only.
  m_pLabelNotice->SetFontCfg(QColor(255, 0, 0, 0), family, 12, false);

  // The table starts empty, so the buttons that need a row start disabled. AddFiles enables them
  // and OnBtnDelFileClicked disables them again when the last row goes.
  m_pBtnDelete->setEnabled(false);
  m_pBtnDown->setEnabled(false);
  m_pBtnUp->setEnabled(false);
  m_pBtnStart->setEnabled(false);
  return true;
}

// Frees the parts from the inside out: widgets before their layouts, inner layouts before outer
// ones, and the two panels last. Deleting an outer one first would delete its children too and
// leave their member pointers dangling for the next Release.
void CStitcherDlg::UnInitCtrl() {
  // Pooled items were taken out of the table, so the window owns them and deletes them here. The
  // merge lists only borrow items and labels that belong to the table, so they are just cleared.
  qDeleteAll(m_listItemPool);
  m_listItemPool.clear();
  m_listMergeItems.clear();
  m_listMergeLabels.clear();
  Release(m_pLabelNotice);
  Release(m_pLayoutNotice);
  Release(m_pBtnAdd);
  Release(m_pBtnDelete);
  Release(m_pBtnUp);
  Release(m_pBtnDown);
  Release(m_pTableFiles);
  Release(m_pLabelFormat);
  Release(m_pLabelSavePath);
  Release(m_pEditSavePath);
  Release(m_pBtnBrowse);
  Release(m_pBtnOpenDir);
  Release(m_pBtnStart);
  Release(m_pLayoutPath);
  Release(m_pLayoutOutput);
  Release(m_pLayoutButtons);
  Release(m_pLayoutTop);
  Release(m_pLayoutBottom);
  Release(m_pLayoutMain);
  // Waits for a running merge.
  Release(m_pMergeThread);
  Release(m_pTopWidget);
  Release(m_pBottomWidget);
}
