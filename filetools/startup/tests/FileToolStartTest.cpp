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
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

// The top-level windows of one process, through the X server.
class XWindows {
 public:
  XWindows() : d_(XOpenDisplay(nullptr)) {
    // Other programs' windows come and go between the listing and the
    // look at one: such a window is skipped, not fatal.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XWindows() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

  // The viewable window of pid, or 0.
  Window Of(qint64 pid) {
    const Atom pidAtom = XInternAtom(d_, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(d_), parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d_, root, &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d_, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                             &data) == Success &&
          data && count == 1 && static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes attr{};
        if (XGetWindowAttributes(d_, kids[i], &attr) && attr.map_state == IsViewable) found = kids[i];
      }
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return found;
  }

  QString Title(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d_, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data)
      title = QString::fromUtf8(reinterpret_cast<char*>(data), static_cast<int>(count));
    if (data) XFree(data);
    return title;
  }

  QSize Size(Window w) {
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d_, w, &attr)) return {};
    return QSize(attr.width, attr.height);
  }

  // What a window manager's close button sends.
  void Close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, w, False, NoEventMask, &e);
    XFlush(d_);
  }

 private:
  Display* d_;
};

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
