// The add-task wizard: a source page (one file, a folder, or a device
// channel) and the target page, or in its edit mode the target page alone.
#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

#include "TaskRecords.h"
#include "customdialog.h"

class QStackedWidget;
class AddFolderItemDlg;
class AddSingleItemDlg;
class AddStreamItemDlg;
class CSkinButton;
class ParaSetWidget;

// Create it with a mode, call Init, then the setters, and run it. After acceptance read the getter
// that fits the mode.
class AddTaskDlg : public CustomDialog {
  Q_OBJECT
 public:
  // The values index the table of titles and icons and are checked as a range, so new modes need
  // changes in both places.
  enum Mode { kSingleFile = 0, kFolder = 1, kStream = 2, kModify = 3 };

  AddTaskDlg(int nMode, QWidget* parent = nullptr);
  ~AddTaskDlg() override;

  bool Init();
  void UnInit();
  bool InitBkgs() override;

  // The setters pass straight to the pages and do nothing if the mode has no such page.
  void SetCopyItems(const QList<ITEM_INFO>& files, const QList<STREAM_ITEM_INFO>& streams);
  void SetSourceFile(const QString& path);
  void SetModifyPara(const MEDIA_PARA& src, const MEDIA_PARA& dst);
  void GetItemInfo(ITEM_INFO* pItem) const;
  void GetStreamItemInfo(STREAM_ITEM_INFO* pItem) const;
  void GetModifyPara(MEDIA_PARA* pPara) const;
  // Used for the folder mode, which yields many records.
  void GetItemList(std::vector<ITEM_INFO>* pItems) const;

  // The pages and the step, for the main window's tests and the wizard's own.
  int Step() const { return m_nStep; }
  // Null before Init; the source page accessors are also null in modes without that page.
  ParaSetWidget* ParaPage() const { return m_pParaSetWidget; }
  AddSingleItemDlg* SinglePage() const { return m_pAddSingleItemDlg; }
  AddFolderItemDlg* FolderPage() const { return m_pAddFolderItemDlg; }
  AddStreamItemDlg* StreamPage() const { return m_pAddStreamItemDlg; }
  CSkinButton* BackButton() const { return m_pBtnBack; }
  CSkinButton* NextButton() const { return m_pBtnNext; }
  CSkinButton* CancelButton() const { return m_pBtnCancel; }
  QString NextText() const { return m_strNextText; }

 public slots:
  void OnBtnBackClicked();
  void OnBtnNextClicked();
  void OnBtnCancelClicked();

 private:
  bool SetupUI();
  // Runs on leaving the source page.
  bool SetParaFromSource();
  // Runs on finishing.
  bool ApplyPara();
  void SetButtonText(CSkinButton* button, const QString& text);
  QString SourceKey() const;

  QStackedWidget* m_pPages = nullptr;
  CSkinButton* m_pBtnBack = nullptr;
  CSkinButton* m_pBtnNext = nullptr;
  CSkinButton* m_pBtnCancel = nullptr;
  AddSingleItemDlg* m_pAddSingleItemDlg = nullptr;
  AddFolderItemDlg* m_pAddFolderItemDlg = nullptr;
  AddStreamItemDlg* m_pAddStreamItemDlg = nullptr;
  ParaSetWidget* m_pParaSetWidget = nullptr;
  // 0 is the source page, 1 the target page, 2 finished.
  int32_t m_nStep = 0;
  int32_t m_nMode = 0;
  ITEM_INFO m_fileItem{};
  STREAM_ITEM_INFO m_streamItem{};
  std::vector<ITEM_INFO> m_vecFileItems;
  // Source whose parameters the target page holds; empty until one is loaded.
  QString m_strSourceKey;
  MEDIA_PARA m_stModifyPara{};
  QString m_strNextText;
};
