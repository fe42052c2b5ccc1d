/*
 * Lets the user pick a source and a target folder and gathers the source's convertible files on a
 * worker thread. SetSourceFolder writes the source edit, and LoadFolder starts the worker plus a
 * timer that refreshes two counters; the worker's finish signal stops the timer and brings the
 * result into m_vecItems. CheckInput decides whether the input is complete, and GetItemList then
 * adds the output paths and hands the list over. m_nTimerId is -1 while no walk is under way,
 * which is what IsWalking reports.
 */
#include "AddFolderItemDlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "ConvertHelpers.h"
#include "ImportFolderThread.h"
#include "LangText.h"
#include "LocalConfig.h"
#include "SourceProbe.h"
#include "WizardPageParts.h"
#include "WizardBuild.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

QString Text(const char* key) { return FindLangText(QLatin1String(key)); }


}  // namespace

AddFolderItemDlg::AddFolderItemDlg(QWidget* parent) : QWidget(parent) {}

AddFolderItemDlg::~AddFolderItemDlg() {
  // Stops a walk after its current file; its end is not reported.
  if (m_pThread) m_pThread->disconnect(this);
  // The thread is made without a parent, so Qt does not delete it with the page; the widgets are
  // children of the page and go with it.
  Drop(m_pThread);
}

bool AddFolderItemDlg::Init() { return SetupUI() && ConnectSignals() && InitBkgs(); }

bool AddFolderItemDlg::SetupUI() {
  if (!Make(m_pThread)) return false;
  // The chain runs left to right, so each container exists before the labels that take it as their
  // parent.
  if (!Make(m_pMainLayout) || !Make(m_pPromptContainer, this) || !Make(m_pLabelPromptIcon, m_pPromptContainer) ||
      !Make(m_pLabelPrompt, m_pPromptContainer) || !Make(m_pLabelSource, this) || !Make(m_pEditSource, this) ||
      !Make(m_pBtnSource, this) || !Make(m_pLabelFileInfo, this) || !Make(m_pFileBInfoContainer, this) ||
      !Make(m_pLabelValidCaption, m_pFileBInfoContainer) || !Make(m_pLabelValidNum, m_pFileBInfoContainer) ||
      !Make(m_pLabelTotalCaption, m_pFileBInfoContainer) || !Make(m_pLabelTotalNum, m_pFileBInfoContainer) ||
      !Make(m_pLabelTarget, this) || !Make(m_pEditTarget, this) || !Make(m_pBtnTarget, this))
    return false;
  m_pMainLayout->setContentsMargins(1, 1, 1, 1);
  m_pMainLayout->setSpacing(0);

  // A layout constructed on a widget is installed there and owned by it; stripRow below has no
  // parent until addLayout adopts it.
  auto* strip = new QHBoxLayout(m_pPromptContainer);
  m_pPromptContainer->setFixedHeight(60);
  m_pLabelPromptIcon->setFixedSize(34, 34);
  m_pLabelPrompt->setFixedHeight(30);
  strip->addWidget(m_pLabelPromptIcon);
  strip->addWidget(m_pLabelPrompt);
  auto* stripRow = new QHBoxLayout;
  stripRow->setContentsMargins(13, 11, 13, 12);
  stripRow->addWidget(m_pPromptContainer);
  m_pMainLayout->addLayout(stripRow);

  m_pMainLayout->addLayout(PathRow(m_pLabelSource, m_pEditSource, m_pBtnSource, 100, 17));

  auto* group = new QVBoxLayout;
  group->setContentsMargins(113, 12, 66, 17);
  group->setSpacing(0);
  m_pLabelFileInfo->setFixedHeight(25);
  group->addWidget(m_pLabelFileInfo);
  auto* panel = new QVBoxLayout(m_pFileBInfoContainer);
  panel->setContentsMargins(20, 20, 0, 0);
  panel->setSpacing(30);
  for (auto pair : {std::make_pair(m_pLabelValidCaption, m_pLabelValidNum),
                    std::make_pair(m_pLabelTotalCaption, m_pLabelTotalNum)}) {
    auto* row = new QHBoxLayout;
    row->addWidget(pair.first);
    row->addWidget(pair.second);
    panel->addLayout(row);
  }
  panel->addStretch();
  group->addWidget(m_pFileBInfoContainer);
  m_pMainLayout->addLayout(group);

  m_pMainLayout->addLayout(PathRow(m_pLabelTarget, m_pEditTarget, m_pBtnTarget, 100, 12));
  setLayout(m_pMainLayout);

  FinishPathRows(m_pBtnSource, m_pBtnTarget, m_pEditTarget);
  ReTranslateUI();
  return true;
}

// Sets fixed texts and the captions of the two browse dialogs. The edits and the counts are left
// alone, so it can run again on a filled page.
void AddFolderItemDlg::ReTranslateUI() {
  if (!m_pLabelPrompt) return;
  m_pLabelPrompt->setText(Text("FMT_AddFolderTip"));
  m_pLabelSource->setText(Text("FMT_SourceFolder"));
  m_pLabelFileInfo->setText(Text("FMT_LoadingState"));
  m_pLabelValidCaption->setText(Text("FMT_ValidFileNum"));
  m_pLabelTotalCaption->setText(Text("FMT_TotalFileNum"));
  m_pLabelTarget->setText(Text("FMT_OutputFolderColon"));
  m_strSourceCaption = Text("FMT_SelectFolderTip");
  m_strTargetCaption = Text("FMT_SelectFolderTip");
}

bool AddFolderItemDlg::ConnectSignals() {
  if (!connect(m_pBtnSource, SIGNAL(clicked()), this, SLOT(OnBtnResourceClicked())) ||
      !connect(m_pBtnTarget, SIGNAL(clicked()), this, SLOT(OnBtnTargetClicked())))
    return false;
  // Qt's default connection queues a signal emitted on another thread, so the slot runs on the
  // page's own thread, where it may touch widgets and kill the timer.
  return connect(m_pThread, SIGNAL(SigImportFinished(bool)), this, SLOT(OnImportThreadFinished(bool)));
}

bool AddFolderItemDlg::InitBkgs() {
  if (!m_pPromptContainer || !m_pLabelPromptIcon || !m_pBtnSource || !m_pBtnTarget || !m_pLabelFileInfo ||
      !m_pFileBInfoContainer)
    return false;
  m_pPromptContainer->setObjectName(QStringLiteral("PromptContainer"));
  m_pPromptContainer->setStyleSheet(QStringLiteral("#PromptContainer{background-color:rgb(226,242,255);}"));
  m_pLabelPromptIcon->setObjectName(QStringLiteral("LabelPromptIcon"));
  m_pLabelPromptIcon->setStyleSheet(
      QStringLiteral("#LabelPromptIcon{background-image: url(:/Recaster/Resources/realadd/sugguest.png);}"));
  const QString picture = QStringLiteral(":/Recaster/Resources/realadd/file_search_btn.png");
  m_pBtnSource->SetBitmap(picture, false, false);
  m_pBtnTarget->SetBitmap(picture, false, false);
  m_pLabelFileInfo->setObjectName(QStringLiteral("LabelFileInfo"));
  m_pLabelFileInfo->setStyleSheet(
      QStringLiteral("#LabelFileInfo{ font: 75 10pt; background: rgb(199,199,199);font: bold;}"));
  m_pFileBInfoContainer->setObjectName(QStringLiteral("FileBInfoContainer"));
  m_pFileBInfoContainer->setStyleSheet(QStringLiteral("#FileBInfoContainer{background: rgb(243,243,243)}"));
  return true;
}

void AddFolderItemDlg::OnBtnResourceClicked() {
  const QString answer = BrowseFolder(this, m_strSourceCaption);
  // An empty answer leaves the earlier folder and its list as they were.
  if (answer.isEmpty()) return;
  SetSourceFolder(answer);
}

void AddFolderItemDlg::SetSourceFolder(const QString& folder) {
  if (!m_pEditSource) return;
  m_pEditSource->setText(QDir::toNativeSeparators(folder));
  LoadFolder();
}

void AddFolderItemDlg::LoadFolder() {
  if (!m_pThread || !m_pEditSource || !m_pBtnSource) return;
  // The limit is read here, so SetMaxItemNum must be called before the walk starts to have an
  // effect on it.
  m_pThread->SetImportParam(m_pEditSource->text(), m_nMaxItemNum);
  m_pThread->StartImport();
  m_nTimerId = startTimer(500);
  // Stays off until OnImportThreadFinished, so a click cannot start a second walk over a running
  // one.
  m_pBtnSource->setEnabled(false);
}

void AddFolderItemDlg::timerEvent(QTimerEvent*) { UpdateFileCount(); }

void AddFolderItemDlg::UpdateFileCount() {
  if (!m_pThread || !m_pLabelValidNum || !m_pLabelTotalNum) return;
  int32_t valid = 0, total = 0;
  m_pThread->GetFileNum(&valid, &total);
  m_pLabelValidNum->setText(QString::number(valid));
  m_pLabelTotalNum->setText(QString::number(total));
}

void AddFolderItemDlg::OnImportThreadFinished(bool bImportFull) {
  // Done before the null checks below, so that polling ends and IsWalking turns false even on the
  // early return.
  if (m_nTimerId != -1) killTimer(m_nTimerId);
  m_nTimerId = -1;
  if (!m_pThread || !m_pBtnSource) return;
  // The worker has ended its walk; wait for its last steps so that the list
  // is read after it was written.
  m_pThread->wait();
  m_pThread->GetItemList(&m_vecItems);
  // The last tick may be half a second old, and a walk of 100 ms ends before the first one; this
  // call shows the final counts.
  UpdateFileCount();
  m_pBtnSource->setEnabled(true);
  if (!bImportFull) Message("FMT_ValidFileOverflow");
}

void AddFolderItemDlg::OnBtnTargetClicked() {
  const QString answer = BrowseFolder(this, m_strTargetCaption);
  if (!answer.isEmpty() && m_pEditTarget) m_pEditTarget->setText(QDir::toNativeSeparators(answer));
}

void AddFolderItemDlg::Message(const char* key) {
  CustomMessageBox::MsgBox(this, Text("FMT_Tip"), Text(key), 0);
}

// Reports one problem at a time. The running thread is tested first because m_vecItems is filled
// only by the finish slot and may still hold the list of an earlier folder.
bool AddFolderItemDlg::CheckInput() {
  if (!m_pEditTarget || !m_pEditSource || !m_pThread) return false;
  if (m_pThread->isRunning()) {
    Message("FMT_LoadingTip");
    return false;
  }
  const QString folder = m_pEditTarget->text();
  if (const char* problem = TargetFolderProblem(folder)) {
    Message(problem);
    return false;
  }
  if (m_pEditSource->text().isEmpty()) {
    Message("FMT_SourceFileEmptyTip");
    return false;
  }
  if (!m_vecItems.empty()) return true;
  Message("FMT_SourceFileNullTip");
  return false;
}

void AddFolderItemDlg::GetItemList(std::vector<ITEM_INFO>* pItems) {
  if (!pItems || !m_pEditTarget) return;
  // The output path is worked out here, not during the walk, because the target folder can change
  // afterwards. It is written into m_vecItems as well, so a later call with another folder
  // overwrites the earlier paths. The temporary bytes from toLocal8Bit live until the statement
  // ends, long enough for the copy.
  for (ITEM_INFO& item : m_vecItems)
    CopyFieldText(item.szDstPath, OutputPathIn(m_pEditTarget->text(), item.szSrcName).toLocal8Bit().constData());
  *pItems = m_vecItems;
}
