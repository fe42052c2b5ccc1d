// The preview picture as the X server shows it, against FFmpeg's decode of
// the pictures the recording was made of: after a mark moves into the middle
// of a group of pictures, the window shows the picture at the mark, and the
// preview plays from there.
#include <QProcess>

#include "SnipperDlgTestSupport.h"

using namespace snippertest;
using A = SnipperDlgTestAccess;

namespace {

// Every fifth picture of the x264 fixture behind ten.mpg, scaled to a size:
// one decode, kept for the size.
const std::vector<QImage>& SourcePictures(QSize size) {
  static QSize madeFor;
  static std::vector<QImage> pictures;
  if (madeFor == size) return pictures;
  madeFor = size;
  pictures.clear();
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-i", Fixture("pic.264"), "-vf",
                     QString("select=not(mod(n\\,5)),scale=%1:%2").arg(size.width()).arg(size.height()),
                     "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  if (!p.waitForFinished(120000)) return pictures;
  const QByteArray rgb = p.readAllStandardOutput();
  const int bytes = size.width() * size.height() * 3;
  for (int at = 0; bytes > 0 && at + bytes <= rgb.size(); at += bytes)
    pictures.push_back(QImage(reinterpret_cast<const uchar*>(rgb.constData() + at), size.width(), size.height(),
                              size.width() * 3, QImage::Format_RGB888)
                           .copy());
  return pictures;
}

double Difference(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (a.width() * a.height());
}

// The picture of the source, among every fifth one, nearest to what the
// display shows (the picture fills the display).
int ShownPicture(QWidget* display) {
  const QImage shown = ScreenOf(display).convertToFormat(QImage::Format_RGB888);
  int best = -1;
  double bestDiff = 1e18;
  const std::vector<QImage>& pictures = SourcePictures(shown.size());
  if (pictures.size() != 50) return -2;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const double d = Difference(shown, pictures[i]);
    if (d < bestDiff) {
      bestDiff = d;
      best = int(i) * 5;
    }
  }
  return best;
}

}  // namespace

TEST_F(SnipperTest, ThePictureFollowsEachMarkAndThePreviewStartsAtTheStartMark) {
  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  QWidget* display = A::Display(d());
  // The engine draws on its own threads: the picture is waited for.
  auto shows = [&](int picture) { return WaitFor([&] { return ShownPicture(display) == picture; }, 10000); };
  EXPECT_TRUE(shows(0));
  // Key pictures every 1.2 s: 3 s lies in the group of 2.4 s (picture 60).
  ASSERT_TRUE(dlg->On_CutProgressChangeValue(true, 3));
  EXPECT_TRUE(shows(75)) << ShownPicture(display);
  ASSERT_TRUE(dlg->On_CutProgressChangeValue(false, 7));
  EXPECT_TRUE(shows(175)) << ShownPicture(display);
  Screenshot(dlg.get(), "end_mark_7s.png");
  // The preview plays from the start mark (nothing before it is shown) and,
  // stopped, goes back to it.
  ASSERT_TRUE(dlg->On_Preview());
  const int playing = ShownPicture(display);
  EXPECT_GE(playing, 75);
  EXPECT_LE(playing, 175);
  ASSERT_TRUE(dlg->On_Preview());
  EXPECT_TRUE(shows(75)) << ShownPicture(display);
}
