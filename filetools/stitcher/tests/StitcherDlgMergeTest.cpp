// Merging from Stitcher's window over the real Cliplib: the merged file, the
// progress shown row by row, Stop, the close button during a merge and a
// close that bypasses it, a failed merge and the space check.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <thread>

#include "StitcherDlgTestSupport.h"
#include "cliplibctrl.h"

using namespace stitchertest;
using A = StitcherDlgTestAccess;

namespace {

// The window keeps Cliplib's handle for the life of the process, and Cliplib
// joins the thread of a finished merge only at the next merge or when the
// handle goes: the program's end releases it, so that the last merge's
// thread is joined before the process ends.
class ReleaseCliplib : public ::testing::Environment {
 public:
  void TearDown() override { CCliplibCtrl::ReleaseInstance(); }
};
const ::testing::Environment* const kReleaseCliplib = ::testing::AddGlobalTestEnvironment(new ReleaseCliplib);

class StitcherMerge : public StitcherTest {
 protected:
  // Three usable rows and a new output; the merge is held before it runs.
  void StartHeld() {
    dlg->AddFiles({Fixture("ps-1.mpg"), Fixture("ps-2.mpg"), Fixture("ps-3.mpg")});
    SetOutput(dir.filePath("merged.mp4"));
    Watch().Hold();
    const int before = Watch().mergeEntered;
    Click(A::Start(dlg.get()));
    ASSERT_TRUE(Merging());
    ASSERT_TRUE(WaitMergeEntered(before));
  }
  void WaitPolls(int n) {
    const int polls = Watch().getPercent;
    ASSERT_TRUE(WaitFor([&] { return Watch().getPercent >= polls + n; }));
  }
};

}  // namespace

TEST_F(StitcherMerge, ThreeProgramStreamsGiveTheJoinedFile) {
  Boxes boxes;
  const QStringList parts = {Fixture("ps-1.mpg"), Fixture("ps-2.mpg"), Fixture("ps-3.mpg")};
  dlg->AddFiles(parts);
  // A new file below an existing folder passes the space check.
  const QString out = dir.filePath("joined.mp4");
  SetOutput(out);
  Click(A::Start(dlg.get()));
  EXPECT_EQ(A::StartText(dlg.get()), "Stop");
  EXPECT_GT(A::TimerId(dlg.get()), 0);
  ASSERT_TRUE(WaitMergeEnd());
  EXPECT_EQ(boxes.Texts(), QStringList({"Merging completed."}));
  EXPECT_EQ(Tips(), QStringList({"Completed", "Completed", "Completed"}));
  EXPECT_EQ(A::TimerId(dlg.get()), 0);
  EXPECT_TRUE(A::Add(dlg.get())->isEnabled());
  EXPECT_TRUE(A::Browse(dlg.get())->isEnabled());

  QProcess check;
  check.start(QString::fromUtf8(STITCHER_CHECK_MERGE), QStringList{out} + parts);
  ASSERT_TRUE(check.waitForFinished(120000));
  const QString report = QString::fromUtf8(check.readAllStandardOutput());
  EXPECT_EQ(check.exitCode(), 0) << report.toStdString();
  EXPECT_TRUE(report.contains("sources 195\nmp4 1\nprobe 195\nrising 1\ndecoded-equal 1\nerrors []"))
      << report.toStdString();
}

TEST_F(StitcherMerge, TheProgressMarksTheRowsItHasPassed) {
  struct Case {
    int percent;
    QStringList tips;
  } cases[] = {
      {66, {"Completed", "Completed", "Waiting"}},
      {99, {"Waiting", "Waiting", "Waiting"}},
      {0, {"Waiting", "Waiting", "Waiting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Make(2);
    Boxes boxes;
    StartHeld();
    // "Waiting" is the working picture's tip.
    EXPECT_EQ(Tips(), QStringList({"Waiting", "Waiting", "Waiting"}));
    Watch().shownPercent = c.percent;
    WaitPolls(2);
    EXPECT_EQ(Tips(), c.tips);
    Watch().shownPercent = -1;
    Watch().Release();
    ASSERT_TRUE(WaitMergeEnd());
    // Success marks every row.
    EXPECT_EQ(Tips(), QStringList({"Completed", "Completed", "Completed"}));
    EXPECT_EQ(boxes.Texts(), QStringList({"Merging completed."}));
  }
}

TEST_F(StitcherMerge, StopRestoresThePicturesWithoutAMessage) {
  Boxes boxes;
  StartHeld();
  Watch().shownPercent = 34;
  WaitPolls(1);
  EXPECT_EQ(Tips(), QStringList({"Completed", "Waiting", "Waiting"}));
  const int stops = Watch().stop;
  Click(A::Start(dlg.get()));
  EXPECT_EQ(Watch().stop, stops + 1);
  EXPECT_FALSE(A::Start(dlg.get())->isEnabled());
  EXPECT_EQ(A::Notice(dlg.get())->text(), "Stopping merging, please wait.");
  EXPECT_TRUE(A::Notice(dlg.get())->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(Merging());
  Watch().Release();
  ASSERT_TRUE(WaitMergeEnd());
  EXPECT_EQ(Tips(), QStringList({"Available", "Available", "Available"}));
  EXPECT_EQ(A::Notice(dlg.get())->text(), QString());
  EXPECT_EQ(A::StartText(dlg.get()), "Start");
  EXPECT_TRUE(A::Start(dlg.get())->isEnabled());
  EXPECT_TRUE(A::Add(dlg.get())->isEnabled());
  EXPECT_TRUE(A::Stopping(dlg.get()));
  QTest::qWait(50);
  EXPECT_TRUE(boxes.seen.empty());
  // The next start clears the stop.
  Click(A::Start(dlg.get()));
  EXPECT_FALSE(A::Stopping(dlg.get()));
  ASSERT_TRUE(WaitMergeEnd());
  EXPECT_EQ(boxes.Texts(), QStringList({"Merging completed."}));
}

TEST_F(StitcherMerge, TheCloseButtonDuringAMergeAsksAndClosesOnceTheWorkerReported) {
  Boxes boxes;
  StartHeld();
  boxes.Answer(0);
  Click(A::Close(dlg.get()));
  ASSERT_EQ(boxes.Texts(), QStringList({"Quitting will stop the process of file merging. Continue?"}));
  EXPECT_TRUE(Merging());
  EXPECT_TRUE(dlg->isVisible());
  const int stops = Watch().stop;
  boxes.Answer(1);
  Click(A::Close(dlg.get()));
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(Watch().stop, stops + 1);
  EXPECT_TRUE(A::ExitPending(dlg.get()));
  EXPECT_FALSE(Merging());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(A::Start(dlg.get())->isEnabled());
  // A second press does nothing.
  Click(A::Close(dlg.get()));
  QTest::qWait(50);
  EXPECT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(Watch().stop, stops + 1);
  EXPECT_TRUE(dlg->isVisible());
  Watch().Release();
  ASSERT_TRUE(WaitFor([this] { return !dlg->isVisible(); }));
  EXPECT_EQ(Rows(), 0);
  QTest::qWait(50);
  EXPECT_EQ(boxes.seen.size(), 2u);
}

TEST_F(StitcherMerge, AStopRequestAtTheCloseButtonIsNotAskedAgain) {
  Boxes boxes;
  StartHeld();
  Click(A::Start(dlg.get()));  // Stop
  Click(A::Close(dlg.get()));
  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_TRUE(A::ExitPending(dlg.get()));
  Watch().Release();
  ASSERT_TRUE(WaitFor([this] { return !dlg->isVisible(); }));
  EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(StitcherMerge, ACloseThatBypassesTheButtonEndsOnlyAfterTheMerge) {
  Boxes boxes;
  StartHeld();
  const int stops = Watch().stop, returned = Watch().mergeReturned;
  dlg->close();
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(Watch().stop, stops);
  EXPECT_TRUE(A::Worker(dlg.get())->isRunning());
  QTest::qWait(600);  // a progress step or more with the rows gone
  EXPECT_TRUE(boxes.seen.empty());
  // Releasing the window waits for the merge to return.
  std::atomic<bool> released{false};
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    released = true;
    Watch().Release();
  });
  dlg.reset();
  EXPECT_TRUE(released);
  EXPECT_EQ(Watch().mergeReturned, returned + 1);
  later.join();
}

TEST_F(StitcherMerge, AFailedMergeIsReportedAndTheRowsKeepTheirPictures) {
  Boxes boxes;
  dlg->AddFiles({Fixture("ps-1.mpg"), Fixture("ps-2.mpg")});
  // The output names a folder: Cliplib cannot put the file there.
  QDir(dir.path()).mkdir("taken.mp4");
  SetOutput(dir.filePath("taken.mp4"));
  Click(A::Start(dlg.get()));
  ASSERT_TRUE(WaitMergeEnd());
  EXPECT_EQ(boxes.Texts(), QStringList({"Merging failed."}));
  EXPECT_EQ(Tips(), QStringList({"Waiting", "Waiting"}));
  EXPECT_TRUE(A::Add(dlg.get())->isEnabled());
  EXPECT_EQ(A::StartText(dlg.get()), "Start");
  EXPECT_EQ(A::TimerId(dlg.get()), 0);
}

TEST_F(StitcherMerge, AVolumeWithoutSpaceRefusesTheMerge) {
  Boxes boxes;
  dlg->AddFiles({Fixture("ps-1.mpg"), Fixture("ps-2.mpg")});
  // /proc has no free space at all.
  SetOutput(QStringLiteral("/proc/stitcher-test-out.mp4"));
  Click(A::Start(dlg.get()));
  EXPECT_EQ(boxes.Texts(), QStringList({"No enough space."}));
  EXPECT_FALSE(Merging());
}

TEST_F(StitcherMerge, OneUsableFileIsNotEnough) {
  Boxes boxes;
  dlg->AddFiles({Fixture("ps-1.mpg"), Garbage("junk.mp4")});
  SetOutput(dir.filePath("out.mp4"));
  Click(A::Start(dlg.get()));
  EXPECT_EQ(boxes.Texts(), QStringList({"At least 2 available files should be added."}));
}

TEST_F(StitcherMerge, NoPortMeansNothingIsAdded) {
  Boxes boxes;
  std::vector<int> taken;
  for (int port = -1; Vcx_GetPort(&port) == 1; port = -1) taken.push_back(port);
  dlg->AddFiles({Fixture("ps-1.mpg")});
  for (int port : taken) Vcx_FreePort(port);
  EXPECT_EQ(boxes.Texts(), QStringList({"Failed to get the port No.."}));
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(A::Delete(dlg.get())->isEnabled());
  dlg->AddFiles({Fixture("ps-1.mpg")});
  EXPECT_EQ(Rows(), 1);
}

namespace {
QString CopyFixture(const char* name) {
  return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/cliplib-copy/")) + name;
}
QByteArray Md5Of(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  QCryptographicHash h(QCryptographicHash::Md5);
  h.addData(&f);
  return h.result();
}
// The pictures ffprobe counts in a file.
int PicturesIn(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                      "stream=nb_read_frames", "-of", "csv=p=0", path});
  if (!p.waitForFinished(60000)) return -1;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}
}  // namespace

// Transport streams as ffmpeg and x264 write them, through the window: three
// of H.264 (B pyramid) and three of MPEG-4 each merge into an MP4 of all
// their pictures, the sources untouched. (The engine opens no program stream
// without the maker's marks, so those of ffmpeg get no usable row.)
TEST_F(StitcherMerge, TransportStreamsOfFfmpegMergeIntoAnMp4) {
  for (const char* stem : {"bpyramid-%1.ts", "mpeg4-%1.ts"}) {
    SCOPED_TRACE(stem);
    Make(2);
    Boxes boxes;
    QStringList parts;
    for (int i = 1; i <= 3; ++i) parts << CopyFixture(QString::fromLatin1(stem).arg(i).toUtf8().constData());
    QList<QByteArray> md5;
    for (const QString& p : parts) md5 << Md5Of(p);
    dlg->AddFiles(parts);
    EXPECT_EQ(Tips(), QStringList({"Available", "Available", "Available"}));
    const QString out = dir.filePath("joined.mp4");
    QFile::remove(out);
    SetOutput(out);
    Click(A::Start(dlg.get()));
    ASSERT_TRUE(WaitMergeEnd());
    EXPECT_EQ(boxes.Texts(), QStringList({"Merging completed."}));
    QProcess check;
    check.start(QString::fromUtf8(STITCHER_CHECK_MERGE), QStringList{out} + parts);
    ASSERT_TRUE(check.waitForFinished(120000));
    const QString report = QString::fromUtf8(check.readAllStandardOutput());
    EXPECT_EQ(check.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains("sources 500\nmp4 1\nprobe 500\nrising 1\ndecoded-equal 1\nerrors []"))
        << report.toStdString();
    for (int i = 0; i < parts.size(); ++i) EXPECT_EQ(Md5Of(parts[i]), md5[i]);
  }
}

// Files that open but cannot share the first one's track: the message after
// adding and each row's tip say why; the others still merge.
TEST_F(StitcherMerge, FilesOfAnotherCodecOrSizeAreRefusedWithTheReason) {
  Boxes boxes;
  dlg->AddFiles({CopyFixture("bpyramid-1.ts"), CopyFixture("mpeg4-1.ts"), CopyFixture("size-176x144.ts"),
                 CopyFixture("bpyramid-3.ts")});
  const QString codec = "Its video codec differs from the first file's, so it cannot be merged with it.";
  const QString size = "Its picture size differs from the first file's, so it cannot be merged with it.";
  EXPECT_EQ(Tips(), QStringList({"Available", codec, size, "Available"}));
  EXPECT_EQ(boxes.Texts(), QStringList({"mpeg4-1.ts: " + codec + "\nsize-176x144.ts: " + size}));
  EXPECT_EQ(A::MergeCount(dlg.get()), 2);
  const QString out = dir.filePath("two.mp4");
  SetOutput(out);
  boxes.seen.clear();
  boxes.Answer(1);
  Click(A::Start(dlg.get()));
  ASSERT_TRUE(WaitMergeEnd());
  EXPECT_EQ(boxes.Texts(), QStringList({"There is invalid file. Continue to merge?", "Merging completed."}));
  EXPECT_EQ(PicturesIn(out), 250 + 100);
}

// A merge whose written file is damaged (the test hook drops a picture) is
// a failure with its reason, never "Merging completed.", and leaves no file.
TEST_F(StitcherMerge, ADamagedMergeIsReportedAsAFailure) {
  Boxes boxes;
  dlg->AddFiles({Fixture("ps-1.mpg"), Fixture("ps-2.mpg")});
  const QString out = dir.filePath("damaged.mp4");
  SetOutput(out);
  qputenv("CLIPLIB_TEST_DAMAGE", "drop-picture");
  Click(A::Start(dlg.get()));
  const bool ended = WaitMergeEnd();
  qunsetenv("CLIPLIB_TEST_DAMAGE");
  ASSERT_TRUE(ended);
  EXPECT_EQ(boxes.Texts(),
            QStringList({"Merging failed: the merged file does not hold every picture of the files."}));
  EXPECT_FALSE(QFileInfo::exists(out));
}
