// The panorama dialog's views as a user drives them, through the real engine
// under Xvfb: every mounting and display mode shows pictures without a
// refused fisheye call, and the PTZ buttons move the selected view, playing
// and paused. Pictures are read back from the views' windows.
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DialogFixture.h"

namespace {

QString Clip() { return QString(SUITE_FIXTURE_DIR) + "/sweepview/fisheye.ts"; }

QStringList* g_log = nullptr;
void Collect(QtMsgType, const QMessageLogContext&, const QString& m) {
  if (g_log) g_log->append(m);
}

// Grey levels of a window as shown on the screen.
struct Grey {
  int w = 0, h = 0;
  std::vector<int> v;
  int At(int x, int y) const { return v[size_t(y) * w + x]; }
};

Grey Shot(QWidget* w) {
  const QImage img =
      QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  Grey g{img.width(), img.height(), {}};
  g.v.resize(size_t(g.w) * g.h);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) g.v[size_t(y) * g.w + x] = qGray(img.pixel(x, y));
  return g;
}

double Spread(const Grey& g) {
  if (g.v.empty()) return 0;
  double s = 0, q = 0;
  for (int p : g.v) s += p, q += double(p) * p;
  const double m = s / g.v.size();
  return std::sqrt(std::max(0.0, q / g.v.size() - m * m));
}

double MeanDiff(const Grey& a, const Grey& b) {
  if (a.w != b.w || a.h != b.h || a.v.empty()) return 255;
  double d = 0;
  for (size_t i = 0; i < a.v.size(); ++i) d += std::abs(a.v[i] - b.v[i]);
  return d / a.v.size();
}

// The shift (dx, dy) for which after(x, y) best matches before(x + dx, y + dy):
// the way the content moved is (-dx, -dy).
void BestShift(const Grey& before, const Grey& after, int* dx, int* dy) {
  const int range = 70, mx = 72, my = 40;
  double best = 1e18;
  *dx = *dy = 0;
  for (int sy = -range; sy <= range; sy += 2)
    for (int sx = -range; sx <= range; sx += 2) {
      double sad = 0;
      int n = 0;
      for (int y = my; y < after.h - my; y += 3)
        for (int x = mx; x < after.w - mx; x += 3) {
          const int bx = x + sx, by = y + sy;
          if (bx < 0 || by < 0 || bx >= before.w || by >= before.h) continue;
          sad += std::abs(after.At(x, y) - before.At(bx, by));
          ++n;
        }
      if (n > 200 && sad / n < best) {
        best = sad / n;
        *dx = sx;
        *dy = sy;
      }
    }
}

class DialogViews : public DialogFixture {
 protected:
  void SetUp() override {
    g_log = &log;
    qInstallMessageHandler(Collect);
    Start(Clip(), dir.path(), 0);
  }
  void TearDown() override {
    DialogFixture::TearDown();
    qInstallMessageHandler(nullptr);
    g_log = nullptr;
  }
  QStringList Failures() const {
    QStringList out;
    for (const QString& l : log)
      if (l.contains("Fail") && l.contains("FEC")) out << l;
    return out;
  }
  // The views the grid holds now.
  std::vector<int> Shown() {
    std::vector<int> out;
    for (int v = 0; v < 12; ++v)
      if (Grid()->indexOf(Cell(v)) >= 0) out.push_back(v);
    return out;
  }
  // Waits until every shown view has a picture and the pictures have settled;
  // the views' pictures side by side.
  bool Settled(std::vector<Grey>* pictures) {
    std::vector<Grey> last;
    for (int i = 0; i < 60; ++i) {
      QTest::qWait(100);
      std::vector<Grey> now;
      bool drawn = true;
      for (int v : Shown()) {
        now.push_back(Shot(View(v)));
        drawn = drawn && Spread(now.back()) > 12;
      }
      bool same = drawn && now.size() == last.size();
      for (size_t k = 0; same && k < now.size(); ++k) same = MeanDiff(now[k], last[k]) < 0.5;
      if (same) {
        *pictures = now;
        return true;
      }
      last = now;
    }
    *pictures = last;
    return false;
  }
  void Pause() {
    QTest::mouseClick(B("m_btnPlayPlayPause"), Qt::LeftButton);
  }
  QStringList log;
  QTemporaryDir dir;
};

struct Mounting {
  const char* button;
  std::vector<const char*> modes;
};

TEST_F(DialogViews, EveryMountingAndModeShowsItsViewsWithoutARefusedCall) {
  QTest::qWait(500);
  Pause();  // still pictures: each mode's views are compared with the others'
  const std::vector<Mounting> mountings = {
      {"m_btnCeiling",
       {"m_btnCeilingViewSource", "m_btnCeilingView_2P180", "m_btnCeilingView_1P360", "m_btnCeilingView_1P_PTZ",
        "m_btnCeilingView_1P_3PTZ", "m_btnCeilingView_1P_6PTZ", "m_btnCeilingView_1P_8PTZ", "m_btnCeilingView_2PTZ",
        "m_btnCeilingView_4PTZ", "m_btnCeilingView_1O_3PTZ", "m_btnCeilingView_1O_8PTZ"}},
      {"m_btnWall",
       {"m_btnWallViewSource", "m_btnWallView_1P", "m_btnWallView_1P_3PTZ", "m_btnWallView_1P_8PTZ",
        "m_btnWallView_4PTZ", "m_btnWallView_1O_3PTZ", "m_btnWallView_1O_8PTZ"}},
      {"m_btnFloor",
       {"m_btnFloorViewSource", "m_btnFloorView_2P180", "m_btnFloorView_1P360", "m_btnFloorView_1P_PTZ",
        "m_btnFloorView_1P_3PTZ", "m_btnFloorView_1P_6PTZ", "m_btnFloorView_1P_8PTZ", "m_btnFloorView_4PTZ",
        "m_btnFloorView_1O_3PTZ", "m_btnFloorView_1O_8PTZ"}},
  };
  const QString shots = QString(SUITE_TEST_BIN_DIR) + "/artefacts/sweepview-modes";
  QDir().mkpath(shots);
  for (const Mounting& m : mountings) {
    if (std::string(m.button) != "m_btnCeiling") QTest::mouseClick(B(m.button), Qt::LeftButton);
    std::vector<Grey> seen;  // the whole play area of each mode
    for (const char* mode : m.modes) {
      QTest::mouseClick(B(mode), Qt::LeftButton);
      std::vector<Grey> pictures;
      EXPECT_TRUE(Settled(&pictures)) << m.button << " " << mode << ": a view without a picture";
      QGuiApplication::primaryScreen()
          ->grabWindow(W("m_widgetPlayDlg")->winId())
          .save(shots + "/" + m.button + "-" + mode + ".png");
      const Grey area = Shot(W("m_widgetPlayDlg"));
      for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_GT(MeanDiff(area, seen[k]), 2.0) << m.button << " " << mode << " looks like mode " << m.modes[k];
      seen.push_back(area);
    }
  }
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join("\n").toStdString();
}

// Pan and tilt at their highest; each direction ten times, then both zoom
// buttons, on PTZ window 0 of the ceiling's 4-PTZ mode.
void DriveButtons(QWidget* view, bool paused) {
  struct Dir {
    const char* button;
    int sx, sy;  // the way the view turns: its content moves the other way
  };
  const Dir dirs[] = {{"m_btnRight", 1, 0},    {"m_btnLeft", -1, 0},    {"m_btnDown", 0, 1},
                      {"m_btnUp", 0, -1},      {"m_btnRightDown", 1, 1}, {"m_btnLeftUp", -1, -1},
                      {"m_btnRightUp", 1, -1}, {"m_btnLeftDown", -1, 1}};
  auto changedWithin200ms = [&](const Grey& before) {
    for (int i = 0; i < 10; ++i) {
      QTest::qWait(20);
      if (MeanDiff(Shot(view), before) > 1.0) return true;
    }
    return false;
  };
  for (const Dir& d : dirs) {
    QTest::qWait(150);
    const Grey start = Shot(view);
    for (int click = 0; click < 10; ++click) {
      const Grey before = Shot(view);
      QTest::mouseClick(view->window()->findChild<QPushButton*>(d.button), Qt::LeftButton);
      EXPECT_TRUE(changedWithin200ms(before)) << d.button << " click " << click << (paused ? " paused" : " playing");
    }
    QTest::qWait(150);
    int dx = 0, dy = 0;
    BestShift(start, Shot(view), &dx, &dy);
    const char* state = paused ? " paused" : " playing";
    // Along an axis not asked for, the view may only drift a little (the
    // perspective bends the content) next to its move along the other.
    const int moved = std::max(std::abs(dx), std::abs(dy));
    if (d.sx) {
      EXPECT_GT(dx * d.sx, 10) << d.button << " dx " << dx << state;
    } else {
      EXPECT_LT(std::abs(dx) * 2, moved) << d.button << " dx " << dx << " dy " << dy << state;
    }
    if (d.sy) {
      EXPECT_GT(dy * d.sy, 10) << d.button << " dy " << dy << state;
    } else {
      EXPECT_LT(std::abs(dy) * 2, moved) << d.button << " dx " << dx << " dy " << dy << state;
    }
  }
  for (const char* zoom : {"m_btnEnlarge", "m_btnShrink"}) {
    QTest::qWait(150);
    const Grey before = Shot(view);
    QTest::mouseClick(view->window()->findChild<QPushButton*>(zoom), Qt::LeftButton);
    EXPECT_TRUE(changedWithin200ms(before)) << zoom << (paused ? " paused" : " playing");
  }
}

TEST_F(DialogViews, DirectionAndZoomButtonsMoveTheSelectedView) {
  QTest::mouseClick(B("m_btnCeilingView_4PTZ"), Qt::LeftButton);
  std::vector<Grey> pictures;
  Settled(&pictures);
  QTest::mouseClick(View(0), Qt::LeftButton, {}, QPoint(5, 5));  // selects PTZ window 0
  ASSERT_TRUE(B("m_btnRight")->isEnabled());
  for (const char* s : {"m_sliderPanSpeed", "m_sliderTiltSpeed"}) {
    QSlider* slider = W<QSlider>(s);
    slider->setValue(slider->maximum());
  }
  DriveButtons(View(0), false);
  Pause();
  DriveButtons(View(0), true);
  EXPECT_TRUE(Failures().isEmpty()) << Failures().join("\n").toStdString();
}

}  // namespace
