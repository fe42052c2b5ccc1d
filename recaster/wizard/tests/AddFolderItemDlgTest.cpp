// The folder page under X on temporary trees of real recordings: the walk's
// counts and records, its limit, the Next checks during and after a walk, a
// folder that goes away, and closing during a walk.
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

#include "AddFolderItemDlg.h"
#include "ImportFolderThread.h"
#include "WizardTestSupport.h"
#include "skinbutton.h"

namespace {

// Holds one folder page with its edits and browse button, a tree to walk and a separate place for
// output. Make fills the tree, Walk runs a walk to its end, and Counts and Handed read the outcome
// from the screen and from the page.
class FolderPageTest : public RecasterDialogTest {
 protected:
  void SetUp() override {
    // Without the sample recording or a configuration the tests would fail for reasons of their
    // own, so both are required up front.
    RecasterDialogTest::SetUp();
    ASSERT_TRUE(QFile::exists(Own("cif.ts")));
    ASSERT_NE(CLocalConfig::Instance(), nullptr);
  }
  // May be called again in one test; the former page is then destroyed. The limit is the number of
  // convertible files the page takes.
  void Open(int limit = 500) {
    page.reset(new AddFolderItemDlg());
    ASSERT_TRUE(page->Init());
    page->SetMaxItemNum(limit);
    page->resize(458, 400);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) (source ? target : source) = e;
    const QList<CSkinButton*> buttons = page->findChildren<CSkinButton*>();
    ASSERT_EQ(buttons.size(), 2);
    browse = buttons.at(0);
    // Replaces the folder the page started with, so output paths point into the fixture's
    // temporary directory.
    target->setText(tmp.filePath(QStringLiteral("out")));
  }
  // Makes a file in the tree, with its parent folders: a copy of a real recording when one is
  // given, else a few bytes of text that can't be converted. QFile::copy does not overwrite, so a
  // name can be used once per tree.
  QString Make(const QString& rel, const QString& from = QString()) {
    const QString path = tree.filePath(rel);
    QDir().mkpath(QFileInfo(path).path());
    if (!from.isEmpty()) {
      EXPECT_TRUE(QFile::copy(from, path)) << path.toStdString();
    } else {
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("not a recording");
    }
    return path;
  }
  // Setting the folder starts the walk on its thread. The wait keeps the event loop running, so
  // the thread's results can reach the page, and gives up after two minutes.
  void Walk(const QString& folder) {
    page->SetSourceFolder(folder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->IsWalking(); }, 120000));
  }
  // Convertible files first, then the total. The numbers are the second and fourth labels of the
  // panel, so a label added before them would shift these positions.
  QStringList Counts() {
    const QWidget* panel = page->findChild<QWidget*>(QStringLiteral("FileBInfoContainer"));
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    return {labels.at(1)->text(), labels.at(3)->text()};
  }
  std::vector<ITEM_INFO> Handed() {
    std::vector<ITEM_INFO> items;
    page->GetItemList(&items);
    return items;
  }
  // The convertible files of the tree in the iterator's own order.
  QStringList WalkOrder(const QStringList& valid) {
    QStringList order;
    // The iterator gives files in no sorted order, so the expected list is taken from one with
    // matching settings. The pattern needs a dot in the name; hidden files are included and links
    // are not.
    QDirIterator it(tree.path(), {QStringLiteral("*.*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks |
                                                                 QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString p = it.next();
      if (valid.contains(p)) order << p;
    }
    return order;
  }

  // Declared before the page and so destroyed after it, which leaves it able to answer a box that
  // comes up while the page ends.
  BoxAnswerer boxes;
  std::unique_ptr<AddFolderItemDlg> page;
  QLineEdit* source = nullptr;
  QLineEdit* target = nullptr;
  CSkinButton* browse = nullptr;
  QTemporaryDir tmp;
  QTemporaryDir tree;
};

TEST_F(FolderPageTest, TheWalkCountsEveryFileAndKeepsTheConvertibleOnesInOrder) {
  Open();
  const QStringList valid{Make(QStringLiteral("a.ts"), Own("cif.ts")),
                          Make(QStringLiteral("one/two/three/deep.ts"), Recast("probe/h264_aac.mp4")),
                          Make(QStringLiteral("one/.hidden.avi"), Recast("probe/mpeg4_g711a.avi"))};
  Make(QStringLiteral("readme.txt"));
  // It has a recording's extension but not its content, so it adds to the total and not to the
  // convertible files.
  Make(QStringLiteral("one/two/broken.ts"));
  // A real recording, but without a dot in its name the walk's pattern passes it over and it is
  // not even counted.
  Make(QStringLiteral("nodot"), Own("cif.ts"));
  // Links are passed over, to files and to folders alike.
  Make(QStringLiteral("elsewhere/x.ts"), Own("cif.ts"));
  ASSERT_EQ(symlink(qPrintable(valid.at(0)), qPrintable(tree.filePath(QStringLiteral("link.ts")))), 0);
  QTemporaryDir outside;
  QFile::copy(Own("cif.ts"), outside.filePath(QStringLiteral("y.ts")));
  // The folder behind the link holds a recording; if the walk followed it, both counts would be
  // one higher.
  ASSERT_EQ(symlink(qPrintable(outside.path()), qPrintable(tree.filePath(QStringLiteral("linked.dir")))), 0);
  QFile::remove(tree.filePath(QStringLiteral("elsewhere/x.ts")));

  // Through the real folder picker, as a user would.
  QString title;
  // The click below returns after the picker has closed, so the answer must be in place
  // beforehand. It waits for the dialog to be visible, then chooses the tree and accepts.
  boxes.other = [&](QWidget* modal) {
    auto* dlg = qobject_cast<QFileDialog*>(modal);
    if (!dlg || !dlg->isVisible()) return;
    title = dlg->windowTitle();
    dlg->setDirectory(tree.path());
    QMetaObject::invokeMethod(dlg, "accept");
  };
  QTest::mouseClick(browse, Qt::LeftButton);
  // The handler holds a reference to this test's title, while boxes outlives the test body, so it
  // is removed here.
  boxes.other = nullptr;
  EXPECT_EQ(title, FindLangText(QStringLiteral("FMT_SelectFolderTip")));
  EXPECT_EQ(source->text(), tree.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsWalking(); }, 120000));
  EXPECT_TRUE(browse->isEnabled());
  // Three recordings can be converted; readme.txt and broken.ts bring the total to 5. The dotless
  // file and the two links are missing from both numbers.
  EXPECT_EQ(Counts(), QStringList({"3", "5"}));
  EXPECT_TRUE(boxes.Take().isEmpty());
  ASSERT_TRUE(page->CheckInput());
  const std::vector<ITEM_INFO> items = Handed();
  const QStringList order = WalkOrder(valid);
  ASSERT_EQ(items.size(), 3u);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(QString::fromLocal8Bit(items[i].szSrcPath), order.at(int(i)));
    const QString name = QFileInfo(order.at(int(i))).fileName();
    EXPECT_EQ(QString::fromLocal8Bit(items[i].szSrcName), name);
    // The subfolders are dropped from the output: one/two/three/deep.ts goes to deep.ts directly
    // in the target folder.
    EXPECT_EQ(QString::fromLocal8Bit(items[i].szDstPath), target->text() + QLatin1Char('/') + name);
    EXPECT_EQ(items[i].llFileSize, QFileInfo(order.at(int(i))).size());
    EXPECT_GT(items[i].stSrcPara.nWidth, 0);
    EXPECT_GE(items[i].stSrcPara.nContainerIndex, 0);
  }
}

// Five recordings against a limit of 2 give the message and counts of 2 and 2, so the file that
// goes past the limit is not counted. Three against a limit of 3 fill the list without a message.
TEST_F(FolderPageTest, TheLimitStopsTheWalkAndAFullListIsReportedOnlyWhenAFileFollows) {
  for (int i = 0; i < 5; ++i) Make(QStringLiteral("f%1.ts").arg(i), Own("cif.ts"));
  Open(2);
  Walk(tree.path());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_ValidFileOverflow"}));
  EXPECT_EQ(Counts(), QStringList({"2", "2"}));
  // Reaching the limit is no error for Next: the two files already found can still be used.
  EXPECT_TRUE(page->CheckInput());
  EXPECT_EQ(Handed().size(), 2u);

  QTemporaryDir three;
  for (int i = 0; i < 3; ++i) QFile::copy(Own("cif.ts"), three.filePath(QStringLiteral("g%1.ts").arg(i)));
  Open(3);
  Walk(three.path());
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(Counts(), QStringList({"3", "3"}));
  EXPECT_EQ(Handed().size(), 3u);
  // Another walk of the same page replaces the list.
  page->SetMaxItemNum(1);
  // The list held three files and the limit is now 1, so a single file afterwards shows that the
  // walk started afresh.
  Walk(three.path());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_ValidFileOverflow"}));
  EXPECT_EQ(Handed().size(), 1u);
}

// Follows the order of the checks behind Next: a running walk first, then the target folder, then
// the source. Each step leaves one thing wrong and expects just the message for it.
TEST_F(FolderPageTest, NextChecksDuringAndAfterWalks) {
  Open();
  target->clear();
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_TargetDirEmptyTip"}));
  target->setText(tmp.filePath(QStringLiteral("made/here")));
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_SourceFileEmptyTip"}));
  // The target folder was made although the check went on to fail for want of a source.
  EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("made/here"))).isDir());

  // An empty folder.
  QTemporaryDir empty;
  Walk(empty.path());
  EXPECT_TRUE(browse->isEnabled());
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_SourceFileNullTip"}));

  // Next while a walk runs; only that is said.
  for (int i = 0; i < 30; ++i) Make(QStringLiteral("many/m%1.ts").arg(i), Own("cif.ts"));
  // With the target empty as well, the loading message alone proves that the running walk is
  // checked before the folder.
  target->clear();
  page->SetSourceFolder(tree.filePath(QStringLiteral("many")));
  EXPECT_FALSE(browse->isEnabled());
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_LoadingTip"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsWalking(); }, 120000));
  EXPECT_EQ(Counts(), QStringList({"30", "30"}));

  // A folder gone before the walk: the walk ends, the button comes back, and
  // the list is empty.
  target->setText(tmp.filePath(QStringLiteral("out")));
  const QString gone = tree.filePath(QStringLiteral("gone"));
  QDir().mkpath(gone);
  // The folder is made and removed again, so the page gets a plausible path with nothing behind
  // it.
  QDir(gone).removeRecursively();
  Walk(gone);
  EXPECT_TRUE(browse->isEnabled());
  EXPECT_TRUE(boxes.Take().isEmpty());
  // The former walk left 30 and 30, so the zeros show that the counts start over even when nothing
  // is found.
  EXPECT_EQ(Counts(), QStringList({"0", "0"}));
  EXPECT_FALSE(page->CheckInput());
  EXPECT_EQ(boxes.Take(), QStringList({"FMT_SourceFileNullTip"}));
}

// The page is destroyed in the middle of a walk over thirty recordings, enough for it to be still
// running at that point.
TEST_F(FolderPageTest, ClosingDuringAWalkEndsItAfterTheCurrentFileWithoutAMessage) {
  for (int i = 0; i < 30; ++i) Make(QStringLiteral("c%1.ts").arg(i), Own("cif.ts"));
  Open();
  page->SetSourceFolder(tree.path());
  ImportFolderThread* thread = page->Thread();
  // Waits until two files have been counted, so the walk is known to be under way; the counts are
  // read from the thread itself.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    int32_t valid = 0, total = 0;
    thread->GetFileNum(&valid, &total);
    return total >= 2;
  }, 60000));
  // The page's end joins the walker after its current file, long before the
  // thirty files are through, and nothing is said.
  page.reset();
  // Gives the event loop time to deliver a message that was still queued, which would then show up
  // in the next check.
  QTest::qWait(100);
  EXPECT_TRUE(boxes.Take().isEmpty());
}

}  // namespace
