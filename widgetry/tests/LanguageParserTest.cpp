// The language table as the programs carry it: in their resources.
#include <gtest/gtest.h>

#include <QString>

#include "languageparser.h"

namespace {

// Drops the found flag, so a missing key shows only as the fallback text; tests that need the flag
// call FindString themselves.
QString Find(const char* key, const char* fallback = "fallback") {
  QString out;
  CLanguageParser::FindString(key, out, QString::fromUtf8(fallback));
  return out;
}

}  // namespace

// Reads the pointer directly, so the check cannot itself bring the instance into being.
TEST(LanguageParser, InstanceExistsBeforeAnyoneAsks) {
  // Made when the library loads, never lazily from some other thread.
  EXPECT_NE(CLanguageParser::m_pInstance.load(), nullptr);
}

TEST(LanguageParser, LoadsBothTablesFromResources) {
  CLanguageParser* p = CLanguageParser::GetInstance();
  ASSERT_NE(p, nullptr);
  // The instance is shared by the whole process, so 0 holds only while no earlier test has loaded
  // a table. Keep this test ahead of those that load one.
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 0);

  EXPECT_TRUE(p->LoadStringFile(2));
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 2);
  EXPECT_EQ(Find("IDS_HotKeyEdit_Number"), QStringLiteral("Cannot contain numerics only."));
  // The string that goes with a type is a font family name: this one for type 2, another for type
  // 1 below.
  EXPECT_EQ(CLanguageParser::CurrentLanguageTypeStr(), QStringLiteral("DejaVu Sans"));

  EXPECT_TRUE(p->LoadStringFile(1));
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 1);
  EXPECT_EQ(Find("IDS_Global_OK"), QString::fromUtf8("确定"));
  EXPECT_EQ(Find("IDS_HotKeyEdit_UnSupport"), QString::fromUtf8("不支持该热键。"));
  EXPECT_EQ(CLanguageParser::CurrentLanguageTypeStr(), QStringLiteral("WenQuanYi Zen Hei"));

  // Any other type reads the English table and keeps the number asked for.
  EXPECT_TRUE(p->LoadStringFile(3));
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 3);
  EXPECT_EQ(Find("IDS_Global_Cancel"), QStringLiteral("Cancel"));
}

TEST(LanguageParser, MissingKeyAndNullKeyGiveTheDefault) {
  // With a table loaded, the misses below come from the key and not from an empty parser.
  CLanguageParser::GetInstance()->LoadStringFile(2);
  // A starting text that differs from the default proves that a failed lookup overwrites `out`.
  QString out = QStringLiteral("untouched");
  EXPECT_FALSE(CLanguageParser::FindString("IDS_No_Such_Key", out, QStringLiteral("dflt")));
  EXPECT_EQ(out, QStringLiteral("dflt"));
  out = QStringLiteral("untouched");
  EXPECT_FALSE(CLanguageParser::FindString(nullptr, out, QStringLiteral("dflt")));
  EXPECT_EQ(out, QStringLiteral("dflt"));
}

TEST(LanguageParser, BothTablesHoldTheSameKeys) {
  CLanguageParser* p = CLanguageParser::GetInstance();
  // Only the keys listed here are compared, so a new key has to be added to be covered.
  const char* keys[] = {"IDS_Global_OK",         "IDS_Global_Cancel",     "IDS_Global_Apply",
                        "IDS_Global_Information", "IDS_Global_OpenFolder", "IDS_HotKeyEdit_Number",
                        "IDS_HotKeyEdit_UnSupport"};
  for (int type : {1, 2}) {
    ASSERT_TRUE(p->LoadStringFile(type));
    for (const char* key : keys) {
      QString out;
      // The default is empty, so text in `out` can only have come from the table.
      EXPECT_TRUE(CLanguageParser::FindString(key, out, QString())) << type << " " << key;
      EXPECT_FALSE(out.isEmpty()) << type << " " << key;
    }
  }
}

// Pointers from GetInstance() must not be kept across DeleteInstance(). The type reads 0 with no
// instance there, and the one FindString makes has no table, so a later test has to load its own.
TEST(LanguageParser, DeleteInstanceThenLookupsMakeANewOne) {
  CLanguageParser::GetInstance()->LoadStringFile(2);
  EXPECT_TRUE(CLanguageParser::DeleteInstance());
  EXPECT_EQ(CLanguageParser::m_pInstance.load(), nullptr);
  EXPECT_EQ(CLanguageParser::CurrentLanguageType(), 0);
  // FindString makes a fresh, empty instance: defaults until a load.
  QString out;
  EXPECT_FALSE(CLanguageParser::FindString("IDS_Global_OK", out, QStringLiteral("OK?")));
  EXPECT_EQ(out, QStringLiteral("OK?"));
  EXPECT_NE(CLanguageParser::m_pInstance.load(), nullptr);
}
