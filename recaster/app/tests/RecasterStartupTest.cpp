// The real program started the way a user or the file tools start it: a copy
// of build/bin/Recaster/Recaster in a folder of its own, the libraries one
// folder up, a fresh home. It reports its settings path, language and one
// text on its debug lines; its window is found on the X server and closed as
// a window manager closes it, and the settings file is read back after it ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegExp>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <unistd.h>

// Last: Xlib's macros clash with Qt's names.
#include "StartTestWindows.h"
#include <X11/Xutil.h>

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  return starttest::WaitFor(done, ms, [] { QTest::qWait(20); });
}

// The shown top-level windows of one process, and what the screen shows of one.
class XWindows : public starttest::XWindows {
 public:
  // A ZPixmap read from the server.
  QImage Grab(Window w) {
    Display* d = display();
    XWindowAttributes attr{};
    if (!XGetWindowAttributes(d, w, &attr) || attr.width <= 0 || attr.height <= 0) return QImage();
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attr.width), static_cast<unsigned>(attr.height),
                              AllPlanes, ZPixmap);
    if (!image) return QImage();
    QImage out;
    if (image->bits_per_pixel == 32)
      out = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                   QImage::Format_RGB32)
                .copy();
    XDestroyImage(image);
    return out;
  }
};

struct StartResult {
  int exitCode = -1;
  QString title;        // of the window the program showed
  QString language;     // as reported
  QString granularity;  // the package size as the program reads it
  QString hint;         // the text of the hint key
  QString settings;     // the settings path the program used
  QString pendingFile;  // empty when none was found
  QImage shot;          // of the first window, when asked for
};

class Install {
 public:
  Install() {
    m_root = m_dir.path();
    QDir().mkpath(ProgramDir());
    QDir().mkpath(Home());
    QDir().mkpath(Xdg());
    const QString exe = (QString::fromUtf8(SUITE_BIN_DIR) + QStringLiteral("/Recaster/Recaster"));
    m_ok = QFile::copy(exe, Program());
    // Its RPATH is $ORIGIN/..: the libraries beside the program's folder.
    const QDir bin(QString::fromUtf8(SUITE_BIN_DIR));
    for (const QString& lib : bin.entryList({QStringLiteral("*.so*")}, QDir::Files))
      m_ok = QFile::link(bin.filePath(lib), m_root + QLatin1Char('/') + lib) && m_ok;
  }
  bool ok() const { return m_ok; }
  QString ProgramDir() const { return m_root + QStringLiteral("/Recaster"); }
  QString Program() const { return ProgramDir() + QStringLiteral("/Recaster"); }
  QString Home() const { return m_root + QStringLiteral("/home"); }
  QString Xdg() const { return m_root + QStringLiteral("/xdg"); }
  QString Ini() const { return ProgramDir() + QStringLiteral("/LocalConfig.ini"); }
  QString File(const QString& name) const {
    const QString path = m_root + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
  }
  void Store(const QString& key, const QVariant& value) const {
    QSettings s(Ini(), QSettings::IniFormat);
    s.setValue(key, value);
  }

  // Runs the program with `args`; with `readOnlyDir` its folder is mounted
  // read-only for it (as root, in a mount namespace of its own), else made
  // unwritable by its mode.
  // With `shot`, the first window is saved there as the screen shows it,
  // once it shows more than a blank.
  StartResult Start(const QStringList& args, const QString& langId = QString(),
            bool readOnlyDir = false, const QString& shot = QString()) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WIDGETRY_DEBUG"), QStringLiteral("1"));
    // Qt's platform plug-in keeps a few objects until the process ends.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), Home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Xdg());
    env.remove(QStringLiteral("SUITE_SYSTEM_LANGID"));
    if (!langId.isEmpty()) env.insert(QStringLiteral("SUITE_SYSTEM_LANGID"), langId);
    p.setProcessEnvironment(env);
    if (readOnlyDir && geteuid() == 0) {
      const QString dir = ProgramDir();
      QStringList full{QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" "
                                      "&& exec \"$@\""),
                       dir, Program()};
      full << args;
      p.start(QStringLiteral("unshare"), full);
    } else {
      if (readOnlyDir) QFile::setPermissions(ProgramDir(), QFile::ReadOwner | QFile::ExeOwner);
      p.start(Program(), args);
    }
    StartResult run;
    static XWindows x;
    EXPECT_TRUE(x.ok()) << "no X display";
    Window w = 0;
    EXPECT_TRUE(WaitFor([&] { return (w = x.Of(p.processId())) != 0 || p.state() == QProcess::NotRunning; }));
    // A file handed on opens the add-task wizard (with its message about the
    // file) over the window: each is closed in turn, the window last.
    if (w) {
      run.title = x.Title(w);
      if (!shot.isEmpty()) {
        QImage image;
        EXPECT_TRUE(WaitFor(
            [&] {
              image = x.Grab(w);
              QSet<QRgb> colours;
              for (int y = 0; y < image.height(); y += 4)
                for (int x0 = 0; x0 < image.width(); x0 += 4) colours.insert(image.pixel(x0, y));
              return colours.size() > 8;
            },
            20000));
        EXPECT_TRUE(image.save(shot)) << shot.toStdString();
        run.shot = image;
      }
      x.Close(w);
    }
    QList<Window> closed{w};
    for (int i = 0; w && i < 60 && !p.waitForFinished(i == 0 ? 5000 : 500); ++i) {
      const Window next = x.Of(p.processId());
      if (next && !closed.contains(next)) {
        x.Close(next);
        closed << next;
      }
    }
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      return run;
    }
    if (readOnlyDir) QFile::setPermissions(ProgramDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
    const QRegExp report(QStringLiteral("^Recaster: settings (.*), language (-?\\d+), package size (-?\\d+), hint text \"(.*)\"$"));
    const QString pending = QStringLiteral("Recaster: pending file ");
    for (const QString& line : lines) {
      if (report.exactMatch(line)) {
        run.settings = report.cap(1);
        run.language = report.cap(2);
        run.granularity = report.cap(3);
        run.hint = report.cap(4);
      } else if (line.startsWith(pending)) {
        run.pendingFile = line.mid(pending.size());
      }
    }
    return run;
  }

  QVariant Stored(const QString& key, const QString& ini = QString()) const {
    QSettings s(ini.isEmpty() ? Ini() : ini, QSettings::IniFormat);
    return s.value(key);
  }

 private:
  QTemporaryDir m_dir;
  QString m_root;
  bool m_ok = false;
};

const QString kChineseHint = QString::fromUtf8("提示");
const QString kEnglishHint = QStringLiteral("Hint");

TEST(RecasterStartup, FirstStartWritesTheDefaultsOfAChineseSystem) {
  Install in;
  ASSERT_TRUE(in.ok());
  const StartResult run = in.Start({}, QStringLiteral("2052"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.settings, in.Ini());
  EXPECT_EQ(run.language, QStringLiteral("0"));
  EXPECT_EQ(run.hint, kChineseHint);
  // The main window shows, titled in the language of the texts.
  EXPECT_EQ(run.title, QString::fromUtf8("转换工具"));
  EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Language")).toString(), QStringLiteral("0"));
  EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/OutputDir")).toString(), in.Home());
  EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Granularity")).toString(), QStringLiteral("100"));
  // The device password has its default in the program and is never stored.
  EXPECT_FALSE(in.Stored(QStringLiteral("SysCfg/DevicePassword")).isValid());

  // Another system language does not touch a stored language.
  const StartResult again = in.Start({}, QStringLiteral("1033"));
  EXPECT_EQ(again.language, QStringLiteral("0"));
}

TEST(RecasterStartup, AnEnglishSystemStartsInEnglish) {
  Install in;
  ASSERT_TRUE(in.ok());
  const StartResult run = in.Start({}, QStringLiteral("1033"));
  EXPECT_EQ(run.language, QStringLiteral("1"));
  EXPECT_EQ(run.hint, kEnglishHint);
  EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Language")).toString(), QStringLiteral("1"));
}

TEST(RecasterStartup, TheLanguageArgument) {
  struct Case {
    const char* stored;  // the language in the file before the start
    const char* argument;
    const char* language;  // after it
    const char* hint;
  } cases[] = {
      // The whole set of rules is checked in-process; these go through the program.
      {"0", "2", "1", "Hint"}, {"1", "1", "0", "提示"}, {"1", "0", "1", "Hint"}, {"0", "abc", "0", "提示"},
  };
  Install in;
  ASSERT_TRUE(in.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " then " + c.argument);
    in.Store(QStringLiteral("SysCfg/Language"), QString::fromLatin1(c.stored));
    const StartResult run = in.Start({QString::fromLatin1(c.argument)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.language, QString::fromLatin1(c.language));
    EXPECT_EQ(run.hint, QString::fromUtf8(c.hint));
    EXPECT_EQ(run.title, run.hint == kEnglishHint ? QStringLiteral("Recaster") : QString::fromUtf8("转换工具"));
    EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Language")).toString(), QString::fromLatin1(c.language));
  }
}

TEST(RecasterStartup, TheFirstExistingFileIsHandedOn) {
  Install in;
  ASSERT_TRUE(in.ok());
  const QString first = in.File(QStringLiteral("first.mp4"));
  const QString second = in.File(QStringLiteral("second.mp4"));
  StartResult run = in.Start({QStringLiteral("2"), in.Home() + QStringLiteral("/missing.mp4"), first, second});
  EXPECT_EQ(run.language, QStringLiteral("1"));
  EXPECT_EQ(run.pendingFile, first);
  // The language number is an argument like the others.
  run = in.Start({first, second});
  EXPECT_EQ(run.pendingFile, first);
  run = in.Start({QStringLiteral("2"), in.Home() + QStringLiteral("/missing.mp4")});
  EXPECT_TRUE(run.pendingFile.isEmpty());
}

// The start Lumavist's convert command makes: the language number, then the
// playing recording. The first window is the single-file wizard on that
// file, probed (its screenshot goes to the artefacts); the main window
// follows it.
TEST(RecasterStartup, TheConvertCommandsStartOpensTheWizardOnThePlayingFile) {
  Install in;
  ASSERT_TRUE(in.ok());
  const QString recording = in.Home() + QStringLiteral("/playing.ts");
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                         "-c:v libx264 -pix_fmt yuv420p -y '" + recording.toStdString() + "'").c_str()),
            0);
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts/recaster-window"));
  QDir().mkpath(dir);
  const StartResult run = in.Start({QStringLiteral("2"), recording}, QString(), false,
                                   dir + QStringLiteral("/started-with-a-file.png"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.pendingFile, recording);
  EXPECT_EQ(run.language, QStringLiteral("1"));
  // The wizard's frame, not the main window's 875 x 585.
  EXPECT_FALSE(run.shot.isNull());
  EXPECT_EQ(run.shot.size(), QSize(460, 500));
}

TEST(RecasterStartup, AStoredGranularityIsClampedOnReadingOnly) {
  Install in;
  ASSERT_TRUE(in.ok());
  const struct {
    const char* stored;
    const char* read;
  } cases[] = {{"10", "50"}, {"5000", "2047"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    in.Store(QStringLiteral("SysCfg/Granularity"), QString::fromLatin1(c.stored));
    const StartResult run = in.Start({QStringLiteral("2")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.granularity, QString::fromLatin1(c.read));
    EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Granularity")).toString(), QString::fromLatin1(c.stored));
  }
}

TEST(RecasterStartup, AnUnwritableProgramFolderSendsTheSettingsToTheUserFolder) {
  Install in;
  ASSERT_TRUE(in.ok());
  const StartResult run = in.Start({QStringLiteral("2")}, QStringLiteral("2052"), true);
  const QString ini = in.Xdg() + QStringLiteral("/Recaster/LocalConfig.ini");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.settings, ini);
  EXPECT_FALSE(QFile::exists(in.Ini()));
  EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Language"), ini).toString(), QStringLiteral("1"));
  EXPECT_EQ(in.Stored(QStringLiteral("SysCfg/Granularity"), ini).toString(), QStringLiteral("100"));
}

}  // namespace
