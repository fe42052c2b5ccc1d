// The file table of Stitcher's window over the real Vidcore and Cliplib:
// adding (once per path, measured, sizes as they are), deleting, moving, the
// buttons' states, the output box and the file dialogs.
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QUrl>

#include "FileTimeWatch.h"
#include "StitcherDlgTestSupport.h"
#include "globalcfghelper.h"

using namespace stitchertest;
using A = StitcherDlgTestAccess;

namespace {

class StitcherList : public StitcherTest {};

}  // namespace

// A path is listed once, whether it comes twice in one batch (a, b, a) or again in a later one.
// Deleting its row forgets the path, so a can be added again and then stands last.
TEST_F(StitcherList, ThePathTwiceIsListedOnceAndAgainAfterItsRemoval) {
  const QString a = Fixture("ps-1.mpg"), b = Fixture("ps-2.mpg");
  const int clears = Watch().clearMergeList;
  dlg->AddFiles({a, b, a});
  dlg->AddFiles({b});
  EXPECT_EQ(Names(), QStringList({"ps-1.mpg", "ps-2.mpg"}));
  EXPECT_EQ(A::Paths(dlg.get()), QStringList({a, b}));
  // Each batch rebuilds Cliplib's list.
  EXPECT_EQ(Watch().clearMergeList - clears, 2);
  SelectRows({0});
  Click(A::Delete(dlg.get()));
  EXPECT_EQ(Names(), QStringList({"ps-2.mpg"}));
  dlg->AddFiles({a});
  EXPECT_EQ(Names(), QStringList({"ps-2.mpg", "ps-1.mpg"}));
  // Removed rows' items are used again.
  EXPECT_EQ(A::PoolSize(dlg.get()), 0);
}

TEST_F(StitcherList, ANonRecordingIsUnusableAndStartAsksWhetherToGoOn) {
  Boxes boxes;
  const QString bad = Garbage("notes.mp4");
  dlg->AddFiles({Fixture("ps-1.mpg"), bad, Fixture("ps-2.mpg")});
  EXPECT_EQ(Names(), QStringList({"ps-1.mpg", "notes.mp4", "ps-2.mpg"}));
  EXPECT_EQ(Tips(), QStringList({"Available", "Unavailable", "Available"}));
  EXPECT_EQ(Length(0), "2s");
  EXPECT_EQ(Length(1), "0s");
  EXPECT_EQ(Length(2), "3s");
  EXPECT_EQ(Record(1).bValid, 0);
  EXPECT_EQ(Size(1), "19.53 KB");
  EXPECT_EQ(A::MergeCount(dlg.get()), 2);
  // Two usable files are left, so the check for at least 2 passes and the question about the
  // invalid row is reached.
  SetOutput(dir.filePath("out.mp4"));
  const int merges = Watch().mergeEntered;
  // 0 is the No answer, which makes StartMerge return before it touches the worker or the
  // controls.
  boxes.Answer(0);
  Click(A::Start(dlg.get()));
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text, "There is invalid file. Continue to merge?");
  EXPECT_EQ(boxes.seen[0].title, "Hint");
  EXPECT_TRUE(boxes.seen[0].twoButtons);
  EXPECT_EQ(boxes.seen[0].parent, dlg.get());
  // No: nothing started and nothing changed.
  QTest::qWait(50);
  EXPECT_FALSE(Merging());
  EXPECT_FALSE(A::Worker(dlg.get())->isRunning());
  EXPECT_EQ(Watch().mergeEntered, merges);
  EXPECT_EQ(Tips(), QStringList({"Available", "Unavailable", "Available"}));
  EXPECT_TRUE(A::Add(dlg.get())->isEnabled());
  EXPECT_TRUE(A::Delete(dlg.get())->isEnabled());
  EXPECT_EQ(A::TimerId(dlg.get()), 0);
  EXPECT_FALSE(QFile::exists(dir.filePath("out.mp4")));
}

// A recording whose length Vidcore cannot tell (-1) shows "0s", not the
// 4294967295 s of the answer read unsigned, and stays usable: Cliplib joins
// whole files whatever length the window passes.
TEST_F(StitcherList, ALengthVidcoreCannotTellShowsAsNoSeconds) {
  const int calls = TimeWatch().calls;
  // The length is read inside AddFiles, so the switch covers just the first batch; the third file
  // gets its real length and shows 1s.
  TimeWatch().unknownLength = true;
  dlg->AddFiles({Fixture("ps-1.mpg"), Fixture("ps-2.mpg")});
  TimeWatch().unknownLength = false;
  dlg->AddFiles({Fixture("ps-3.mpg")});
  EXPECT_EQ(TimeWatch().calls - calls, 3);
  EXPECT_EQ(Names(), QStringList({"ps-1.mpg", "ps-2.mpg", "ps-3.mpg"}));
  EXPECT_EQ(Record(0).bValid, 1);
  EXPECT_EQ(Record(0).dwFileTime, 0u);
  EXPECT_EQ(Length(0), "0s");
  EXPECT_EQ(Length(1), "0s");
  EXPECT_EQ(Length(2), "1s");
  EXPECT_EQ(Tips(), QStringList({"Available", "Available", "Available"}));
  EXPECT_EQ(A::MergeCount(dlg.get()), 3);
}

TEST_F(StitcherList, DeletingRowsOneAndTwoOfFiveKeepsTheOthersInOrder) {
  QStringList paths;
  for (int i = 0; i < 5; ++i) paths << Copy(Fixture(i % 2 ? "ps-2.mpg" : "ps-1.mpg"), QString("part%1.mpg").arg(i));
  dlg->AddFiles(paths);
  ASSERT_EQ(Rows(), 5);
  // Neighbouring rows: removing row 1 moves the other one up, so deletion by stale row numbers
  // would take the wrong file.
  SelectRows({1, 2});
  const int adds = Watch().addToMergeList;
  Click(A::Delete(dlg.get()));
  EXPECT_EQ(Names(), QStringList({"part0.mpg", "part3.mpg", "part4.mpg"}));
  EXPECT_EQ(A::Paths(dlg.get()), QStringList({paths[0], paths[3], paths[4]}));
  // Cliplib's list is made again of the three, in table order.
  EXPECT_EQ(Watch().addToMergeList - adds, 3);
  ASSERT_EQ(A::MergeItems(dlg.get()).size(), 3);
  for (int r = 0; r < 3; ++r) {
    // The merge list holds the table's own items, so it must match them row by row, and nRow is
    // renumbered: part3.mpg goes from row 3 to row 1.
    EXPECT_EQ(A::MergeItems(dlg.get())[r], Table()->item(r, 1));
    EXPECT_EQ(A::MergeLabels(dlg.get())[r], StatusOf(r));
    EXPECT_EQ(Record(r).nRow, r);
    EXPECT_EQ(Record(r).pStatusLabel, StatusOf(r));
  }
}

TEST_F(StitcherList, ButtonsFollowTheTable) {
  struct State {
    const char* after;
    bool enabled;
  };
  auto expect = [&](const char* after, bool on) {
    SCOPED_TRACE(after);
    EXPECT_EQ(A::Delete(dlg.get())->isEnabled(), on);
    EXPECT_EQ(A::Up(dlg.get())->isEnabled(), on);
    EXPECT_EQ(A::Down(dlg.get())->isEnabled(), on);
    EXPECT_EQ(A::Start(dlg.get())->isEnabled(), on);
    EXPECT_TRUE(A::Add(dlg.get())->isEnabled());
  };
  expect("set-up", false);
  // Escape does not close the window.
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg->isVisible());
  // A start with the language argument only hands the window an empty list.
  dlg->AddFiles({});
  // AddFiles turns the buttons on even when it lists nothing; deleting the last row turns them
  // off.
  expect("an empty list", true);
  EXPECT_EQ(Rows(), 0);
  dlg->AddFiles({Fixture("ps-1.mpg")});
  expect("one file", true);
  SelectRows({0});
  Click(A::Delete(dlg.get()));
  expect("the last row deleted", false);
  // Even when nothing could be added.
  dlg->AddFiles({QString(600, 'x')});
  expect("a path too long for a row", true);
  // 600 characters exceed the 512 bytes a record keeps for the path, so no row is made.
  EXPECT_EQ(Rows(), 0);
}

TEST_F(StitcherList, UpAndDownMoveOneRowWithinTheTable) {
  Boxes boxes;
  QStringList paths;
  for (int i = 0; i < 3; ++i) paths << Copy(Fixture("ps-1.mpg"), QString("p%1.mpg").arg(i));
  dlg->AddFiles(paths);
  QLabel* first = StatusOf(0);
  // The cases run on one table, so each starts from the order the one before it left. The first
  // four must change nothing: a row at the edge or no selection is passed over without a message.
  struct Case {
    const char* what;
    std::vector<int> selected;
    bool up;
    QStringList after;
    int selectedAfter;  // -1: no check
  } cases[] = {
      {"up on row 0", {0}, true, {"p0.mpg", "p1.mpg", "p2.mpg"}, -1},
      {"down on the last row", {2}, false, {"p0.mpg", "p1.mpg", "p2.mpg"}, -1},
      {"nothing selected, up", {}, true, {"p0.mpg", "p1.mpg", "p2.mpg"}, -1},
      {"nothing selected, down", {}, false, {"p0.mpg", "p1.mpg", "p2.mpg"}, -1},
      {"down on row 0", {0}, false, {"p1.mpg", "p0.mpg", "p2.mpg"}, 1},
      {"down again", {1}, false, {"p1.mpg", "p2.mpg", "p0.mpg"}, 2},
      {"up on the last row", {2}, true, {"p1.mpg", "p0.mpg", "p2.mpg"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table()->clearSelection();
    for (int r : c.selected)
      Table()->selectionModel()->select(Table()->model()->index(r, 1),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Selection and current cell are separate in Qt: NoUpdate sets the current cell without
    // changing the rows selected above. With nothing selected the old current cell stays, and the
    // button must not act on it.
    if (!c.selected.empty())
      Table()->selectionModel()->setCurrentIndex(Table()->model()->index(c.selected[0], 1),
                                                 QItemSelectionModel::NoUpdate);
    Click(c.up ? A::Up(dlg.get()) : A::Down(dlg.get()));
    EXPECT_EQ(Names(), c.after);
    if (c.selectedAfter >= 0) {
      EXPECT_EQ(Table()->currentRow(), c.selectedAfter);
      // A selected row counts as three items, so 3 means exactly one row is selected after the
      // move.
      EXPECT_EQ(Table()->selectedItems().size(), 3);
      EXPECT_EQ(Table()->selectedItems().first()->row(), c.selectedAfter);
    }
    // Pictures, records and the merge list move with their rows.
    for (int r = 0; r < Rows(); ++r) {
      EXPECT_EQ(Record(r).pStatusLabel, StatusOf(r));
      EXPECT_EQ(A::MergeLabels(dlg.get()).value(r), StatusOf(r));
    }
  }
  // p0.mpg went from row 0 to 1, then 2 and back to 1, and took its picture along.
  EXPECT_EQ(StatusOf(1), first);
  EXPECT_TRUE(boxes.seen.empty());
  // Two rows selected: the select-one message, nothing moves.
  for (bool up : {true, false}) {
    SelectRows({0, 1});
    Click(up ? A::Up(dlg.get()) : A::Down(dlg.get()));
    EXPECT_EQ(Names(), QStringList({"p1.mpg", "p0.mpg", "p2.mpg"}));
  }
  EXPECT_EQ(boxes.Texts(), QStringList({"Please select one file to move.", "Please select one file to move."}));
  // One row only: nothing at all.
  SelectRows({0, 1, 2});
  Click(A::Delete(dlg.get()));
  dlg->AddFiles({paths[0]});
  SelectRows({0});
  Click(A::Up(dlg.get()));
  Click(A::Down(dlg.get()));
  EXPECT_EQ(Names(), QStringList({"p0.mpg"}));
  // Delete with nothing selected.
  Table()->clearSelection();
  Click(A::Delete(dlg.get()));
  EXPECT_EQ(boxes.Texts().last(), "Please select a file to delete.");
  EXPECT_EQ(Rows(), 1);
}

// Writing over one of its own inputs is prevented by the rebuild, which empties an output path
// that is in the list. AddFiles does it for b.mpg; for a.mpg the click on Start does, since
// StartMerge rebuilds before it checks the path, and so ends at the empty-path message.
TEST_F(StitcherList, AnOutputThatIsAListedFileIsEmptiedAtTheNextRebuild) {
  Boxes boxes;
  const QString a = Copy(Fixture("ps-1.mpg"), "a.mpg"), b = Copy(Fixture("ps-2.mpg"), "b.mpg");
  dlg->AddFiles({a, b});
  SetOutput(b);
  dlg->AddFiles({Fixture("ps-3.mpg")});
  EXPECT_EQ(A::SavePath(dlg.get())->text(), QString());
  SetOutput(a);
  Click(A::Start(dlg.get()));
  EXPECT_EQ(boxes.Texts(), QStringList({"The saving path cannot be empty."}));
  EXPECT_FALSE(Merging());
}

TEST_F(StitcherList, HundredAndOneRowsAreListedButNotMerged) {
  Boxes boxes;
  // Two recordings and 99 small files that are none.
  QStringList paths = {Fixture("ps-1.mpg"), Fixture("ps-2.mpg")};
  // The files need not be recordings: the limit counts rows, usable or not. 2 + 99 = 101 is
  // refused, and without the last row 100 goes on with the two usable files.
  for (int i = 0; i < 99; ++i) paths << Garbage(QString("r%1.bin").arg(i, 3, 10, QChar('0')), 64);
  dlg->AddFiles(paths);
  EXPECT_EQ(Rows(), 101);
  SetOutput(dir.filePath("out.mp4"));
  Click(A::Start(dlg.get()));
  // One message: the row limit is checked before the question about invalid files.
  EXPECT_EQ(boxes.Texts(), QStringList({"No more file can be merged."}));
  SelectRows({100});
  Click(A::Delete(dlg.get()));
  const int merges = Watch().mergeEntered;
  boxes.Answer(1);
  Click(A::Start(dlg.get()));
  EXPECT_TRUE(WaitMergeEnd());
  EXPECT_EQ(Watch().mergeEntered, merges + 1);
  EXPECT_EQ(boxes.Texts(), QStringList({"No more file can be merged.", "There is invalid file. Continue to merge?",
                                        "Merging completed."}));
}

TEST_F(StitcherList, SizesCountTheirSixtyFourBitsAgainstTheFourGigabyteLimit) {
  // Sparse files: no disk is used.
  auto sparse = [&](const QString& name, qint64 bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(f.resize(bytes));
    return f.fileName();
  };
  EXPECT_EQ(A::FormatFileSize(dlg.get(), 0), "0 B");
  EXPECT_EQ(A::FormatFileSize(dlg.get(), 1023), "1023 B");
  EXPECT_EQ(A::FormatFileSize(dlg.get(), 1024), "1.00 KB");
  EXPECT_EQ(A::FormatFileSize(dlg.get(), 1048576), "1.00 MB");
  EXPECT_EQ(A::FormatFileSize(dlg.get(), 1610612736), "1.50 GB");
  // 4294967301 is 4 GiB and 5 bytes; cut to 32 bits it would read as 5 B.
  EXPECT_EQ(A::FormatFileSize(dlg.get(), 4294967301ull), "4.00 GB");

  const QString a = Fixture("ps-1.mpg"), b = Fixture("ps-2.mpg");
  const qint64 ab = QFileInfo(a).size() + QFileInfo(b).size();
  struct Case {
    qint64 total;
    bool refused;
  } cases[] = {{4294967296ll, true}, {4294967295ll, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    Make(2);
    Boxes boxes;
    // Makes the four files add up to c.total exactly: big is what a, b and the 1000 bytes of small
    // leave. Neither is a recording, yet both count, because StartMerge sums the listed paths, not
    // just the usable ones.
    const QString big = sparse("big.bin", c.total - ab - 1000), small = sparse("small.bin", 1000);
    dlg->AddFiles({a, b, big, small});
    ASSERT_EQ(Rows(), 4);
    SetOutput(dir.filePath("out.mp4"));
    boxes.Answer(1);  // go on without the unusable rows
    Click(A::Start(dlg.get()));
    if (c.refused) {
      EXPECT_EQ(boxes.Texts(), QStringList({"There is invalid file. Continue to merge?",
                                            "Merging failed: Target file is larger than 4 GB."}));
      EXPECT_FALSE(Merging());
    } else {
      EXPECT_TRUE(WaitMergeEnd());
      EXPECT_EQ(boxes.Texts().last(), "Merging completed.");
    }
  }
  // A file of 4 GiB and more shows its size; its record keeps the low 32 bits
  // and the merge is refused.
  Make(2);
  Boxes boxes;
  const QString huge = sparse("huge.bin", 4294967301ll);
  dlg->AddFiles({a, b, huge});
  EXPECT_EQ(Size(2), "4.00 GB");
  // 4294967301 - 4294967296 = 5: the record is too narrow for the size, so the limit must be
  // checked against the file and not against the record.
  EXPECT_EQ(Record(2).dwFileSize, 5u);
  SetOutput(dir.filePath("out2.mp4"));
  Click(A::Start(dlg.get()));
  EXPECT_EQ(boxes.Texts().last(), "Merging failed: Target file is larger than 4 GB.");
}

TEST_F(StitcherList, TheFileDialogsAddFilesAndChooseTheOutput) {
  const QString a = Copy(Fixture("ps-1.mpg"), "picked.mpg");
  const QString out = dir.filePath("chosen.mp4");
  QString caption, folder;
  // Has to be called before the click, because the click blocks in the modal dialog. The timer
  // then fires inside an event loop, waits for the dialog, notes its title and folder and picks
  // the file. accept is queued so that this function returns before the dialog closes. file is
  // copied, since answer has returned by the time the timer fires.
  auto answer = [&](const QString& file) {
    QTimer::singleShot(0, [&, file] {
      WaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }, 10000);
      auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(fd, nullptr);
      caption = fd->windowTitle();
      folder = fd->directory().absolutePath();
      fd->selectFile(file);
      QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
    });
  };
  QDir::setCurrent(dir.path());
  answer(a);
  Click(A::Add(dlg.get()));
  EXPECT_EQ(caption, "Open File");
  EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
  EXPECT_EQ(Names(), QStringList({"picked.mpg"}));
  answer(out);
  Click(A::Browse(dlg.get()));
  EXPECT_EQ(caption, "Save File");
  EXPECT_EQ(A::SavePath(dlg.get())->text(), out);
}

// An argument above 0 is used as it stands, even 3, which shows English texts. Without one, or
// with 0 or -1, the language comes from the settings file, here 1.
TEST_F(StitcherList, TheLanguageComesFromTheArgumentElseFromTheSharedSettings) {
  QTemporaryDir home;
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Lumavist"));
  AllGlobalConfig chinese{1};
  ASSERT_TRUE(GlobalCfgHelper().WriteConfigFile(home.path() + "/Lumavist/GlobalConfig.xml", &chinese));
  // Points the settings lookup at the temporary folder, so the file of the user running the test
  // is not read.
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  qputenv("SUITE_SYSTEM_LANGID", "1033");
  struct Case {
    bool has;
    int value, want;
    const char* title;
  } cases[] = {
      {true, 2, 2, "Merge"},  {true, 1, 1, "合并"},   {true, 3, 3, "Merge"},  // any other value: English
      {true, 0, 1, "合并"},   {true, -1, 1, "合并"},  {false, 2, 1, "合并"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.has << " " << c.value);
    // The window goes first, then the shared language parser, so that each case loads its language
    // afresh instead of keeping the previous one.
    dlg.reset();
    CLanguageParser::DeleteInstance();
    dlg = std::make_unique<CStitcherDlg>();
    ASSERT_TRUE(dlg->Init(c.has, c.value));
    EXPECT_EQ(A::Language(dlg.get()), c.want);
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(c.title));
    // Takes out the window type bits and leaves the hints to compare.
    EXPECT_EQ(dlg->windowFlags() & ~Qt::WindowType_Mask,
              Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);
  }
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("SUITE_SYSTEM_LANGID");
}

namespace {
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};
}  // namespace

TEST_F(StitcherList, OpenFolderAsksTheDesktopOrSaysTheFolderIsMissing) {
  Boxes boxes;
  UrlCatcher catcher;
  // Takes file addresses away from the desktop, so no file manager opens during the test. The
  // handler is global and is removed before catcher goes out of scope.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  SetOutput(dir.filePath("new.mp4"));
  Click(A::OpenDir(dlg.get()));
  SetOutput(dir.filePath("gone/new.mp4"));
  Click(A::OpenDir(dlg.get()));
  SetOutput(QString());
  Click(A::OpenDir(dlg.get()));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  // new.mp4 does not exist but its folder does, so the folder is opened; a missing folder and an
  // empty path each give the message.
  EXPECT_EQ(catcher.urls, QList<QUrl>({QUrl::fromLocalFile(dir.path())}));
  EXPECT_EQ(boxes.Texts(), QStringList({"The directory does not exist.", "The directory does not exist."}));
}

#include "StitcherDlgListTest.moc"
