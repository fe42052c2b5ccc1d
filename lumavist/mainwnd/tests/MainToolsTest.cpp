// The tool programs started from the main window: stub programs record the
// arguments they get, one a line; a missing or unstartable tool shows the
// current table's text and the program's name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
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
