// The clip-range bar: drags of either cursor at and past every bound, the
// overlapping cursors, the value rules and the track's shading, on a
// 700-pixel track.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include "cutadjustbar.h"

class CutAdjustBarTestAccess {
 public:
  static QLabel* Track(CutAdjustBar& b) { return b.m_pLabelProgress; }
  static QLabel* Begin(CutAdjustBar& b) { return b.m_pLabelCursorBegin; }
  static QLabel* End(CutAdjustBar& b) { return b.m_pLabelCursorEnd; }
};
using A = CutAdjustBarTestAccess;

namespace {

class CutBar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bar.InitCtrl());
    ASSERT_TRUE(bar.InitCtrl());  // a second call adds nothing
    EXPECT_EQ(bar.findChildren<QLabel*>().size(), 3);
    bar.resize(714, 30);
    bar.show();
    QApplication::processEvents();
    ASSERT_EQ(A::Track(bar)->width(), 700);
    ASSERT_EQ(A::Track(bar)->geometry(), QRect(7, 22, 700, 4));
  }
  // The global point over track pixel px, at the cursors' height.
  QPoint At(int px) const { return bar.mapToGlobal(QPoint(7 + px, 16)); }
  void Send(QEvent::Type type, const QPoint& global, Qt::MouseButtons held) {
    QMouseEvent e(type, bar.mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(&bar, &e);
  }
  void Press(int px) { Send(QEvent::MouseButtonPress, At(px), Qt::LeftButton); }
  void Move(int px) { Send(QEvent::MouseMove, At(px), Qt::LeftButton); }
  void Release(int px) { Send(QEvent::MouseButtonRelease, At(px), Qt::NoButton); }
  QList<QPair<bool, int>> Signals() {
    QList<QPair<bool, int>> out;
    for (const QList<QVariant>& s : spy) out << qMakePair(s[0].toBool(), s[1].toInt());
    spy.clear();
    return out;
  }

  CutAdjustBar bar;
  QSignalSpy spy{&bar, &CutAdjustBar::Sig_ChangeValue};
};

using Changes = QList<QPair<bool, int>>;

}  // namespace

TEST_F(CutBar, BeginDragsStopBelowTheEndAndAtTheTrackStart) {
  ASSERT_TRUE(bar.SetTotal(7000));
  ASSERT_TRUE(bar.SetDisable(false));
  // The left half of the begin cursor at mark 0: left of the track, nothing.
  Send(QEvent::MouseButtonPress, bar.mapToGlobal(QPoint(3, 16)), Qt::LeftButton);
  EXPECT_EQ(bar.GetValue(true), 0u);
  EXPECT_TRUE(Signals().isEmpty());
  EXPECT_TRUE(bar.IsBeginSelected());
  Release(0);

  Press(0);
  const struct {
    int px;
    unsigned begin;
    bool emitted;
  } steps[] = {
      {123, 1230, true},  // ten units a pixel
      {124, 1240, true},
      {124, 1240, false},  // no change, no signal
      {700, 1240, false},  // onto the end mark
      {760, 1240, false},  // past it and the track
      {699, 6990, true},   // just below the end
      {-1, 6990, false},   // left of the track
      {0, 0, true},
  };
  for (const auto& s : steps) {
    Move(s.px);
    EXPECT_EQ(bar.GetValue(true), s.begin) << s.px;
    EXPECT_EQ(Signals(), s.emitted ? Changes({{true, int(s.begin)}}) : Changes()) << s.px;
  }
  Release(0);
  // After the release a move drags nothing.
  Move(300);
  EXPECT_EQ(bar.GetValue(true), 0u);
  EXPECT_TRUE(Signals().isEmpty());
}

TEST_F(CutBar, EndDragsStopAtTheTotalAndAboveTheBegin) {
  ASSERT_TRUE(bar.SetTotal(7000));
  ASSERT_TRUE(bar.SetDisable(false));
  ASSERT_TRUE(bar.SetValue(true, 2000));
  Press(700);
  EXPECT_FALSE(bar.IsBeginSelected());
  EXPECT_TRUE(Signals().isEmpty());  // pressed on its own mark
  const struct {
    int px;
    unsigned end;
    bool emitted;
  } steps[] = {
      {650, 6500, true}, {701, 6500, false},  // past the total
      {700, 7000, true}, {200, 7000, false},  // onto the begin
      {150, 7000, false}, {201, 2010, true},
  };
  for (const auto& s : steps) {
    Move(s.px);
    EXPECT_EQ(bar.GetValue(false), s.end) << s.px;
    EXPECT_EQ(Signals(), s.emitted ? Changes({{false, int(s.end)}}) : Changes()) << s.px;
    EXPECT_LE(bar.GetValue(false), bar.GetTotal());
  }
  Release(201);
}

TEST_F(CutBar, OverlappingCursorsGiveTheEnd) {
  ASSERT_TRUE(bar.SetTotal(7000));
  ASSERT_TRUE(bar.SetDisable(false));
  ASSERT_TRUE(bar.SetValue(true, 3000));
  ASSERT_TRUE(bar.SetValue(false, 3005));
  ASSERT_EQ(A::Begin(bar)->pos(), A::End(bar)->pos());
  Press(300);
  EXPECT_FALSE(bar.IsBeginSelected());
  EXPECT_EQ(bar.GetValue(false), 3005u);  // 3000 is not above the begin
  Move(400);
  EXPECT_EQ(bar.GetValue(false), 4000u);
  EXPECT_EQ(bar.GetValue(true), 3000u);
  EXPECT_EQ(Signals(), Changes({{false, 4000}}));
  Release(400);
  // A press beside both cursors changes nothing.
  Press(600);
  Move(650);
  EXPECT_EQ(bar.GetValue(false), 4000u);
  EXPECT_TRUE(Signals().isEmpty());
}

TEST_F(CutBar, TotalValueAndGreyRules) {
  // Greyed from the start, over 0 to 100.
  EXPECT_EQ(bar.GetTotal(), 100u);
  EXPECT_EQ(bar.GetValue(false), 100u);
  EXPECT_FALSE(A::Begin(bar)->isVisible());
  EXPECT_FALSE(bar.SetTotal(0));
  EXPECT_EQ(bar.GetTotal(), 100u);
  ASSERT_TRUE(bar.SetValue(true, 10));
  ASSERT_TRUE(bar.SetTotal(100));  // the same total still resets the marks
  EXPECT_EQ(bar.GetValue(true), 0u);
  EXPECT_EQ(bar.GetValue(false), 100u);

  ASSERT_TRUE(bar.SetTotal(7000));
  const struct {
    bool begin;
    unsigned value;
    bool ok;
  } cases[] = {
      {false, 7001, false}, {false, 7000, true}, {true, 7000, false},  // equal to the end
      {true, 6999, true},   {false, 6999, false},                      // equal to the begin
      {true, 0, true},      {false, 3500, true},  {true, 3500, false},
  };
  for (const auto& c : cases) EXPECT_EQ(bar.SetValue(c.begin, c.value), c.ok) << c.begin << ' ' << c.value;
  EXPECT_TRUE(Signals().isEmpty());  // SetValue tells no one
  // Greyed, the marks still moved; made active, the cursors stand at them.
  ASSERT_TRUE(bar.SetValue(true, 700));
  EXPECT_FALSE(A::End(bar)->isVisible());
  ASSERT_TRUE(bar.SetDisable(false));
  EXPECT_TRUE(A::Begin(bar)->isVisible());
  EXPECT_EQ(A::Begin(bar)->geometry(), QRect(70, 6, 14, 20));
  EXPECT_EQ(A::End(bar)->geometry(), QRect(350, 6, 14, 20));
  // Dark outside the marks, the track's own picture between them.
  const QImage track = A::Track(bar)->pixmap()->toImage();
  const QColor dark(40, 58, 65);
  EXPECT_EQ(QColor(track.pixel(69, 2)), dark);
  EXPECT_NE(QColor(track.pixel(70, 2)), dark);
  EXPECT_NE(QColor(track.pixel(349, 2)), dark);
  EXPECT_EQ(QColor(track.pixel(350, 2)), dark);
  // A wider bar moves the cursors with the track.
  bar.resize(1414, 30);
  QApplication::processEvents();
  EXPECT_EQ(A::Begin(bar)->x(), 140);
}
