// The tool programs started from the main window: stub programs record the
// arguments they get, one a line; a missing or unstartable tool shows the
// current table's text and the program's name.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "MessageBoxWatcher.h"
#include "GroupStreamWriter.h"
#include "MainWndRecordings.h"
#include "MainWndTestSupport.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "playwndlayoutmenu.h"
#include "skinbutton.h"
#include "toolsmenu.h"

using A = LumavistDlgTestAccess;

namespace {

QString WriteRecording(const QString& path) { return WriteMainWndRecording(path, 4, 10); }


// A stub tool that writes each argument on a line of <program>.args.
void WriteStub(const QString& folder, const QString& program) {
  const QString path = folder + QLatin1Char('/') + program;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
  f.close();
  ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList ArgsOf(const QString& folder, const QString& program) {
  const QString path = folder + QLatin1Char('/') + program + QStringLiteral(".args");
  if (!WaitFor([&] { return QFile::exists(path); })) return {QStringLiteral("<never started>")};
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  lines.removeLast();
  f.remove();
  return lines;
}

// The process started as `program` with these arguments, found by its
// command line; 0 when none shows up.
pid_t FindStarted(const QString& program, const QStringList& args) {
  QByteArray want = QFile::encodeName(program) + '\0';
  for (const QString& a : args) want += a.toUtf8() + '\0';
  pid_t found = 0;
  WaitFor([&] {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const pid_t pid = entry.toInt(&number);
      if (!number) continue;
      QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
      if (f.open(QIODevice::ReadOnly) && f.readAll() == want) found = pid;
    }
    return found != 0;
  });
  return found;
}

// A mapped top-level window of the process (Qt names its process on it).
uint32_t WindowOf(pid_t pid) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return 0;
  }
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 11, "_NET_WM_PID"), nullptr);
  const xcb_atom_t pidAtom = atom ? atom->atom : XCB_ATOM_NONE;
  free(atom);
  uint32_t id = 0;
  WaitFor([&] {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return false;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !id; ++i) {
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(c, xcb_get_property(c, 0, kids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
      if (p && a && xcb_get_property_value_length(p) == 4 &&
          *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid) &&
          a->map_state == XCB_MAP_STATE_VIEWABLE)
        id = kids[i];
      free(p);
      free(a);
    }
    free(tree);
    return id != 0;
  }, 60000);
  xcb_disconnect(c);
  return id;
}

// Strongly red pixels in the left tenth of a shot's middle row.
int RedAtLeft(const QImage& shot) {
  int n = 0;
  if (shot.isNull()) return 0;
  const int y = shot.height() / 2;
  for (int x = 0; x < shot.width() / 10; ++x) {
    const QRgb p = shot.pixel(x, y);
    if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) ++n;
  }
  return n;
}

// Ends a tool the test started and waits until it has gone.
void EndTool(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  WaitFor([&] {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    return !f.open(QIODevice::ReadOnly) || f.readAll().contains(") Z ");
  });
}

}  // namespace

// The window made by the shared fixture, with the tool programs sought in a
// folder of the test's own.
class MainTools : public MainWndTest {
 protected:
  void BeforeShow() override {
    ASSERT_TRUE(tools.isValid());
    CLumavistDlg::SetToolFolder(tools.path());
  }
  QTemporaryDir tools;
};

TEST_F(MainTools, ContextMenuPassesThePlayingFileAndTheToolboxNone) {
  for (const char* p : {"Snipper", "Stitcher", "Castdesk", "Recaster/Recaster"}) WriteStub(tools.path(), QLatin1String(p));
  ASSERT_EQ(A::Config(dlg.get()).nLanguage, 2);
  CDlgShow* show = A::Show(dlg.get());

  // A name a shell would split or expand reaches the tool whole.
  const QString file = WriteRecording(dir.path() + QStringLiteral("/it's a \"clip\" $HOME; x.rec"));
  ASSERT_TRUE(dlg->OpenFileList({file}));
  ASSERT_TRUE(WaitFor([&] { return show->GetWndPlayState(0) == 1; }));

  const struct {
    bool (CLumavistDlg::*menu)();
    const char* program;
  } entries[] = {{&CLumavistDlg::On_RightMenuSnipperClick, "Snipper"},
                 {&CLumavistDlg::On_RightMenuFileConvertClick, "Recaster/Recaster"},
                 {&CLumavistDlg::On_RightMenuStitcherClick, "Stitcher"},
                 {&CLumavistDlg::On_RightMenuShubStreamClick, "Castdesk"}};
  for (const auto& e : entries) {
    EXPECT_TRUE((dlg.get()->*e.menu)());
    EXPECT_EQ(ArgsOf(tools.path(), QLatin1String(e.program)), QStringList({QStringLiteral("2"), file}))
        << e.program;
  }
  // Paused still hands the file on.
  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_EQ(show->GetWndPlayState(0), 2);
  EXPECT_TRUE(dlg->On_RightMenuSnipperClick());
  EXPECT_EQ(ArgsOf(tools.path(), QStringLiteral("Snipper")), QStringList({QStringLiteral("2"), file}));
  // The toolbox's road passes no file, whatever plays.
  EXPECT_TRUE(dlg->On_ShowStitcherDlg(false));
  EXPECT_EQ(ArgsOf(tools.path(), QStringLiteral("Stitcher")), QStringList({QStringLiteral("2")}));
  // Stopped: only the language number.
  ASSERT_TRUE(dlg->On_Stop());
  EXPECT_TRUE(dlg->On_RightMenuSnipperClick());
  EXPECT_EQ(ArgsOf(tools.path(), QStringLiteral("Snipper")), QStringList({QStringLiteral("2")}));
}

TEST_F(MainTools, AMissingOrUnstartableToolShowsTheNeedTextInBothLanguages) {
  // Stitcher is there but cannot run.
  QFile blocked(tools.path() + QStringLiteral("/Stitcher"));
  ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
  blocked.write("not a program\n");
  blocked.close();
  ASSERT_TRUE(blocked.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  MessageWatcher watcher;
  EXPECT_FALSE(dlg->StartToolProgram(QString(), false));
  EXPECT_TRUE(watcher.texts.isEmpty());

  // The English table's text, not the code's default.
  QString needEn;
  CLanguageParser::FindString("IDS_MainWnd_Need", needEn, QStringLiteral("Need"));
  ASSERT_NE(needEn, QStringLiteral("Need"));
  EXPECT_FALSE(dlg->On_ShowFileConvertDlg(false));
  EXPECT_TRUE(watcher.texts.contains(needEn + QStringLiteral(" Recaster/Recaster"))) << watcher.texts.join('|').toStdString();
  EXPECT_TRUE(watcher.texts.contains(QStringLiteral("Hint")));
  EXPECT_FALSE(dlg->On_ShowStitcherDlg(false));
  EXPECT_TRUE(watcher.texts.contains(needEn + QStringLiteral(" Stitcher"))) << watcher.texts.join('|').toStdString();

  // In Chinese the Chinese table's text.
  ASSERT_TRUE(dlg->On_ChangeLanguageCN_EN());
  ASSERT_EQ(A::Config(dlg.get()).nLanguage, 1);
  QString need;
  CLanguageParser::FindString("IDS_MainWnd_Need", need, QStringLiteral("Need"));
  ASSERT_NE(need, needEn);
  ASSERT_NE(need, QStringLiteral("Need"));
  watcher.texts.clear();
  EXPECT_TRUE(dlg->On_RightMenuShubStreamClick());  // the entry counts as handled
  EXPECT_TRUE(watcher.texts.contains(need + QStringLiteral(" Castdesk"))) << watcher.texts.join('|').toStdString();
}

// The control bar's two popups: each drops down under its button on a click
// and hides on the next; the toolbox starts a tool without a file, the
// window-count popup shows the current count and applies a new one.
TEST_F(MainTools, ControlBarPopupsDropDownUnderTheirButtonsAndAct) {
  WriteStub(tools.path(), QStringLiteral("Stitcher"));
  CDlgShow* show = A::Show(dlg.get());
  const QString file = WriteRecording(dir.path() + QStringLiteral("/clip.rec"));
  ASSERT_TRUE(dlg->OpenFileList({file}));
  ASSERT_TRUE(WaitFor([&] { return show->GetWndPlayState(0) == 1; }));

  auto* btnTools = dlg->findChild<CSkinButton*>(QStringLiteral("m_pBtnTools"));
  auto* btnLayout = dlg->findChild<CSkinButton*>(QStringLiteral("m_pBtnLayout"));
  ASSERT_TRUE(btnTools && btnLayout);
  auto under = [](QWidget* button, QWidget* popup) {
    const QPoint a = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
    const QPoint above = button->mapToGlobal(QPoint(button->width() / 2, 0));
    return popup->pos().y() == a.y() || popup->pos().y() == above.y() - popup->height();
  };

  QTest::mouseClick(btnTools, Qt::LeftButton);
  auto* toolbox = dlg->findChild<CToolsMenu*>();
  ASSERT_NE(toolbox, nullptr);
  EXPECT_TRUE(toolbox->isVisible());
  EXPECT_TRUE(under(btnTools, toolbox));
  QTest::mouseClick(toolbox->GetBtnMerge(), Qt::LeftButton);
  EXPECT_EQ(ArgsOf(tools.path(), QStringLiteral("Stitcher")), QStringList({QStringLiteral("2")}));
  QTest::mouseClick(btnTools, Qt::LeftButton);
  EXPECT_FALSE(toolbox->isVisible());
  EXPECT_EQ(dlg->findChildren<CToolsMenu*>().size(), 1) << "made once";

  QTest::mouseClick(btnLayout, Qt::LeftButton);
  auto* layout = dlg->findChild<CPlayWndLayoutMenu*>();
  ASSERT_NE(layout, nullptr);
  EXPECT_TRUE(layout->isVisible());
  EXPECT_TRUE(under(btnLayout, layout));
  EXPECT_TRUE(layout->GetButton(1)->IsSelected());
  EXPECT_FALSE(layout->GetButton(4)->IsSelected());
  QTest::mouseClick(layout->GetButton(4), Qt::LeftButton);
  EXPECT_EQ(show->GetPlayWndNum(), 4);
  EXPECT_FALSE(layout->isVisible());
  QTest::mouseClick(btnLayout, Qt::LeftButton);
  EXPECT_TRUE(layout->isVisible());
  EXPECT_TRUE(layout->GetButton(4)->IsSelected());
  EXPECT_FALSE(layout->GetButton(1)->IsSelected());
}

// The real tools beside the player: each starts with the language number and
// the playing file as its arguments, stays up and shows its window (kept as
// an artefact). Snipper opens the file on its ready page, so its window
// differs from the one it shows when started without a file.
TEST_F(MainTools, TheRealToolsStartWithTheLanguageAndThePlayingFile) {
  CLumavistDlg::SetToolFolder(QString::fromUtf8(SUITE_BIN_DIR));
  CDlgShow* show = A::Show(dlg.get());
  const QString file = WriteRecording(dir.path() + QStringLiteral("/clip.rec"));
  ASSERT_TRUE(dlg->OpenFileList({file}));
  ASSERT_TRUE(WaitFor([&] { return show->GetWndPlayState(0) == 1; }));
  const QString folder = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts"));
  QDir().mkpath(folder);

  struct Started {
    pid_t pid;
    QImage shot;
  };
  auto start = [&](bool (CLumavistDlg::*command)(bool), bool withFile, const char* program) -> Started {
    const QString path = (QString::fromUtf8(SUITE_BIN_DIR) + QStringLiteral("/")) + QLatin1String(program);
    EXPECT_TRUE((dlg.get()->*command)(withFile)) << program;
    const QStringList args = withFile ? QStringList{QStringLiteral("2"), file} : QStringList{QStringLiteral("2")};
    const pid_t pid = FindStarted(path, args);
    EXPECT_GT(pid, 0) << program << " with " << args.join(' ').toStdString();
    if (pid <= 0) return {0, QImage()};
    const uint32_t window = WindowOf(pid);
    EXPECT_NE(window, 0u) << program << " shows no window";
    QImage shot;
    if (window) {
      // Snipper's first picture is drawn by the engine's thread: looked for
      // until it is there.
      // Painted once a white field of its own is there: Snipper's saving
      // path, Stitcher's file list.
      const bool snipper = QLatin1String(program) == QLatin1String("Snipper");
      WaitFor([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
        if (shot.isNull()) return false;
        const QRgb field = snipper ? shot.pixel(shot.width() * 78 / 100, shot.height() * 95 / 100)
                                   : shot.pixel(shot.width() / 2, shot.height() / 2);
        return qGray(field) > 230 && (!snipper || !withFile || RedAtLeft(shot) > 0);
      }, 30000);
      shot.save(folder + QStringLiteral("/tool-%1%2.png").arg(QLatin1String(program), withFile ? "-file" : ""));
    }
    return {pid, shot};
  };

  // The clip's first picture has a red bar at its left; the start page has none.
  const Started snipper = start(&CLumavistDlg::On_ShowSnipperDlg, true, "Snipper");
  EXPECT_GT(RedAtLeft(snipper.shot), 0) << "Snipper shows the first picture of the file it was given";
  EndTool(snipper.pid);
  const Started stitcher = start(&CLumavistDlg::On_ShowStitcherDlg, true, "Stitcher");
  EXPECT_FALSE(stitcher.shot.isNull());
  EndTool(stitcher.pid);
  const Started bare = start(&CLumavistDlg::On_ShowSnipperDlg, false, "Snipper");
  EXPECT_EQ(RedAtLeft(bare.shot), 0);
  EndTool(bare.pid);
  CLumavistDlg::SetToolFolder(QString());
}
