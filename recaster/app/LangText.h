// The converter's own text tables: every user-visible text by its "FMT_" key,
// in simplified Chinese (language 0) or English (any other language).
#pragma once
#include <QList>
#include <QString>

struct LANG_TEXT_ITEM {
  QString key;   // the entry's Key attribute, empty when it has none
  QString text;  // the element's text
};

// Fill the English or the Chinese list from the XML table at `path`; a file
// that cannot be opened or parsed leaves the list empty.
void LoadLangTable_en(const QString& path);
void LoadLangTable_zh(const QString& path);

// The text of `key` in the current language's list (the first entry with that
// key), or an empty string.
QString FindLangText(QString key);

void SetTextLanguage(int language);
int GetTextLanguage();

// The lists as loaded, in document order.
const QList<LANG_TEXT_ITEM>& LangTable_en();
const QList<LANG_TEXT_ITEM>& LangTable_zh();
