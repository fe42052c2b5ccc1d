// The window-count popup under the control bar's layout button: four
// picture buttons for 1, 4, 9 and 16 play windows, the current one selected.
#pragma once
#include <QDialog>

class CSkinButton;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

class CPlayWndLayoutMenu : public QDialog {
  Q_OBJECT
 public:
  explicit CPlayWndLayoutMenu(QWidget* parent = nullptr);

  bool Init();
  bool ReTranslateUI();
  bool SetCurWndNum(int nWndNum);

  CSkinButton* GetButton(int nWndNum) const;

 signals:
  void Sig_ChangePlayWndNum(int nWndNum);

 public slots:
  bool On_ChangePlayWndNum(QAbstractButton* pBtn);

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool SetupUI();
  bool InitBkgs();
  bool ConnectSignals();

  QButtonGroup* m_pBtnGroup = nullptr;
  QHBoxLayout* m_pMainHLayout = nullptr;
  QWidget* m_pClientContainer = nullptr;
  QHBoxLayout* m_pClientHLayout = nullptr;
  CSkinButton* m_pBtn1Wnd = nullptr;
  CSkinButton* m_pBtn4Wnd = nullptr;
  CSkinButton* m_pBtn9Wnd = nullptr;
  CSkinButton* m_pBtn16Wnd = nullptr;
};
