// The player started as a process of its own on the X server with damaged
// settings files beside it: it shows its window with the defaults, closes
// cleanly, and the files it writes at exit are whole again.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "../../../platform/xmlparse/XmlParsePadded.h"
#include "../../../widgetry/tests/DamagedSettings.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 90000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QThread::msleep(20);
  }
  return true;
}

// The viewable top-level window of a process, and what a close button sends it.
class XWindows {
 public:
  XWindows() : d_(XOpenDisplay(nullptr)) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XWindows() {
    if (d_) XCloseDisplay(d_);
  }
  bool ok() const { return d_ != nullptr; }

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

// The player keeps its settings beside itself when that folder is writable:
// a folder of the test's own holds a link to the program and the program
// folder's other entries.
bool MakeProgramFolder(const QString& folder) {
  const QString bin = QString::fromUtf8(SUITE_BIN_DIR);
  for (const QFileInfo& e : QDir(bin).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
    const QString name = e.fileName();
    if (name.endsWith(QStringLiteral(".xml")) || name.endsWith(QStringLiteral(".bak")) ||
        name == QStringLiteral("LocalConfig.ini"))
      continue;
    const QString to = folder + "/" + name;
    if (name == QStringLiteral("Lumavist")) {
      // A hard link, so that the program's own folder is this one.
      if (::link(QFile::encodeName(e.absoluteFilePath()).constData(), QFile::encodeName(to).constData()) != 0 &&
          !QFile::copy(e.absoluteFilePath(), to))
        return false;
    } else if (!QFile::link(e.absoluteFilePath(), to)) {
      return false;
    }
  }
  return QFileInfo::exists(folder + "/Lumavist");
}

struct PlayerRun {
  QString title, errors;
  int exitCode = -100;
};

PlayerRun StartAndClose(const QString& folder) {
  PlayerRun r;
  static XWindows x;
  EXPECT_TRUE(x.ok()) << "no X display";
  if (!x.ok()) return r;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("WIDGETRY_DEBUG", "1");
  env.insert("XDG_CONFIG_HOME", folder + "/config");
  env.insert("SUITE_SYSTEM_LANGID", "1033");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(folder);
  p.start(folder + "/Lumavist", QStringList());
  EXPECT_TRUE(p.waitForStarted());
  Window w = 0;
  EXPECT_TRUE(WaitFor([&] { return (w = x.Of(p.processId())) != 0 || p.state() == QProcess::NotRunning; }));
  if (w) {
    r.title = x.Title(w);
    x.Close(w);
  }
  EXPECT_TRUE(p.waitForFinished(90000));
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -200;
  r.errors = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// The root of a settings file read as the programs read it, or null.
bool ReadBack(const QString& path, TiXmlDocument& doc) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  return !ParseXmlGuarded(doc, bytes.constData(), size_t(bytes.size()), TIXML_ENCODING_UTF8) && !doc.Error() &&
         doc.RootElement();
}

}  // namespace

// Either file damaged (PlayerConfig.xml, or GlobalConfig.xml when there is no
// PlayerConfig.xml), nested 40,000 deep or of 50 MB: the player starts with the
// defaults (the system's language, English here, not the file's Chinese), says
// why, closes with 0, and both files it writes at exit parse again.
TEST(LumavistStart, DamagedSettingsFilesLeaveTheDefaultsAndAreReplacedAtExit) {
  const QString base = QString::fromUtf8(SUITE_TEST_BIN_DIR);
  for (const char* damaged : {"PlayerConfig.xml", "GlobalConfig.xml"}) {
    for (SettingsDamage d : {SettingsDamage::Deep, SettingsDamage::Huge}) {
      const std::string what = std::string(damaged) + ", " + SettingsDamageName(d);
      // In the build tree, where the program can be linked rather than copied.
      QTemporaryDir dir(base + "/lumavist-start-XXXXXX");
      ASSERT_TRUE(dir.isValid());
      ASSERT_TRUE(MakeProgramFolder(dir.path())) << what;
      const QString file = dir.filePath(QString::fromLatin1(damaged));
      ASSERT_TRUE(damaged[0] == 'P' ? WriteDamagedPlayerConfig(file, d) : WriteDamagedGlobalConfig(file, d));

      const PlayerRun r = StartAndClose(dir.path());
      EXPECT_EQ(r.title, QStringLiteral("Lumavist")) << what;
      EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.errors.right(12000).toStdString();
      EXPECT_TRUE(LogNamesTheRefusal(r.errors, d)) << what << "\n" << r.errors.right(4000).toStdString();

      TiXmlDocument player, global;
      ASSERT_TRUE(ReadBack(dir.filePath("PlayerConfig.xml"), player)) << what;
      ASSERT_TRUE(ReadBack(dir.filePath("GlobalConfig.xml"), global)) << what;
      EXPECT_LT(QFileInfo(dir.filePath("PlayerConfig.xml")).size(), 1 << 20) << what;
      const TiXmlElement* language = global.RootElement()->FirstChildElement("Language");
      ASSERT_NE(language, nullptr) << what;
      EXPECT_STREQ(language->Attribute("Type"), "2") << what;
      const TiXmlHandle common =
          TiXmlHandle(player.RootElement()).FirstChildElement("PlayerSetting").FirstChildElement("Common");
      ASSERT_NE(common.FirstChildElement("Language").ToElement(), nullptr) << what;
      EXPECT_STREQ(common.FirstChildElement("Language").ToElement()->GetText(), "2") << what;
    }
  }
}
