// The clip range in Snipper's window over the real engine: the second steps
// at each bound, the preview that stops by itself at the end mark, and a drag
// while previewing.
#include "SnipperDlgTestSupport.h"

using namespace snippertest;
using A = SnipperDlgTestAccess;

namespace {

// Selects a cursor the way the user does: a press on it.
void SelectMark(CutAdjustBar* bar, bool begin) {
  QLabel* cursor = nullptr;
  for (QLabel* l : bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (l->width() == 14 && l->height() == 20 && l->isVisible()) {
      // The begin cursor lies left of (or on) the end cursor.
      if (!cursor || (begin ? l->x() < cursor->x() : l->x() > cursor->x())) cursor = l;
    }
  ASSERT_NE(cursor, nullptr);
  const QPoint centre = cursor->mapTo(bar, QPoint(7, 10));
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, centre);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, centre);
}

}  // namespace

TEST_F(SnipperTest, SecondStepsStopAtEachBound) {
  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  CutAdjustBar* bar = A::Bar(d());
  ASSERT_EQ(bar->GetTotal(), 9u);
  const struct {
    const char* name;
    unsigned begin, end;
    bool moveBegin, next;
    bool moves;
    unsigned value;  // the moved mark afterwards
  } cases[] = {
      {"begin back from 0", 0, 9, true, false, false, 0},
      {"begin back from 3", 3, 9, true, false, true, 2},
      {"begin forward one before the end", 4, 5, true, true, false, 4},
      {"begin forward two before the end", 3, 5, true, true, true, 4},
      {"end back one after the begin", 4, 5, false, false, false, 5},
      {"end back two after the begin", 3, 5, false, false, true, 4},
      {"end forward from the total", 0, 9, false, true, false, 9},
      {"end forward from 8", 0, 8, false, true, true, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(A::SetMarks(d(), c.begin, c.end));
    ASSERT_NO_FATAL_FAILURE(SelectMark(bar, c.moveBegin));
    // A press on a cursor may move its mark by a part of a second; put it back.
    ASSERT_TRUE(A::SetMarks(d(), c.begin, c.end));
    ASSERT_EQ(bar->IsBeginSelected(), c.moveBegin);
    EXPECT_EQ(c.next ? dlg->On_TrimNextSecond() : dlg->On_TrimLastSecond(), c.moves);
    EXPECT_EQ(bar->GetValue(c.moveBegin), c.value);
    EXPECT_EQ(bar->GetValue(!c.moveBegin), c.moveBegin ? c.end : c.begin);
    EXPECT_EQ(c.moveBegin ? A::Start(d()) : A::End(d()), c.value);
    EXPECT_EQ((c.moveBegin ? A::BeginTime(d()) : A::EndTime(d()))->text(), A::FormatTime(c.value));
  }
}

TEST_F(SnipperTest, ThePreviewStopsAtTheEndMarkAndGoesBackToTheStart) {
  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  ASSERT_TRUE(A::SetMarks(d(), 3, 5));
  ASSERT_TRUE(dlg->On_Preview());
  EXPECT_EQ(Player().GetPlayState(), 1);
  EXPECT_NE(A::PreviewTimer(d()), 0);
  // Watched at every tick of the window's own timer, as it comes.
  unsigned lastPlaying = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (Player().GetPlayState() == 1) lastPlaying = Player().GetPlayedTime();
    return Player().GetPlayState() != 1;
  }, 20000));
  // It ran to the end mark and no tick later.
  EXPECT_GE(lastPlaying, 4u);
  EXPECT_LE(lastPlaying, 6u);
  EXPECT_EQ(Player().GetPlayState(), 2);
  EXPECT_EQ(A::PreviewTimer(d()), 0);
  EXPECT_FALSE(A::Preview(d())->IsSelected());
  EXPECT_TRUE(WaitFor([&] { return Player().GetPlayedTime() == 3; })) << Player().GetPlayedTime();
  QTest::qWait(600);
  EXPECT_EQ(Player().GetPlayState(), 2);
  EXPECT_EQ(Player().GetPlayedTime(), 3u);
}

TEST_F(SnipperTest, ADragWhilePreviewingEndsThePreviewFirst) {
  ASSERT_TRUE(Open(Fixture("ten.mpg")));
  ASSERT_TRUE(dlg->On_Preview());
  ASSERT_EQ(Player().GetPlayState(), 1);
  CutAdjustBar* bar = A::Bar(d());
  ASSERT_TRUE(bar->SetValue(false, 7));
  // What the bar emits at the end of a drag.
  EXPECT_TRUE(dlg->On_CutProgressChangeValue(false, 7));
  EXPECT_EQ(Player().GetPlayState(), 2);
  EXPECT_EQ(A::PreviewTimer(d()), 0);
  EXPECT_EQ(A::End(d()), 7u);
  EXPECT_EQ(A::EndTime(d())->text(), "00:00:07");
  EXPECT_TRUE(WaitFor([&] { return Player().GetPlayedTime() == 7; }));
  // Beyond the length, or with nothing open, a drag is refused.
  EXPECT_FALSE(dlg->On_CutProgressChangeValue(false, 10));
  EXPECT_EQ(A::End(d()), 7u);
}
