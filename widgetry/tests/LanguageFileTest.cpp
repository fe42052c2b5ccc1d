// Language tables read from the "languages" folder beside the program (this
// test program carries no tables in its resources). Each case writes its own
// tables, so all of them run in one test, one after another.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>

#include "languageparser.h"

namespace {

QString TableDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/languages"); }

void WriteTable(const char* name, const QByteArray& body) {
  ASSERT_TRUE(QDir().mkpath(TableDir()));
  QFile f(TableDir() + QLatin1Char('/') + QLatin1String(name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(body);
}

const char kEnglish[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Language>\n"
    "  <!-- group -->\n"
    "  <String Key=\"IDS_A\">first</String>\n"
    "  <Other Key=\"IDS_B\">not a String</Other>\n"
    "  <String>no key</String>\n"
    "  <String Key=\"IDS_A\">second</String>\n"
    "  <String Key=\"IDS_Empty\"></String>\n"
    "  <String Key=\"IDS_Newline\">one\\ntwo &amp; three</String>\n"
    "  <String Key=\"IDS_B\">bee</String>\n"
    "</Language>\n";

QString Find(const char* key, bool* found = nullptr) {
  QString out;
  const bool ok = CLanguageParser::FindString(key, out, QStringLiteral("<default>"));
  if (found) *found = ok;
  return out;
}

}  // namespace

TEST(LanguageFile, LookupRulesReloadRulesAndParseFailure) {
  QDir(TableDir()).removeRecursively();
  setenv("WIDGETRY_DEBUG", "1", 1);
  CLanguageParser* p = CLanguageParser::GetInstance();

  // Before any load: the default, and no debug line.
  testing::internal::CaptureStderr();
  bool found = true;
  EXPECT_EQ(Find("IDS_A", &found), QStringLiteral("<default>"));
  EXPECT_FALSE(found);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // No table at all: the load fails and the type stays 0.
  EXPECT_FALSE(p->LoadStringFile(2));
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 0);

  WriteTable("Language_en.xml", kEnglish);
  ASSERT_TRUE(p->LoadStringFile(2));
  EXPECT_EQ(Find("IDS_A", &found), QStringLiteral("first"));  // first occurrence wins
  EXPECT_TRUE(found);
  EXPECT_EQ(Find("IDS_B"), QStringLiteral("bee"));           // only String elements count
  EXPECT_EQ(Find("IDS_Empty", &found), QString());           // no content: empty and found
  EXPECT_TRUE(found);
  EXPECT_EQ(Find("IDS_Newline"), QStringLiteral("one\\ntwo & three"));  // verbatim
  testing::internal::CaptureStderr();
  EXPECT_EQ(Find("ids_a", &found), QStringLiteral("<default>"));  // case-sensitive
  EXPECT_FALSE(found);
  EXPECT_EQ(Find("IDS_"), QStringLiteral("<default>"));  // whole key only
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CLanguageParser::FindString() return false 3"),
            std::string::npos);

  // The same type again is not reloaded: a changed file goes unseen.
  WriteTable("Language_en.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Language><String Key=\"IDS_A\">changed"
             "</String></Language>");
  EXPECT_TRUE(p->LoadStringFile(2));
  EXPECT_EQ(Find("IDS_A"), QStringLiteral("first"));
  // Type 3 is English too, and loads afresh.
  EXPECT_TRUE(p->LoadStringFile(3));
  EXPECT_EQ(Find("IDS_A"), QStringLiteral("changed"));

  // A table that does not parse: false, type 0, defaults from then on.
  WriteTable("Language_zh_chs.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Language><String Key=\"IDS_A\">坏</Language>");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(p->LoadStringFile(1));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CLanguageParser::LoadStringFile() LoadFile fail"),
            std::string::npos);
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 0);
  EXPECT_EQ(Find("IDS_A", &found), QStringLiteral("<default>"));
  EXPECT_FALSE(found);

  // After a failure the same type really reloads once the file is mended.
  WriteTable("Language_zh_chs.xml",
             "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><Language><String Key=\"IDS_A\">"
             "\xE7\xA1\xAE\xE5\xAE\x9A</String></Language>");
  EXPECT_TRUE(p->LoadStringFile(1));
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 1);
  EXPECT_EQ(Find("IDS_A"), QString::fromUtf8("确定"));

  // A document without a root element loads, but every lookup gives the default.
  WriteTable("Language_en.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- empty -->\n");
  ASSERT_TRUE(p->LoadStringFile(2));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Find("IDS_A", &found), QStringLiteral("<default>"));
  EXPECT_FALSE(found);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "CLanguageParser::FindString() return false 2 doc.RootElement() Fail"),
            std::string::npos);

  QDir(TableDir()).removeRecursively();
}
