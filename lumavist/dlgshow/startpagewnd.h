// The start page laid over the display area while nothing plays: corner
// pictures and a centred panel whose "Open File" button asks for files and
// whose arrow drops down a menu with "Open Folder" and "Open URL".
#pragma once
#include <QWidget>

class CSkinButton;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

class StartPageWnd : public QWidget {
  Q_OBJECT
 public:
  explicit StartPageWnd(QWidget* parent = nullptr);
  ~StartPageWnd() override;

  bool Init();
  bool ReTranslateUI();
  bool ShowOpenMenu(bool show);
  bool LayoutChildren();

  QWidget* GetOpenMenu() const { return m_pOpenMenu; }
  QWidget* GetCenterWnd() const { return m_pCenterWnd; }
  QLabel* GetTopLeft() const { return m_pLabelTopLeft; }
  QLabel* GetTopRight() const { return m_pLabelTopRight; }
  CSkinButton* GetBtnOpenFile() const { return m_pBtnOpenFile; }
  CSkinButton* GetBtnOpenMenu() const { return m_pBtnOpenMenu; }
  CSkinButton* GetBtnOpenFolder() const { return m_pBtnOpenFolder; }
  CSkinButton* GetBtnOpenURL() const { return m_pBtnOpenURL; }

 signals:
  void Sig_OpenFiles();
  void Sig_OpenFolder();
  void Sig_OpenURL();
  void Sig_MousePressEvent(QMouseEvent* event);

 public slots:
  bool On_ShowOpenMenu();
  bool On_OpenFiles();
  bool On_OpenFolder();
  bool On_OpenURL();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool SetupUI();

  QWidget* m_pOpenMenu = nullptr;
  QVBoxLayout* m_pOpenMenuVLayout = nullptr;
  CSkinButton* m_pBtnOpenFolder = nullptr;
  CSkinButton* m_pBtnOpenURL = nullptr;
  QLabel* m_pLabelTopLeft = nullptr;
  QLabel* m_pLabelTopRight = nullptr;
  QWidget* m_pCenterWnd = nullptr;
  CSkinButton* m_pBtnOpenFile = nullptr;
  CSkinButton* m_pBtnOpenMenu = nullptr;
};
