// The wizard's source page for one file: the file is probed as soon as it is
// chosen, its description shown, and on Next the saving folder is checked and
// the task record handed over.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

#include "TaskRecords.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class CConvertSession;
class CFileConvertTask;
class CSkinButton;

class AddSingleItemDlg : public QWidget {
  Q_OBJECT
 public:
  explicit AddSingleItemDlg(QWidget* parent = nullptr);
  ~AddSingleItemDlg() override;

  bool Init();
  void UnInit();
  void ReTranslateUI();
  void SetSourceFile(const QString& path);
  bool CheckInput();
  void GetItemInfo(ITEM_INFO* pItem);

  // For the wizard's tests: the probe's verdict and the record so far.
  bool ProbeResult() const { return m_bProbeResult; }
  const ITEM_INFO& Item() const { return m_item; }

 public slots:
  void OnBtnResourceClicked();
  void OnBtnTargetClicked();

 private:
  bool SetupUI();
  bool ConnectSignals();
  bool InitBkgs();
  // Steps 4 to 8 of choosing a source.
  void ChooseSource(const QString& path);
  bool ProbeFile();
  void ShowFileInfo();
  void ClearFileInfo();
  void Message(const char* key);

  QVBoxLayout* m_pMainLayout = nullptr;
  QWidget* m_pPromptContainer = nullptr;
  QLabel* m_pLabelPromptIcon = nullptr;
  QLabel* m_pLabelPrompt = nullptr;
  QLabel* m_pLabelSource = nullptr;
  QLineEdit* m_pEditSource = nullptr;
  CSkinButton* m_pBtnSource = nullptr;
  QLabel* m_pLabelFileInfo = nullptr;
  QWidget* m_pFileInfoContainer = nullptr;
  QLabel* m_pCaptions[5] = {};
  QLabel* m_pValues[5] = {};
  QLabel* m_pLabelTarget = nullptr;
  QLineEdit* m_pEditTarget = nullptr;
  CSkinButton* m_pBtnTarget = nullptr;

  QString m_strBrowseDir;
  QString m_strSourcePath;
  int64_t m_llSourceSize = 0;
  ITEM_INFO m_item{};
  CConvertSession* m_pSession = nullptr;
  CFileConvertTask* m_pPlayer = nullptr;
  QString m_strFileCaption;
  QString m_strFolderCaption;
  bool m_bProbeResult = false;
};
