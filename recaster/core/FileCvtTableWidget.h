// The table of file conversion tasks: one record per row, run one after the
// other through a single file task, polled once a second.
#pragma once
#include <QList>
#include <QTableWidget>
#include <cstdint>
#include <vector>

#include "TaskRecords.h"

class BatchAddThread;
class CFileConvertTask;
class FileCvtStateWidget;
class QTimer;

class FileCvtTableWidget : public QTableWidget {
  Q_OBJECT
 public:
  explicit FileCvtTableWidget(QWidget* parent = nullptr);
  ~FileCvtTableWidget() override;

  bool Init();

  // Appends a row; the record's target path takes the target container's
  // extension and its state becomes the table's run state.
  void AddItem(ITEM_INFO& item);
  // Adds the records one by one, one every 20 ms, on the batch thread's
  // signal; loading until the last one is in.
  void BatchAddItems(const std::vector<ITEM_INFO>& items);
  bool IsLoading() const { return m_bLoading; }
  BatchAddThread* BatchThread() const { return m_pBatchThread; }

  void StartConvert();
  void PauseConvert();
  void StopConvert();
  bool IsPaused() const { return m_bPaused; }
  bool IsRunning() const { return m_nRunState == 1; }

  void MoveUpItem();
  void MoveDownItem();
  // 0 the done rows, 1 all rows, 2 the selected row; false when the user
  // declined the question.
  bool CleanItems(int nKind);
  bool DeleteCurrentItem();

  bool GetCurrentItemInfo(ITEM_INFO& item);
  void SetCurrentItemInfo(const ITEM_INFO& item);
  void GetAllItemInfo(QList<ITEM_INFO>& items) const;
  QString GetCurrentOutputText() const;
  void OpenOutputFolder();
  void ReTranslateUI();

  void SetRowState(int nRow, int nState);
  // The failed row's state cell tells, as its tool tip, what the task failed at.
  void ShowFailure(int nRow);
  void TellFailure(FileCvtStateWidget* cell);
  // 0 nothing to start, 1 the start failed, 2 started.
  int StartNextItem();
  void UpdateProgress();

  // The row of the converting (or last converted) task.
  int CurrentRow() const { return m_nCurRow; }
  FileCvtStateWidget* StateCell(int nRow) const;
  ITEM_INFO RowRecord(int nRow) const;

 public slots:
  void OnTimeOut();
  void OnLoadIndex(int nIndex);

 signals:
  void SigFileCvtFinished();
  void SigShowFileTableRightMenu();
  void SigDeleteConvertingFile();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void StoreRecord(int nRow, const ITEM_INFO& item);
  FileCvtStateWidget* NewStateCell(int nRow);
  void SetHeaderTexts();
  int SelectedRow() const;
  // Moves row nFrom to nTo (the neighbour's place), keeping its items and state.
  void SwapWithNeighbour(int nFrom, int nTo);

  int32_t m_nRunState = 0;
  CFileConvertTask* m_pTask = nullptr;
  int32_t m_nPercent = 1;
  int32_t m_nCurRow = 0;
  ITEM_INFO m_curItem{};
  bool m_bNeedStart = true;
  QTimer* m_pTimer = nullptr;
  bool m_bPaused = false;
  BatchAddThread* m_pBatchThread = nullptr;
  std::vector<ITEM_INFO> m_vecBatchItems;
  bool m_bLoading = false;
};
