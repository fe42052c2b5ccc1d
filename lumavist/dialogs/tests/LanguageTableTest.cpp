// The player's two language tables: the same keys in both, and Chinese
// texts where the English ones are words.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QMap>

#include "DialogTestSupport.h"
#include "inputurldlg.h"

namespace {

QMap<QString, QString> Table(const QString& name) {
  QMap<QString, QString> out;
  QFile file((QString::fromUtf8(LUMAVIST_LANGUAGE_DIR) + QStringLiteral("/")) + name);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  QDomDocument doc;
  EXPECT_TRUE(doc.setContent(&file)) << name.toStdString();
  for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("String"));
       !e.isNull(); e = e.nextSiblingElement(QStringLiteral("String"))) {
    EXPECT_FALSE(out.contains(e.attribute(QStringLiteral("Key"))));
    out.insert(e.attribute(QStringLiteral("Key")), e.text());
  }
  return out;
}

bool HasHan(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

}  // namespace

TEST(LumavistLanguageTables, SameKeysAndChineseTexts) {
  const auto en = Table(QStringLiteral("Language_en.xml"));
  const auto zh = Table(QStringLiteral("Language_zh_chs.xml"));
  EXPECT_EQ(en.keys(), zh.keys());
  for (auto it = zh.constBegin(); it != zh.constEnd(); ++it) {
    EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    if (it.key() != QStringLiteral("IDS_Global_URL")) {
      EXPECT_TRUE(HasHan(it.value())) << it.key().toStdString();
    }
  }
}

TEST(LumavistLanguageTables, ChineseTableReachesTheDialogs) {
  dialogtest::UseLanguage(1);
  InputURLDlg dlg;
  ASSERT_TRUE(dlg.Init());
  EXPECT_EQ(dialogtest::TitleOf(&dlg), QString::fromUtf8("打开URL"));
  dialogtest::UseLanguage(2);
}
