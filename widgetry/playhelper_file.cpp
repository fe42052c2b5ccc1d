#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <cstring>

#include "DiskSpace.h"
#include "FolderPicker.h"
#include "playhelper.h"

namespace {

int LastSeparator(const QString& path) { return path.lastIndexOf(QLatin1Char('/')); }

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
  const QByteArray local = QFile::encodeName(path);
  uint64_t bytes = 0;
  if (!Suite_GetDiskFreeBytes(local.constData(), &bytes)) return false;
  freeBytes = bytes;
  return true;
}

bool CPlayHelper::UnicodeToAscii(unsigned short* text, char* out, int capacity) {
  if (!text || !out || capacity <= 0) return false;
  out[0] = '\0';
  const QByteArray bytes = QString::fromUtf16(text).toUtf8();
  if (bytes.size() + 1 > capacity) return false;
  std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
  return true;
}

bool CPlayHelper::AsciiToUnicode(char* text, unsigned short* out, int capacity) {
  if (!text || !out || capacity <= 0) return false;
  out[0] = 0;
  const QString s = QString::fromUtf8(text);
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
