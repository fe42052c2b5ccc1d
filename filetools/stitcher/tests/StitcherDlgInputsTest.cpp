// Bad inputs in Stitcher's list over the real Vidcore and Cliplib: each gets
// its row state and none crashes, and the usable rest merges.
#include <QProcess>
#include <sys/stat.h>

#include "NoPermissionOverride.h"
#include "StitcherDlgTestSupport.h"

using namespace stitchertest;
using A = StitcherDlgTestAccess;

TEST_F(StitcherTest, BadInputsGetTheirRowStateAndTheRestMerges) {
  Boxes boxes;
  // Vidcore opens files on this thread, Cliplib reads them here and on the
  // worker this thread starts: a mode-000 file stays unreadable for root too.
  NoPermissionOverride noOverride;
  const QString first = Fixture("ps-1.mpg"), second = Fixture("ps-2.mpg");
  QFile whole(Fixture("ps-3.mpg"));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  const QString cut = dir.filePath("cut.mpg");
  {
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.left(bytes.size() * 2 / 3 + 7));  // ends inside a frame
  }
  const QString locked = Copy(first, "locked.mpg");
  ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
  const QString folder = dir.filePath("folder.mpg");
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mpg"));
  struct Case {
    QString path;
    int valid;  // Vidcore opened it
    const char* tip;
    const char* length;  // null: not checked
  } cases[] = {
      {first, 1, "Available", "2s"},
      {Garbage("garbage.mp4"), 0, "Unavailable", "0s"},
      {cut, 1, "Available", nullptr},
      {locked, 0, "Unavailable", "0s"},
      {folder, 0, "Unavailable", "0s"},
      // A transport stream of the same pictures, without sound, joins them.
      {CliplibFixture("ten.ts"), 1, "Available", "9s"},
      // No video: Vidcore does not open it.
      {Fixture("audio-only.mp4"), 0, "Unavailable", "0s"},
      {second, 1, "Available", "3s"},
  };
  QStringList paths;
  for (const Case& c : cases) paths << c.path;
  dlg->AddFiles(paths);
  ASSERT_EQ(Rows(), (int)(sizeof cases / sizeof cases[0]));
  for (int r = 0; r < Rows(); ++r) {
    SCOPED_TRACE(cases[r].path.toStdString());
    EXPECT_EQ(Record(r).bValid, cases[r].valid);
    EXPECT_EQ(Tip(r), cases[r].tip);
    if (cases[r].length) {
      EXPECT_EQ(Length(r), cases[r].length);
    }
  }
  EXPECT_EQ(A::MergeCount(dlg.get()), 4);
  Screenshot(dlg.get(), "bad_inputs_en.png");

  const QString out = dir.filePath("rest.mp4");
  SetOutput(out);
  boxes.Answer(1);
  Click(A::Start(dlg.get()));
  ASSERT_TRUE(WaitMergeEnd());
  EXPECT_EQ(boxes.Texts(), QStringList({"There is invalid file. Continue to merge?", "Merging completed."}));
  EXPECT_TRUE(QFileInfo(out).size() > 0);
}
