// The display area over the real engine under Xvfb: the grid of play windows
// playing recordings, snapshots checked against FFmpeg's decode, continuous
// capture through the writer thread, and synchronised playback.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "FfmpegPictures.h"
#include "RecordingFiles.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"
#include "playwnd.h"

namespace {

const int kW = 96, kH = 64, kFrames = 10;

std::string Fixture(const char* name) { return std::string(SUITE_FIXTURE_DIR) + "/dlgshow/" + name; }
QString Q(const std::string& s) { return QString::fromStdString(s); }

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

// The clip `repeats` times over as the maker's recording; each picture
// `periodMs` after the one before, the first at the given time of day.
std::string WriteRecording(gs::TempDir& dir, const std::string& name, int repeats = 1, uint32_t periodMs = 40,
                           int hour = 10, int minute = 0, int extra = 0) {
  std::vector<gs::AccessUnit> one = gs::SplitAccessUnits(gs::ReadFile(Fixture("clip.264"))), all;
  for (int i = 0; i < repeats; ++i) all.insert(all.end(), one.begin(), one.end());
  for (int i = 0; i < extra; ++i) all.push_back(one[static_cast<size_t>(i)]);
  gs::BuildOptions o = gs::RecordingOptions();
  o.width = kW;
  o.height = kH;
  o.periodMs = periodMs;
  o.start.hour = hour;
  o.start.minute = minute;
  o.start.second = 0;
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  rec.AddStream(gs::BuildH264GroupStream(all, o));
  const std::string path = dir.File(name);
  EXPECT_TRUE(gs::WriteRecordingFile(path, {&rec}));
  return path;
}

OpenInfo FileInfo(const std::string& path) {
  OpenInfo info;
  info.nMediaType = 1;
  info.strPath = Q(path);
  return info;
}

// FFmpeg's RGB decode of one picture of the clip.
QImage ReferenceFrame(int index) {
  std::ifstream f(Fixture("clip.rgb"), std::ios::binary);
  std::vector<char> bytes(static_cast<size_t>(kW * kH * 3));
  f.seekg(static_cast<std::streamoff>(index) * kW * kH * 3);
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  QImage image(reinterpret_cast<const uchar*>(bytes.data()), kW, kH, kW * 3, QImage::Format_RGB888);
  return image.convertToFormat(QImage::Format_RGB32);
}

double Psnr(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 0;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
      for (int v : d) sum += v * v;
    }
  const double mse = sum / (a.width() * a.height() * 3.0);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The best match among the clip's pictures: its index and PSNR.
std::pair<int, double> BestMatch(const QImage& image) {
  std::pair<int, double> best{-1, 0};
  for (int i = 0; i < kFrames; ++i) {
    const double p = Psnr(image.convertToFormat(QImage::Format_RGB32), ReferenceFrame(i));
    if (p > best.second) best = {i, p};
  }
  return best;
}

class DlgShowEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
    area = std::make_unique<CDlgShow>();
    area->resize(480, 320);
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  }
  void TearDown() override { area.reset(); }

  bool OpenAndPlay(int index, const std::string& path) {
    OpenInfo info = FileInfo(path);
    return area->OpenFileInWnd(index, &info);
  }

  gs::TempDir dir;
  std::unique_ptr<CDlgShow> area;
};

TEST_F(DlgShowEngine, SixteenWindowsPlaySixteenRecordingsInTheirCells) {
  ASSERT_TRUE(area->SetPlayWndNum(16));
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(OpenAndPlay(i, WriteRecording(dir, "r" + std::to_string(i) + ".rec", 3)));
  for (int i = 0; i < 16; ++i) {
    CPlayWnd* w = area->GetPlayWnd(i);
    EXPECT_TRUE(WaitFor([w]() { return w->GetCurrentFrameNum() > 0 || w->GetPlayState() != 1; })) << i;
    EXPECT_TRUE(w->isVisible());
  }
  QGridLayout* grid = area->findChild<QGridLayout*>();
  ASSERT_NE(grid, nullptr);
  auto cell = [grid](QWidget* w) {
    int r = -1, c = -1, rs = 0, cs = 0;
    const int at = grid->indexOf(w);
    if (at >= 0) grid->getItemPosition(at, &r, &c, &rs, &cs);
    return std::make_pair(r, c);
  };
  EXPECT_EQ(cell(area->GetPlayWnd(15)), std::make_pair(3, 3));

  // 16 -> 4 with window 9 selected: the selection goes to 0 first.
  ASSERT_TRUE(area->On_ChangeSelWnd(9));
  std::vector<std::string> order;
  QObject::connect(area.get(), &CDlgShow::Sig_ChangeSelWnd, [&order](int i) { order.push_back("sel" + std::to_string(i)); });
  QObject::connect(area.get(), &CDlgShow::Sig_UpdateCtrlStatus, [&order]() { order.push_back("ctrl"); });
  ASSERT_TRUE(area->SetPlayWndNum(4));
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "sel0");
  EXPECT_EQ(order[1], "ctrl");
  EXPECT_EQ(area->GetSelWndIndex(), 0);
  EXPECT_EQ(cell(area->GetPlayWnd(3)), std::make_pair(1, 1));
  // Windows beyond the layout are hidden but keep playing.
  EXPECT_FALSE(area->GetPlayWnd(12)->isVisible());
  EXPECT_EQ(area->GetPlayWnd(12)->GetPlayState(), 1);
  ASSERT_TRUE(area->SetPlayWndNum(9));
  EXPECT_EQ(cell(area->GetPlayWnd(5)), std::make_pair(1, 2));
  // With window 2 selected the selection stays on a shrink.
  ASSERT_TRUE(area->On_ChangeSelWnd(2));
  ASSERT_TRUE(area->SetPlayWndNum(4));
  EXPECT_EQ(area->GetSelWndIndex(), 2);
  for (int bad : {4, 2, 8, 0}) EXPECT_FALSE(area->SetPlayWndNum(bad)) << bad;

  // A double click maximises the selected window; a second restores.
  ASSERT_TRUE(area->On_DbClickPlayWnd(1));
  EXPECT_TRUE(area->IsSelWndMaximized());
  EXPECT_EQ(area->GetSelWndIndex(), 1);
  QTest::qWait(50);
  EXPECT_TRUE(area->GetPlayWnd(1)->isVisible());
  EXPECT_FALSE(area->GetPlayWnd(0)->isVisible());
  ASSERT_TRUE(area->On_DbClickPlayWnd(1));
  EXPECT_TRUE(area->GetPlayWnd(0)->isVisible());
}

TEST_F(DlgShowEngine, StartPageCoversTheSingleLayoutUntilWindowZeroPlays) {
  QTest::qWait(20);
  area->UpdateLayout();
  QWidget* page = reinterpret_cast<QWidget*>(area->GetStartPage());
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->geometry(), QRect(0, 0, area->width(), area->height()));
  QSignalSpy dbl(area.get(), &CDlgShow::Sig_DbClickPlayWnd);
  EXPECT_TRUE(area->On_DbClickPlayWnd(0));
  EXPECT_EQ(dbl.count(), 1);
  EXPECT_FALSE(area->IsSelWndMaximized());
  ASSERT_TRUE(OpenAndPlay(0, WriteRecording(dir, "a.rec", 3)));
  area->UpdateLayout();
  EXPECT_FALSE(page->isVisible());
  ASSERT_TRUE(area->SetPlayWndNum(4));
  area->Close();
  area->UpdateLayout();
  EXPECT_FALSE(page->isVisible());
}

TEST_F(DlgShowEngine, SnapshotsMatchTheDisplayedPicture) {
  ASSERT_TRUE(OpenAndPlay(0, WriteRecording(dir, "a.rec", 20)));
  CPlayWnd* w = area->GetPlayWnd(0);
  ASSERT_TRUE(WaitFor([w]() { return w->GetCurrentFrameNum() >= 3; }));
  ASSERT_TRUE(area->Pause());
  // The picture on show settles after the pause.
  int settled = -2;
  ASSERT_TRUE(WaitFor([&]() {
    const int before = w->GetCurrentFrameNum();
    QTest::qWait(200);
    const bool same = before == w->GetCurrentFrameNum() && before == settled;
    settled = before;
    return same;
  }));
  const QString folder = Q(dir.File("shots/deeper"));
  for (int type : {0, 1}) {
    QString path;
    ASSERT_EQ(w->CapPic(type, folder, &path), 1) << type;
    EXPECT_TRUE(path.endsWith(type == 0 ? ".bmp" : ".jpeg"));
    QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    ASSERT_EQ(image.size(), QSize(kW, kH));
    const int shown = w->GetCurrentFrameNum() % kFrames;
    const auto best = BestMatch(image);
    EXPECT_EQ(best.first, shown) << type << " PSNR " << best.second;
    // The BMP is the decoded picture itself; the JPEG (quality 80) of this
    // small sharp test card keeps the picture recognisably.
    EXPECT_GT(best.second, type == 0 ? 35.0 : 18.0) << type;
  }
  // The result is shown on the picture; a stopped window takes none.
  EXPECT_EQ(area->CapPic(0, folder), 1);
  EXPECT_TRUE(w->GetOSDText().startsWith("Capture completed. : "));
  area->SyncStop();
  EXPECT_EQ(area->CapPic(0, folder), 0);
  // Distinct names, none overwritten: three snapshots, three files.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

TEST_F(DlgShowEngine, ContinuousCaptureByFrameKeepsEveryThirdPicture) {
  ASSERT_TRUE(OpenAndPlay(0, WriteRecording(dir, "a.rec", 20)));
  CPlayWnd* w = area->GetPlayWnd(0);
  ASSERT_TRUE(WaitFor([w]() { return w->GetCurrentFrameNum() >= 1; }));
  ASSERT_TRUE(area->Pause());
  // Only the pictures below reach the capture.
  w->SetDisplayCallBack(false);
  EXPECT_FALSE(area->GetConCapThread()->isRunning());
  EXPECT_FALSE(area->ConCapPic(true, 1, -1, 10, Q(dir.File("cap")), 0));
  EXPECT_FALSE(area->ConCapPic(true, 1, 3, 0, Q(dir.File("cap")), 0));
  const QString folder = Q(dir.File("cap"));
  ASSERT_TRUE(area->ConCapPic(true, 1, 3, 3, folder, 0));
  EXPECT_TRUE(area->GetConCapThread()->isRunning());
  EXPECT_TRUE(area->IsConCapturing());
  // Ten pictures, each marked by its grey level; by frame with gap 3 the
  // first, fourth and seventh are kept, then the count of 3 ends the run.
  std::vector<char> yuv(kW * kH * 3 / 2);
  int kept = 0;
  for (int i = 0; i < 10; ++i) {
    std::memset(yuv.data(), 20 + i * 20, static_cast<size_t>(kW * kH));
    std::memset(yuv.data() + kW * kH, 128, static_cast<size_t>(kW * kH / 2));
    VCX_DISPLAY_INFO info{w->GetPort(), yuv.data(), static_cast<int32_t>(yuv.size()), kW, kH, i * 40, 3, w};
    if (w->PostConCapData(&info)) ++kept;
  }
  EXPECT_EQ(kept, 4);  // three queued, then the end of the run
  EXPECT_FALSE(w->IsConCapturing());
  ASSERT_TRUE(WaitFor([&]() { return QDir(folder).entryList(QDir::Files).size() >= 3 &&
                                     area->GetConCapThread()->GetNodeCount() == 0; }))
      << QDir(folder).entryList(QDir::Files).join(",").toStdString() << " queued "
      << area->GetConCapThread()->GetNodeCount() << " " << w->GetOSDText().toStdString();
  // Written whole: every file reads as a picture.
  ASSERT_TRUE(WaitFor([&]() {
    for (const QString& f : QDir(folder).entryList(QDir::Files))
      if (QImage(folder + "/" + f).isNull()) return false;
    return true;
  }));
  const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 3);
  const int expected[3] = {0, 3, 6};
  for (int k = 0; k < 3; ++k) {
    QImage image(folder + "/" + files[k]);
    ASSERT_FALSE(image.isNull());
    const int luma = qGray(image.pixel(kW / 2, kH / 2));
    const int level = 20 + expected[k] * 20;
    // The BMP holds the picture's RGB, limited range widened.
    const int rgb = qBound(0, static_cast<int>(std::lround((level - 16) * 255.0 / 219.0)), 255);
    EXPECT_NEAR(luma, rgb, 4) << k;
  }
  // A picture that is not YV12 or whose size does not match is never taken.
  ASSERT_TRUE(area->ConCapPic(true, 0, 0, 10, folder, 1));
  VCX_DISPLAY_INFO bad{w->GetPort(), yuv.data(), static_cast<int32_t>(yuv.size()), kW, kH, 0, 1, w};
  EXPECT_FALSE(w->PostConCapData(&bad));
  bad.nType = 3;
  bad.nBufLen -= 1;
  EXPECT_FALSE(w->PostConCapData(&bad));
  // A new run drops what the last one still had queued before it reuses
  // the ring buffer.
  for (int i = 0; i < 5; ++i) {
    VCX_DISPLAY_INFO info{w->GetPort(), yuv.data(), static_cast<int32_t>(yuv.size()), kW, kH, i * 40, 3, w};
    w->PostConCapData(&info);
  }
  ASSERT_TRUE(area->ConCapPic(true, 0, 0, 10, folder, 1));
  EXPECT_EQ(area->GetConCapThread()->GetNodeCount(), 0);
  ASSERT_TRUE(area->ConCapPic(false, 0, 0, 10, folder, 1));
  EXPECT_FALSE(area->IsConCapturing());
}

TEST_F(DlgShowEngine, AFailedWriteEndsOnlyThatWindowsCapture) {
  ASSERT_TRUE(area->SetPlayWndNum(4));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(OpenAndPlay(i, WriteRecording(dir, "r" + std::to_string(i) + ".rec", 20)));
  const QString folder = Q(dir.File("cap"));
  for (int i = 0; i < 2; ++i) {
    CPlayWnd* w = area->GetPlayWnd(i);
    ASSERT_TRUE(WaitFor([w]() { return w->GetCurrentFrameNum() >= 1; }));
    area->On_ChangeSelWnd(i);
    ASSERT_EQ(area->GetSelWndIndex(), i);
    ASSERT_TRUE(area->ConCapPic(true, 0, 100, 10, folder, 0)) << i;
    EXPECT_TRUE(area->IsConCapturing());
  }
  // The writer's report for window 1 reaches the area: only window 1's run
  // ends, with its text; an index outside the windows is refused.
  QSignalSpy ctrl(area.get(), &CDlgShow::Sig_UpdateCtrlStatus);
  EXPECT_FALSE(area->On_ConCapPicFail(16));
  EXPECT_FALSE(area->On_ConCapPicFail(-1));
  emit area->GetConCapThread()->Sig_ConCapPicFail(1);
  ASSERT_TRUE(WaitFor([&]() { return !area->GetPlayWnd(1)->IsConCapturing(); }));
  EXPECT_EQ(area->GetPlayWnd(1)->GetOSDText(), QString("Capture failed."));
  EXPECT_TRUE(area->GetPlayWnd(0)->IsConCapturing());
  EXPECT_GE(ctrl.count(), 1);
  area->On_ChangeSelWnd(0);
  ASSERT_TRUE(area->ConCapPic(false, 0, 100, 10, folder, 0));
  EXPECT_FALSE(area->GetPlayWnd(0)->IsConCapturing());
}

TEST_F(DlgShowEngine, TwoRecordingsPlayInStepByTheirAbsoluteTime) {
  // 61 pictures a minute apart: 10:00 to 11:00 and 10:30 to 11:30.
  const std::string a = WriteRecording(dir, "a.rec", 6, 60000, 10, 0, 1);
  const std::string b = WriteRecording(dir, "b.rec", 6, 60000, 10, 30, 1);
  ASSERT_TRUE(area->SetPlayWndNum(4));
  ASSERT_TRUE(OpenAndPlay(0, a));
  ASSERT_TRUE(OpenAndPlay(1, b));
  ASSERT_TRUE(area->StartSyncPlay());
  ASSERT_TRUE(area->IsSyncPlay());
  QList<SyncPlayWndInfo> list;
  FILE_INFO_SYNC first{}, last{};
  ASSERT_TRUE(area->GetSyncInfo(&list, &first, &last));
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(first.stStart.dwHour, 10);
  EXPECT_EQ(first.stStart.dwMin, 0);
  EXPECT_EQ(last.stEnd.dwHour, 11);
  EXPECT_EQ(last.stEnd.dwMin, 30);
  CPlayWnd* w0 = area->GetPlayWnd(0);
  CPlayWnd* w1 = area->GetPlayWnd(1);
  EXPECT_TRUE(w0->IsSyncGroup());
  EXPECT_TRUE(w1->IsSyncGroup());
  EXPECT_EQ(area->GetPlayState(), 1);
  // Commands that address one window are refused in the run.
  EXPECT_FALSE(area->FrameForward());
  EXPECT_FALSE(area->SetFramePos(3));
  EXPECT_FALSE(area->BackPlay(true));
  EXPECT_TRUE(area->GoToStart());

  // Fractions over the day: 10:15 is 615 of 1439:59 minutes.
  const double daySeconds = 23 * 3600 + 59 * 60 + 59;
  auto at = [daySeconds](int h, int m) { return (h * 3600 + m * 60) / daySeconds; };
  ASSERT_TRUE(area->Pause());
  ASSERT_TRUE(WaitFor([&]() { return w0->GetPlayState() == 2 && w1->GetPlayState() == 2; }));
  ASSERT_TRUE(area->SetSyncPlayPrecent(at(10, 15)));
  // Both moved inside their files (the first to a quarter, the second to
  // its start) and stay in the run.
  EXPECT_EQ(w0->GetFileTotalFrames(), 61);
  EXPECT_EQ(w0->GetCurrentFrameNum(), 15);
  EXPECT_EQ(w1->GetCurrentFrameNum(), 0);
  // Each shows the picture of its frame (the clip's pictures over again).
  const QString shots = Q(dir.File("sync"));
  for (auto [w, frame] : {std::pair<CPlayWnd*, int>{w0, 15}, {w1, 0}}) {
    QString path;
    ASSERT_EQ(w->CapPic(0, shots, &path), 1) << frame;
    const auto best = BestMatch(QImage(path));
    EXPECT_EQ(best.first, frame % kFrames) << frame << " PSNR " << best.second;
    EXPECT_GT(best.second, 35.0) << frame;
  }
  EXPECT_TRUE(area->IsSyncActive(0));
  EXPECT_TRUE(area->IsSyncActive(1));
  // Nothing was playing, so nothing resumes.
  EXPECT_EQ(w0->GetPlayState(), 2);
  EXPECT_EQ(w1->GetPlayState(), 2);
  // The exact ends of the set, and anything outside, are refused.
  VCX_SYSTEM_TIME dayStart = first.stStart, dayEnd = last.stEnd;
  dayStart.dwHour = dayStart.dwMin = dayStart.dwSec = dayStart.dwMilliSec = 0;
  dayEnd.dwHour = 23;
  dayEnd.dwMin = 59;
  dayEnd.dwSec = 59;
  dayEnd.dwMilliSec = 0;
  double startFraction = -1, endFraction = -1;
  ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&first.stStart, startFraction, &dayStart, &dayEnd));
  ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&last.stEnd, endFraction, &dayStart, &dayEnd));
  for (double f : {startFraction, endFraction, 0.0, at(9, 0), at(12, 0)}) EXPECT_FALSE(area->SetSyncPlayPrecent(f)) << f;
  // After the first file's end: that window goes to its end and drops out.
  ASSERT_TRUE(area->SetSyncPlayPrecent(at(11, 10)));
  EXPECT_FALSE(area->IsSyncActive(0));
  EXPECT_TRUE(area->IsSyncActive(1));
  // The second call of the start ends the run: both play on by themselves.
  ASSERT_TRUE(area->StartSyncPlay());
  EXPECT_FALSE(area->IsSyncPlay());
  EXPECT_FALSE(w0->IsSyncGroup());
  EXPECT_EQ(w1->GetPlayState(), 1);
}

}  // namespace

// Four windows of the grid play recordings with two B pictures, two of the
// maker's and two transport streams from FFmpeg: each frame counter runs
// forward only, and after a seek in each window its snapshot, a B picture or
// an anchor, is FFmpeg's picture of that frame within the display's colour
// tolerance, nearer to it than to its neighbours.
TEST_F(DlgShowEngine, FourWindowsPlayRecordingsWithBPicturesInDisplayOrder) {
  const int w = 176, h = 144, frames = 50;
  const gs::Bytes raw = gs::ReadFile(Fixture("clip_b.yuv"));
  const std::string yuv(raw.begin(), raw.end());
  ASSERT_EQ(yuv.size(), size_t(w) * h * 3 / 2 * frames);
  gs::BuildOptions o = gs::RecordingOptions();
  o.width = w;
  o.height = h;
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  rec.AddStream(gs::BuildH264GroupStream(gs::SplitAccessUnits(gs::ReadFile(Fixture("clip_b.264"))), o));
  const std::string made = dir.File("b.rec");
  ASSERT_TRUE(gs::WriteRecordingFile(made, {&rec}));

  ASSERT_TRUE(area->SetPlayWndNum(4));
  const std::string paths[4] = {made, Fixture("clip_b.ts"), made, Fixture("clip_b.ts")};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(OpenAndPlay(i, paths[i])) << i;
  int last[4] = {-1, -1, -1, -1};
  bool backwards[4] = {};
  EXPECT_TRUE(WaitFor([&]() {
    bool all = true;
    for (int i = 0; i < 4; ++i) {
      const int n = area->GetPlayWnd(i)->GetCurrentFrameNum();
      if (n < last[i]) backwards[i] = true;
      last[i] = n;
      all = all && n >= 12;
    }
    return all;
  }));
  const int wanted[4] = {7, 26, 44, 2};  // B, anchor, B, B
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(backwards[i]) << "the frame counter went back while playing";
    CPlayWnd* wnd = area->GetPlayWnd(i);
    ASSERT_TRUE(wnd->Pause());
    ASSERT_TRUE(wnd->SetFramePos(wanted[i]));
    EXPECT_EQ(wnd->GetCurrentFrameNum(), wanted[i]);
    QString path;
    ASSERT_EQ(wnd->CapPic(0, Q(dir.File("shots")), &path), 1);
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    const double here = MeanDifference(shot, FfmpegRgb(yuv, wanted[i], w, h));
    EXPECT_LT(here, 3.0);
    for (int m : {wanted[i] - 1, wanted[i] + 1})
      EXPECT_LT(here, MeanDifference(shot, FfmpegRgb(yuv, m, w, h))) << "against frame " << m;
  }
}

namespace {

// Three recordings in step play to their ends; a seek into the middle then
// takes every window there and each plays on in step, none faster than its
// recording (only an upper bound on the pace: a loaded machine is slower).
TEST_F(DlgShowEngine, SyncSeekAfterAllEndedTakesEveryWindowBackInStep) {
  // 3 s each: 75 pictures 40 ms apart, all from 10:00:00.
  const int kTotal = 75;
  ASSERT_TRUE(area->SetPlayWndNum(4));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(OpenAndPlay(i, WriteRecording(dir, "s" + std::to_string(i) + ".rec", 7, 40, 10, 0, 5)));
  ASSERT_TRUE(area->StartSyncPlay());
  ASSERT_TRUE(WaitFor([&]() { return !area->IsSyncActive(0) && !area->IsSyncActive(1) && !area->IsSyncActive(2); },
                      30000));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(area->GetPlayWnd(i)->GetCurrentFrameNum(), kTotal - 1) << i;
  // 10:00:01 of the set's 10:00:00 to 10:00:02 (whole seconds): the middle.
  const double daySeconds = 23 * 3600 + 59 * 60 + 59;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(area->SetSyncPlayPrecent((10 * 3600 + 1) / daySeconds));
  int seekFrame[3];
  for (int i = 0; i < 3; ++i) {
    CPlayWnd* w = area->GetPlayWnd(i);
    seekFrame[i] = w->GetCurrentFrameNum();
    EXPECT_TRUE(area->IsSyncActive(i)) << i;
    EXPECT_EQ(w->GetPlayState(), 1) << i;
    EXPECT_NEAR(seekFrame[i], kTotal / 2, 2) << i;
  }
  for (int i = 0; i < 3; ++i) {
    CPlayWnd* w = area->GetPlayWnd(i);
    EXPECT_TRUE(WaitFor([&]() { return w->GetCurrentFrameNum() >= seekFrame[i] + 10; })) << i << " stays put";
    const double due = clock.elapsed() / 40.0;
    EXPECT_LE(w->GetCurrentFrameNum() - seekFrame[i], due * 1.5 + 3) << i << " runs ahead of its pace";
  }
  for (int i = 1; i < 3; ++i)
    EXPECT_NEAR(area->GetPlayWnd(i)->GetCurrentFrameNum(), area->GetPlayWnd(0)->GetCurrentFrameNum(), 3) << i;
}

}  // namespace
