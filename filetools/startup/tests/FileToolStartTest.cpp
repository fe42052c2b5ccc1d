// The file tools started as processes of their own on the X server: the
// language their window shows, the files their start-up hands on (read from
// its debug line), and the exit code once the window is closed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "../../../widgetry/tests/DamagedSettings.h"

// Last: Xlib's macros clash with Qt's names.
#include "StartTestWindows.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  return starttest::WaitFor(done, ms, [] { QThread::msleep(20); });
}

using starttest::XWindows;

struct ToolRun {
  QString title, debug, opened, errors;
  QSize size;
  int exitCode = -100;
};

// Starts program in dir with args, waits for its window, reads it, closes it.
ToolRun StartAndClose(const QString& program, const QStringList& args, const QString& workDir, const QString& configHome) {
  ToolRun r;
  // One connection for the whole program: a server that resets when its last
  // client leaves would refuse the next one for a moment.
  static XWindows x;
  EXPECT_TRUE(x.ok()) << "no X display";
  if (!x.ok()) return r;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("WIDGETRY_DEBUG", "1");
  env.insert("XDG_CONFIG_HOME", configHome);
  env.insert("SUITE_SYSTEM_LANGID", "1033");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(workDir);
  p.start(program, args);
  EXPECT_TRUE(p.waitForStarted()) << program.toStdString();
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = x.Of(p.processId())) != 0 || p.state() == QProcess::NotRunning; }));
  if (w) {
    // The title is set before the window is shown.
    r.title = x.Title(w);
    r.size = x.Size(w);
    x.Close(w);
  }
  EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
  r.errors = QString::fromUtf8(p.readAllStandardError());
  for (const QString& line : r.errors.split('\n'))
    if (line.contains(QStringLiteral("start-up:")))
      r.debug = line.trimmed();
    else if (line.contains(QStringLiteral(" opened [")))
      r.opened = line.trimmed();
  return r;
}

void WriteConfig(const QString& folder, int language) {
  QDir().mkpath(folder + "/Lumavist");
  QFile f(folder + "/Lumavist/GlobalConfig.xml");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("<?xml version=\"1.0\" ?>\n<GlobalConfig>\n  <Language Type=\"%1\" />\n</GlobalConfig>\n")
              .arg(language)
              .toUtf8());
}

QString Copy(const QString& from, const QString& to) {
  QFile::remove(to);
  EXPECT_TRUE(QFile::copy(from, to)) << to.toStdString();
  return to;
}

}  // namespace

TEST(FileToolStart, StitcherCommandLines) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The configuration says Chinese, so a language left to the program shows it.
  const QString config = dir.filePath("config");
  WriteConfig(config, 1);
  const QString fixture = (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/stitcher/ps-1.mpg"));
  const QString a = Copy(fixture, dir.filePath("a.mpg"));
  const QString b = Copy(fixture, dir.filePath(QStringLiteral("录像 b.mpg")));
  const QString c = Copy(fixture, dir.filePath("c.mpg"));
  // A file named like the language number, in the working folder.
  Copy(fixture, dir.filePath("2"));
  const QString en = QStringLiteral("Merge"), zh = QStringLiteral("合并");

  const struct {
    const char* name;
    QStringList args;
    QString title;
    QString debug;
  } cases[] = {
      {"no argument", {}, zh, "Stitcher start-up: language chosen 0, 0 file(s)"},
      {"language only", {"1"}, zh, "Stitcher start-up: language given 1, 0 file(s)"},
      {"language and three paths", {"1", a, b, c}, zh,
       QStringLiteral("Stitcher start-up: language given 1, 3 file(s) [%1] [%2] [%3]").arg(a, b, c)},
      {"a number that is also a file", {"2", a}, en,
       QStringLiteral("Stitcher start-up: language given 2, 2 file(s) [2] [%1]").arg(a)},
      {"zero", {"0"}, zh, "Stitcher start-up: language chosen 0, 0 file(s)"},
      {"not a number", {"abc", b}, zh, QStringLiteral("Stitcher start-up: language chosen 0, 1 file(s) [%1]").arg(b)},
  };
  for (const auto& k : cases) {
    const ToolRun r = StartAndClose(QString::fromUtf8(STITCHER_PROGRAM), k.args, dir.path(), config);
    EXPECT_EQ(r.title, k.title) << k.name;
    EXPECT_EQ(r.debug, k.debug) << k.name;
    EXPECT_EQ(r.exitCode, 0) << k.name;
  }
  // Without a configuration the system's language decides: English here.
  const ToolRun none = StartAndClose(QString::fromUtf8(STITCHER_PROGRAM), {"abc"}, dir.path(), dir.filePath("empty"));
  EXPECT_EQ(none.title, en);
  EXPECT_EQ(none.exitCode, 0);
}

TEST(FileToolStart, SnipperCommandLines) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config");
  WriteConfig(config, 1);
  const QString fixture = (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/snipper/len2.mpg"));
  const QString a = Copy(fixture, dir.filePath("a.mpg"));
  const QString b = Copy(fixture, dir.filePath(QStringLiteral("录像 b.mpg")));
  const QString c = Copy(fixture, dir.filePath("c.mpg"));
  Copy(fixture, dir.filePath("2"));
  const QString en = QStringLiteral("Clip"), zh = QStringLiteral("剪辑");
  const struct {
    const char* name;
    QStringList args;
    QString title;
    QString debug;
    QString opened;  // empty: nothing opened
  } cases[] = {
      {"no argument", {}, zh, "Snipper start-up: language chosen 0, 0 file(s)", ""},
      {"language only", {"1"}, zh, "Snipper start-up: language given 1, 0 file(s)", ""},
      {"language and three paths", {"1", b, a, c}, zh,
       QStringLiteral("Snipper start-up: language given 1, 3 file(s) [%1] [%2] [%3]").arg(b, a, c),
       QStringLiteral("Snipper opened [%1]: yes").arg(b)},
      // The number is also the file "2" of the working folder: opened first.
      {"a number that is also a file", {"2", a}, en,
       QStringLiteral("Snipper start-up: language given 2, 2 file(s) [2] [%1]").arg(a), "Snipper opened [2]: yes"},
      {"zero", {"0"}, zh, "Snipper start-up: language chosen 0, 0 file(s)", ""},
      {"not a number", {"abc", a}, zh, QStringLiteral("Snipper start-up: language chosen 0, 1 file(s) [%1]").arg(a),
       QStringLiteral("Snipper opened [%1]: yes").arg(a)},
      {"missing paths are skipped", {"1", dir.filePath("none.mpg")}, zh,
       "Snipper start-up: language given 1, 0 file(s)", ""},
  };
  for (const auto& k : cases) {
    const ToolRun r = StartAndClose(QString::fromUtf8(SNIPPER_PROGRAM), k.args, dir.path(), config);
    EXPECT_EQ(r.title, k.title) << k.name;
    EXPECT_EQ(r.debug, k.debug) << k.name;
    EXPECT_EQ(r.opened, k.opened) << k.name;
    // The fixed size of the window wins over the start-up's resize.
    EXPECT_EQ(r.size, QSize(657, 627)) << k.name;
    EXPECT_EQ(r.exitCode, 0) << k.name << "\n" << r.errors.right(12000).toStdString();
  }
  const ToolRun none = StartAndClose(QString::fromUtf8(SNIPPER_PROGRAM), {"abc"}, dir.path(), dir.filePath("empty"));
  EXPECT_EQ(none.title, en);
  EXPECT_EQ(none.exitCode, 0);
}

// A GlobalConfig.xml nested 40,000 deep or of 50 MB is refused as unreadable:
// each tool starts in the system's language (English here), says why in its
// debug output, and closes cleanly; the file stays as it was.
TEST(FileToolStart, DamagedSettingsFileLeavesTheDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString config = dir.filePath("config");
  ASSERT_TRUE(QDir().mkpath(config + "/Lumavist"));
  const QString file = config + "/Lumavist/GlobalConfig.xml";
  const struct {
    const char* program;
    QString english;
  } tools[] = {{STITCHER_PROGRAM, QStringLiteral("Merge")}, {SNIPPER_PROGRAM, QStringLiteral("Clip")}};
  for (SettingsDamage d : {SettingsDamage::Deep, SettingsDamage::Huge}) {
    ASSERT_TRUE(WriteDamagedGlobalConfig(file, d));
    const qint64 size = QFileInfo(file).size();
    for (const auto& t : tools) {
      const std::string what = std::string(t.program) + ", " + SettingsDamageName(d);
      const ToolRun r = StartAndClose(QString::fromUtf8(t.program), {}, dir.path(), config);
      EXPECT_EQ(r.title, t.english) << what;
      EXPECT_TRUE(r.debug.contains(QStringLiteral("language chosen 0"))) << what << " " << r.debug.toStdString();
      EXPECT_TRUE(LogNamesTheRefusal(r.errors, d)) << what << "\n" << r.errors.right(4000).toStdString();
      EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.errors.right(12000).toStdString();
      EXPECT_EQ(QFileInfo(file).size(), size) << what;
    }
  }
}
