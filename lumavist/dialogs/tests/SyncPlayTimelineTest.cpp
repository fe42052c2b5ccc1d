// The synchronised-playback timelines on Qt's offscreen platform: ruler and
// bars by their pixels, zoom grades and the width cap, the pointer kept in
// view by the scroll bar's real value, dragging to locate, vertical scroll
// snapping, and the full-screen bar's buttons and mask.
#include <gtest/gtest.h>

#include <QBitmap>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <cmath>

#include "DialogTestSupport.h"
#include "skinbutton.h"
#include "syncplaymainwnd.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "syncplayruler.h"

using namespace dialogtest;

namespace {

// Drives the timeline dialog and its full-screen counterpart with made-up recordings, and reads
// the outcome from their pixmaps, labels, scroll bars, masks and signals. FakeMain stands in for
// the main window and supplies the selected window, play state and sync flag, which a test can
// change between steps. A dialog gets its main window first, then Init, a size and show, and only
// then a time range, because the ruler width depends on the laid-out viewport. Most widths are
// chosen so that hours fall on whole pixels: 960 px for a day is 40 px an hour.
struct FakeMain : SyncPlayMainWnd {
  int selected = 0;
  // 1 is playing and 2 is paused, as the full-screen bar's tips show: Pause at 1, Play at 2.
  int state = 1;
  bool sync = true;
  int toggles = 0;
  int GetSelWndIndex() override { return selected; }
  int GetPlayState() override { return state; }
  bool On_PlayOrPause() override {
    ++toggles;
    state = state == 1 ? 2 : 1;
    return true;
  }
  bool IsSyncPlay() override { return sync; }
};

// The braces zero the fields not set below, such as the milliseconds, so equal arguments give
// equal times.
VCX_SYSTEM_TIME At(int day, int h, int m, int s = 0) {
  VCX_SYSTEM_TIME t{};
  t.dwYear = 2026;
  t.dwMonth = 3;
  t.dwDay = day;
  t.dwHour = h;
  t.dwMin = m;
  t.dwSec = s;
  return t;
}

// The window index counts from 0 but the file name from 1, so File(3, ...) is cam4.orv, in step
// with the number the row label shows.
WND_FILE_INFO_SYNC File(int wnd, VCX_SYSTEM_TIME b, VCX_SYSTEM_TIME e) {
  WND_FILE_INFO_SYNC f;
  f.nWndIndex = wnd;
  f.strFilePath = QStringLiteral("/rec/cam%1.orv").arg(wnd + 1);
  f.stFileTime.stStart = b;
  f.stFileTime.stEnd = e;
  return f;
}

// The using declarations open the dialog's inner widgets and pixmaps to the checks without any
// change to the dialog.
class Timeline : public SyncPlayProgressDlg {
 public:
  using SyncPlayProgressDlg::GetViewportWidth;
  using SyncPlayProgressDlg::m_nGradeType;
  using SyncPlayProgressDlg::m_nRulerWidth;
  using SyncPlayProgressDlg::m_pBtnRulerMinus;
  using SyncPlayProgressDlg::m_pBtnRulerPlus;
  using SyncPlayProgressDlg::m_pixBars;
  using SyncPlayProgressDlg::m_pixRuler;
  using SyncPlayProgressDlg::m_pLabelFileName_0;
  using SyncPlayProgressDlg::m_pLabelFileName_1;
  using SyncPlayProgressDlg::m_pLabelFileName_2;
  using SyncPlayProgressDlg::m_pLabelPlayPosSysTime;
  using SyncPlayProgressDlg::m_pLabelPointer;
  using SyncPlayProgressDlg::m_pLabelSyncPlayTitle;
  using SyncPlayProgressDlg::m_pScrollAreaRuler;
  using SyncPlayProgressDlg::m_pScrollAreaTimes;
  using SyncPlayProgressDlg::m_pSliderRulerScale;
  QScrollBar* H() const { return m_pScrollAreaTimes->horizontalScrollBar(); }
  QScrollBar* V() const { return m_pScrollAreaTimes->verticalScrollBar(); }
  // Gives the ruler's top left corner in dialog coordinates. Mouse events go to the dialog, so a
  // ruler pixel x is pressed at RulerAt() + x while the view is not scrolled.
  QPoint RulerAt() const { return m_pScrollAreaRuler->mapTo(const_cast<Timeline*>(this), QPoint(0, 0)); }
};

// A timeline whose bars viewport is exactly `viewport` pixels wide.
void Open(Timeline& t, FakeMain& main, int viewport) {
  // The ASSERT macros need a function that returns void, and a failure ends this helper alone, not
  // the test that called it.
  ASSERT_TRUE(t.SetMainWnd(&main));
  ASSERT_TRUE(t.Init());
  t.resize(viewport + 200, SyncPlayProgressDlg::kHeight);
  t.show();
  QApplication::processEvents();
  // What surrounds the viewport takes a width not known beforehand, so the window grows or shrinks
  // by the difference: a viewport of 950 for a wanted 960 adds 10. The layout may shift again
  // after that, hence up to three rounds.
  for (int i = 0; i < 3 && t.GetViewportWidth() != viewport; ++i) {
    t.resize(t.width() + viewport - t.GetViewportWidth(), t.height());
    QApplication::processEvents();
  }
  ASSERT_EQ(t.GetViewportWidth(), viewport);
}

// Delivers the event at once, so its effects can be checked on the next line. button is the one
// that changed and held those still down: a move has NoButton and LeftButton, a release the
// reverse.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

QString Shots() {
  const QString dir = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts"));
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

TEST(SyncPlayRuler, GradesAndLabels) {
  // Each pair is a zoom value and its grade, taken at both sides of every switch: 3 to 4, 11 to 12
  // and 45 to 46.
  const std::pair<int, int> grades[] = {{1, 0}, {3, 0}, {4, 1}, {11, 1}, {12, 2}, {45, 2}, {46, 3}, {50, 3}};
  for (const auto& g : grades) EXPECT_EQ(syncruler::GradeForScale(g.first), g.second) << g.first;
  QStringList labels[4];
  // Two days give 2 x 24 hours, 2 x 48 half hours and 2 x 144 ten-minute steps. In the five-minute
  // list entry 13 is 65 minutes, 01:05. The 08:00 passed in does not matter, as labels count from
  // midnight.
  ASSERT_TRUE(syncruler::BuildGradeLabels(2, At(31, 8, 0), labels));
  EXPECT_EQ(labels[0].size(), 48);
  EXPECT_EQ(labels[0][47], QStringLiteral("47"));
  ASSERT_EQ(labels[1].size(), 96);
  EXPECT_EQ(labels[1][0], QStringLiteral("00:00:00"));
  EXPECT_EQ(labels[1][1], QStringLiteral("00:30:00"));
  EXPECT_EQ(labels[1][48], QStringLiteral("00:00:00"));  // the next day, over a month end
  EXPECT_EQ(labels[2].size(), 288);
  EXPECT_EQ(labels[3][13], QStringLiteral("01:05:00"));
  EXPECT_FALSE(syncruler::BuildGradeLabels(0, At(1, 0, 0), labels));
}

TEST(SyncPlayTimeline, RulerAndBarsByPixels) {
  UseLanguage(2);
  FakeMain main;
  Timeline t;
  Open(t, main, 960);
  // Window indices 0 and 3 leave a gap, which shows that rows are packed in list order while the
  // labels carry the window number.
  std::vector<WND_FILE_INFO_SYNC> files = {File(0, At(5, 6, 0), At(5, 12, 0)),
                                           File(3, At(5, 9, 0), At(5, 18, 0))};
  FILE_INFO_SYNC first{At(5, 6, 0), At(5, 12, 0)}, last{At(5, 9, 0), At(5, 18, 0)};
  ASSERT_TRUE(t.UpdateFileBars(files, &first, &last));
  EXPECT_EQ(t.m_pLabelSyncPlayTitle->text(), QStringLiteral("  Synchronous Play(2)"));
  EXPECT_EQ(t.m_pLabelFileName_0->text(), QStringLiteral("  1.  cam1.orv"));
  EXPECT_EQ(t.m_pLabelFileName_1->text(), QStringLiteral("  4.  cam4.orv"));
  EXPECT_EQ(t.m_pLabelFileName_1->toolTip(), QStringLiteral("cam4.orv"));
  EXPECT_TRUE(t.m_pLabelFileName_2->text().isEmpty());

  QImage ruler = t.m_pixRuler.toImage();
  ASSERT_EQ(ruler.size(), QSize(960, 32));
  for (int hour : {1, 6, 12, 23}) EXPECT_EQ(ruler.pixel(40 * hour, 26), syncruler::kTickColour) << hour;
  EXPECT_NE(ruler.pixel(40 * 6, 18), syncruler::kTickColour);  // ticks start at 20
  EXPECT_NE(ruler.pixel(40 * 6 + 16, 30), syncruler::kTickColour);  // 40 px: no minor ticks

  // Three rows for two recordings; the selected window's bar is lighter.
  QImage bars = t.m_pixBars.toImage();
  ASSERT_EQ(bars.size(), QSize(960, 99));
  // x 300 is 07:30 at 40 px an hour. The 500 below is 12:30, past the end of the first recording,
  // and 200 is 05:00.
  EXPECT_EQ(bars.pixel(300, 16), syncruler::kHighlightColour);  // 06:00-12:00 of a 24 h ruler
  EXPECT_EQ(bars.pixel(500, 33 + 16), syncruler::kBarColour);   // 09:00-18:00
  EXPECT_NE(bars.pixel(200, 16), syncruler::kHighlightColour);  // before 06:00
  EXPECT_NE(bars.pixel(500, 66 + 16), syncruler::kBarColour);   // the empty third row
  t.grab().save(Shots() + QStringLiteral("/syncplay_timeline_zoom1.png"));

  // Zoom 2: 80 px hours with a minor tick every 16 px.
  t.m_pSliderRulerScale->setValue(2);
  // The QImage taken earlier keeps the old picture, so the pixmap has to be read again after every
  // zoom.
  ruler = t.m_pixRuler.toImage();
  ASSERT_EQ(ruler.width(), 1920);
  EXPECT_EQ(ruler.pixel(80 * 6 + 16, 30), syncruler::kTickColour);
  // Minor ticks are shorter than hour ticks: they cover y 30 but not y 24.
  EXPECT_NE(ruler.pixel(80 * 6 + 16, 24), syncruler::kTickColour);
  // Changing the selection repaints the highlight.
  main.selected = 3;
  // Setting the field tells the dialog nothing; it asks for the selected window while painting, so
  // a repaint is needed.
  ASSERT_TRUE(t.PaintRuler());
  bars = t.m_pixBars.toImage();
  // At 80 px an hour x 600 is 07:30 and x 1000 is 12:30, each inside its own bar.
  EXPECT_EQ(bars.pixel(600, 16), syncruler::kBarColour);
  EXPECT_EQ(bars.pixel(1000, 33 + 16), syncruler::kHighlightColour);

  // Zoom 4 brings half hours with no tick at the start.
  t.m_pSliderRulerScale->setValue(4);
  EXPECT_EQ(t.m_nGradeType, 1);
  ruler = t.m_pixRuler.toImage();
  EXPECT_NE(ruler.pixel(0, 26), syncruler::kTickColour);
  EXPECT_EQ(ruler.pixel(80, 26), syncruler::kTickColour);  // 3840 / 48
  t.m_pSliderRulerScale->setValue(12);
  EXPECT_EQ(t.m_nGradeType, 2);
  t.m_pSliderRulerScale->setValue(46);
  EXPECT_EQ(t.m_nGradeType, 3);
  // 46 x 960 would be 44160 px, so the cap holds here.
  EXPECT_EQ(t.m_nRulerWidth, 30000);
}

TEST(SyncPlayTimeline, ZoomLimits) {
  UseLanguage(2);
  FakeMain main;
  Timeline t;
  Open(t, main, 700);
  std::vector<WND_FILE_INFO_SYNC> files = {File(0, At(5, 6, 0), At(5, 12, 0))};
  FILE_INFO_SYNC range{At(5, 6, 0), At(5, 12, 0)};
  ASSERT_TRUE(t.UpdateFileBars(files, &range, &range));
  // With a 700 px viewport the cap lies between two zoom steps: 42 x 700 is 29400 and still fits,
  // 43 x 700 is 30100.
  t.m_pSliderRulerScale->setValue(42);
  EXPECT_EQ(t.m_nRulerWidth, 29400);
  t.m_pSliderRulerScale->setValue(43);
  EXPECT_EQ(t.m_nRulerWidth, 30000);  // 30100 capped
  // The cap limits the width, not the zoom: 43 is still accepted, and only values outside 1 to 50
  // are refused.
  EXPECT_TRUE(t.On_RulerScaleChange(43));
  EXPECT_FALSE(t.On_RulerScaleChange(51));
  EXPECT_FALSE(t.On_RulerScaleChange(0));
  t.m_pSliderRulerScale->setValue(50);
  EXPECT_FALSE(t.On_RulerScalePlus());
  t.m_pSliderRulerScale->setValue(1);
  EXPECT_FALSE(t.On_RulerScaleMinus());
  EXPECT_TRUE(t.On_RulerScalePlus());
  EXPECT_EQ(t.m_pSliderRulerScale->value(), 2);
  QTest::mouseClick(t.m_pBtnRulerMinus, Qt::LeftButton);
  EXPECT_EQ(t.m_pSliderRulerScale->value(), 1);

  // Widening the window beyond the ruler widens the ruler; the zoom stays.
  t.resize(t.width() + 100, t.height());
  QApplication::processEvents();
  EXPECT_EQ(t.m_nRulerWidth, 800);
  EXPECT_EQ(t.m_pSliderRulerScale->value(), 1);
}

TEST(SyncPlayTimeline, PointerFollowsTheScrollBarsRealValue) {
  UseLanguage(2);
  FakeMain main;
  Timeline t;
  Open(t, main, 960);
  std::vector<WND_FILE_INFO_SYNC> files = {File(0, At(5, 0, 0), At(5, 23, 0))};
  FILE_INFO_SYNC range{At(5, 0, 0), At(5, 23, 0)};
  ASSERT_TRUE(t.UpdateFileBars(files, &range, &range));
  t.m_pSliderRulerScale->setValue(10);  // 9600 px
  // The ruler's day ends at 23:59:59, so a fraction is taken of 86399 seconds, not 86400.
  const VCX_SYSTEM_TIME begin = At(5, 0, 0), end = At(5, 23, 59, 59);
  // The order runs forward to the far end, back to the start and into the middle, so the view
  // scrolls both ways and meets both limits.
  for (VCX_SYSTEM_TIME at : {At(5, 12, 0), At(5, 23, 59, 58), At(5, 0, 0, 1), At(5, 18, 30)}) {
    ASSERT_TRUE(t.SetPlayPos(&at));
    double f = 0;
    VCX_SYSTEM_TIME b = begin, e = end;
    ASSERT_TRUE(CPlayHelper::GetPrecentByGlobalTime(&at, f, &b, &e));
    const int x = int(t.m_nRulerWidth * f);
    // A scroll bar clamps what it is given, so the pointer must be placed from the value it really
    // took. At 23:59:58 x is 9599 and the scroll stops at 8640, which leaves the pointer at 959.
    const int s = t.H()->value();
    EXPECT_GE(s, t.H()->minimum());
    EXPECT_LE(s, t.H()->maximum());
    EXPECT_EQ(t.m_pLabelPointer->x(), t.RulerAt().x() + x - s - 6) << at.dwHour;
    EXPECT_EQ(t.m_pLabelPointer->y(), 13);
    // In view.
    EXPECT_GE(x - s, -5);
    EXPECT_LE(x - s, 960);
  }
  // Near the right end the label sits flush right.
  VCX_SYSTEM_TIME late = At(5, 23, 59, 58);
  ASSERT_TRUE(t.SetPlayPos(&late));
  // right() is the width less one, so the label starts 100 px before the edge.
  EXPECT_EQ(t.m_pLabelPlayPosSysTime->x(), t.rect().right() - 99);
  EXPECT_EQ(t.m_pLabelPlayPosSysTime->text(), QStringLiteral("2026/03/05 23:59:58"));
  // The ruler follows the bars sideways.
  EXPECT_EQ(t.m_pScrollAreaRuler->horizontalScrollBar()->value(), t.H()->value());
}

TEST(SyncPlayTimeline, DragLocatesAndTheTimerWaits) {
  UseLanguage(2);
  FakeMain main;
  Timeline t;
  Open(t, main, 960);
  std::vector<WND_FILE_INFO_SYNC> files = {File(0, At(5, 2, 0), At(5, 20, 0)),
                                           File(1, At(5, 3, 0), At(5, 21, 0))};
  FILE_INFO_SYNC first{At(5, 2, 0), At(5, 20, 0)}, last{At(5, 3, 0), At(5, 21, 0)};
  ASSERT_TRUE(t.UpdateFileBars(files, &first, &last));
  std::vector<std::pair<double, VCX_SYSTEM_TIME>> located;
  QObject::connect(&t, &SyncPlayProgressDlg::Sig_SyncPlayLocate, [&](double f, VCX_SYSTEM_TIME* tm) {
    // The time is copied, since the pointer need not be valid once the signal returns.
    located.emplace_back(f, *tm);
    return true;
  });
  const QPoint head = t.m_pLabelPointer->pos() + QPoint(7, 5);
  const QPoint r = t.RulerAt();
  Mouse(&t, QEvent::MouseButtonPress, head, Qt::LeftButton, Qt::LeftButton);
  // 240 of 960 px is a quarter of the day. A move only shifts the pointer; the signal waits for
  // the release.
  Mouse(&t, QEvent::MouseMove, r + QPoint(240, 10), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(t.m_pLabelPointer->x(), r.x() + 240 - 6);
  EXPECT_TRUE(located.empty());
  // The timer's positions wait while the user drags.
  VCX_SYSTEM_TIME tick = At(5, 2, 30);
  EXPECT_FALSE(t.SetPlayPos(&tick));
  EXPECT_EQ(t.m_pLabelPointer->x(), r.x() + 240 - 6);
  Mouse(&t, QEvent::MouseButtonRelease, r + QPoint(480, 10), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(located.size(), 1u);
  // 480 of 960 px is exactly half.
  EXPECT_DOUBLE_EQ(located[0].first, 0.5);
  const VCX_SYSTEM_TIME& got = located[0].second;
  EXPECT_EQ(got.dwDay, 5);
  const int secs = got.dwHour * 3600 + got.dwMin * 60 + got.dwSec;
  // Half of 86399 seconds is 43199.5, so the result may be 11:59:59 or noon.
  EXPECT_LE(std::abs(secs - 12 * 3600), 1);
  // The release has ended the drag, so positions are taken again. This one moves the pointer to
  // 02:30, which is why the next press reads its place afresh.
  EXPECT_TRUE(t.SetPlayPos(&tick));

  // A release off the ruler emits nothing and ends the drag.
  Mouse(&t, QEvent::MouseButtonPress, t.m_pLabelPointer->pos() + QPoint(7, 5), Qt::LeftButton, Qt::LeftButton);
  Mouse(&t, QEvent::MouseButtonRelease, QPoint(50, 100), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(located.size(), 1u);
  EXPECT_TRUE(t.SetPlayPos(&tick));
  // A press away from the head starts no drag.
  Mouse(&t, QEvent::MouseButtonPress, r + QPoint(900, 10), Qt::LeftButton, Qt::LeftButton);
  Mouse(&t, QEvent::MouseButtonRelease, r + QPoint(900, 10), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(located.size(), 1u);
}

TEST(SyncPlayTimeline, RowsScrollAndSnapAndResetEmpties) {
  UseLanguage(2);
  FakeMain main;
  Timeline t;
  Open(t, main, 960);
  std::vector<WND_FILE_INFO_SYNC> files;
  // Window i runs from i:00 to i + 5:00, so the first recording starts earliest and the last one
  // ends latest, as first and last below require.
  for (int i = 0; i < 5; ++i) files.push_back(File(i, At(5, i, 0), At(5, i + 5, 0)));
  FILE_INFO_SYNC first{At(5, 0, 0), At(5, 5, 0)}, last{At(5, 4, 0), At(5, 9, 0)};
  ASSERT_TRUE(t.UpdateFileBars(files, &first, &last));
  EXPECT_EQ(t.m_pixBars.height(), 165);
  EXPECT_EQ(t.V()->singleStep(), 33);
  // Qt clamps setValue to the maximum, so without enough room to scroll the values below would not
  // be reached.
  ASSERT_GT(t.V()->maximum(), 33);
  t.V()->setValue(33);
  EXPECT_EQ(t.m_pLabelFileName_0->text(), QStringLiteral("  2.  cam2.orv"));
  t.V()->setValue(50);
  t.On_VScrollBarSliderRelease();
  // The release snaps down to a whole row: 50 / 33 is 1, and one row is 33 px.
  EXPECT_EQ(t.V()->value(), 33);
  t.V()->setValue(64);  // 64 / 32 = 2
  // The labels divide by 32, not by the row height: 64 / 33 would still give row 1 and cam2.
  EXPECT_EQ(t.m_pLabelFileName_0->text(), QStringLiteral("  3.  cam3.orv"));
  // Called directly, because the scroll bar itself would clamp the value before the handler saw
  // it.
  EXPECT_FALSE(t.On_VScrollBarValueChange(t.V()->maximum() + 1));

  ASSERT_TRUE(t.ResetTimeRange());
  EXPECT_FALSE(t.m_pLabelPointer->isVisible());
  EXPECT_FALSE(t.m_pLabelPlayPosSysTime->isVisible());
  // With the time range gone there is nothing to draw, and the refusal is the expected answer.
  EXPECT_FALSE(t.PaintRuler());
  EXPECT_EQ(t.m_pSliderRulerScale->value(), 1);
  // A range of no length takes the list and stops.
  FILE_INFO_SYNC none{At(5, 0, 0), At(5, 0, 0)};
  none.stStart.dwYear = 0;
  EXPECT_FALSE(t.UpdateFileBars(files, &none, &none));
  // A null range is refused even though the other one is valid.
  EXPECT_FALSE(t.UpdateFileBars(files, nullptr, &last));
}

namespace {
// Opens the full-screen bar's inner parts to the checks, as Timeline does for the dialog.
class FullBar : public SyncPlayProgressFullScreenDlg {
 public:
  using SyncPlayProgressFullScreenDlg::GetViewportWidth;
  using SyncPlayProgressFullScreenDlg::m_nRulerWidth;
  using SyncPlayProgressFullScreenDlg::m_pBtnExitSync;
  using SyncPlayProgressFullScreenDlg::m_pBtnPlayPause;
  using SyncPlayProgressFullScreenDlg::m_pixBars;
  using SyncPlayProgressFullScreenDlg::m_pixRuler;
  using SyncPlayProgressFullScreenDlg::m_pLabelPointer;
  using SyncPlayProgressFullScreenDlg::m_pScrollAreaRuler;
  using SyncPlayProgressFullScreenDlg::m_pScrollAreaTimes;
};
}  // namespace

TEST(SyncPlayFullScreenBar, BarsButtonsAndMask) {
  UseLanguage(2);
  FakeMain main;
  FullBar bar;
  ASSERT_TRUE(bar.SetMainWnd(&main));
  ASSERT_TRUE(bar.Init());
  bar.resize(1000, SyncPlayProgressFullScreenDlg::kHeight);
  bar.show();
  QApplication::processEvents();
  std::vector<WND_FILE_INFO_SYNC> files = {File(0, At(5, 6, 0), At(5, 12, 0))};
  FILE_INFO_SYNC range{At(5, 6, 0), At(5, 12, 0)};
  ASSERT_TRUE(bar.SetSyncTimeRange(files, &range, &range));
  // The viewport is not forced to a round width here, so positions below are worked out from vw; 9
  // / 24 of it is 09:00, the middle of the recording.
  const int vw = bar.GetViewportWidth();
  EXPECT_EQ(bar.m_nRulerWidth, vw);
  EXPECT_EQ(bar.m_pixRuler.height(), 25);
  EXPECT_EQ(bar.m_pixBars.height(), 46);  // two rows of 23
  const QImage bars = bar.m_pixBars.toImage();
  EXPECT_EQ(bars.pixel(vw * 9 / 24, 10), syncruler::kHighlightColour);
  EXPECT_EQ(bars.pixel(vw * 9 / 24, 23), qRgb(24, 37, 43));  // separator of row 0
  const QImage ruler = bar.m_pixRuler.toImage();
  const int hour = int(std::lround(vw / 24.0 * 6));
  // vw / 4 need not be whole, and a tick may be rounded down: for 970 px it is 242.5, which lround
  // makes 243 and truncation 242.
  EXPECT_TRUE(ruler.pixel(hour, 20) == syncruler::kTickColour ||
              ruler.pixel(hour - 1, 20) == syncruler::kTickColour);
  EXPECT_EQ(bar.m_pLabelPointer->y(), 45);
  VCX_SYSTEM_TIME noon = At(5, 12, 0);
  ASSERT_TRUE(bar.SetPlayPos(&noon));
  const QPoint p = bar.m_pScrollAreaRuler->mapTo(&bar, QPoint(0, 0));
  EXPECT_NEAR(bar.m_pLabelPointer->x(), p.x() + vw / 2 - 4, 1);

  // The tab is centred on the top row; the rest of that row is cut away.
  for (int w : {1000, 1400}) {
    bar.resize(w, bar.height());
    QApplication::processEvents();
    const QRegion mask = bar.mask();
    EXPECT_TRUE(mask.contains(QPoint(w / 2, 10))) << w;
    EXPECT_FALSE(mask.contains(QPoint(20, 10))) << w;
    // 90 px left of the centre is already outside the tab, while y 60 lies below the top row,
    // where the bar keeps its full width.
    EXPECT_FALSE(mask.contains(QPoint(w / 2 - 90, 10))) << w;
    EXPECT_TRUE(mask.contains(QPoint(20, 60))) << w;
  }
  bar.grab().save(Shots() + QStringLiteral("/syncplay_fullscreen_bar.png"));

  // Play/pause toggles through the main window; the tip names the action.
  EXPECT_EQ(bar.m_pBtnPlayPause->toolTip(), QStringLiteral("Pause"));
  QTest::mouseClick(bar.m_pBtnPlayPause, Qt::LeftButton);
  // The click goes through On_PlayOrPause, which flips the state, and the tip is then renewed from
  // it.
  EXPECT_EQ(main.toggles, 1);
  EXPECT_EQ(bar.m_pBtnPlayPause->toolTip(), QStringLiteral("Play"));
  QTest::mouseClick(bar.m_pBtnPlayPause, Qt::LeftButton);
  EXPECT_EQ(bar.m_pBtnPlayPause->toolTip(), QStringLiteral("Pause"));
  EXPECT_EQ(bar.m_pBtnExitSync->toolTip(), QStringLiteral("Cancel Synchronous Play"));

  int cancels = 0;
  QObject::connect(&bar, &SyncPlayProgressFullScreenDlg::Sig_CancelSyncPlay, [&] {
    ++cancels;
    return true;
  });
  QTest::mouseClick(bar.m_pBtnExitSync, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  // With sync off the same click emits nothing, so the count stays at 1.
  main.sync = false;
  QTest::mouseClick(bar.m_pBtnExitSync, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);

  ASSERT_TRUE(bar.ResetTimeRange());
  EXPECT_FALSE(bar.m_pLabelPointer->isVisible());
  EXPECT_FALSE(bar.PaintRuler());
}
