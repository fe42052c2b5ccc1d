// GlobalConfig.xml: round trip, atomic replacement, unreadable files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "SysLang.h"
#include "globalcfghelper.h"
#include "playhelper.h"
#include "DamagedSettings.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// How a tool program picks its language when no number is on its command line.
int ToolLanguage(const QString& folder) {
  AllGlobalConfig cfg{2};
  GlobalCfgHelper helper;
  if (helper.ReadConfigFile(CPlayHelper::LinkFolderAndFileName(folder, "GlobalConfig.xml"), &cfg))
    return cfg.nLanguageType;
  return Suite_GetSystemDefaultLangID() == 2052 ? 1 : 2;
}

}  // namespace

TEST(GlobalCfgHelper, RoundTripIsWellFormedUtf8Xml) {
  QTemporaryDir dir;
  const QString path = CPlayHelper::LinkFolderAndFileName(dir.path(), "GlobalConfig.xml");
  for (int type : {2, 1, 3}) {
    AllGlobalConfig out{type};
    ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(path, &out));
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), 0);
    AllGlobalConfig in{0};
    ASSERT_TRUE(GlobalCfgHelper().ReadConfigFile(path, &in));
    EXPECT_EQ(in.nLanguageType, type);
  }
  EXPECT_TRUE(ReadAll(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
  // Replaced in one step: no temporary file stays behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("GlobalConfig.xml")});
}

TEST(GlobalCfgHelper, MissingOrEmptyFileLeavesTheRecord) {
  QTemporaryDir dir;
  const QString path = dir.filePath("GlobalConfig.xml");
  AllGlobalConfig cfg{7};
  EXPECT_FALSE(GlobalCfgHelper().ReadConfigFile(path, &cfg));
  EXPECT_EQ(cfg.nLanguageType, 7);
  for (const char* body : {"", "<GlobalConfig/>", "<GlobalConfig><Language/></GlobalConfig>",
                           "<Other><Language Type=\"1\"/></Other>",
                           "<GlobalConfig><Language Type=\"x\"/></GlobalConfig>", "<GlobalConfig"}) {
    WriteRaw(path, body);
    EXPECT_FALSE(GlobalCfgHelper().ReadConfigFile(path, &cfg)) << body;
    EXPECT_EQ(cfg.nLanguageType, 7) << body;
  }
  EXPECT_FALSE(GlobalCfgHelper().WriteConfigFile(dir.filePath("no/such/folder/GlobalConfig.xml"), &cfg));
  EXPECT_FALSE(GlobalCfgHelper().ReadConfigFile(path, nullptr));
}

TEST(GlobalCfgHelper, UnparsableFileIsKeptAsBackup) {
  QTemporaryDir dir;
  const QString path = dir.filePath("GlobalConfig.xml");
  const QByteArray broken = "<GlobalConfig><Language Type=\"1\"></GlobalConfig";
  WriteRaw(path, broken);
  setenv("WIDGETRY_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  AllGlobalConfig cfg{2};
  ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(path, &cfg));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("GlobalConfig.xml.bak"), std::string::npos);
  unsetenv("WIDGETRY_DEBUG");
  EXPECT_EQ(ReadAll(path + ".bak"), broken);
  AllGlobalConfig in{0};
  ASSERT_TRUE(GlobalCfgHelper().ReadConfigFile(path, &in));
  EXPECT_EQ(in.nLanguageType, 2);
  // A readable file is simply replaced: the backup stays as it was.
  cfg.nLanguageType = 1;
  ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(path, &cfg));
  EXPECT_EQ(ReadAll(path + ".bak"), broken);
}

// A file refused before parsing reads as one that does not parse: false, the
// record as it was, a debug line with the reason; the next write keeps it as
// the backup and replaces it.
TEST(GlobalCfgHelper, TooDeepOrTooLargeFileReadsAsUnparsable) {
  QTemporaryDir dir;
  const QString path = dir.filePath("GlobalConfig.xml");
  for (SettingsDamage d : {SettingsDamage::Deep, SettingsDamage::Huge}) {
    SCOPED_TRACE(SettingsDamageName(d));
    QFile::remove(path + ".bak");
    ASSERT_TRUE(WriteDamagedGlobalConfig(path, d));
    const QByteArray damaged = ReadAll(path);
    setenv("WIDGETRY_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    AllGlobalConfig in{7};
    EXPECT_FALSE(GlobalCfgHelper().ReadConfigFile(path, &in));
    EXPECT_EQ(in.nLanguageType, 7);
    EXPECT_TRUE(LogNamesTheRefusal(QString::fromStdString(testing::internal::GetCapturedStderr()), d));
    unsetenv("WIDGETRY_DEBUG");
    AllGlobalConfig cfg{2};
    ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(path, &cfg));
    EXPECT_TRUE(ReadAll(path + ".bak") == damaged);
    ASSERT_TRUE(GlobalCfgHelper().ReadConfigFile(path, &in));
    EXPECT_EQ(in.nLanguageType, 2);
  }
}

TEST(GlobalCfgHelper, ToolProgramsFollowThePlayerOrTheSystem) {
  QTemporaryDir dir;
  setenv("SUITE_SYSTEM_LANGID", "2052", 1);
  EXPECT_EQ(ToolLanguage(dir.path()), 1);  // no file, Chinese system
  setenv("SUITE_SYSTEM_LANGID", "1033", 1);
  EXPECT_EQ(ToolLanguage(dir.path()), 2);
  // The player left in English: a tool comes up in English on a Chinese system.
  AllGlobalConfig player{2};
  ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(dir.filePath("GlobalConfig.xml"), &player));
  setenv("SUITE_SYSTEM_LANGID", "2052", 1);
  EXPECT_EQ(ToolLanguage(dir.path() + "/"), 2);
  unsetenv("SUITE_SYSTEM_LANGID");
}
