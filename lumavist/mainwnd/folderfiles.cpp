#include "folderfiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Negative, zero or positive as a sorts before, with or after b: runs of
// digits by their value (d1_2 before d1_10, 05 beside 5), the rest
// without regard to case.
int NaturalCompare(const QString& a, const QString& b) {
  int i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      int ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit()) ++ei;
      while (ej < b.size() && b[ej].isDigit()) ++ej;
      int si = i, sj = j;
      while (si + 1 < ei && a[si] == QLatin1Char('0')) ++si;
      while (sj + 1 < ej && b[sj] == QLatin1Char('0')) ++sj;
      if (ei - si != ej - sj) return (ei - si) - (ej - sj);
      const int c = QStringRef(&a, si, ei - si).compare(QStringRef(&b, sj, ej - sj));
      if (c != 0) return c;
      i = ei;
      j = ej;
      continue;
    }
    const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  // Equal as a person reads them: case and leading zeros decide.
  return a.compare(b);
}

void SortByName(QFileInfoList& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const QFileInfo& a, const QFileInfo& b) { return NaturalCompare(a.fileName(), b.fileName()) < 0; });
}

void Walk(const QString& folder, int max, QStringList& out) {
  const QDir dir(folder);
  QFileInfoList files =
      dir.entryInfoList(QStringList() << QStringLiteral("*.*"), QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  SortByName(files);
  for (const QFileInfo& f : files) {
    if (out.size() >= max) return;
    out << f.absoluteFilePath();
  }
  QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
  SortByName(subs);
  for (const QFileInfo& d : subs) {
    if (out.size() >= max) return;
    Walk(d.absoluteFilePath(), max, out);
  }
}

}  // namespace

QStringList FolderFilesInNameOrder(const QString& folder, int max) {
  QStringList out;
  if (max > 0) Walk(folder, max, out);
  return out;
}
