// The application object that keeps the program to one running copy per
// user: a later copy finds the first one's local server, and the first one
// brings its window to the front.
#pragma once
#include <QApplication>
#include <QString>

class QLocalServer;

class SingleApplication : public QApplication {
  Q_OBJECT
 public:
  SingleApplication(int& argc, char** argv, const QString& key);
  ~SingleApplication() override;

  bool isRunning() const { return m_bRunning; }
  void setActivationWindow(QWidget* window) { m_pActivationWindow = window; }
  // The local server's name for a key: a socket in the user's runtime folder.
  static QString ServerName(const QString& key);

 public slots:
  void slotNewConnection();

 private:
  static void BringToFront(QWidget* window);

  bool m_bRunning = false;
  QString m_strKey;
  QLocalServer* m_pServer = nullptr;
  QWidget* m_pActivationWindow = nullptr;
};
