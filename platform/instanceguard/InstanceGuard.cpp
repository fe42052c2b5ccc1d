#include "InstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Names come from programs, so they only pick a hash: no path tricks, and
// every user has marks of their own.
QString BasePath(const QString& name) {
  QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
  const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
  return dir + QStringLiteral("/suite-instance-%1-").arg(static_cast<qulonglong>(getuid())) +
         QString::fromLatin1(hash.left(24));
}

constexpr int kMaxMessage = 64 * 1024;

}  // namespace

SuiteInstanceGuard::SuiteInstanceGuard(QObject* parent) : QObject(parent) {}

SuiteInstanceGuard::~SuiteInstanceGuard() {
  if (m_pServer) {
    m_pServer->close();
    delete m_pServer;
  }
  if (m_nLockFd >= 0) close(m_nLockFd);
}

bool SuiteInstanceGuard::Acquire(const QString& name, bool* heldElsewhere) {
  if (heldElsewhere) *heldElsewhere = false;
  if (m_nLockFd >= 0) return true;
  const QString base = BasePath(name);
  const QByteArray lockPath = QFile::encodeName(base + QStringLiteral(".lock"));
  const int fd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (heldElsewhere) *heldElsewhere = (errno == EWOULDBLOCK);
    close(fd);
    return false;
  }
  m_nLockFd = fd;
  // Only the lock holder may clear a socket left behind by a crashed copy.
  const QString socketPath = base + QStringLiteral(".sock");
  QLocalServer::removeServer(socketPath);
  m_pServer = new QLocalServer();
  m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_pServer, &QLocalServer::newConnection, this, &SuiteInstanceGuard::OnNewConnection);
  m_pServer->listen(socketPath);
  return true;
}

void SuiteInstanceGuard::OnNewConnection() {
  while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // One message per connection, ended by a newline.
      if (socket->bytesAvailable() > kMaxMessage) {
        socket->abort();
        return;
      }
      if (!socket->canReadLine()) return;
      QByteArray line = socket->readLine(kMaxMessage);
      line.chop(1);
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      emit MessageReceived(QByteArray::fromBase64(line));
    });
  }
}

bool SuiteInstanceGuard::Send(const QString& name, const QByteArray& message, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(BasePath(name) + QStringLiteral(".sock"));
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(message.toBase64() + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine().startsWith("ok");
}
