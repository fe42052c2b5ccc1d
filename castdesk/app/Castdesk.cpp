/*
 * Runs the main window and owns the life of the publishing tasks. A dialog's SigPublic reaches
 * OnPublic, which gives the task an id, has the table add a row, and makes and opens a thread for
 * it. The thread's records come back through OnUpdateTaskTable, which hands them on to the table.
 * Start and stop requests travel the other way, from the table through OnStartTask and OnStopTask
 * to the thread found by id in m_mapTask. Init must have succeeded before these slots are used,
 * because it builds and connects the areas and dialogs.
 */
#include "Castdesk.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <atomic>

#include "DeskTopFileDlg.h"
#include "HtrlPublisher.h"
#include "LocalFileDlg.h"
#include "RtspPulisher.h"
#include "StreamFileDlg.h"
#include "ThreadDesktop.h"
#include "ThreadLocalFile.h"
#include "ThreadNetStream.h"
#include "WidgetCtrlArea.h"
#include "WidgetDataArea.h"
#include "globalcfghelper.h"
#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

// Task ids of the whole process: from 0, never given twice.
std::atomic<int> g_nextTaskId{0};

// The fallback is read as UTF-8 and handed to the lookup as its default text.
QString Text(const char* key, const char* fallback) {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(fallback));
  return out;
}

template <class Dialog>
bool MakeDialog(Dialog*& dlg, QWidget* parent, int width, int height) {
  // The caller's member is set before Init runs, so a dialog whose Init fails is still reachable
  // and UnInit can delete it.
  dlg = new Dialog(parent);
  if (!dlg->Init()) return false;
  dlg->setFixedSize(width, height);
  dlg->hide();
  return true;
}

template <class Dialog>
void ShowDialog(Dialog* dlg) {
  // One dialog object serves many tasks, so PrepareNewTask runs ahead of each showing. exec runs
  // its own event loop and returns when the dialog closes, so records of running tasks still
  // arrive meanwhile.
  if (!dlg || dlg->isVisible()) return;
  dlg->PrepareNewTask();
  dlg->exec();
}

template <class Thread>
CThread* MakeThread(Castdesk* window) {
  auto* thread = new Thread();
  // Both signals must be connected before the thread is handed out, since a task whose records
  // went nowhere could not update its row. If either connect fails the thread is deleted here and
  // the caller gets null.
  if (!QObject::connect(thread, &Thread::SigUpdateTask, window, &Castdesk::OnUpdateTaskTable) ||
      !QObject::connect(thread, &Thread::SigDetRet, window, &Castdesk::OnDetRet)) {
    delete thread;
    return nullptr;
  }
  return thread;
}

}  // namespace

// The record type is registered before any task thread can be made, because Qt can queue a signal
// between threads only when it knows the argument's type.
Castdesk::Castdesk(QWidget* parent) : CustomDialog(parent) { RegisterTaskInfoType(); }

Castdesk::~Castdesk() { UnInit(); }

bool Castdesk::LoadLanguage() {
  m_nLanguageType = 2;
  // GlobalConfig.xml beside the program, else in the suite's folder; the
  // system's language when neither is there.
  m_nLanguageType = GlobalCfgHelper::StartLanguage();
  return true;
}

// A given language counts only when it is above zero: (true, 3) uses 3, while (true, 0) and
// (false, 3) both go to LoadLanguage. The strings are loaded before InitCtrl because the controls
// look up their texts while they are being built.
bool Castdesk::Init(bool bHasLanguage, int nLanguage) {
  if (bHasLanguage && nLanguage > 0)
    m_nLanguageType = nLanguage;
  else
    LoadLanguage();
  CLanguageParser* parser = CLanguageParser::GetInstance();
  if (!parser) return false;
  parser->LoadStringFile(m_nLanguageType);

  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
  resize(729, 486);
  // The order matters: the layout takes the areas made by InitCtrl, and the connections need those
  // areas and all three dialogs. The first step that fails skips the rest, and UnInit frees what
  // was built.
  if (!InitCtrl() || !InitBkgs() || !InitLayout() || !InitConnect()) {
    UnInit();
    return false;
  }
  ReTranslateUI(this);
  SetAllowEscClose(false);
  return true;
}

bool Castdesk::InitCtrl() {
  if (!CustomDialog::SetupUI(this)) return false;
  // Both areas start without a parent. InitLayout gives them one by adding them to the client
  // container's layout; until then only UnInit frees them.
  m_pWidgetCtrlArea = new WidgetCtrlArea(nullptr);
  m_pWidgetDataArea = new WidgetDataArea(nullptr);
  if (!MakeDialog(m_pLocalFileDlg, this, 500, 280) || !MakeDialog(m_pStreamFileDlg, this, 500, 280) ||
      !MakeDialog(m_pDeskTopFileDlg, this, 650, 280))
    return false;
  if (!m_pWidgetCtrlArea->Init() || !m_pWidgetDataArea->Init()) return false;
  // The base starts with its minimise button hidden; this window keeps it.
  if (m_pBtnMinimize) m_pBtnMinimize->show();
  if (m_pBtnMaximize) m_pBtnMaximize->hide();
  if (m_pBottomContainer) m_pBottomContainer->hide();
  return true;
}

bool Castdesk::InitBkgs() {
  CustomDialog::InitBkgs();
  if (m_pClientContainer) {
    m_pClientContainer->setObjectName(QStringLiteral("m_pClientContainer"));
    m_pClientContainer->setStyleSheet(
        QStringLiteral("#m_pClientContainer{\nbackground-color: rgb(0xDF, 0xE6, 0xE9);\n}"));
  }
  const QString title = Text("IDS_Global_Castdesk", "Castdesking");
  SetTitleText(title);
  setWindowTitle(title);
  if (m_pLabelIcon)
    m_pLabelIcon->setPixmap(QPixmap(QStringLiteral(":/Resources/Shub_TitleIcon.png"))
                                .scaled(18, 18, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  return true;
}

bool Castdesk::InitLayout() {
  if (!m_pClientContainer) return false;
  m_pVLayoutClient = new QVBoxLayout(m_pClientContainer);
  m_pVLayoutClient->addSpacing(11);
  m_pVLayoutClient->addWidget(m_pWidgetCtrlArea);
  m_pVLayoutClient->addSpacing(19);
  m_pVLayoutClient->addWidget(m_pWidgetDataArea);
  m_pVLayoutClient->addSpacing(15);
  m_pVLayoutClient->setContentsMargins(1, 0, 1, 0);
  return true;
}

// The && chain stops at the first connect that fails and so makes Init fail as a whole; the window
// never runs half connected.
bool Castdesk::InitConnect() {
  if (!ConnectSignals()) return false;
  return connect(m_pWidgetCtrlArea, &WidgetCtrlArea::SigAddTask, this, &Castdesk::OnShowDlg) &&
         connect(m_pWidgetCtrlArea, &WidgetCtrlArea::SigDel, m_pWidgetDataArea, &WidgetDataArea::OnDelItem) &&
         connect(m_pWidgetCtrlArea, &WidgetCtrlArea::SigClear, m_pWidgetDataArea, &WidgetDataArea::OnClear) &&
         connect(m_pLocalFileDlg, &CLocalFileDlg::SigPublic, this, &Castdesk::OnPublic) &&
         connect(m_pDeskTopFileDlg, &CDeskTopFileDlg::SigPublic, this, &Castdesk::OnPublic) &&
         connect(m_pStreamFileDlg, &CStreamFileDlg::SigPublic, this, &Castdesk::OnPublic) &&
         connect(m_pWidgetDataArea, &WidgetDataArea::SigStartTask, this, &Castdesk::OnStartTask) &&
         connect(m_pWidgetDataArea, &WidgetDataArea::SigStopTask, this, &Castdesk::OnStopTask) &&
         connect(this, &Castdesk::SigUpdateTaskState, m_pWidgetDataArea, &WidgetDataArea::OnUpdateTable) &&
         connect(this, &Castdesk::SigAddItem, m_pWidgetDataArea, &WidgetDataArea::OnAddItem) &&
         connect(m_pWidgetDataArea, &WidgetDataArea::SigTaskCountZero, m_pWidgetCtrlArea,
                 &WidgetCtrlArea::OnCtrlDisable);
}

void Castdesk::ReTranslateUI(QDialog* dialog) { CustomDialog::ReTranslateUI(dialog); }

// Runs after a failed Init and again from the destructor, so each pointer is set to null once
// deleted. The dialogs are children of this window; deleting them here takes them off its child
// list, so Qt does not delete them a second time.
void Castdesk::UnInit() {
  delete m_pWidgetCtrlArea;
  m_pWidgetCtrlArea = nullptr;
  delete m_pWidgetDataArea;
  m_pWidgetDataArea = nullptr;
  delete m_pLocalFileDlg;
  m_pLocalFileDlg = nullptr;
  delete m_pStreamFileDlg;
  m_pStreamFileDlg = nullptr;
  delete m_pDeskTopFileDlg;
  m_pDeskTopFileDlg = nullptr;
  delete m_pVLayoutClient;
  m_pVLayoutClient = nullptr;
  // The threads are ended and deleted by closing, not here.
  m_mapTask.clear();
}

void Castdesk::OnShowDlg(EFILEITEMTYPE eFileType) {
  switch (eFileType) {
    case FILE_ITEM_LOCAL:
      ShowDialog(m_pLocalFileDlg);
      break;
    case FILE_ITEM_STREAM:
      ShowDialog(m_pStreamFileDlg);
      break;
    case FILE_ITEM_DESKTOP:
      // A desktop task blocks a second one for as long as its map entry exists. That includes a
      // paused task, and a removed one whose last record has not yet arrived.
      for (const auto& entry : m_mapTask)
        if (entry.second.second == FILE_ITEM_DESKTOP) {
          NonModalMessageBox::MsgBox(this, QString(), Text("IDS_ONE_DESKTASK_SUPPORT", "Not Support"));
          return;
        }
      ShowDialog(m_pDeskTopFileDlg);
      break;
    default:
      break;
  }
}

void Castdesk::OnPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail) {
  const int id = g_nextTaskId.fetch_add(1);
  // The row is added before the thread is opened, because the table only updates rows it already
  // has and would drop an earlier record.
  emit SigAddItem(iType, id, strTaskName, iProtocolType, strUrlTail);
  CThread* thread = nullptr;
  switch (iType) {
    case FILE_ITEM_LOCAL:
      thread = MakeThread<CThreadLocalFile>(this);
      break;
    case FILE_ITEM_STREAM:
      thread = MakeThread<CThreadNetStream>(this);
      break;
    case FILE_ITEM_DESKTOP:
      thread = MakeThread<CThreadDesktop>(this);
      break;
    default:
      return;
  }
  if (!thread) return;
  // The entry is stored before Open so that start, stop and the closing record can find the task
  // by its id.
  m_mapTask[id] = {thread, iType};
  thread->Open(strTaskName, strFileName, strUrlTail, iProtocolType, id);
}

void Castdesk::OnUpdateTaskTable(STTASKINFO info) {
  // The table sees the record first and the entry goes afterwards. Erasing an id that is no longer
  // in the map does nothing.
  emit SigUpdateTaskState(info);
  if (info.bRemove) m_mapTask.erase(info.iTaskId);
}

// Resumes a paused task by opening the thread object that OnPublic made. A task already being
// removed has a null thread and is left alone.
void Castdesk::OnStartTask(int iTaskId) {
  auto it = m_mapTask.find(iTaskId);
  if (it == m_mapTask.end() || !it->second.first) return;
  it->second.first->Open(QString(), QString(), QString(), 0, iTaskId);
}

// A pause (bRemove false) closes the task but keeps its thread for OnStartTask. A removal also
// deletes the thread, yet leaves the entry with a null pointer, so a second stop for the same id
// returns early.
void Castdesk::OnStopTask(int iTaskId, bool bRemove) {
  auto it = m_mapTask.find(iTaskId);
  if (it == m_mapTask.end() || !it->second.first) return;
  it->second.first->Close(iTaskId, bRemove);
  if (bRemove) {
    // Waits until the thread has ended; its last record is already queued.
    delete it->second.first;
    it->second.first = nullptr;
  }
}

// Turns a thread's result code into a message box. Code 1 alone changes the title to success; 19,
// for example, keeps the default title "Failed" with the text "Url Invalid". Codes not listed
// return without a box, so textKey is set whenever the box is shown.
void Castdesk::OnDetRet(int code) {
  const char* titleKey = "IDS_SHUB_PUB_FAILED";
  const char* titleDefault = "Failed";
  const char* textKey = nullptr;
  const char* textDefault = nullptr;
  switch (code) {
    case 1:
      titleKey = "IDS_SHUB_PUB_SUCCESS";
      titleDefault = "Successed";
      textKey = "IDS_SHUB_PUB_D_AUDIO_NSUPPORT";
      textDefault = "Audio not Support";
      break;
    case 2:
    case 3:
      textKey = "IDS_SHUB_PUB_D_VIDEO_NSUPPORT";
      textDefault = "Vedio not Support";
      break;
    case 19:
      textKey = "IDS_SHUB_PUB_D_URL_INVALID";
      textDefault = "Url Invalid";
      break;
    case 35:
      textKey = "IDS_SHUB_PUB_D_DESKTOP_INVALID";
      textDefault = "Desktop Invalid";
      break;
    case 67:
      textKey = "IDS_SHUB_PUB_D_ERROR";
      textDefault = "Error";
      break;
    case 131:
      textKey = "IDS_SHUB_PUB_D_FILE_INVALID";
      textDefault = "File Invalid";
      break;
    case 259:
      textKey = "IDS_SHUB_PUB_D_SYS_NSUPPORT";
      textDefault = "Error";
      break;
    default:
      return;
  }
  NonModalMessageBox::MsgBox(this, Text(titleKey, titleDefault), Text(textKey, textDefault));
}

void Castdesk::mouseReleaseEvent(QMouseEvent* event) { CustomDialog::mouseReleaseEvent(event); }

// StopAll reaches OnStopTask through direct signals, so the threads are deleted by the time it
// returns. m_pWidgetDataArea is null after UnInit, hence the check.
void Castdesk::closeEvent(QCloseEvent* event) {
  CustomDialog::closeEvent(event);
  // Every task's thread is ended and deleted before the servers go.
  if (m_pWidgetDataArea) m_pWidgetDataArea->StopAll();
  CHtrlPublisher::DestroyServer();
  CRtspPulisher::DestroyServer();
}
