#include "keyprotect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>

namespace keyprotect {

namespace {

bool Ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

QString ConfigHome() {
  const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(xdg))) return QFile::decodeName(xdg);
  return QDir::homePath() + QStringLiteral("/.config");
}

// Reads the key; a file another user could read or replace is not used.
bool ReadKey(const QByteArray& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
  const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 077) == 0 && st.st_size == crypto_secretbox_KEYBYTES;
  if (ok) ok = read(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
  close(fd);
  if (!ok) qDebug().noquote() << (QStringLiteral("keyprotect: key file %1 not usable").arg(QFile::decodeName(path)));
  return ok;
}

// A new key written under a temporary name and linked into place, so that a
// second process either sees the whole file or makes its own and loses the race.
bool MakeKey(const QByteArray& path, unsigned char key[crypto_secretbox_KEYBYTES]) {
  const QByteArray tmp = path + ".tmp." + QByteArray::number(static_cast<qint64>(getpid()));
  unlink(tmp.constData());
  const int fd = open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  randombytes_buf(key, crypto_secretbox_KEYBYTES);
  bool ok = write(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = link(tmp.constData(), path.constData()) == 0;
  unlink(tmp.constData());
  sodium_memzero(key, crypto_secretbox_KEYBYTES);
  // Whoever won the race, the file now in place is the key.
  return ReadKey(path, key);
}

bool GetKey(bool create, unsigned char key[crypto_secretbox_KEYBYTES]) {
  if (!Ready()) return false;
  const QString file = KeyFilePath();
  const QByteArray path = QFile::encodeName(file);
  if (access(path.constData(), F_OK) == 0) return ReadKey(path, key);
  if (!create) return false;
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  return MakeKey(path, key);
}

}  // namespace

QString KeyFilePath() { return ConfigHome() + QStringLiteral("/Lumavist/streamkey.key"); }

QByteArray Protect(const QByteArray& data) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!GetKey(true, key)) return QByteArray();
  QByteArray blob(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + data.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<unsigned long long>(data.size()), out, key);
  sodium_memzero(key, sizeof(key));
  return blob;
}

bool Unprotect(const QByteArray& blob, QByteArray* data) {
  if (!data) return false;
  data->clear();
  const int overhead = static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
  if (blob.size() < overhead) return false;
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!GetKey(false, key)) return false;
  QByteArray plain(blob.size() - overhead, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(blob.constData());
  const bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                             in + crypto_secretbox_NONCEBYTES,
                                             static_cast<unsigned long long>(blob.size()) - crypto_secretbox_NONCEBYTES,
                                             in, key) == 0;
  sodium_memzero(key, sizeof(key));
  if (ok) *data = plain;
  return ok;
}

}  // namespace keyprotect
