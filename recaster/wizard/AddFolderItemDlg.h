// The wizard's source page for a whole folder: a worker walks it while the
// page polls the counts; on Next the list of convertible files is handed over.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "TaskRecords.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;
class CSkinButton;
class ImportFolderThread;

class AddFolderItemDlg : public QWidget {
  Q_OBJECT
 public:
  explicit AddFolderItemDlg(QWidget* parent = nullptr);
  ~AddFolderItemDlg() override;

  bool Init();
  void ReTranslateUI();
  void SetMaxItemNum(int32_t nMax) { m_nMaxItemNum = nMax; }
  bool CheckInput();
  void GetItemList(std::vector<ITEM_INFO>* pItems);

  // Starts a walk of the folder shown in the source edit.
  void LoadFolder();
  void SetSourceFolder(const QString& folder);
  bool IsWalking() const { return m_nTimerId != -1; }
  int32_t MaxItemNum() const { return m_nMaxItemNum; }
  ImportFolderThread* Thread() const { return m_pThread; }

 public slots:
  void OnBtnResourceClicked();
  void OnBtnTargetClicked();
  void OnImportThreadFinished(bool bImportFull);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  bool SetupUI();
  bool ConnectSignals();
  bool InitBkgs();
  void UpdateFileCount();
  void Message(const char* key);

  QVBoxLayout* m_pMainLayout = nullptr;
  QWidget* m_pPromptContainer = nullptr;
  QLabel* m_pLabelPromptIcon = nullptr;
  QLabel* m_pLabelPrompt = nullptr;
  QLabel* m_pLabelSource = nullptr;
  QLineEdit* m_pEditSource = nullptr;
  CSkinButton* m_pBtnSource = nullptr;
  QLabel* m_pLabelFileInfo = nullptr;
  QWidget* m_pFileBInfoContainer = nullptr;
  QLabel* m_pLabelValidCaption = nullptr;
  QLabel* m_pLabelValidNum = nullptr;
  QLabel* m_pLabelTotalCaption = nullptr;
  QLabel* m_pLabelTotalNum = nullptr;
  QLabel* m_pLabelTarget = nullptr;
  QLineEdit* m_pEditTarget = nullptr;
  CSkinButton* m_pBtnTarget = nullptr;

  QString m_strSourceCaption;
  QString m_strTargetCaption;
  std::vector<ITEM_INFO> m_vecItems;
  ImportFolderThread* m_pThread = nullptr;
  int32_t m_nTimerId = -1;
  int32_t m_nMaxItemNum = 0;
};
