// The task table area: the table of tasks, and under it the URL of the row
// last clicked with a button that copies it.
#pragma once
#include <QString>
#include <QWidget>

#include "TaskInfo.h"

class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QVBoxLayout;
class CSkinButton;
class QPlayButton;
class QTableWidgetEx;

class WidgetDataArea : public QWidget {
  Q_OBJECT
  friend class CastdeskAppTestAccess;

 public:
  explicit WidgetDataArea(QWidget* parent = nullptr);
  ~WidgetDataArea() override;

  bool Init();
  void UnInit();
  // A stop-and-remove request for every row, the last first, without asking.
  void StopAll();

 signals:
  void SigStartTask(int iTaskId);
  void SigStopTask(int iTaskId, bool bRemove);
  void SigTaskCountZero(bool bDis);

 public slots:
  void OnAddItem(int iTaskType, int iTaskId, QString strTaskName, int iProtocol, QString strDstUrl);
  void OnUpdateTable(STTASKINFO info);
  void OnDelItem();
  void OnClear();
  void OnStateChange(int iTaskId, EPublishState eState);
  void OnCopyClicpBroad();
  void OnTableItemChanged(int iRow, int iColumn);

 private:
  bool InitCtrl();
  bool InitLayout();
  bool InitConnect();
  QPlayButton* PlayButtonAt(int row) const;
  QLabel* LabelAt(int row, int column) const;

  QTableWidgetEx* m_pTableTask = nullptr;
  QHBoxLayout* m_pHLayoutTable = nullptr;
  QLabel* m_pLabSelUrl = nullptr;
  QLineEditEx* m_pLiEdSelTaskUrl = nullptr;
  CSkinButton* m_pSkinBtnCopy = nullptr;
  QHBoxLayout* m_pHLayoutUrl = nullptr;
  QVBoxLayout* m_pVLayoutMain = nullptr;
};
