// Walks a source folder and its sub-folders off the GUI thread, probing every
// file through its own session and player, and collects the convertible ones
// up to a limit.
#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <vector>

#include "TaskRecords.h"

class CConvertSession;
class CFileConvertTask;

class ImportFolderThread : public QThread {
  Q_OBJECT
 public:
  ImportFolderThread();
  ~ImportFolderThread() override;

  void SetImportParam(const QString& folder, int32_t nMaxItemNum);
  void StartImport();
  bool StopImport();
  void GetFileNum(int32_t* pValid, int32_t* pTotal) const;
  void GetItemList(std::vector<ITEM_INFO>* pItems) const;

 signals:
  // True when the whole folder was walked, false when the limit stopped it.
  void SigImportFinished(bool bImportFull);

 protected:
  void run() override;

 private:
  // False when the walk was stopped by a stop request.
  bool ImportFolder(const QString& folder, bool* pFull);
  bool ProbeFile(const QString& path, ITEM_INFO* pItem);

  std::atomic<bool> m_bStop{true};
  QString m_strFolder;
  CConvertSession* m_pSession = nullptr;
  CFileConvertTask* m_pPlayer = nullptr;
  std::vector<ITEM_INFO> m_vecItems;
  std::atomic<int32_t> m_nValid{0};
  std::atomic<int32_t> m_nTotal{0};
  int32_t m_nMaxItemNum = 0;
};
