/*
 * Takes one source file and a target folder, examines the file and shows its facts. The browse
 * slot and SetSourceFile both end in ChooseSource, which stores path and name in m_item, has
 * ProbeFile examine the file and records the outcome in m_bProbeResult. CheckInput relies on that
 * flag, and GetItemInfo adds the output path and copies m_item out. The probe works through
 * m_pSession and m_pPlayer, which Init makes first and which outlive the widgets.
 */
#include "AddSingleItemDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cstring>

#include "ConvertHelpers.h"
#include "ConvertSession.h"
#include "FileConvertTask.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "SourceProbe.h"
#include "WizardPageParts.h"
#include "WizardBuild.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

QString Text(const char* key) { return FindLangText(QLatin1String(key)); }

// The order is shared with m_pValues: ShowFileInfo writes size, resolution, container, video and
// audio to indexes 0 to 4, so a key moved here needs its value moved there.
const char* const kInfoKeys[5] = {"FMT_FileSizeColon", "FMT_Resolution", "FMT_SystemType", "FMT_VideoType",
                                  "FMT_AudioType"};


}  // namespace

// Zeroing by bytes works only while ITEM_INFO stays a plain record; a member with a constructor,
// such as a QString, would be corrupted by it.
AddSingleItemDlg::AddSingleItemDlg(QWidget* parent) : QWidget(parent) { std::memset(&m_item, 0, sizeof m_item); }

AddSingleItemDlg::~AddSingleItemDlg() {
  UnInit();
  Drop(m_pSession);
  Drop(m_pPlayer);
}

bool AddSingleItemDlg::Init() {
  // ProbeFile needs both. UnInit leaves them alone, so after a failure further down they stay
  // until the destructor.
  if (!Make(m_pSession) || !Make(m_pPlayer)) return false;
  if (!SetupUI() || !ConnectSignals() || !InitBkgs()) {
    UnInit();
    return false;
  }
  return true;
}

// Runs after a failed Init and again from the destructor, so each pointer has to be null once it
// has been dropped.
void AddSingleItemDlg::UnInit() {
  Drop(m_pMainLayout);  // its rows go with it; the widgets follow
  // These labels are children of m_pFileInfoContainer and must go before it; the container would
  // delete them itself and leave the pointers dangling. The prompt labels go before
  // m_pPromptContainer for the same reason.
  for (QLabel*& l : m_pCaptions) Drop(l);
  for (QLabel*& l : m_pValues) Drop(l);
  Drop(m_pFileInfoContainer);
  Drop(m_pLabelFileInfo);
  Drop(m_pBtnSource);
  Drop(m_pEditSource);
  Drop(m_pLabelSource);
  Drop(m_pBtnTarget);
  Drop(m_pEditTarget);
  Drop(m_pLabelTarget);
  Drop(m_pLabelPromptIcon);
  Drop(m_pLabelPrompt);
  Drop(m_pPromptContainer);
}

bool AddSingleItemDlg::SetupUI() {
  if (!Make(m_pMainLayout) || !Make(m_pPromptContainer, this) || !Make(m_pLabelPromptIcon, m_pPromptContainer) ||
      !Make(m_pLabelPrompt, m_pPromptContainer) || !Make(m_pLabelSource, this) || !Make(m_pEditSource, this) ||
      !Make(m_pBtnSource, this) || !Make(m_pLabelFileInfo, this) || !Make(m_pFileInfoContainer, this) ||
      !Make(m_pLabelTarget, this) || !Make(m_pEditTarget, this) || !Make(m_pBtnTarget, this))
    return false;
  for (int i = 0; i < 5; ++i)
    if (!Make(m_pCaptions[i], m_pFileInfoContainer) || !Make(m_pValues[i], m_pFileInfoContainer)) return false;

  m_pMainLayout->setContentsMargins(1, 1, 1, 1);
  m_pMainLayout->setSpacing(0);

  auto* strip = new QHBoxLayout(m_pPromptContainer);
  m_pPromptContainer->setFixedHeight(60);
  m_pLabelPromptIcon->setFixedSize(34, 34);
  m_pLabelPrompt->setFixedHeight(30);
  strip->addSpacing(15);
  strip->addWidget(m_pLabelPromptIcon);
  strip->addSpacing(10);
  strip->addWidget(m_pLabelPrompt);
  auto* stripRow = new QHBoxLayout;
  stripRow->setContentsMargins(13, 11, 13, 12);
  stripRow->addWidget(m_pPromptContainer);
  m_pMainLayout->addLayout(stripRow);

  m_pMainLayout->addLayout(PathRow(m_pLabelSource, m_pEditSource, m_pBtnSource, 80, 0));

  auto* group = new QVBoxLayout;
  group->setContentsMargins(93, 15, 66, 0);
  group->setSpacing(0);
  m_pLabelFileInfo->setFixedHeight(25);
  group->addWidget(m_pLabelFileInfo);
  auto* panel = new QVBoxLayout(m_pFileInfoContainer);
  panel->setSpacing(15);
  for (int i = 0; i < 5; ++i) {
    auto* row = new QHBoxLayout;
    row->addSpacing(10);
    row->addWidget(m_pCaptions[i]);
    row->addWidget(m_pValues[i]);
    panel->addLayout(row);
  }
  panel->addStretch();
  group->addWidget(m_pFileInfoContainer);
  m_pMainLayout->addLayout(group);

  m_pMainLayout->addLayout(PathRow(m_pLabelTarget, m_pEditTarget, m_pBtnTarget, 80, 12));
  setLayout(m_pMainLayout);

  FinishPathRows(m_pBtnSource, m_pBtnTarget, m_pEditTarget);
  ReTranslateUI();
  return true;
}

// The value labels are not touched, so the facts of a chosen file stay while the captions change.
void AddSingleItemDlg::ReTranslateUI() {
  if (!m_pLabelPrompt) return;
  m_pLabelPrompt->setText(Text("FMT_AddSingleFileTip"));
  m_pLabelSource->setText(Text("FMT_SourceFileColon"));
  for (int i = 0; i < 5; ++i) m_pCaptions[i]->setText(Text(kInfoKeys[i]));
  m_pLabelTarget->setText(Text("FMT_OutputFolderColon"));
  m_pLabelFileInfo->setText(Text("FMT_FileInfo"));
  m_strFileCaption = Text("FMT_SelectFileTip");
  m_strFolderCaption = Text("FMT_SelectFolderTip");
}

bool AddSingleItemDlg::ConnectSignals() {
  return connect(m_pBtnSource, SIGNAL(clicked()), this, SLOT(OnBtnResourceClicked())) &&
         connect(m_pBtnTarget, SIGNAL(clicked()), this, SLOT(OnBtnTargetClicked()));
}

bool AddSingleItemDlg::InitBkgs() {
  if (!m_pPromptContainer || !m_pLabelPromptIcon || !m_pLabelFileInfo || !m_pFileInfoContainer) return false;
  m_pPromptContainer->setObjectName(QStringLiteral("PromptContainer"));
  m_pPromptContainer->setStyleSheet(QStringLiteral("#PromptContainer{background-color:rgb(226,242,255);}"));
  m_pLabelPromptIcon->setObjectName(QStringLiteral("LabelPromptIcon"));
  m_pLabelPromptIcon->setStyleSheet(
      QStringLiteral("#LabelPromptIcon{background-image: url(:/Recaster/Resources/realadd/sugguest.png);}"));
  m_pLabelFileInfo->setObjectName(QStringLiteral("LabelFileInfo"));
  m_pLabelFileInfo->setStyleSheet(
      QStringLiteral("#LabelFileInfo{ font: 75 10pt; background: rgb(199,199,199);font: bold;}"));
  m_pFileInfoContainer->setObjectName(QStringLiteral("FileInfoContainer"));
  m_pFileInfoContainer->setStyleSheet(QStringLiteral("#FileInfoContainer{background: rgb(243,243,243)}"));
  const QString picture = QStringLiteral(":/Recaster/Resources/realadd/file_search_btn.png");
  m_pBtnSource->SetBitmap(picture, false, false);
  m_pBtnTarget->SetBitmap(picture, false, false);
  return true;
}

void AddSingleItemDlg::OnBtnResourceClicked() {
  // Filled on the first click; the folder of the chosen file is not remembered here.
  if (m_strBrowseDir.isEmpty()) m_strBrowseDir = QDir::currentPath();
  const QString answer = QFileDialog::getOpenFileName(this, m_strFileCaption, m_strBrowseDir,
                                                      QStringLiteral("Media File(*.*)"));
  if (answer.isEmpty()) return;
  ChooseSource(answer);
}

void AddSingleItemDlg::SetSourceFile(const QString& path) {
  if (!m_pEditSource) return;
  ChooseSource(path);
}

// Uses m_pEditSource unchecked: SetSourceFile tests it first, and the browse slot is connected
// only after SetupUI has made every widget.
void AddSingleItemDlg::ChooseSource(const QString& path) {
  m_strSourcePath = QDir::toNativeSeparators(path);
  m_pEditSource->setText(m_strSourcePath);
  CopyFieldText(m_item.szSrcPath, m_strSourcePath.toLocal8Bit().constData());
  // The name of the path as stored, so that a cut path and its name agree.
  CopyFieldText(m_item.szSrcName, GetFileNameOfPath(QString::fromLocal8Bit(m_item.szSrcPath)).toLocal8Bit().constData());
  // ShowFileInfo reads the container and codec names from the session, so it has to follow the
  // probe of the same file. After a failure the path stays in the edit and in m_item, and the
  // false flag makes CheckInput refuse it.
  if (ProbeFile()) {
    ShowFileInfo();
    m_bProbeResult = true;
  } else {
    m_bProbeResult = false;
    Message("FMT_UnsupportTip");
  }
}

void AddSingleItemDlg::ClearFileInfo() {
  for (QLabel* v : m_pValues)
    if (v) v->clear();
}

bool AddSingleItemDlg::ProbeFile() {
  // The old facts are cleared before anything can fail, so a bad file is not shown with the data
  // of the one before it. Only stSrcPara is zeroed: the path and name that ChooseSource has just
  // stored must survive, as m_item is passed to the probe.
  ClearFileInfo();
  std::memset(&m_item.stSrcPara, 0, sizeof m_item.stSrcPara);
  if (!m_pSession || !m_pPlayer) return false;
  const bool ok = ProbeSourceFile(*m_pSession, *m_pPlayer, &m_item);
  m_llSourceSize = m_item.llFileSize;
  return ok;
}

void AddSingleItemDlg::ShowFileInfo() {
  // The last value label stands for all five: SetupUI makes them in index order and stops at the
  // first failure.
  if (!m_pValues[4] || !m_pSession) return;
  m_pValues[0]->setText(FormatFileSize(m_llSourceSize));
  // A width of 640 and a height of 360 read "640 x 360".
  m_pValues[1]->setText(QString::asprintf("%d x %d", m_item.stSrcPara.nWidth, m_item.stSrcPara.nHeight));
  m_pValues[2]->setText(m_pSession->GetContainerName());
  m_pValues[3]->setText(m_pSession->GetVideoName());
  m_pValues[4]->setText(m_pSession->GetAudioName());
}

void AddSingleItemDlg::OnBtnTargetClicked() {
  const QString answer = BrowseFolder(this, m_strFolderCaption);
  if (!answer.isEmpty() && m_pEditTarget) m_pEditTarget->setText(QDir::toNativeSeparators(answer));
}

void AddSingleItemDlg::Message(const char* key) {
  CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text(key), 0);
}

// Reports the first problem only. The empty source is tested before the probe flag, so that a page
// with no file gets its own message and not the one for an unsupported file. The source edit is
// only tested for being empty; what is handed over is m_item as ChooseSource filled it.
bool AddSingleItemDlg::CheckInput() {
  if (!m_pEditSource || !m_pEditTarget) return false;
  const QString folder = m_pEditTarget->text();
  if (const char* problem = TargetFolderProblem(folder)) {
    Message(problem);
    return false;
  }
  if (m_pEditSource->text().isEmpty()) {
    Message("FMT_SourceFileEmptyTip");
    return false;
  }
  if (!m_bProbeResult) {
    Message("FMT_UnsupportTip");
    return false;
  }
  return true;
}

// The target folder is read only now, so a change made after the file was chosen still counts. The
// output path goes into m_item first and the whole record is then copied; a null pItem leaves
// m_item unchanged.
void AddSingleItemDlg::GetItemInfo(ITEM_INFO* pItem) {
  if (!pItem || !m_pEditTarget) return;
  const QString out = OutputPathIn(m_pEditTarget->text(), m_item.szSrcName);
  CopyFieldText(m_item.szDstPath, out.toLocal8Bit().constData());
  *pItem = m_item;
}
