// Clips from Snipper's window over the real engine and Cliplib: a span of a
// program stream checked with ffprobe and FFmpeg and opened again, Stop and
// close during a long clip, the clip request's checks in order, the save
// dialog's name, and the result pages.
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QProcess>
#include <QSignalSpy>
#include <atomic>

#include "SnipperDlgTestSupport.h"

using namespace snippertest;
using A = SnipperDlgTestAccess;

namespace {

// ffprobe's times of a file's video frames, in seconds.
std::vector<double> FrameTimes(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time,key_frame", "-of",
                      "csv=p=0", path});
  p.waitForFinished(60000);
  std::vector<double> times;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(',');
    if (f.size() >= 2) times.push_back(f[1].toDouble());
  }
  return times;
}

bool KeyFirst(const QString& path) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1", "-show_entries",
                      "frame=key_frame", "-of", "csv=p=0", path});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().startsWith('1');
}

QString DecodeErrors(const QString& path) {
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
  p.waitForFinished(120000);
  return QString::fromUtf8(p.readAllStandardError()) + (p.exitCode() ? QStringLiteral(" exit code") : QString());
}

}  // namespace

class SnipperClip : public SnipperTest {
 protected:
  void TearDown() override {
    SnipperTest::TearDown();
  }
  // The window's Clip button with an output path typed in.
  bool ClipTo(const QString& out) {
    A::DstEdit(d())->setText(out);
    return dlg->On_CutBtnClick();
  }
  bool WaitForResult() { return WaitFor([this] { return A::VisiblePage(d()) == 2; }, 120000); }
};

TEST_F(SnipperClip, TwoToFiveSecondsOfAProgramStream) {
  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  ASSERT_TRUE(A::SetMarks(d(), 2, 5));
  const QString out = dir.filePath("clip.mp4");
  ASSERT_TRUE(ClipTo(out));
  EXPECT_EQ(A::VisiblePage(d()), 1);
  EXPECT_EQ(A::CuttingTime(d())->text(), "00:00:03");
  ASSERT_TRUE(WaitForResult());
  // The clip begins at the key picture before the mark, and says so.
  EXPECT_EQ(A::Result(d())->text(), "Clipping completed. The clip starts at 00:00:01.200.");
  EXPECT_EQ(A::ProgressTimer(d()), 0);
  {
    std::lock_guard<std::mutex> lock(Watch().mx);
    EXPECT_EQ(Watch().startMs, 2000u);
    EXPECT_EQ(Watch().endMs, 5000u);
    EXPECT_EQ(Watch().target, out.toStdString());
  }
  EXPECT_EQ(Watch().lastResult, 0);

  // Key pictures every 1.2 s: the clip starts at the one of 1.2 s and ends at 5 s.
  const std::vector<double> times = FrameTimes(out);
  ASSERT_FALSE(times.empty());
  EXPECT_TRUE(KeyFirst(out));
  EXPECT_NEAR(times.back() - times.front(), 5.0 - 1.2, 0.041);
  EXPECT_EQ(times.size(), static_cast<size_t>((5.0 - 1.2) * 25 + 0.5) + 1);
  EXPECT_EQ(DecodeErrors(out), "");

  // Back to the ready page. (The result is an MP4, which the engine's
  // player does not open; ffprobe and FFmpeg read it above.)
  ASSERT_TRUE(dlg->On_CutSuccOK());
  EXPECT_EQ(A::VisiblePage(d()), 0);
  EXPECT_EQ(A::DstEdit(d())->text(), out);
}

TEST_F(SnipperClip, TheWholeRangeAndASecondClipReuseTheHandle) {
  ASSERT_TRUE(Open(Fixture("len2.mpg")));
  ASSERT_TRUE(ClipTo(dir.filePath("a.mp4")));
  ASSERT_TRUE(WaitForResult());
  CLIPLIB_HANDLE first = A::Handle(d());
  {
    std::lock_guard<std::mutex> lock(Watch().mx);
    EXPECT_EQ(Watch().startMs, 0u);
    EXPECT_EQ(Watch().endMs, 2000u);
  }
  ASSERT_TRUE(dlg->On_CutSuccOK());
  ASSERT_TRUE(ClipTo(dir.filePath("b.mp4")));
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(A::Handle(d()), first);
  EXPECT_EQ(Watch().createHandle, 1);
  EXPECT_EQ(Watch().clipReturned, 2);
  EXPECT_TRUE(QFile::exists(dir.filePath("b.mp4")));
}

TEST_F(SnipperClip, StopDuringALongClipLeavesNothing) {
  ASSERT_TRUE(Open(Fixture("long.mpg")));
  const QString out = dir.filePath("long-clip.mp4");
  ASSERT_TRUE(ClipTo(out));
  ASSERT_TRUE(WaitFor([] { return Watch().clipEntered == 1; }));
  QTest::mouseClick(A::StopCutting(d()), Qt::LeftButton);
  // The click waited for the clip to return.
  EXPECT_EQ(Watch().clipReturned, 1);
  EXPECT_EQ(Watch().lastResult, (int32_t)CLIPLIB_ERR_STOPPED);
  EXPECT_FALSE(A::Clipping(d()));
  EXPECT_EQ(A::VisiblePage(d()), 0);
  EXPECT_FALSE(QFile::exists(out));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  // No result arrives afterwards.
  QTest::qWait(700);
  EXPECT_EQ(A::VisiblePage(d()), 0);
}

TEST_F(SnipperClip, ClosingTheWindowDuringAClipStopsItAndWaits) {
  ASSERT_TRUE(Open(Fixture("long.mpg")));
  const QString out = dir.filePath("closed.mp4");
  ASSERT_TRUE(ClipTo(out));
  ASSERT_TRUE(WaitFor([] { return Watch().clipEntered == 1; }));
  QTest::mouseClick(A::Close(d()), Qt::LeftButton);
  EXPECT_EQ(Watch().clipReturned, 1);
  EXPECT_EQ(Watch().lastResult, (int32_t)CLIPLIB_ERR_STOPPED);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_FALSE(A::Clipping(d()));
  EXPECT_FALSE(QFile::exists(out));
}

TEST_F(SnipperClip, TheRequestsChecksInOrder) {
  Boxes boxes;
  // No source.
  EXPECT_FALSE(ClipTo(dir.filePath("x.mp4")));
  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  // No output path.
  EXPECT_FALSE(ClipTo(QString()));
  // Free space equal to the estimate (the file's size times 3 of its 9 s) is
  // refused; one byte more is enough.
  ASSERT_TRUE(A::SetMarks(d(), 2, 5));
  ASSERT_EQ(Player().GetFileTime(), 9u);
  const quint64 size = static_cast<quint64>(QFileInfo(Fixture("ten.mpg")).size());
  const quint64 estimate = static_cast<quint64>(static_cast<double>(size) * static_cast<float>(3.0 / 9.0));
  Watch().freeBytes = static_cast<long long>(estimate);
  EXPECT_FALSE(ClipTo(dir.filePath("x.mp4")));
  // Cliplib refusing its handle.
  Watch().refuseHandles = true;
  Watch().freeBytes = static_cast<long long>(estimate + 1);
  EXPECT_FALSE(ClipTo(dir.filePath("x.mp4")));
  Watch().refuseHandles = false;
  EXPECT_EQ(A::VisiblePage(d()), 0);
  EXPECT_EQ(Watch().clipEntered, 0);
  ASSERT_EQ(boxes.seen.size(), 4u);
  EXPECT_EQ(boxes.Texts(), (QStringList{"Please select a file first.", "Please select the saving path.",
                                        "No enough space.", "Initialization failed."}));
  for (const Shown& s : boxes.seen) EXPECT_EQ(s.title, "Hint");
  // Then the clip starts.
  EXPECT_TRUE(ClipTo(dir.filePath("x.mp4")));
  EXPECT_TRUE(WaitForResult());
}

TEST_F(SnipperClip, TheClippingPageNamesTheFileChosenInTheSaveDialog) {
  ASSERT_TRUE(Open(Fixture("len2.mpg")));
  const QString chosen = dir.filePath("chosen.mp4");
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* fd = qobject_cast<QFileDialog*>(w))
        if (fd->isVisible()) {
          fd->selectFile(chosen);
          QMetaObject::invokeMethod(fd, "accept");
        }
  });
  answer.start();
  ASSERT_TRUE(dlg->On_BrowseDstFilePath());
  answer.stop();
  EXPECT_EQ(A::DstEdit(d())->text(), chosen);
  // A path typed afterwards is the one clipped, but the page keeps the chosen name.
  const QString typed = dir.filePath("typed.mp4");
  ASSERT_TRUE(ClipTo(typed));
  EXPECT_EQ(A::CuttingName(d())->text(), chosen);
  ASSERT_TRUE(WaitForResult());
  EXPECT_TRUE(QFile::exists(typed));
}

TEST_F(SnipperClip, FailuresShowTheFailurePage) {
  ASSERT_TRUE(Open(Fixture("len2.mpg")));
  // A folder that does not exist: Cliplib refuses the target.
  ASSERT_TRUE(ClipTo(dir.filePath("no/such/folder/out.mp4")));
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(A::Result(d())->text(), "Clipping failed.");
  EXPECT_NE(Watch().lastResult, 0);
  ASSERT_TRUE(dlg->On_CutSuccOK());

  // A path too long for the 1040-byte buffer ends the page too, at once.
  const QString longPath = dir.filePath(QString(1100, QLatin1Char('n')) + ".mp4");
  const int entered = Watch().clipEntered;
  ASSERT_TRUE(ClipTo(longPath));
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(A::Result(d())->text(), "Clipping failed.");
  EXPECT_EQ(Watch().clipEntered, entered);
}

TEST_F(SnipperClip, ResultTextsAndTheOpenFolderButton) {
  const struct {
    int code;
    const char* text;
    bool success;
  } cases[] = {{0, "Failed to clip the file."}, {1, "Failed to request the memory."},
               {2, "Failed to read the file."}, {3, "Failed to write the file."},
               {4, "Clipping completed. The clip starts at 00:00:00.000.", true}, {5, "Clipping failed."}, {6, ""}, {-1, ""}};
  const QPixmap succ(":/Resources/CutSucc.png"), fail(":/Resources/CutFail.png");
  for (const auto& c : cases) {
    EXPECT_FALSE(dlg->On_CutFinish(c.code));
    EXPECT_EQ(A::Result(d())->text(), c.text) << c.code;
    EXPECT_EQ(A::ResultIcon(d())->pixmap()->toImage(), (c.success ? succ : fail).toImage()) << c.code;
    EXPECT_EQ(A::VisiblePage(d()), 2);
  }
  // Open Dir opens the output's folder through the desktop.
  UrlCatcher opener;
  QDesktopServices::setUrlHandler("file", &opener, "open");
  EXPECT_FALSE(dlg->On_OpenDstFileFolder());
  ASSERT_TRUE(Open(Fixture("len2.mpg")));
  ASSERT_TRUE(ClipTo(dir.filePath("o.mp4")));
  ASSERT_TRUE(WaitForResult());
  EXPECT_TRUE(dlg->On_OpenDstFileFolder());
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(opener.urls.size(), 1);
  EXPECT_EQ(QDir(opener.urls[0].toLocalFile()).canonicalPath(), QDir(dir.path()).canonicalPath());
}
