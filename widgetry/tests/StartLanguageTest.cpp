// The language a tool starts in when its command line names none: the
// shared settings beside the program, else in the suite's folder, else the
// system's language. This program has a folder of its own, beside which the
// test writes GlobalConfig.xml.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "globalcfghelper.h"
#include "playhelper.h"

namespace {

void Place(const QString& folder, int type) {
  const QString path = CPlayHelper::LinkFolderAndFileName(folder, QStringLiteral("GlobalConfig.xml"));
  QFile::remove(path);
  if (type < 0) return;
  if (type == 0) {  // a file that cannot be read as settings
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<GlobalConfig><Language");
    return;
  }
  AllGlobalConfig config{type};
  ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(path, &config));
}

}  // namespace

TEST(StartLanguage, BesideTheProgramThenTheSuiteFolderThenTheSystem) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
  EXPECT_EQ(GlobalCfgHelper::SuiteConfigFolder(), home.path() + "/Lumavist");
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Lumavist"));
  const QString own = QCoreApplication::applicationDirPath();
  struct Case {
    int beside, suite;  // -1 no file, 0 unreadable, else the type written
    const char* system;
    int want;
  } cases[] = {
      {-1, -1, "2052", 1}, {-1, -1, "1033", 2}, {-1, 2, "2052", 2}, {-1, 1, "1033", 1},
      {2, 1, "2052", 2},   {1, 2, "1033", 1},   {3, 1, "2052", 3},  {0, 1, "1033", 1},
      {0, 0, "2052", 1},   {-1, 7, "1033", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.beside << " " << c.suite << " " << c.system);
    Place(own, c.beside);
    Place(home.path() + "/Lumavist", c.suite);
    setenv("SUITE_SYSTEM_LANGID", c.system, 1);
    EXPECT_EQ(GlobalCfgHelper::StartLanguage(), c.want);
  }
  Place(own, -1);
  unsetenv("SUITE_SYSTEM_LANGID");
  unsetenv("XDG_CONFIG_HOME");
  // A relative folder is not a settings home.
  setenv("XDG_CONFIG_HOME", "relative/place", 1);
  EXPECT_EQ(GlobalCfgHelper::SuiteConfigFolder(), QDir::homePath() + "/.config/Lumavist");
  unsetenv("XDG_CONFIG_HOME");
}
