#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTextCodec>
#include <cstring>

#include "DiskSpace.h"
#include "FolderPicker.h"
#include "playhelper.h"

namespace {

int LastSeparator(const QString& path) { return path.lastIndexOf(QLatin1Char('/')); }

// A lone surrogate has no 8-bit form; converting it anyway would name another file.
bool IsWellFormedUtf16(const QString& s) {
  for (int i = 0; i < s.size(); ++i) {
    if (s.at(i).isHighSurrogate()) {
      if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) return false;
      ++i;
    } else if (s.at(i).isLowSurrogate()) {
      return false;
    }
  }
  return true;
}

}  // namespace

QString CPlayHelper::LinkFolderAndFileName(QString folder, QString name) {
  if (folder.isEmpty()) return name;
  int end = folder.size();
  while (end > 0 && folder.at(end - 1) == QLatin1Char('/')) --end;
  int begin = 0;
  while (begin < name.size() && name.at(begin) == QLatin1Char('/')) ++begin;
  return folder.left(end) + QLatin1Char('/') + name.mid(begin);
}

QString CPlayHelper::GetFileNameFormPath(QString path) { return path.mid(LastSeparator(path) + 1); }

QString CPlayHelper::GetFolderFromPath(QString path) {
  const int cut = LastSeparator(path);
  if (cut < 0) return QString();
  if (cut == 0) return QStringLiteral("/");
  return path.left(cut);
}

bool CPlayHelper::IsFileExist(QString path, bool* exists) {
  if (!exists) return false;
  const QFileInfo info(path);
  *exists = !path.isEmpty() && info.exists() && info.isFile();
  return true;
}

bool CPlayHelper::CheckFile(QString path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.exists() && info.isFile() && info.isReadable() && info.size() > 0;
}

bool CPlayHelper::GetFileDiskSize(QString path, quint64& size) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return false;
  size = static_cast<quint64>(info.size());
  return true;
}

bool CPlayHelper::GetDiskFreeSpaceW(QString path, quint64& freeBytes) {
  if (path.isEmpty()) return false;
  // A file about to be written does not exist yet: the volume that will hold
  // it is the one of its nearest existing folder.
  QString at = QFileInfo(path).absoluteFilePath();
  while (!QFileInfo::exists(at)) {
    const QString up = QFileInfo(at).absolutePath();
    if (up == at) return false;
    at = up;
  }
  const QByteArray local = QFile::encodeName(at);
  uint64_t bytes = 0;
  if (!Suite_GetDiskFreeBytes(local.constData(), &bytes)) return false;
  freeBytes = bytes;
  return true;
}

bool CPlayHelper::UnicodeToAscii(unsigned short* text, char* out, int capacity) {
  if (!text || !out || capacity <= 0) return false;
  out[0] = '\0';
  const QString wide = QString::fromUtf16(text);
  if (!IsWellFormedUtf16(wide)) return false;
  const QByteArray bytes = wide.toUtf8();
  if (bytes.size() + 1 > capacity) return false;
  std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
  return true;
}

QByteArray CPlayHelper::StreamKeyBytes(const QString& key) {
  QTextCodec* gb = QTextCodec::codecForName("GB18030");
  QByteArray bytes = gb ? gb->fromUnicode(key) : key.toUtf8();
  return bytes.left(16);
}

bool CPlayHelper::AsciiToUnicode(char* text, unsigned short* out, int capacity) {
  if (!text || !out || capacity <= 0) return false;
  out[0] = 0;
  QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
  if (!utf8) return false;
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  const QString s = utf8->toUnicode(text, static_cast<int>(std::strlen(text)), &state);
  if (state.invalidChars != 0 || state.remainingChars != 0) return false;
  if (s.size() + 1 > capacity) return false;
  std::memcpy(out, s.utf16(), (static_cast<size_t>(s.size()) + 1) * sizeof(unsigned short));
  return true;
}

bool CPlayHelper::SetTextLabelElidedText(QLabel* label, QString text) {
  if (!label) return false;
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
  return true;
}

QString CPlayHelper::BrowseDirectory(QWidget* parent, QString title, QString startFolder) {
  return Suite_PickFolder(parent, title, startFolder);
}
