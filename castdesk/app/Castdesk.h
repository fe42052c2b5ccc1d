// The streaming program's main window: the control area over the task table,
// the three new-task dialogs, and the task threads by task id.
#pragma once
#include <QString>
#include <map>
#include <utility>

#include "FileItemType.h"
#include "TaskInfo.h"
#include "customdialog.h"

class QVBoxLayout;
class CDeskTopFileDlg;
class CLocalFileDlg;
class CStreamFileDlg;
class CThread;
class WidgetCtrlArea;
class WidgetDataArea;

class Castdesk : public CustomDialog {
  Q_OBJECT
  friend class CastdeskAppTestAccess;

 public:
  explicit Castdesk(QWidget* parent = nullptr);
  ~Castdesk() override;

  bool Init(bool bHasLanguage, int nLanguage);
  bool LoadLanguage();
  void UnInit();

  int LanguageType() const { return m_nLanguageType; }

 signals:
  void SigUpdateTaskState(STTASKINFO info);
  void SigAddItem(int iTaskType, int iTaskId, QString strTaskName, int iProtocol, QString strUrlTail);

 public slots:
  void OnShowDlg(EFILEITEMTYPE eFileType);
  void OnPublic(int iType, int iProtocolType, QString strTaskName, QString strFileName, QString strUrlTail);
  void OnUpdateTaskTable(STTASKINFO info);
  void OnDetRet(int code);
  void OnStartTask(int iTaskId);
  void OnStopTask(int iTaskId, bool bRemove);
  void ReTranslateUI(QDialog* dialog) override;
  bool InitBkgs() override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool InitCtrl();
  bool InitLayout();
  bool InitConnect();

  WidgetCtrlArea* m_pWidgetCtrlArea = nullptr;
  WidgetDataArea* m_pWidgetDataArea = nullptr;
  QVBoxLayout* m_pVLayoutClient = nullptr;
  int m_nLanguageType = 2;
  CLocalFileDlg* m_pLocalFileDlg = nullptr;
  CStreamFileDlg* m_pStreamFileDlg = nullptr;
  CDeskTopFileDlg* m_pDeskTopFileDlg = nullptr;
  // Task id -> (its thread, owned; its kind). The thread is null from a
  // removal until the thread's last record erases the entry.
  std::map<int, std::pair<CThread*, int>> m_mapTask;
};
