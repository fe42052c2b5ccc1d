// Castdesk started as a process of its own on the X server: a second start
// while one runs ends at once with 0 and brings the running copy's window
// back, normal and active; the language the first argument, GlobalConfig.xml
// and the system pick (read from the window's title and the start-up's
// debug line); the exit code once the window is closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "../../../widgetry/tests/DamagedSettings.h"
#include "Castdesk.h"
#include "HtrlPublisher.h"
#include "RtspPulisher.h"
#include "ServerPorts.h"
#include "SingleApplication.h"

// Last: Xlib's macros clash with Qt's names.
#include "StartTestWindows.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  return starttest::WaitFor(done, ms, [] { QTest::qWait(20); });
}

using starttest::XWindows;

QProcessEnvironment Env(const QString& runtime, const QString& configHome, const char* langId) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("WIDGETRY_DEBUG", "1");
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("XDG_CONFIG_HOME", configHome);
  env.insert("SUITE_SYSTEM_LANGID", langId);
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  env.insert("CASTDESK_LOCAL_IP", "127.0.0.1");
  return env;
}

struct StartRun {
  QString title, debug, errors;
  int exitCode = -100;
};

// Starts the program, waits for its window, reads it, closes it.
StartRun StartAndClose(const QStringList& args, const QProcessEnvironment& env) {
  StartRun r;
  static XWindows x;
  EXPECT_TRUE(x.ok()) << "no X display";
  if (!x.ok()) return r;
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromUtf8(CASTDESK_PROGRAM), args);
  EXPECT_TRUE(p.waitForStarted());
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = x.Of(p.processId())) != 0 || p.state() == QProcess::NotRunning; }));
  if (w) {
    r.title = x.Title(w);
    x.Close(w);
  }
  EXPECT_TRUE(p.waitForFinished(60000));
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
  r.errors = QString::fromUtf8(p.readAllStandardError());
  for (const QString& line : r.errors.split('\n'))
    if (line.startsWith(QStringLiteral("Castdesk start-up:"))) r.debug = line.trimmed();
  return r;
}

void WriteConfig(const QString& configHome, int language) {
  QDir().mkpath(configHome + "/Lumavist");
  QFile f(configHome + "/Lumavist/GlobalConfig.xml");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("<?xml version=\"1.0\" ?>\n<GlobalConfig>\n  <Language Type=\"%1\" />\n</GlobalConfig>\n")
              .arg(language)
              .toUtf8());
}

}  // namespace

TEST(CastdeskStart, LanguageByArgumentConfigAndSystem) {
  if (QFile::exists((QString::fromUtf8(SUITE_BIN_DIR) + QStringLiteral("/GlobalConfig.xml"))))
    GTEST_SKIP() << "a GlobalConfig.xml beside the programs decides before the suite's folder";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString en = QStringLiteral("Castdesking"), zh = QStringLiteral("串流");
  const QString path = dir.filePath("clip.mpg");
  const struct {
    int config;  // 0: no GlobalConfig.xml
    const char* langId;
    QStringList args;
    int language;
  } cases[] = {
      {0, "1033", {"1"}, 1},       {1, "1033", {"1"}, 1},        {2, "1033", {"1"}, 1},
      {0, "1033", {"0"}, 2},       {1, "1033", {"0"}, 1},        {2, "1033", {"0"}, 2},
      {0, "2052", {"-1"}, 1},      {1, "1033", {"-1"}, 1},       {2, "2052", {"-1"}, 2},
      {0, "1033", {"abc"}, 2},     {1, "1033", {"abc", path}, 1}, {2, "1033", {"abc"}, 2},
      {0, "2052", {"3"}, 3},       {1, "1033", {"3", path}, 3},  {2, "1033", {"3"}, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    const QString runtime = dir.filePath(QStringLiteral("run%1").arg(n));
    const QString config = dir.filePath(QStringLiteral("config%1").arg(n++));
    QDir().mkpath(runtime);
    QDir().mkpath(config);
    if (c.config) WriteConfig(config, c.config);
    const QString what = QStringLiteral("config %1, system %2, args [%3]")
                             .arg(c.config)
                             .arg(QLatin1String(c.langId))
                             .arg(c.args.join(QLatin1Char(' ')));
    const StartRun r = StartAndClose(c.args, Env(runtime, config, c.langId));
    EXPECT_EQ(r.title, c.language == 1 ? zh : en) << what.toStdString();
    EXPECT_TRUE(r.debug.startsWith(QStringLiteral("Castdesk start-up: language %1,").arg(c.language)))
        << what.toStdString() << " " << r.debug.toStdString();
    EXPECT_EQ(r.exitCode, 0) << what.toStdString();
  }
}

// A GlobalConfig.xml nested 40,000 deep or of 50 MB is refused as unreadable:
// the program starts in the system's language, says why in its debug output
// and closes cleanly.
TEST(CastdeskStart, DamagedSettingsFileLeavesTheDefaults) {
  if (QFile::exists((QString::fromUtf8(SUITE_BIN_DIR) + QStringLiteral("/GlobalConfig.xml"))))
    GTEST_SKIP() << "a GlobalConfig.xml beside the programs decides before the suite's folder";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString runtime = dir.filePath("run"), config = dir.filePath("config");
  ASSERT_TRUE(QDir().mkpath(runtime));
  ASSERT_TRUE(QDir().mkpath(config + "/Lumavist"));
  for (SettingsDamage d : {SettingsDamage::Deep, SettingsDamage::Huge}) {
    ASSERT_TRUE(WriteDamagedGlobalConfig(config + "/Lumavist/GlobalConfig.xml", d));
    const StartRun r = StartAndClose({}, Env(runtime, config, "1033"));
    EXPECT_EQ(r.title, QStringLiteral("Castdesking")) << SettingsDamageName(d);
    EXPECT_TRUE(r.debug.startsWith(QStringLiteral("Castdesk start-up: language 2,"))) << r.debug.toStdString();
    EXPECT_TRUE(LogNamesTheRefusal(r.errors, d)) << r.errors.right(4000).toStdString();
    EXPECT_EQ(r.exitCode, 0) << SettingsDamageName(d);
  }
}

// The first copy is this test process, whose application object is the
// program's own (see the main below); the second is the program.
TEST(CastdeskStart, SecondStartBringsTheFirstBack) {
  auto* app = qobject_cast<SingleApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  ASSERT_FALSE(app->isRunning());
  ASSERT_TRUE(ChooseServerPorts());
  {
    Castdesk win;
    ASSERT_TRUE(win.Init(true, 2));
    app->setActivationWindow(&win);
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    for (const QStringList& args : {QStringList{}, QStringList{"2", "/no/such/clip.mpg"}}) {
      win.showMinimized();
      QTest::qWait(100);
      // The other window that takes the focus meanwhile.
      QWidget other;
      other.setWindowTitle(QStringLiteral("other"));
      other.show();
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
      EXPECT_FALSE(win.isActiveWindow());

      QProcess p;
      p.setProcessEnvironment(Env(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")),
                                  QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), "1033"));
      p.start(QString::fromUtf8(CASTDESK_PROGRAM), args);
      ASSERT_TRUE(p.waitForStarted());
      // This process's event loop answers the second one.
      ASSERT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }));
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
      // It ended before any window, port or language of its own.
      EXPECT_FALSE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("Castdesk start-up:")));
      EXPECT_TRUE(WaitFor([&] { return !win.isMinimized() && win.isVisible() && win.isActiveWindow(); }, 10000))
          << args.join(' ').toStdString();
      EXPECT_EQ(win.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
    }
    app->setActivationWindow(nullptr);
    win.close();
  }
  CRtspPulisher::DestroyServer();
  CHtrlPublisher::DestroyServer();
}

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display\n");
    return 0;
  }
  // libxkbcommon-x11, which the X platform loads, hands strndup a bounded
  // buffer that strict string checking reads past: the check is dropped for
  // this process alone, as the other X tests' entry does.
  if (const char* opts = std::getenv("ASAN_OPTIONS")) {
    std::string relaxed = opts;
    const size_t at = relaxed.find("strict_string_checks=1");
    if (at != std::string::npos) {
      relaxed.replace(at, std::strlen("strict_string_checks=1"), "strict_string_checks=0");
      setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
      execv("/proc/self/exe", argv);
    }
  }
  // This process is the first copy, in a runtime folder of its own.
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("CASTDESK_LOCAL_IP", "127.0.0.1");
  SingleApplication app(argc, argv, QStringLiteral("Castdesk"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
