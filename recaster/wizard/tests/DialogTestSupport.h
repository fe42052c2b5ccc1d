// What the dialog tests share: the program's tables loaded, a fresh
// LocalConfig.ini beside the test program, and pictures of the dialogs.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QWidget>
#include <algorithm>

#include "LangText.h"
#include "LocalConfig.h"
#include "skinbutton.h"

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class RecasterDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLocalConfig::Release();
    m_ini = QCoreApplication::applicationDirPath() + QStringLiteral("/LocalConfig.ini");
    QFile::remove(m_ini);
    LoadLangTable_en(QStringLiteral(":/Recaster/LanguageXML/Language_en.xml"));
    LoadLangTable_zh(QStringLiteral(":/Recaster/LanguageXML/Language_zh_chs.xml"));
    qputenv("SUITE_SYSTEM_LANGID", "1033");
  }
  void TearDown() override {
    CLocalConfig::Release();
    QFile::remove(m_ini);
    qunsetenv("SUITE_SYSTEM_LANGID");
    SetTextLanguage(0);
  }
  // Values a previous run left in the file, before the settings are opened.
  void Store(const char* key, const QVariant& value) {
    QSettings s(m_ini, QSettings::IniFormat);
    s.setValue(QLatin1String(key), value);
  }
  QString Stored(const char* key) {
    QSettings s(m_ini, QSettings::IniFormat);
    return s.value(QLatin1String(key)).toString();
  }
  void ForgetFile() { QFile::remove(m_ini); }

  static QString ArtefactDir() {
    const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/recaster"));
    QDir().mkpath(dir);
    return dir;
  }
  static void Screenshot(QWidget* w, const QString& name) {
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(ArtefactDir() + QLatin1Char('/') + name)) << name.toStdString();
  }
  // The visible skin buttons of a size, left to right.
  static QList<CSkinButton*> SkinButtons(QWidget* w, QSize size) {
    QList<CSkinButton*> found;
    for (CSkinButton* b : w->findChildren<CSkinButton*>())
      if (b->isVisible() && b->size() == size) found << b;
    std::sort(found.begin(), found.end(), [w](CSkinButton* a, CSkinButton* b) {
      return a->mapTo(w, QPoint()).x() < b->mapTo(w, QPoint()).x();
    });
    return found;
  }

  QString m_ini;
};
