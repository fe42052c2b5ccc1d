// The bar above the play list: search by file name or by absolute time.
#pragma once
#include <QWidget>

#include "VcxApi.h"

class QVBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QDateTimeEdit;
class QLabel;
class CSkinButton;

class PlayListSearchBar : public QWidget {
  Q_OBJECT
 public:
  explicit PlayListSearchBar(QWidget* parent = nullptr);
  ~PlayListSearchBar() override;

  bool Init();
  bool SetupUI(QWidget* bar);
  bool InitBkgs();
  bool ReTranslateUI();
  bool ConnectSignals();
  bool SwitchSearchMode(int mode);
  int SearchMode() const { return m_nSearchMode; }

 signals:
  void Sig_SearchByFileName(QString text);
  void Sig_SearchByGlobalTime(VCX_SYSTEM_TIME* time);
  void Sig_SearchShowAllFiles();

 public slots:
  bool On_ShowSearchNameBar();
  bool On_ShowSearchTimeBar();
  bool On_SearchByFileName();
  bool On_SearchByGlobalTime();

 private:
  QVBoxLayout* m_pVerticalLayout = nullptr;
  QWidget* m_pSearchTitleBar = nullptr;
  QHBoxLayout* m_pHorizontalLayout = nullptr;
  CSkinButton* m_pBtnShowNameBar = nullptr;
  CSkinButton* m_pBtnShowTimeBar = nullptr;
  QWidget* m_pSearchNameBar = nullptr;
  QHBoxLayout* m_pHorizontalLayout2 = nullptr;
  QLineEdit* m_pEditSearchName = nullptr;
  CSkinButton* m_pBtnSearchName = nullptr;
  QWidget* m_pSearchTimeBar = nullptr;
  QHBoxLayout* m_pHorizontalLayout3 = nullptr;
  QDateTimeEdit* m_pSearchTimeEdit = nullptr;
  CSkinButton* m_pBtnSearchTime = nullptr;
  QLabel* m_pLabelBottomShadows = nullptr;
  int m_nSearchMode = -1;
};
