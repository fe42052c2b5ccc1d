/*
 * Reads two XML tables into lists private to this file and looks texts up in the one that the
 * current language number selects. The number is read at each lookup, so a switch of language
 * needs no reload.
 */
#include "LangText.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>

namespace {

QList<LANG_TEXT_ITEM> g_listZh;
QList<LANG_TEXT_ITEM> g_listEn;
int g_nTextLanguage = 0;

void LoadTable(const QString& path, QList<LANG_TEXT_ITEM>& list) {
  // Cleared before the open, so a failed reload drops the old entries too.
  list.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
  QDomDocument doc;
  if (!doc.setContent(&file)) {
    file.close();
    return;
  }
  file.close();
  // Any tag holds an entry; comments and stray text are skipped.
  for (QDomNode node = doc.documentElement().firstChild(); !node.isNull();
       node = node.nextSibling()) {
    const QDomElement element = node.toElement();
    if (element.isNull()) continue;
    list.append(LANG_TEXT_ITEM{element.attribute(QStringLiteral("Key")), element.text()});
  }
}

}  // namespace

void LoadLangTable_en(const QString& path) { LoadTable(path, g_listEn); }

void LoadLangTable_zh(const QString& path) { LoadTable(path, g_listZh); }

// Scans the list in order; an empty key finds the first entry that has no Key attribute or an
// empty one.
QString FindLangText(QString key) {
  const QList<LANG_TEXT_ITEM>& list = g_nTextLanguage != 0 ? g_listEn : g_listZh;
  for (const LANG_TEXT_ITEM& item : list)
    if (item.key == key) return item.text;
  return QString();
}

void SetTextLanguage(int language) { g_nTextLanguage = language; }

int GetTextLanguage() { return g_nTextLanguage; }

const QList<LANG_TEXT_ITEM>& LangTable_en() { return g_listEn; }

const QList<LANG_TEXT_ITEM>& LangTable_zh() { return g_listZh; }
