/*
 * Drives the add-task dialog through its two steps, a source page and a target page, or the target
 * page alone when parameters are being edited. Init builds only the pages the mode needs. Next
 * first runs SetParaFromSource, which checks the source page, takes its records and loads the
 * target page; the second Next runs ApplyPara, which writes the choices into those records and
 * accepts the dialog. The caller then fetches the result with the getter for its mode. m_nStep
 * holds the step, and a refused Next puts it back.
 */
#include "AddTaskDlg.h"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "AddFolderItemDlg.h"
#include "AddSingleItemDlg.h"
#include "AddStreamItemDlg.h"
#include "LangText.h"
#include "ParaSetWidget.h"
#include "WizardBuild.h"
#include "skinbutton.h"

namespace {

struct ModeLook {
  const char* titleKey;
  const char* icon;
  QSize iconSize;
};

// Indexed by m_nMode, so the rows must keep the order of the Mode enum. SetupUI refuses modes
// outside 0 to 3 before the table is used.
const ModeLook kModes[4] = {
    {"FMT_AddSingleFileTitle", ":/Recaster/Resources/single_file_logo.png", QSize(11, 13)},
    {"FMT_AddFolderTitle", ":/Recaster/Resources/folder_logo.png", QSize(16, 16)},
    {"FMT_AddStreamTitle", ":/Recaster/Resources/realadd/shishiliu_logo.png", QSize(14, 14)},
    {"FMT_ModifyItem", ":/Recaster/Resources/bendi/setting_logo.png", QSize(16, 16)},
};

QString Text(const char* key) { return FindLangText(QLatin1String(key)); }

}  // namespace

AddTaskDlg::AddTaskDlg(int nMode, QWidget* parent) : CustomDialog(parent), m_nMode(nMode) {}

AddTaskDlg::~AddTaskDlg() { UnInit(); }

bool AddTaskDlg::Init() {
  if (!SetupUI()) {
    UnInit();
    return false;
  }
  // In edit mode the dialog starts as if the source page were done, so the first Next makes the
  // step 2 and finishes. This has to follow SetupUI, whose InitBkgs writes the ordinary Next text.
  if (m_nMode == kModify) {
    m_nStep = 1;
    SetButtonText(m_pBtnNext, Text("FMT_Finish"));
  }
  return true;
}

// The pages go before the stack, which as their Qt parent would delete them and leave the members
// dangling. A page whose Init failed was never added to the stack, so this is the only place that
// frees it.
void AddTaskDlg::UnInit() {
  Drop(m_pBtnBack);
  Drop(m_pBtnNext);
  Drop(m_pAddSingleItemDlg);
  Drop(m_pAddFolderItemDlg);  // stops a walk after its current file
  Drop(m_pAddStreamItemDlg);
  Drop(m_pParaSetWidget);
  Drop(m_pPages);
}

bool AddTaskDlg::SetupUI() {
  if (m_nMode < kSingleFile || m_nMode > kModify) return false;
  if (!CustomDialog::SetupUI(this)) return false;
  setFixedSize(460, 500);

  if (!Make(m_pBtnBack, this) || !Make(m_pBtnNext, this) || !Make(m_pBtnCancel, this)) return false;
  connect(m_pBtnBack, SIGNAL(clicked()), this, SLOT(OnBtnBackClicked()));
  connect(m_pBtnNext, SIGNAL(clicked()), this, SLOT(OnBtnNextClicked()));
  connect(m_pBtnCancel, SIGNAL(clicked()), this, SLOT(OnBtnCancelClicked()));
  m_pBtnBack->hide();

  if (!Make(m_pPages)) return false;
  switch (m_nMode) {
    case kSingleFile:
      if (!Make(m_pAddSingleItemDlg) || !m_pAddSingleItemDlg->Init()) return false;
      m_pPages->addWidget(m_pAddSingleItemDlg);
      break;
    case kFolder:
      if (!Make(m_pAddFolderItemDlg) || !m_pAddFolderItemDlg->Init()) return false;
      m_pPages->addWidget(m_pAddFolderItemDlg);
      break;
    case kStream:
      if (!Make(m_pAddStreamItemDlg) || !m_pAddStreamItemDlg->Init()) return false;
      m_pPages->addWidget(m_pAddStreamItemDlg);
      break;
    // Edit mode adds no source page, so the target page gets index 0 in the stack; in the other
    // modes it is at index 1.
    default:
      break;
  }
  if (!Make(m_pParaSetWidget) || !m_pParaSetWidget->Init()) return false;
  m_pPages->addWidget(m_pParaSetWidget);

  QHBoxLayout* bottom = GetBottomHLayout();
  if (!bottom) return false;
  bottom->setContentsMargins(0, 0, 15, 0);
  bottom->setSpacing(0);
  bottom->addStretch();
  bottom->addWidget(m_pBtnBack);
  bottom->addSpacing(10);
  bottom->addWidget(m_pBtnNext);
  bottom->addSpacing(10);
  bottom->addWidget(m_pBtnCancel);
  // The base's empty container makes way for the pages.
  if (m_pClientContainer) m_pClientContainer->setVisible(false);
  m_pClientLayout->setContentsMargins(0, 0, 0, 0);
  m_pClientLayout->addWidget(m_pPages);

  // The step is still 0 here in every mode, which is the source page, or in edit mode the target
  // page.
  m_pPages->setCurrentIndex(m_nStep);
  CustomDialog::ConnectSignals();
  return InitBkgs();
}

void AddTaskDlg::SetButtonText(CSkinButton* button, const QString& text) {
  if (!button) return;
  const QColor white(255, 255, 255, 255);
  button->SetCenterWndText(text, QFont(QStringLiteral("宋体"), 9), white, white, white, white);
  // Only the Next button's text changes its meaning between steps, so it is kept for NextText().
  if (button == m_pBtnNext) m_strNextText = text;
}

bool AddTaskDlg::InitBkgs() {
  if (!m_pBtnBack || !m_pBtnNext || !m_pBtnCancel) return false;
  CustomDialog::InitBkgs();
  const ModeLook& look = kModes[m_nMode];
  SetIcon(look.iconSize, QLatin1String(look.icon));
  SetTitleText(Text(look.titleKey));
  m_pBtnBack->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_3.png"), false, false);
  m_pBtnNext->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_1.png"), false, false);
  m_pBtnCancel->SetBitmap(QStringLiteral(":/Recaster/Resources/realadd/btns_2.png"), false, false);
  SetButtonText(m_pBtnBack, Text("FMT_LastStep"));
  SetButtonText(m_pBtnNext, Text("FMT_NextStep"));
  SetButtonText(m_pBtnCancel, Text("FMT_Cancel"));
  return true;
}

// Call it after Init, as the pages do not exist before. The folder page may add only what is left
// of 500 files: with 120 in the list, 380. Streams do not count.
void AddTaskDlg::SetCopyItems(const QList<ITEM_INFO>& files, const QList<STREAM_ITEM_INFO>& streams) {
  if (m_pParaSetWidget) m_pParaSetWidget->SetCopyList(files, streams);
  if (m_pAddFolderItemDlg) m_pAddFolderItemDlg->SetMaxItemNum(500 - files.size());
}

void AddTaskDlg::SetSourceFile(const QString& path) {
  if (m_pAddSingleItemDlg) m_pAddSingleItemDlg->SetSourceFile(path);
}

void AddTaskDlg::SetModifyPara(const MEDIA_PARA& src, const MEDIA_PARA& dst) {
  if (m_pParaSetWidget) m_pParaSetWidget->SetModifyPara(src, dst);
}

// The records are complete only after the dialog was accepted: the source part arrives with the
// first Next, the target part with the last.
void AddTaskDlg::GetItemInfo(ITEM_INFO* pItem) const {
  if (pItem) *pItem = m_fileItem;
}

void AddTaskDlg::GetStreamItemInfo(STREAM_ITEM_INFO* pItem) const {
  if (pItem) *pItem = m_streamItem;
}

void AddTaskDlg::GetModifyPara(MEDIA_PARA* pPara) const {
  if (pPara) *pPara = m_stModifyPara;
}

void AddTaskDlg::GetItemList(std::vector<ITEM_INFO>* pItems) const {
  if (pItems) *pItems = m_vecFileItems;
}

void AddTaskDlg::OnBtnNextClicked() {
  if (!m_pPages || !m_pBtnBack || !m_pBtnNext) return;
  // The step is raised first and put back if the page refuses, so a refused click leaves page,
  // buttons and step as they were.
  ++m_nStep;
  if (m_nStep == 1) {
    if (!SetParaFromSource()) {
      m_nStep = 0;
      return;
    }
    m_pPages->setCurrentIndex(1);
    m_pBtnBack->show();
    SetButtonText(m_pBtnNext, Text("FMT_Finish"));
  } else if (m_nStep == 2) {
    if (ApplyPara()) {
      accept();
      return;
    }
    m_nStep = 1;
  }
}

// Back is visible only on the target page, so the step goes from 1 to 0. The target page keeps its
// choices for a return to the same source.
void AddTaskDlg::OnBtnBackClicked() {
  if (!m_pPages || !m_pBtnNext || !m_pBtnBack) return;
  --m_nStep;
  m_pPages->setCurrentIndex(m_nStep);
  SetButtonText(m_pBtnNext, Text("FMT_NextStep"));
  m_pBtnBack->hide();
}

void AddTaskDlg::OnBtnCancelClicked() {
  reject();  // emits rejected(); exec() gives 0
}

// Identifies the source so that SetParaFromSource can tell a return from a change. A folder is
// known by its first file, a stream by address and port joined: cam1 and 8000 give cam18000.
QString AddTaskDlg::SourceKey() const {
  switch (m_nMode) {
    case kSingleFile: return QString::fromLocal8Bit(m_fileItem.szSrcPath);
    case kFolder: return m_vecFileItems.empty() ? QString() : QString::fromLocal8Bit(m_vecFileItems.front().szSrcPath);
    case kStream:
      return QString::fromLocal8Bit(m_streamItem.szDeviceIP) + QString::number(m_streamItem.nPort);
    default: return QString();
  }
}

// False keeps the wizard on the source page. The records are fetched anew on each Next; that loses
// no choice, because the choices live in the target page until ApplyPara writes them.
bool AddTaskDlg::SetParaFromSource() {
  if (!m_pParaSetWidget) return false;
  const MEDIA_PARA* src = nullptr;
  const MEDIA_PARA* dst = nullptr;
  switch (m_nMode) {
    case kSingleFile:
      if (m_pAddSingleItemDlg) {
        if (!m_pAddSingleItemDlg->CheckInput()) return false;
        m_pAddSingleItemDlg->GetItemInfo(&m_fileItem);
      }
      src = &m_fileItem.stSrcPara;
      dst = &m_fileItem.stDstPara;
      break;
    case kFolder:
      if (m_pAddFolderItemDlg) {
        if (!m_pAddFolderItemDlg->CheckInput()) return false;
        m_pAddFolderItemDlg->GetItemList(&m_vecFileItems);
      }
      // With no first file there is nothing to load, and front() on an empty vector would be
      // undefined.
      if (m_vecFileItems.empty()) return true;
      src = &m_vecFileItems.front().stSrcPara;
      dst = &m_vecFileItems.front().stDstPara;
      break;
    case kStream:
      if (m_pAddStreamItemDlg) {
        if (!m_pAddStreamItemDlg->CheckInput()) return false;
        m_pAddStreamItemDlg->GetStreamItemInfo(&m_streamItem);
      }
      src = &m_streamItem.stSrcPara;
      dst = &m_streamItem.stDstPara;
      break;
    default:
      return true;
  }
  const QString key = SourceKey();
  if (key == m_strSourceKey && !m_strSourceKey.isEmpty()) return true;  // every choice stays
  // A first visit, or another source: the size check must be against the
  // source this task is about, so its block and key replace the old ones.
  m_pParaSetWidget->SetPara(*src, *dst);
  m_strSourceKey = key;
  m_pParaSetWidget->RefreshLists();
  return true;
}

// False keeps the dialog open on the target page. The resolution is checked once, before any
// record is written.
bool AddTaskDlg::ApplyPara() {
  if (!m_pParaSetWidget || !m_pParaSetWidget->CheckResolution(m_nMode)) return false;
  switch (m_nMode) {
    case kSingleFile:
      return m_pParaSetWidget->GetPara(&m_fileItem.stSrcPara, &m_fileItem.stDstPara);
    case kFolder:
      // Every file gets the same choices. If one fails, those before it are already written, and
      // the next Finish writes them again.
      for (ITEM_INFO& item : m_vecFileItems)
        if (!m_pParaSetWidget->GetPara(&item.stSrcPara, &item.stDstPara)) return false;
      return true;
    case kStream:
      return m_pParaSetWidget->GetPara(&m_streamItem.stSrcPara, &m_streamItem.stDstPara);
    default:
      // Edit mode has no record of its own, only the parameters that GetModifyPara returns.
      return m_pParaSetWidget->GetPara(&m_stModifyPara);
  }
}
