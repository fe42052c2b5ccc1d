// The panorama view control over the real engine and fisheye renderer: a
// fisheye recording opened in each mounting type, its views created and
// drawn into X windows, and snapshots that FFmpeg decodes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "FileVidcore.h"
#include "PanoramaControl.h"
#include "PlayControl.h"

namespace {

// Runs the playing code against the real engine on an X display and judges it by screen pixels and
// decoded files. For each of three mounting types, Screen supplies native windows and a
// CPanoramaControl gets their handles, opens the clip and steps through the display kinds that the
// mounting offers. Shows and ViewsOf say which views and correction types to expect. Playback runs
// alongside the test, so its progress is polled through WaitFor. A second test captures whole
// pictures directly through CFileVidcore.
QString Clip() { return QString(SUITE_FIXTURE_DIR) + "/sweepview/fisheye.ts"; }

// Polls cond about every 50 ms for up to 20 seconds and handles Qt events before each try, so
// windows keep responding while the engine works. A condition that stays false ends in a false
// result and not in an endless loop.
bool WaitFor(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A native window that Qt never paints: the engine draws into it.
class VideoWindow : public QWidget {
 public:
  VideoWindow(QWidget* parent, int x, int y, int w, int h) : QWidget(parent) {
    // A native window has its own X window id to hand to the engine. Painting on screen with a
    // null paint engine, no background and an empty paintEvent keeps Qt from drawing over the
    // video.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(x, y, w, h);
  }
  QPaintEngine* paintEngine() const override { return nullptr; }
  HWND Handle() { return static_cast<HWND>(winId()); }
  // Share of pixels that are not near black.
  double Lit() {
    // The pixels are read from the screen because Qt keeps no copy of what the engine draws. A
    // failed grab counts as 0, so a polling caller simply tries again.
    const QImage img = QGuiApplication::primaryScreen()->grabWindow(winId()).toImage();
    if (img.isNull()) return 0;
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) lit += qGray(img.pixel(x, y)) > 40;
    return double(lit) / (img.width() * img.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

// Width and height of a picture file as FFmpeg decodes it; 0 when it does not.
QSize Decoded(const QString& path) {
  const QString cmd = "ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "'";
  FILE* f = popen(cmd.toLocal8Bit().constData(), "r");
  int w = 0, h = 0;
  if (f) {
    if (std::fscanf(f, "%d,%d", &w, &h) != 2) w = h = 0;
    pclose(f);
  }
  // Probing reads only the size of the stream, so the file is then decoded in full with the output
  // thrown away. Errors are redirected into the pipe, and one line of them or a non-zero exit
  // makes the result an invalid QSize.
  const QString decode = "ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1";
  FILE* d = popen(decode.toLocal8Bit().constData(), "r");
  char line[256];
  bool errors = false;
  while (d && std::fgets(line, sizeof line, d)) errors = true;
  if (d && pclose(d) != 0) errors = true;
  return errors ? QSize() : QSize(w, h);
}

struct Screen {
  // top has to be declared before the windows: members are destroyed in reverse order, so the
  // unique_ptrs delete the child windows first and each leaves its parent. If top went first, Qt
  // would delete the children and the unique_ptrs would delete them again.
  QWidget top;
  std::unique_ptr<VideoWindow> play, fisheye, panorama, half, ptz[8];
  Screen() {
    top.setGeometry(0, 0, 700, 420);
    play.reset(new VideoWindow(&top, 0, 0, 128, 128));
    fisheye.reset(new VideoWindow(&top, 130, 0, 160, 160));
    panorama.reset(new VideoWindow(&top, 292, 0, 400, 100));
    half.reset(new VideoWindow(&top, 292, 102, 400, 100));
    // The PTZ windows form two rows of four. Window 5 has column 5 % 4 = 1 and row 5 / 4 = 1, so
    // it sits at x = 100 and y = 288.
    for (int i = 0; i < 8; ++i) ptz[i].reset(new VideoWindow(&top, 2 + 98 * (i % 4), 210 + 78 * (i / 4), 96, 72));
    top.show();
    QApplication::processEvents();
  }
  VideoWindow* Of(int view) {
    if (view < 8) return ptz[view].get();
    return view == 8 ? fisheye.get() : view == 9 ? panorama.get() : half.get();
  }
};

bool Shows(int place, int kind) {
  // Place 3 offers every kind, place 2 all but 7, and place 1 goes by the list in the next
  // statement, so Shows(1, 3) is false.
  if (place != 1) return !(place == 2 && kind == 7);  // the floor offers all but 7
  return kind == 0 || kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 9 || kind == 10;
}

// The views of a display kind and their correction types.
std::vector<std::pair<int, int>> ViewsOf(int place, int kind) {
  static const std::vector<int> ptz[11] = {{}, {}, {}, {0}, {5, 6, 7}, {0, 1, 2, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7},
                                           {0, 2}, {0, 2, 4, 6}, {5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}};
  static const int view[11] = {8, 10, 9, 9, 9, 9, 9, 8, 8, 8, 8};
  std::vector<std::pair<int, int>> out;
  if (place == 1 && !Shows(1, kind)) return out;
  // PTZ views come first with type 0x100, then the main view with 0, 0x300 or 0x200 for view 8, 9
  // or 10. Kind 3 gives {0, 0x100} and {9, 0x300}.
  for (int w : ptz[kind]) out.push_back({w, 0x100});
  out.push_back({view[kind], view[kind] == 8 ? 0 : view[kind] == 9 ? 0x300 : 0x200});
  return out;
}

class RealVidcore : public ::testing::TestWithParam<int> {};

TEST_P(RealVidcore, RecordingOpensAndEveryKindCreatesItsViews) {
  const int place = GetParam();
  Screen s;
  CPanoramaControl c;
  ASSERT_TRUE(c.InitPanoramaControl());
  ASSERT_TRUE(c.SetFisheyeWnd(s.fisheye->Handle()));
  ASSERT_TRUE(c.SetPanoramaWnd(s.panorama->Handle()));
  ASSERT_TRUE(c.Set180Wnd(s.half->Handle()));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(c.SetPTZWnd(i, s.ptz[i]->Handle()));
  ASSERT_TRUE(c.OpenFile(Clip(), false, QByteArray()));
  ASSERT_TRUE(c.Play(s.play->Handle()));
  ASSERT_TRUE(c.EnableFEC());
  int w = 0, h = 0;
  // The size is polled because decoding goes on while the test runs; w and h start at 0 and have
  // to become those of the clip.
  ASSERT_TRUE(WaitFor([&] { return c.GetPictureSize(&w, &h) && w == 256 && h == 256; }));

  for (int kind = 0; kind <= 10; ++kind) {
    if (!Shows(place, kind)) continue;
    SCOPED_TRACE("kind " + std::to_string(kind));
    ASSERT_TRUE(c.ChangeView(place, kind));
    const tagCycleParam circle{0.0f, 1.0f, 0.0f, 1.0f};
    EXPECT_TRUE(c.SetCircleParam(place, kind, &circle));
    for (const auto& v : ViewsOf(place, kind)) {
      const int sub = c.GetPortByView(place, v.first);
      ASSERT_GE(sub, 1) << "view " << v.first;
      tagFECParam p{};
      ASSERT_TRUE(c.PlayControl()->FEC_GetParam(sub, &p));
      // The parameter combines both parts in one number: place 2 with a PTZ view is 2 + 0x100 =
      // 0x102.
      EXPECT_EQ(p.nPlaceAndCorrect, uint32_t(place + v.second)) << "view " << v.first;
      // For PTZ views, the position the control reports must match what the engine holds for the
      // same sub-port.
      if (v.second == 0x100) {
        float xy[2];
        ASSERT_TRUE(c.GetPTZPosition(place, v.first, xy));
        EXPECT_FLOAT_EQ(p.stPTZParam.fValue1, xy[0]);
        EXPECT_FLOAT_EQ(p.stPTZParam.fValue2, xy[1]);
      }
    }
  }

  // The kinds with eight PTZ windows on screen: every view of them gets a
  // picture (the panorama in kind 6, the fisheye in kind 10).
  for (const int kind : {6, 10}) {
    ASSERT_TRUE(c.ChangeView(place, kind));
    for (const auto& v : ViewsOf(place, kind)) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " view " + std::to_string(v.first));
      EXPECT_TRUE(WaitFor([&] {
        // Each try refreshes first and then asks for more than 30 percent of the window to be lit,
        // so a black or barely drawn view fails.
        c.RefreshPlay();
        return s.Of(v.first)->Lit() > 0.3;
      }));
    }
    const QString shot = QString(SUITE_TEST_BIN_DIR) + "/sweepview_views_" + QString::number(place) + "_" +
                         QString::number(kind) + ".png";
    QGuiApplication::primaryScreen()->grabWindow(s.top.winId()).save(shot);
  }

  // Snapshots: the whole picture through the play port, one view through its sub-port.
  QTemporaryDir dir;
  const QString whole = dir.path() + "/whole.bmp", ptz = dir.path() + "/ptz.jpg", fish = dir.path() + "/fish.bmp";
  // Kind 10 is still active from the loop above, so views 3 and 8 have sub-ports to capture from,
  // while view 11 stands for the whole picture.
  ASSERT_TRUE(c.Capture(place, 11, 1, QFile::encodeName(whole).constData()));
  EXPECT_EQ(Decoded(whole), QSize(256, 256));
  ASSERT_TRUE(c.Capture(place, 3, 0, QFile::encodeName(ptz).constData()));
  EXPECT_TRUE(Decoded(ptz).isValid());
  ASSERT_TRUE(c.Capture(place, 8, 1, QFile::encodeName(fish).constData()));
  EXPECT_TRUE(Decoded(fish).isValid());
}

INSTANTIATE_TEST_SUITE_P(Mountings, RealVidcore, ::testing::Values(1, 2, 3));

TEST(RealVidcoreCapture, WholePictureBufferAndFile) {
  QWidget top;
  top.setGeometry(0, 0, 256, 256);
  VideoWindow window(&top, 0, 0, 256, 256);
  top.show();
  CFileVidcore f;
  ASSERT_TRUE(f.OpenFile(Clip(), 0, false, nullptr));
  ASSERT_TRUE(f.Play(window.Handle()));
  int w = 0, h = 0;
  ASSERT_TRUE(WaitFor([&] { return f.GetPictureSize(&w, &h) && w == 256; }));
  QTemporaryDir dir;
  const QString bmp = dir.path() + "/a.bmp", jpg = dir.path() + "/a.jpg";
  // The first capture is retried until it succeeds, since a known picture size does not yet mean
  // that a picture can be fetched. The JPEG that follows needs no wait.
  ASSERT_TRUE(WaitFor([&] { return f.CaptureToFile(1, QFile::encodeName(bmp).constData()); }));
  EXPECT_EQ(f.CaptureBufferCapacity(), 256u * 256u * 10u);
  EXPECT_EQ(Decoded(bmp), QSize(256, 256));
  ASSERT_TRUE(f.CaptureToFile(0, QFile::encodeName(jpg).constData()));
  EXPECT_EQ(Decoded(jpg), QSize(256, 256));
}

}  // namespace
