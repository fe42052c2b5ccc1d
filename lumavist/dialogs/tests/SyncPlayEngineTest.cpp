// A synchronised run of two recordings played by two play windows through
// the engine, under Xvfb: both bars on the timeline, the pointer following
// the play position, and a drag on the ruler locating both windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "DialogTestSupport.h"
#include "RecordingFiles.h"
#include "playwnd.h"
#include "syncplaymainwnd.h"
#include "syncplayprogressdlg.h"
#include "syncplayruler.h"

namespace {

// Writes two recordings that start one second apart, plays each in its own window and feeds the
// first window's time to the timeline from a timer. The timer is then stopped, the bars are
// searched by colour and the pointer is dragged along the ruler. The timeline answers the drop
// with a signal, whose handler turns the absolute time into an offset for each window. Playback
// and timer need a running event loop, so every wait for progress polls through it.
bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    // qWait runs the event loop between two looks at the condition; a plain sleep would keep the
    // player timer from firing.
    QTest::qWait(10);
  }
  return true;
}

// Wraps the same clip in a group stream that starts at 10:00 plus startSecond, so two files differ
// in their clock alone. The day stays at the BuildOptions default, which the expected label text
// relies on.
std::string WriteRecording(gs::TempDir& dir, const char* name, int startSecond) {
  const std::vector<gs::AccessUnit> aus = gs::SplitAccessUnits(
      gs::ReadFile(std::string(SUITE_FIXTURE_DIR) + "/lumavist_fileinfo/clip.264"));
  gs::BuildOptions o;
  o.width = 176;
  o.height = 144;
  o.start.hour = 10;
  o.start.minute = 0;
  o.start.second = startSecond;
  const gs::Bytes stream = gs::BuildH264GroupStream(aus, o).stream;
  const std::string path = dir.File(name);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the path is handed out.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  return path;
}

// Fixed answers are enough here: window 0 stays selected, so the first recording has the
// highlighted bar.
struct Main : SyncPlayMainWnd {
  int GetSelWndIndex() override { return 0; }
  int GetPlayState() override { return 1; }
  bool On_PlayOrPause() override { return true; }
  bool IsSyncPlay() override { return true; }
};

class Timeline : public SyncPlayProgressDlg {
 public:
  using SyncPlayProgressDlg::m_nRulerWidth;
  using SyncPlayProgressDlg::m_pixBars;
  using SyncPlayProgressDlg::m_pLabelPlayPosSysTime;
  using SyncPlayProgressDlg::m_pLabelPointer;
  using SyncPlayProgressDlg::m_pScrollAreaRuler;
  using SyncPlayProgressDlg::m_pScrollAreaTimes;
  using SyncPlayProgressDlg::m_pSliderRulerScale;
};

// Works on a copy, so callers can pass a const time whatever the helper does with its argument.
int64_t Ms(const VCX_SYSTEM_TIME& t) {
  VCX_SYSTEM_TIME c = t;
  return int64_t(CPlayHelper::GetGlobalTimeStamp(&c));
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(SyncPlayEngine, TwoRecordingsShowMoveAndLocate) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
  dialogtest::UseLanguage(2);
  gs::TempDir dir;
  const QString paths[2] = {QString::fromStdString(WriteRecording(dir, "cam1.orv", 0)),
                            QString::fromStdString(WriteRecording(dir, "cam2.orv", 1))};
  std::vector<WND_FILE_INFO_SYNC> files;
  std::unique_ptr<CPlayWnd> wnds[2];
  for (int i = 0; i < 2; ++i) {
    WND_FILE_INFO_SYNC f;
    f.nWndIndex = i;
    f.strFilePath = paths[i];
    ASSERT_TRUE(CPlayHelper::GetFileGlobalTimeRange(paths[i], &f.stFileTime)) << i;
    files.push_back(f);
    wnds[i] = std::make_unique<CPlayWnd>(i);
    wnds[i]->resize(176, 144);
    wnds[i]->move(200 * i, 400);
    wnds[i]->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnds[i].get()));
    ASSERT_TRUE(wnds[i]->OpenFile(paths[i], QString()));
    f.nPort = wnds[i]->GetPort();
  }
  EXPECT_EQ(files[0].stFileTime.stStart.dwHour, 10);
  EXPECT_EQ(files[1].stFileTime.stStart.dwSec, 1);

  Main main;
  Timeline t;
  ASSERT_TRUE(t.SetMainWnd(&main));
  ASSERT_TRUE(t.Init());
  t.resize(1100, SyncPlayProgressDlg::kHeight);
  t.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
  FILE_INFO_SYNC first = files[0].stFileTime, last = files[1].stFileTime;
  ASSERT_TRUE(t.UpdateFileBars(files, &first, &last));
  t.m_pSliderRulerScale->setValue(50);  // 30000 px: seconds become visible

  // The main window's player timer, faster.
  int ticks = 0;
  QTimer timer;
  // The timer is declared after all that this lambda refers to, so it is destroyed before any of
  // it.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    VCX_SYSTEM_TIME now{};
    // Only a time with a year is passed on and counted, so ticks > 0 means that a real position
    // has been reached.
    if (wnds[0]->GetCurGlobalTime(&now) && now.dwYear > 0) {
      t.SetPlayPos(&now);
      ++ticks;
    }
  });
  timer.start(100);
  for (auto& w : wnds) ASSERT_TRUE(w->PlayNotSync(false));
  const QString startText = QStringLiteral("2026/12/15 10:00:00");
  ASSERT_TRUE(WaitFor([&] { return ticks > 0; }));
  ASSERT_TRUE(WaitFor([&] {
    // The text has fixed-width fields from year to second, so comparing strings compares times;
    // the prefix then caps the position at 10:00:09.
    return t.m_pLabelPlayPosSysTime->text() > startText &&
           t.m_pLabelPlayPosSysTime->text().startsWith(QStringLiteral("2026/12/15 10:00:0"));
  })) << t.m_pLabelPlayPosSysTime->text().toStdString();
  const QImage shot = t.grab().toImage();
  QDir().mkpath((QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/lumavist_dialog_screenshots")));
  shot.save((QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/lumavist_dialog_screenshots/syncplay_engine_run.png")));
  // Without this a late tick could shift the pointer between reading its place and pressing it.
  timer.stop();
  for (auto& w : wnds) w->Pause();

  // Both bars: the selected window's lighter one, then the other.
  const QImage bars = t.m_pixBars.toImage();
  int lit = 0, plain = 0;
  // The whole width is searched because a day on 30000 px gives a second about 0.35 px, so a short
  // bar is very narrow.
  for (int x = 0; x < bars.width(); ++x) {
    lit += bars.pixel(x, 16) == syncruler::kHighlightColour;
    plain += bars.pixel(x, 33 + 16) == syncruler::kBarColour;
  }
  EXPECT_GE(lit, 1);
  EXPECT_GE(plain, 1);

  // Drag the pointer to 10:00:02 and let go: both windows go there.
  VCX_SYSTEM_TIME target = files[0].stFileTime.stStart;
  target.dwSec = 2;
  target.dwMilliSec = 0;
  VCX_SYSTEM_TIME begin = syncruler::RangeBegin(first), end = syncruler::RangeEnd(last);
  double fraction = 0;
  ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&target, fraction, &begin, &end));
  const QPoint r = t.m_pScrollAreaRuler->mapTo(&t, QPoint(0, 0));
  const int hscroll = t.m_pScrollAreaTimes->horizontalScrollBar()->value();
  // One pixel is 2.88 s. The target lies near 12500.8, so rounding up lands under a second late,
  // while rounding down would be about two seconds early and miss the 1500 ms tolerance below.
  const QPoint drop = r + QPoint(int(std::ceil(fraction * t.m_nRulerWidth)) - hscroll, 10);
  ASSERT_GT(drop.x(), r.x());
  ASSERT_LT(drop.x(), r.x() + t.m_pScrollAreaRuler->width());

  std::vector<double> located;
  QObject::connect(&t, &SyncPlayProgressDlg::Sig_SyncPlayLocate, [&](double f, VCX_SYSTEM_TIME* at) {
    located.push_back(f);
    // What the display area does: every window to that absolute time.
    for (int i = 0; i < 2; ++i) {
      VCX_SYSTEM_TIME b = files[size_t(i)].stFileTime.stStart;
      // A drop at 10:00:02 gives about 2000 ms for the first window and 1000 ms for the second; a
      // time before a recording's start becomes 0.
      const int64_t offset = Ms(*at) - Ms(b);
      wnds[i]->SetPlayedTimeEx(int(qMax<int64_t>(0, offset)));
    }
    return true;
  });
  Mouse(&t, QEvent::MouseButtonPress, t.m_pLabelPointer->pos() + QPoint(7, 5), Qt::LeftButton, Qt::LeftButton);
  Mouse(&t, QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_NEAR(located[0], fraction, 1.0 / t.m_nRulerWidth * 2);
  for (auto& w : wnds) w->PlayNotSync(false);
  for (int i = 0; i < 2; ++i) {
    // Declared outside the lambda so that a timeout can print the last time read.
    VCX_SYSTEM_TIME now{};
    EXPECT_TRUE(WaitFor([&] {
      return wnds[i]->GetCurGlobalTime(&now) && std::llabs(Ms(now) - Ms(target)) < 1500;
    })) << i << " at " << now.dwHour << ":" << now.dwMin << ":" << now.dwSec << "." << now.dwMilliSec;
  }
  for (auto& w : wnds) w->Close();
}
