// Stitcher's only window: the user lists recordings, orders them, picks an
// output file and merges them through Cliplib on the merge worker, with each
// file measured by Vidcore as it is added and the progress shown row by row.
#pragma once
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include "customdialog.h"

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QTimerEvent;
class QVBoxLayout;
class CCliplibProThread;
class CSkinButton;
class QMergeLineEditEx;
class SkinMergeButton;
class StretchSkinButton;
class TextLabel;
class StitcherDlgTestAccess;

class CStitcherDlg : public CustomDialog {
  Q_OBJECT
  friend class StitcherDlgTestAccess;

 public:
  explicit CStitcherDlg(QWidget* parent = nullptr);
  ~CStitcherDlg() override;

  // False: the window cannot be used.
  bool Init(bool bHasLanguage, int nLanguage);
  // Appends files to the table, each measured through one Vidcore port.
  void AddFiles(QStringList paths);

 public slots:
  void OnBtnAddFileClicked();
  void OnBtnImportListClicked();
  void OnBtnDelFileClicked();
  void OnBtnUpClicked();
  void OnBtnDownClicked();
  void OnBtnDirSelectClicked();
  void OnBtnDirOpenClicked();
  void OnBtnMergeClicked();
  void OnProThreadFinished(bool bState);
  bool IsSelectOneItem();
  bool On_Exit() override;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool LoadLanguage();
  bool InitCtrl();
  bool InitTexts();
  void UnInitCtrl();
  void RebuildMergeList();
  bool StartMerge();
  void StopMerge();
  void SetIdle(bool bIdle);
  bool HasDiskSpace(QString path);
  void RemoveRow(int row);
  void ResetRowIcons();
  QString FormatFileSize(quint64 bytes);
  QTableWidgetItem* NewItem(QString text);
  QTableWidgetItem* NewItem(QIcon icon, QString text);

  // The row pictures and their tool tips.
  enum RowState { ROW_WAITING, ROW_ERROR, ROW_WORKING, ROW_FINISH };
  static void ShowRowState(QLabel* label, RowState state);
  // Why Cliplib refused a file for the merge list, empty when it tells no reason.
  static QString RefusalText(int32_t result);
  // The start button's text in its one look.
  void SetStartText(const QString& text);
  static QString Text(const char* key, const char* fallback);
  // The font of every text the window sets: the language's family at 10 points.
  static QFont TextFont();
  // The message boxes: notices (the answer does not count) and questions.
  int Message(const char* key, const char* fallback);
  // Moves a row's status picture and items into the row inserted at `to`.
  void CarryRow(int from, int to);

  QWidget* m_pTopWidget = nullptr;
  QWidget* m_pBottomWidget = nullptr;
  SkinMergeButton* m_pBtnAdd = nullptr;
  CSkinButton* m_pBtnDelete = nullptr;
  CSkinButton* m_pBtnUp = nullptr;
  CSkinButton* m_pBtnDown = nullptr;
  QTableWidget* m_pTableFiles = nullptr;
  TextLabel* m_pLabelFormat = nullptr;
  TextLabel* m_pLabelSavePath = nullptr;
  QMergeLineEditEx* m_pEditSavePath = nullptr;
  StretchSkinButton* m_pBtnBrowse = nullptr;
  CSkinButton* m_pBtnOpenDir = nullptr;
  CSkinButton* m_pBtnStart = nullptr;
  QVBoxLayout* m_pLayoutMain = nullptr;
  QVBoxLayout* m_pLayoutTop = nullptr;
  QHBoxLayout* m_pLayoutButtons = nullptr;
  QVBoxLayout* m_pLayoutOutput = nullptr;
  QHBoxLayout* m_pLayoutPath = nullptr;
  QHBoxLayout* m_pLayoutBottom = nullptr;
  QList<QTableWidgetItem*> m_listItemPool;
  QList<QTableWidgetItem*> m_listMergeItems;
  QList<QLabel*> m_listMergeLabels;
  CCliplibProThread* m_pMergeThread = nullptr;
  bool m_bHasInvalid = false;
  // The reasons of the last rebuild's refusals, one line a file.
  QStringList m_listRefusals;
  quint32 m_nTotalSize = 0;  // wraps modulo 2^32, as the record's sizes do
  bool m_bMerging = false;
  bool m_bStopMerge = false;
  TextLabel* m_pLabelNotice = nullptr;
  QHBoxLayout* m_pLayoutNotice = nullptr;
  int m_nLanguageType = 0;
  int m_nTimerId = 0;
  QStringList m_listFilePath;
  int m_nMergeCount = 0;
  QString m_strSavePath;
  QString m_strOpenDir;
  QString m_strSaveDir;
  bool m_bExitPending = false;
};
