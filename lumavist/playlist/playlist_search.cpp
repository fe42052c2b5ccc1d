// Filtering the play list by file name (wildcards "*" and "?") or by an
// absolute time inside a file's range.
#include <QDir>

#include "playlist.h"

void CPlaylist::ShowRow(int row, bool shown) {
  QListWidgetItem* it = item(row);
  if (!it) return;
  it->setHidden(!shown);
  if (QWidget* w = itemWidget(it)) w->setVisible(shown);
}

QString CPlaylist::NormalizeSearchText(QString text) {
  if (text.isEmpty()) return text;
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return QString();
  const QStringList pieces = words.join(QLatin1Char(' ')).split(QLatin1Char('*'), Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return QStringLiteral("*");
  return pieces.join(QLatin1Char('*'));
}

int CPlaylist::FindTextNoCase(const QString& text, const QString& pattern, int start) {
  if (start < 0 || start >= text.size()) return -1;
  int k = start, i = 0;
  while (k < text.size() && i < pattern.size()) {
    const QChar t = text.at(k), p = pattern.at(i);
    if (t == p.toUpper() || t == p.toLower() || p == QLatin1Char('?')) {
      ++k;
      ++i;
    } else {
      k = k - i + 1;
      i = 0;
    }
  }
  return i == pattern.size() ? k - pattern.size() : -1;
}

bool CPlaylist::MatchFileName(QString name, QString word) {
  if (name.isEmpty() || word.isEmpty()) return false;
  if (!word.contains(QLatin1Char('*'))) return FindTextNoCase(name, word, 0) >= 0;
  int position = 0;
  for (const QString& piece : word.split(QLatin1Char('*'), Qt::SkipEmptyParts)) {
    const int hit = FindTextNoCase(name, piece, position);
    if (hit < 0) return false;
    position = hit + piece.size();
  }
  return true;
}

bool CPlaylist::On_SearchByFileName(QString text) {
  text = NormalizeSearchText(NormalizePath(text));
  if (text.isEmpty()) return false;
  QStringList names;
  for (int i = 0; i < count(); ++i) {
    ShowRow(i, true);
    CPlaylistItem* w = ItemWidget(i);
    QString name;
    if (w) {
      Item_FileInfo f;
      w->GetInfo(&f);
      name = f.nMediaType == 2 ? f.strFilePath : CPlayHelper::GetFileNameFormPath(f.strFilePath);
    }
    names << name;
  }
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  for (int i = 0; i < count(); ++i) {
    bool match = true;
    for (const QString& word : words)
      if (word != QLatin1String("*") && !MatchFileName(names[i], word)) {
        match = false;
        break;
      }
    ShowRow(i, match);
  }
  return true;
}

bool CPlaylist::On_SearchByGlobalTime(VCX_SYSTEM_TIME* time) {
  if (!time) return false;
  for (int i = 0; i < count(); ++i) {
    CPlaylistItem* w = ItemWidget(i);
    FILE_INFO_SYNC range{};
    bool shown = w && w->GetGlobalTimeRange(&range);
    if (shown && CPlayHelper::IsOneTimeEarly(time, &range.stStart)) shown = false;
    if (shown && CPlayHelper::IsOneTimeEarly(&range.stEnd, time)) shown = false;
    ShowRow(i, shown);
  }
  return true;
}

bool CPlaylist::On_SearchShowAllFiles() {
  for (int i = 0; i < count(); ++i) ShowRow(i, true);
  return true;
}
