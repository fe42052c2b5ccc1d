// The toolbox popup under the control bar's tool-box button: four picture
// buttons that ask the main window to start the clip, conversion, merge and
// streaming programs, with no file.
#pragma once
#include <QDialog>

class CSkinButton;
class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

class CToolsMenu : public QDialog {
  Q_OBJECT
 public:
  explicit CToolsMenu(QWidget* parent = nullptr);

  bool Init();
  bool ReTranslateUI();

  TextLabel* GetTitle() const { return m_pLabelTitle; }
  CSkinButton* GetBtnCut() const { return m_pBtnCut; }
  CSkinButton* GetBtnConvert() const { return m_pBtnConvert; }
  CSkinButton* GetBtnMerge() const { return m_pBtnMerge; }
  CSkinButton* GetBtnShub() const { return m_pBtnShub; }

 signals:
  void Sig_ShowFileConvertDlg(bool bAddCurWndPlayFile);
  void Sig_ShowStitcherDlg(bool bAddCurWndPlayFile);
  void Sig_ShowSnipperDlg(bool bAddCurWndPlayFile);
  void Sig_ShowShubDlg(bool bAddCurWndPlayFile);

 public slots:
  bool On_ShowFileConvertDlg();
  bool On_ShowStitcherDlg();
  bool On_ShowSnipperDlg();
  bool On_ShowShubDlg();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool SetupUI();
  bool InitBkgs();
  bool ConnectSignals();

  QVBoxLayout* m_pMainVLayout = nullptr;
  QWidget* m_pClientContainer = nullptr;
  QVBoxLayout* m_pClientVLayout = nullptr;
  QWidget* m_pTitleContainer = nullptr;
  QHBoxLayout* m_pTitleContainerHLayout = nullptr;
  TextLabel* m_pLabelTitle = nullptr;
  QWidget* m_pBtnsContainer = nullptr;
  QHBoxLayout* m_pBtnsContainerHLayout = nullptr;
  CSkinButton* m_pBtnCut = nullptr;
  CSkinButton* m_pBtnConvert = nullptr;
  CSkinButton* m_pBtnMerge = nullptr;
  CSkinButton* m_pBtnShub = nullptr;
};
