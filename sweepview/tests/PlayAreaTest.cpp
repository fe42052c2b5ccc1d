// The play area, its view cells and the slider, driven through QTest in X.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <map>

#include "PlayDlg.h"
#include "ProgressSlider.h"
#include "SubWnd.h"
#include "ViewLabel.h"

namespace {

// Drives a real CPlayDlg and a real ProgressSlider with synthetic mouse, key and wheel input, then
// checks which of the twelve views sit in which grid cell, which are outlined and which signals go
// out. Arrangement holds the expected cells of a display mode and InGrid reads the actual ones
// back, so a layout check compares two maps keyed by view index. The PlayArea fixture shows a
// fresh dialog inside a parent window for each test. Tests that click or select set a display mode
// first, because the mode decides which views can be reached and whether one stands alone.
struct Cell {
  int row, column, rowSpan, columnSpan;
  bool operator==(const Cell& o) const {
    return row == o.row && column == o.column && rowSpan == o.rowSpan && columnSpan == o.columnSpan;
  }
};

// The views each display mode shows and their grid cells.
std::map<int, Cell> Arrangement(int mode) {
  switch (mode) {
    case 0: return {{11, {0, 0, 1, 1}}};
    case 1: return {{10, {0, 0, 1, 1}}};
    case 2: return {{9, {0, 0, 1, 1}}};
    case 3: return {{0, {0, 0, 1, 1}}, {9, {1, 0, 1, 1}}};
    case 4: return {{7, {0, 0, 1, 1}}, {9, {0, 1, 1, 1}}, {6, {1, 0, 1, 1}}, {5, {1, 1, 1, 1}}};
    case 5:
      // View 9 takes the whole bottom row here: its cell {2, 0, 1, 3} starts at row 2, column 0
      // and covers one row and three columns, under two rows of three single cells.
      return {{0, {0, 0, 1, 1}}, {1, {0, 1, 1, 1}}, {2, {0, 2, 1, 1}}, {4, {1, 0, 1, 1}},
              {5, {1, 1, 1, 1}}, {6, {1, 2, 1, 1}}, {9, {2, 0, 1, 3}}};
    case 6:
    case 10:
      // Modes 6 and 10 share eight cells of a three by three grid and differ only in the centre
      // cell {1, 1}, which holds view 9 in mode 6 and view 8 in mode 10.
      return {{0, {0, 0, 1, 1}}, {1, {0, 1, 1, 1}}, {2, {0, 2, 1, 1}}, {7, {1, 0, 1, 1}}, {mode == 6 ? 9 : 8, {1, 1, 1, 1}},
              {3, {1, 2, 1, 1}}, {6, {2, 0, 1, 1}}, {5, {2, 1, 1, 1}}, {4, {2, 2, 1, 1}}};
    case 7: return {{0, {0, 0, 1, 1}}, {2, {0, 1, 1, 1}}};
    case 8: return {{0, {0, 0, 1, 1}}, {2, {0, 1, 1, 1}}, {6, {1, 0, 1, 1}}, {4, {1, 1, 1, 1}}};
    case 9: return {{7, {0, 0, 1, 1}}, {8, {0, 1, 1, 1}}, {6, {1, 0, 1, 1}}, {5, {1, 1, 1, 1}}};
  }
  return {};
}

class PlayArea : public ::testing::Test {
 protected:
  void SetUp() override {
    top.resize(640, 480);
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog is a child of top, so Qt deletes it along with top and the fixture keeps only a
    // plain pointer. A failed wait below is fatal in SetUp, and GoogleTest then skips the test
    // body.
    play = new CPlayDlg(&top);
    layout->addWidget(play);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  }
  // The views in the grid, with their cells.
  std::map<int, Cell> InGrid() {
    std::map<int, Cell> out;
    for (int i = 0; i < 12; ++i) {
      // indexOf gives -1 for a widget the layout does not hold. Such a view is left out of the map
      // and must be hidden instead, which the second loop checks.
      const int at = play->Grid()->indexOf(play->m_pSubWnd[i]);
      if (at < 0) continue;
      Cell c;
      play->Grid()->getItemPosition(at, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
      out[i] = c;
      EXPECT_FALSE(play->m_pSubWnd[i]->isHidden()) << "view " << i;
    }
    for (int i = 0; i < 12; ++i) {
      if (!out.count(i)) {
        EXPECT_TRUE(play->m_pSubWnd[i]->isHidden()) << "view " << i;
      }
    }
    return out;
  }
  ViewLabel* LabelOf(int i) { return play->m_pSubWnd[i]->Label(); }

  QWidget top;
  CPlayDlg* play = nullptr;
};

TEST_F(PlayArea, EveryDisplayModeArrangesItsViews) {
  // One dialog goes through the modes in turn, so a view left behind by the mode before shows up
  // as an extra map entry.
  for (int mode = 0; mode <= 10; ++mode) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(play->SetDisplayMode(mode));
    EXPECT_EQ(InGrid(), Arrangement(mode));
    EXPECT_EQ(play->DisplayMode(), mode);
  }
  // Mode 11 is accepted like the others but leaves the grid empty, and InGrid then expects all
  // twelve views to be hidden.
  ASSERT_TRUE(play->SetDisplayMode(11));
  EXPECT_TRUE(InGrid().empty());
}

TEST_F(PlayArea, DoubleClickEnlargesAPTZViewAndAgainRestores) {
  ASSERT_TRUE(play->SetDisplayMode(6));
  // Pending layout events are handled first, so the labels have their geometry before a click
  // lands at a point inside them.
  QApplication::processEvents();
  QSignalSpy full(play, &CPlayDlg::SignalSetFullScreen);
  QTest::mouseDClick(LabelOf(3), Qt::LeftButton, {}, QPoint(10, 10));
  // Enlarging takes the other eight views out of the grid and moves view 3 from {1, 2} to {0, 0}.
  // The second double click must bring back all nine cells of mode 6.
  EXPECT_EQ(InGrid(), (std::map<int, Cell>{{3, {0, 0, 1, 1}}}));
  EXPECT_TRUE(play->m_pSubWnd[3]->IsEnlarged());
  QTest::mouseDClick(LabelOf(3), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(InGrid(), Arrangement(6));
  EXPECT_FALSE(play->m_pSubWnd[3]->IsEnlarged());
  EXPECT_TRUE(play->m_pSubWnd[3]->IsSelected());
  EXPECT_EQ(full.count(), 0);

  // Main views: full screen only where they are alone.
  ASSERT_TRUE(play->SetDisplayMode(4));
  QTest::mouseDClick(LabelOf(9), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(full.count(), 0);
  EXPECT_EQ(InGrid(), Arrangement(4));
  // View 11 is alone in mode 0, so this double click raises the signal. The spy has counted since
  // the start of the test, so a count of 1 covers the earlier clicks as well.
  ASSERT_TRUE(play->SetDisplayMode(0));
  QTest::mouseDClick(LabelOf(11), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(full.count(), 1);
}

TEST_F(PlayArea, SelectionDrawsNoOutlineOnALoneView) {
  ASSERT_TRUE(play->SetDisplayMode(2));
  // Selecting succeeds although nothing is outlined, as mode 2 shows view 9 alone. Mode 3 shows
  // views 0 and 9, so the same call then marks view 9, and selecting view 0 moves the mark.
  ASSERT_TRUE(play->SetSelectedWnd(9));
  EXPECT_FALSE(play->m_pSubWnd[9]->IsSelected());
  ASSERT_TRUE(play->SetDisplayMode(3));
  ASSERT_TRUE(play->SetSelectedWnd(9));
  EXPECT_TRUE(play->m_pSubWnd[9]->IsSelected());
  ASSERT_TRUE(play->SetSelectedWnd(0));
  EXPECT_FALSE(play->m_pSubWnd[9]->IsSelected());
  EXPECT_TRUE(play->m_pSubWnd[0]->IsSelected());
  // Index 12 is one past the last view; it is accepted and clears the selection.
  ASSERT_TRUE(play->SetSelectedWnd(12));
  for (int i = 0; i < 12; ++i) EXPECT_FALSE(play->m_pSubWnd[i]->IsSelected());
}

TEST_F(PlayArea, OutlineColoursAndHotKeyTableLimits) {
  unsigned char colours[48];
  // The largest value is 47 * 5 = 235, so nothing wraps in a byte. A view has four bytes, so view
  // 2 starts at index 8 and gets 40, 45, 50 and 55.
  for (int i = 0; i < 48; ++i) colours[i] = static_cast<unsigned char>(i * 5);
  EXPECT_FALSE(play->SetOutlineColors(colours, 11));
  EXPECT_FALSE(play->SetOutlineColors(nullptr, 12));
  ASSERT_TRUE(play->SetOutlineColors(colours, 12));
  EXPECT_EQ(play->m_pSubWnd[2]->OutlineColor(), QColor(40, 45, 50, 55));
  // The array has 21 entries so that even the refused call passes a count its buffer can back.
  int keys[21] = {};
  EXPECT_FALSE(play->SetHotkey(keys, 21));
  EXPECT_TRUE(play->SetHotkey(keys, 20));
}

TEST_F(PlayArea, HotKeysActOnlyInFullScreenAndTheViewWindowsStay) {
  ASSERT_TRUE(play->SetDisplayMode(10));
  QApplication::processEvents();
  HWND handles[12];
  for (int i = 0; i < 12; ++i) {
    handles[i] = play->m_pSubWnd[i]->GetViewHandle();
    ASSERT_NE(handles[i], 0u);
  }
  // The index in the table picks the action: 3 pauses, 4 stops, 15 asks for full screen and 16
  // exits. A shortcut is the modifier and key codes added into one int.
  int keys[19] = {};
  keys[3] = Qt::Key_Space;
  keys[4] = Qt::CTRL + Qt::Key_S;
  keys[15] = Qt::CTRL + Qt::Key_F;
  keys[16] = Qt::CTRL + Qt::Key_W;
  ASSERT_TRUE(play->SetHotkey(keys, 19));
  QSignalSpy stop(play, &CPlayDlg::ZQ_SignalPlayStop), pause(play, &CPlayDlg::ZQ_SignalPlayPause),
      full(play, &CPlayDlg::ZQ_SignalFullScreen), back(play, &CPlayDlg::SignalSetFullScreen),
      exitSpy(play, &CPlayDlg::ZQ_SignalExit);
  // The table is already set, yet Ctrl+S must do nothing while the dialog is still embedded in its
  // parent.
  QTest::keyClick(play, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(stop.count(), 0);

  ASSERT_TRUE(play->SwitchFullScreen());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(play));
  EXPECT_TRUE(play->isWindow());
  QTest::keyClick(play, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(play, Qt::Key_Space);
  QTest::keyClick(play, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClick(play, Qt::Key_W, Qt::ControlModifier);
  // Escape is not in the table and still raises SignalSetFullScreen once, while Ctrl+F raises the
  // separate ZQ_SignalFullScreen.
  QTest::keyClick(play, Qt::Key_Escape);
  EXPECT_EQ(stop.count(), 1);
  EXPECT_EQ(pause.count(), 1);
  EXPECT_EQ(full.count(), 1);
  EXPECT_EQ(exitSpy.count(), 1);
  EXPECT_EQ(back.count(), 1);
  ASSERT_TRUE(play->SwitchFullScreen());
  QApplication::processEvents();
  EXPECT_FALSE(play->isWindow());
  EXPECT_FALSE(play->IsFullScreen());
  // The engine keeps drawing into the same windows.
  for (int i = 0; i < 12; ++i) {
    // A window created anew on the way to top level or back would have another id, so equal ids
    // show that it survived both switches.
    EXPECT_EQ(static_cast<HWND>(LabelOf(i)->winId()), handles[i]) << "view " << i;
  }
}

TEST_F(PlayArea, ViewMouseSignals) {
  ASSERT_TRUE(play->SetDisplayMode(10));
  QApplication::processEvents();
  CSubWnd* cell = play->m_pSubWnd[5];
  QStringList order;
  QObject::connect(cell, &CSubWnd::SignalLeftBtnDown, [&](int n, QPointF* p) {
    order << QString("down %1 %2,%3").arg(n).arg(p->x()).arg(p->y());
  });
  QObject::connect(cell, &CSubWnd::SignalLeftBtnUp, [&] { order << "up"; });
  QObject::connect(cell, &CSubWnd::SignalSetEnlargedView, [&](int n) { order << QString("enlarge %1").arg(n); });
  QObject::connect(cell, &CSubWnd::SignalMouseMove, [&](QPointF* p) { order << QString("move %1").arg(p->x()); });
  QObject::connect(cell, &CSubWnd::SignalSetPTZZoom, [&](int n, int d) { order << QString("zoom %1 %2").arg(n).arg(d); });

  // The right button press leaves no entry, whereas the move and the release are reported.
  QTest::mousePress(LabelOf(5), Qt::RightButton, {}, QPoint(4, 6));
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 6), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(LabelOf(5), &move);
  QTest::mouseRelease(LabelOf(5), Qt::RightButton, {}, QPoint(7, 6));
  EXPECT_EQ(order, (QStringList{"move 7", "up"}));

  order.clear();
  // The empty point is the pixel delta; the -120 in the y of the angle delta is what reaches
  // SignalSetPTZZoom, next to view number 5.
  QWheelEvent wheel(QPointF(5, 5), LabelOf(5)->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(LabelOf(5), &wheel);
  EXPECT_EQ(order, (QStringList{"zoom 5 -120"}));

  // A double click as the window system delivers it.
  order.clear();
  QTest::mousePress(LabelOf(5), Qt::LeftButton, {}, QPoint(3, 2));
  QTest::mouseRelease(LabelOf(5), Qt::LeftButton, {}, QPoint(3, 2));
  // The second press of a double click arrives as its own event type, so it yields enlarge and no
  // second down; both releases still yield up.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(LabelOf(5), &dbl);
  QTest::mouseRelease(LabelOf(5), Qt::LeftButton, {}, QPoint(3, 2), 10);
  EXPECT_EQ(order, (QStringList{"down 5 3,2", "up", "enlarge 5", "up"}));
}

TEST(ProgressSliderTest, APressJumpsToThePressedPosition) {
  ProgressSlider s;
  s.setOrientation(Qt::Horizontal);
  s.setRange(0, 1000);
  s.resize(400, 20);
  s.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
  QSignalSpy pressed(&s, &ProgressSlider::SignalMousePressed), released(&s, &ProgressSlider::SignalMouseRelessed);
  // x = 200 is half of the 400 pixel width, so the value is half of 0 to 1000, which is 500. It
  // must be in place on the press, before any release is signalled.
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(200, 10));
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed[0][0].toInt(), 500);
  EXPECT_EQ(s.value(), 500);
  EXPECT_EQ(released.count(), 0);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(200, 10));
  EXPECT_EQ(released.count(), 1);
  // With a minimum of 1, a press at the left edge must give 1 and not 0, so the lower bound of the
  // range has to count.
  s.setRange(1, 100);
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(0, 10));
  EXPECT_EQ(pressed.last()[0].toInt(), 1);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(0, 10));
}

}  // namespace
