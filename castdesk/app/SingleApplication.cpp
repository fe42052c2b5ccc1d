#include "SingleApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <memory>
#include <unistd.h>

SingleApplication::SingleApplication(int& argc, char** argv, const QString& key)
    : QApplication(argc, argv), m_strKey(key) {
  setApplicationName(key);
  const QString name = ServerName(applicationName());
  {
    // Nothing is said to the running copy: the connection alone wakes it.
    auto probe = std::make_unique<QLocalSocket>();
    probe->connectToServer(name, QIODevice::ReadWrite);
    if (probe->waitForConnected(200)) {
      m_bRunning = true;
      return;
    }
  }
  m_pServer = new QLocalServer(this);
  m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_pServer, &QLocalServer::newConnection, this, &SingleApplication::slotNewConnection);
  if (!m_pServer->listen(name) && m_pServer->serverError() == QAbstractSocket::AddressInUseError &&
      QFile::exists(name)) {
    // A socket left by a copy that ended without closing it.
    QFile::remove(name);
    m_pServer->listen(name);
  }
}

SingleApplication::~SingleApplication() {
  if (m_pServer) {
    m_pServer->close();
    delete m_pServer;
    m_pServer = nullptr;
  }
}

QString SingleApplication::ServerName(const QString& key) {
  // Per user, as every program's instance mark: two users' copies never meet.
  QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  return dir + QStringLiteral("/%1-%2.instance").arg(key).arg(static_cast<qulonglong>(getuid()));
}

void SingleApplication::slotNewConnection() {
  QLocalSocket* socket = m_pServer ? m_pServer->nextPendingConnection() : nullptr;
  if (!socket) return;
  // The other copy sends nothing; the wait ends when it closes the connection.
  if (socket->state() == QLocalSocket::ConnectedState) socket->waitForReadyRead(1000);
  delete socket;
  if (m_pActivationWindow) {
    BringToFront(m_pActivationWindow);
    m_pActivationWindow->showNormal();
  }
}

void SingleApplication::BringToFront(QWidget* window) {
  window->showNormal();
  window->raise();
  window->activateWindow();
}
