// Snipper's window under Xvfb in English and in Chinese, kept as artefacts
// (tests/artefacts/snipper/): every page, the preview, the clipping page, both
// results and every message box; and the first picture shown, compared with
// FFmpeg's decode of the file's first frame scaled to the surface.
#include <QProcess>
#include <cmath>

#include "SnipperDlgTestSupport.h"

using namespace snippertest;
using A = SnipperDlgTestAccess;

namespace {

// FFmpeg's first picture of the fixture scaled to w x h.
QImage ReferenceFirstPicture(int w, int h) {
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", Fixture("pic.264"), "-frames:v", "1", "-vf",
                     QStringLiteral("scale=%1:%2:flags=neighbor").arg(w).arg(h), "-f", "rawvideo", "-pix_fmt",
                     "rgb24", "-"});
  p.waitForFinished(60000);
  const QByteArray rgb = p.readAllStandardOutput();
  if (rgb.size() != w * h * 3) return QImage();
  return QImage(reinterpret_cast<const uchar*>(rgb.constData()), w, h, w * 3, QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}

double Psnr(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 0;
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

}  // namespace

class SnipperScreens : public SnipperTest, public ::testing::WithParamInterface<int> {};

TEST_P(SnipperScreens, EveryPageAndMessage) {
  const int language = GetParam();
  const QString lang = language == 1 ? QStringLiteral("zh") : QStringLiteral("en");
  Make(language);
  // Away from where the other tests put their windows: the pictures are taken
  // from the screen, which other test programs on the display share.
  dlg->move(1200, 300);
  QTest::qWait(200);
  auto shot = [&](const char* name) { Screenshot(d(), QStringLiteral("%1-%2.png").arg(lang, QLatin1String(name))); };
  Boxes boxes;
  auto shootBox = [&](const char* name) { boxes.ShootNext(QStringLiteral("%1-box-%2.png").arg(lang, QLatin1String(name))); };

  shot("1-start");
  EXPECT_EQ(A::VisiblePage(d()), 0);
  EXPECT_TRUE(A::StartPage(d())->isVisible());
  EXPECT_EQ(d()->size(), QSize(657, 627));

  shootBox("select-file");
  EXPECT_FALSE(dlg->On_Preview());
  shootBox("less-than-1-second");
  EXPECT_FALSE(dlg->OpenSrcFile(Fixture("len1.mpg")));
  shootBox("invalid-file");
  EXPECT_FALSE(dlg->OpenSrcFile(dir.filePath("missing.mpg")));

  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  // The first picture, paused, fills the surface (drawn by the engine's own
  // thread, so looked for until it is there).
  QWidget* surface = A::Display(d());
  const QRect area(surface->mapTo(d(), QPoint(0, 0)), surface->size());
  QImage shown;
  EXPECT_TRUE(WaitFor([&] {
    shown = ScreenOf(d()).copy(area).convertToFormat(QImage::Format_RGB32);
    return shown.pixel(area.width() / 2, area.height() / 2) != shown.pixel(0, area.height() - 1);
  }, 15000));
  // All 128 rows of the picture fill the surface. The figure is kept with
  // the test's results.
  const QImage reference = ReferenceFirstPicture(area.width(), area.height());
  const double psnr = Psnr(shown, reference);
  RecordProperty("first_picture_psnr_" + lang.toStdString(), std::to_string(psnr));
  EXPECT_GE(psnr, 30.0) << "surface " << area.width() << "x" << area.height();
  shown.save(ArtefactDir() + "/" + lang + "-first-picture-shown.png");
  reference.save(ArtefactDir() + "/" + lang + "-first-picture-ffmpeg.png");

  ASSERT_TRUE(A::SetMarks(d(), 2, 5));
  shot("2-ready-range-2-5");
  ASSERT_TRUE(dlg->On_Preview());
  QTest::qWait(700);
  shot("3-preview");
  ASSERT_TRUE(dlg->On_Preview());

  shootBox("saving-path");
  EXPECT_FALSE(dlg->On_CutBtnClick());
  A::DstEdit(d())->setText(dir.filePath("clip.mp4"));
  Watch().freeBytes = 0;
  shootBox("disk-space");
  EXPECT_FALSE(dlg->On_CutBtnClick());
  Watch().freeBytes = -1;
  Watch().refuseHandles = true;
  shootBox("initialisation");
  EXPECT_FALSE(dlg->On_CutBtnClick());
  Watch().refuseHandles = false;
  ASSERT_TRUE(dlg->On_CutBtnClick());
  ASSERT_TRUE(WaitFor([&] { return A::VisiblePage(d()) == 2; }));
  shot("5-result-success");
  ASSERT_TRUE(dlg->On_CutSuccOK());

  // A long clip, shot while it runs, then stopped.
  ASSERT_TRUE(Open(Fixture("long.mpg")));
  A::DstEdit(d())->setText(dir.filePath("long.mp4"));
  ASSERT_TRUE(dlg->On_CutBtnClick());
  QTest::qWait(50);
  shot("4-clipping");
  ASSERT_TRUE(dlg->On_Stop());

  A::DstEdit(d())->setText(dir.filePath("no/folder/x.mp4"));
  ASSERT_TRUE(Open(Fixture("len2.mpg")));
  ASSERT_TRUE(dlg->On_CutBtnClick());
  ASSERT_TRUE(WaitFor([&] { return A::VisiblePage(d()) == 2; }));
  shot("6-result-failure");

  // Every box was shown in the language asked for, with its title.
  ASSERT_EQ(boxes.seen.size(), 6u);
  const QString hint = language == 1 ? QStringLiteral("提示") : QStringLiteral("Hint");
  for (const Shown& s : boxes.seen) EXPECT_EQ(s.title, hint);
  EXPECT_EQ(boxes.seen[0].text, language == 1 ? QStringLiteral("请先选择文件。") : QStringLiteral("Please select a file first."));
}

INSTANTIATE_TEST_SUITE_P(Languages, SnipperScreens, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 1 ? "Chinese" : "English"; });
