// The start page laid over the display area while nothing plays: three
// buttons that open files, a folder or a URL.
#pragma once
#include <QWidget>

class QPushButton;
class QMouseEvent;

class StartPageWnd : public QWidget {
  Q_OBJECT
 public:
  explicit StartPageWnd(QWidget* parent = nullptr);
  bool Init();
  void ReTranslateUI();

 signals:
  void Sig_OpenFiles();
  void Sig_OpenFolder();
  void Sig_OpenURL();
  void Sig_MousePressEvent(QMouseEvent* event);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPushButton* m_pBtnOpenFiles = nullptr;
  QPushButton* m_pBtnOpenFolder = nullptr;
  QPushButton* m_pBtnOpenURL = nullptr;
};
