// The frameless dialog and window bases: parts, dragging, Esc, results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "customdialog.h"
#include "skinbutton.h"

namespace {

// Reaches the protected parts the way every subclass does.
class TestDialog : public CustomDialog {
 public:
  explicit TestDialog(bool showButtons = false) : m_bShow(showButtons) {}
  // SetupUI has to come first: until it has made the parts, the base InitBkgs and ConnectSignals
  // return false, and the override below would use buttons that do not exist.
  bool Build() {
    if (!CustomDialog::SetupUI(this)) return false;
    InitBkgs();
    ConnectSignals();
    ReTranslateUI(this);
    return true;
  }
  bool InitBkgs() override {
    CustomDialog::InitBkgs();
    // Without this the three bottom buttons stay hidden, and the tests that click them need them
    // shown.
    if (m_bShow) {
      m_pBtnDlgOK->setVisible(true);
      m_pBtnDlgCancel->setVisible(true);
      m_pBtnDlgApply->setVisible(true);
    }
    return true;
  }
  // Counts the calls, so a test can tell that a click on Apply reached this override.
  bool On_Apply() override {
    ++m_nApplied;
    return true;
  }
  QWidget* TitleBar() const { return m_pTitleBar; }
  QWidget* Frame() const { return m_pFrame; }
  QWidget* Bottom() const { return m_pBottomContainer; }
  CSkinButton* Close() const { return m_pBtnClose; }
  CSkinButton* Min() const { return m_pBtnMinimize; }
  CSkinButton* Max() const { return m_pBtnMaximize; }
  CSkinButton* Ok() const { return m_pBtnDlgOK; }
  CSkinButton* Cancel() const { return m_pBtnDlgCancel; }
  CSkinButton* Apply() const { return m_pBtnDlgApply; }
  bool Dragging() const { return m_bDragging; }
  int m_nApplied = 0;

 private:
  bool m_bShow;
};

// Sends the event straight to the widget, with no hit test by the window system. `button` is the
// one that changed and `buttons` those still held, so a move passes NoButton with LeftButton held,
// and a release passes LeftButton with none held.
void SendMouse(QWidget& w, QEvent::Type type, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  // Worked out anew for each event: during a drag the window moves, so the same global point maps
  // to another local one.
  const QPoint local = w.mapFromGlobal(global);
  QMouseEvent e(type, QPointF(local), QPointF(local), QPointF(global), button, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST(CustomDialog, NothingBeforeSetupUI) {
  TestDialog d;
  EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(d.GetBottomHLayout(), nullptr);
  EXPECT_FALSE(d.SetTitleText(QStringLiteral("t")));
  EXPECT_FALSE(d.SetIcon(QSize(16, 16), QStringLiteral(":/x.png")));
  // Called by its base name because the override returns true whatever the base answers.
  EXPECT_FALSE(d.CustomDialog::InitBkgs());
  EXPECT_FALSE(d.ConnectSignals());
}

TEST(CustomDialog, PartsStylesAndHiddenButtons) {
  TestDialog d;
  ASSERT_TRUE(d.Build());
  ASSERT_NE(d.GetBottomHLayout(), nullptr);
  EXPECT_EQ(d.Frame()->objectName(), QStringLiteral("DialogSubContainer"));
  EXPECT_EQ(d.TitleBar()->objectName(), QStringLiteral("TitleBar"));
  EXPECT_EQ(d.Bottom()->objectName(), QStringLiteral("ModalBtnsContainer"));
  EXPECT_EQ(d.TitleBar()->maximumHeight(), 30);
  EXPECT_EQ(d.Bottom()->maximumHeight(), 38);
  EXPECT_EQ(d.Close()->maximumSize(), QSize(24, 24));
  EXPECT_EQ(d.TitleBar()->styleSheet(),
            QStringLiteral("#TitleBar{background-color: rgb(0,45,62);border-bottom:1px solid rgb(33,58,68)}"));
  // isHidden() and not isVisible(): the dialog is never shown here, so isVisible() would be false
  // for the close button too.
  for (QWidget* w : {static_cast<QWidget*>(d.Min()), static_cast<QWidget*>(d.Max()),
                     static_cast<QWidget*>(d.Ok()), static_cast<QWidget*>(d.Cancel()),
                     static_cast<QWidget*>(d.Apply())})
    EXPECT_TRUE(w->isHidden());
  EXPECT_FALSE(d.Close()->isHidden());

  QString title = QStringLiteral("Title");
  EXPECT_TRUE(d.SetTitleText(title));
  EXPECT_TRUE(d.SetIcon(QSize(18, 18), QStringLiteral(":/Resources/tips.png")));
  EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("LabelTitle"))->text(), title);
  EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("Icon"))->maximumSize(), QSize(18, 18));

  // Set up again: nothing new is made.
  const int children = d.findChildren<QObject*>().size();
  // The count takes in every QObject below the dialog, layouts as well as widgets, so a second set
  // of either would show.
  EXPECT_TRUE(d.SetupUI(&d));
  EXPECT_EQ(d.findChildren<QObject*>().size(), children);
}

TEST(CustomDialog, DragsByTitleBarOnlyAndKeepsTopOnScreen) {
  TestDialog d;
  ASSERT_TRUE(d.Build());
  d.resize(300, 200);
  d.move(100, 100);
  d.show();
  QApplication::processEvents();
  const QPoint start = d.pos();
  // Both points are taken once, in global coordinates, before anything moves; the later offsets
  // are all counted from them. The title bar is at most 30 high, so y = 10 falls in it and y = 120
  // of 200 falls in the body.
  const QPoint inBar = d.TitleBar()->mapToGlobal(QPoint(60, 10));
  const QPoint inBody = d.mapToGlobal(QPoint(60, 120));

  // A press outside the title bar, or with the right button, starts nothing.
  SendMouse(d, QEvent::MouseButtonPress, inBody, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(d.Dragging());
  // The left button is held during this move, so only the place of the press keeps the window
  // still; the position is checked below, after the right-button press.
  SendMouse(d, QEvent::MouseMove, inBody + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
  SendMouse(d, QEvent::MouseButtonRelease, inBody + QPoint(30, 30), Qt::LeftButton, Qt::NoButton);
  SendMouse(d, QEvent::MouseButtonPress, inBar, Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(d.Dragging());
  SendMouse(d, QEvent::MouseButtonRelease, inBar, Qt::RightButton, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_EQ(d.pos(), start);

  // A left drag moves the window with the cursor.
  SendMouse(d, QEvent::MouseButtonPress, inBar, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(d.Dragging());
  SendMouse(d, QEvent::MouseMove, inBar + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
  QApplication::processEvents();
  // From a start of (100, 100) this is (140, 125): the window shifts by exactly what the cursor
  // did.
  EXPECT_EQ(d.pos(), start + QPoint(40, 25));
  // Ending above the screen edge puts the top at y = 1.
  SendMouse(d, QEvent::MouseMove, inBar + QPoint(10, -150), Qt::NoButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_LT(d.pos().y(), 0);
  SendMouse(d, QEvent::MouseButtonRelease, inBar + QPoint(10, -150), Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_FALSE(d.Dragging());
  EXPECT_EQ(d.pos(), QPoint(start.x() + 10, 1));
}

TEST(CustomDialog, EscClosesUnlessForbidden) {
  TestDialog open;
  ASSERT_TRUE(open.Build());
  open.show();
  QTest::keyClick(&open, Qt::Key_Escape);
  EXPECT_FALSE(open.isVisible());

  // The same key on a second dialog with Esc forbidden: it has to stay visible, not merely return
  // some other result.
  TestDialog main;
  ASSERT_TRUE(main.Build());
  EXPECT_TRUE(main.SetAllowEscClose(false));
  main.show();
  QTest::keyClick(&main, Qt::Key_Escape);
  EXPECT_TRUE(main.isVisible());
}

// Each way of ending the dialog is paired with what exec() must return: 1 is QDialog::Accepted, 0
// is QDialog::Rejected.
TEST(CustomDialog, ResultsOfOkCancelExitAndShownButtons) {
  struct Case {
    const char* what;
    std::function<void(TestDialog&)> act;
    int result;
  };
  const std::vector<Case> cases = {
      {"On_OK", [](TestDialog& d) { d.On_OK(); }, 1},
      {"On_Cancel", [](TestDialog& d) { d.On_Cancel(); }, 0},
      {"On_Exit", [](TestDialog& d) { d.On_Exit(); }, 0},
      {"close button", [](TestDialog& d) { QTest::mouseClick(d.Close(), Qt::LeftButton); }, 0},
      {"OK button", [](TestDialog& d) { QTest::mouseClick(d.Ok(), Qt::LeftButton); }, 1},
      {"Cancel button", [](TestDialog& d) { QTest::mouseClick(d.Cancel(), Qt::LeftButton); }, 0},
  };
  for (const Case& c : cases) {
    // A fresh dialog for each case, so no result or closed state carries over; `true` shows the
    // buttons that get clicked.
    TestDialog d(true);
    ASSERT_TRUE(d.Build());
    // exec() blocks, so the action is queued first and runs once the dialog's event loop starts.
    // Capturing by reference is fine because `c` and `d` both outlive exec().
    QTimer::singleShot(0, &d, [&] { c.act(d); });
    EXPECT_EQ(d.exec(), c.result) << c.what;
  }

  TestDialog d(true);
  ASSERT_TRUE(d.Build());
  d.show();
  EXPECT_FALSE(d.Ok()->isHidden());
  // Apply runs its handler once and, unlike OK and Cancel, leaves the dialog open.
  QTest::mouseClick(d.Apply(), Qt::LeftButton);
  EXPECT_EQ(d.m_nApplied, 1);
  EXPECT_TRUE(d.isVisible());
  // The dialog's maximise does nothing.
  EXPECT_TRUE(d.On_ShowMaximized());
  EXPECT_FALSE(d.isMaximized());
}

TEST(CustomWidget, BuildsItselfAndTogglesMaximised) {
  // Needs no Build(): the constructor alone makes the parts, size and title checked here.
  CustomWidget w;
  EXPECT_EQ(w.objectName(), QStringLiteral("pThis"));
  EXPECT_EQ(w.size(), QSize(614, 460));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Form"));
  QStringList texts;
  for (QPushButton* b : w.findChildren<QPushButton*>()) {
    texts << b->text();
    EXPECT_EQ(b->maximumSize(), QSize(30, 30));
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  }
  // The lists are compared whole, so the order in which findChildren returns the buttons counts as
  // well as their texts.
  EXPECT_EQ(texts, QStringList({QString::fromUtf8("小"), QString::fromUtf8("大"), QStringLiteral("X")}));
  EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("m_pLabelTitle"))->text(), QString::fromUtf8("标题栏"));

  w.show();
  EXPECT_TRUE(w.On_ShowMaximized());
  EXPECT_TRUE(w.isMaximized());
  // The same call goes both ways: the first maximises, the second restores.
  EXPECT_TRUE(w.On_ShowMaximized());
  EXPECT_FALSE(w.isMaximized());
  QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("m_pBtnExit")), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
}
