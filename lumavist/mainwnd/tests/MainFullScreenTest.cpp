// Full screen and the state rules around it under X over the real engine:
// Stop and a file's end leave full screen once nothing plays, stick-on-top
// while playing follows opening and stopping, a double click on the single
// window toggles full screen, presses on the main window reach the display
// area's handling, the play-mode popup's check mark, and a screenshot of
// full screen with both bars slid in.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>

#include "MainWndRecordings.h"
#include "MainWndTestSupport.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "playwnd.h"
#include "themedcontrols.h"

using A = LumavistDlgTestAccess;

namespace {

QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// The commonest colour over a band of screen rows: a bar's own background,
// the buttons and labels on it being the smaller part.
QRgb CommonColour(const QImage& shot, int top, int bottom) {
  QHash<QRgb, int> count;
  for (int y = top; y <= bottom; y += 3)
    for (int x = 0; x < shot.width(); x += 5) ++count[shot.pixel(x, y) & 0xFFFFFF];
  QRgb best = 0;
  int most = -1;
  for (auto it = count.begin(); it != count.end(); ++it)
    if (it.value() > most) most = it.value(), best = it.key();
  return best;
}

bool Near(QRgb c, int r, int g, int b) {
  return qAbs(qRed(c) - r) <= 4 && qAbs(qGreen(c) - g) <= 4 && qAbs(qBlue(c) - b) <= 4;
}

class MainFullScreen : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    if (!Ready()) return;
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
  }
  QString Recording(const char* name, int repeats) {
    return WriteMainWndRecording(dir.path() + QLatin1Char('/') + QLatin1String(name), repeats, 10);
  }
  bool Playing(int index, const QString& path) {
    return WaitFor([&] { return Show()->GetWndPlayState(index) == 1 && Show()->GetWndFilePath(index) == path; });
  }
  // Window index goes to its last frame once its file index is ready, so
  // that its end comes soon however slowly the machine plays.
  void EndSoon(int index) {
    Show()->On_ChangeSelWnd(index);
    if (WaitFor([&] { return Show()->IsSelWndFileRefCreated(); })) dlg->On_GoToEnd();
  }
  // The picture of a play window, where a user's click lands.
  QWidget* Picture(int index) {
    CPlayWnd* w = Show()->GetPlayWnd(index);
    QWidget* c = w ? w->childAt(w->rect().center()) : nullptr;
    return c ? c : w;
  }
  // A press the main window itself receives, at a point given in screen coordinates.
  void PressOnMainWindow(Qt::MouseButton button, QPoint global) {
    QMouseEvent press(QEvent::MouseButtonPress, dlg->mapFromGlobal(global), global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &press);
  }
};

}  // namespace

TEST_F(MainFullScreen, StopAndFileEndLeaveFullScreenWhenNothingPlaysAndStickOnTopFollows) {
  CLumavistDlg* d = dlg.get();
  int ends = 0;  // counted after the window's own handling of each end
  QObject::connect(Show(), &CDlgShow::Sig_FileEnd, [&](int) { ++ends; });
  const QString shortRec = Recording("short.rec", 1), longRec = Recording("long.rec", 8);
  A::PlayMode(d) = 1;
  ASSERT_TRUE(dlg->SetTopMode(1));
  EXPECT_FALSE(A::IsTopMost(d));

  // Two windows play: one ending keeps full screen, Stop of the other leaves it.
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  ASSERT_TRUE(dlg->OpenFileList({shortRec, longRec}));
  ASSERT_TRUE(Playing(0, shortRec));
  ASSERT_TRUE(Playing(1, longRec));
  EXPECT_TRUE(A::IsTopMost(d));  // opening a file under stick-on-top while playing
  EXPECT_TRUE(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  ASSERT_TRUE(dlg->On_FullScreen());
  EndSoon(0);
  ASSERT_TRUE(WaitFor([&] { return ends == 1; }, 60000)) << ends << " " << Show()->GetWndPlayState(0);
  EXPECT_EQ(Show()->GetWndPlayState(0), 3);  // "Single" stops the window
  EXPECT_TRUE(A::FullScreenMode(d));
  EXPECT_TRUE(A::IsTopMost(d));
  Show()->On_ChangeSelWnd(1);
  ASSERT_EQ(Show()->GetSelWndIndex(), 1);
  EXPECT_TRUE(dlg->On_Stop());
  EXPECT_FALSE(A::FullScreenMode(d));
  EXPECT_FALSE(Show()->isWindow());
  EXPECT_FALSE(A::IsTopMost(d));
  EXPECT_FALSE(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

  // The only playing file ends in full screen: the window comes back and lets go of the top.
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(1));
  Show()->On_ChangeSelWnd(0);
  ASSERT_TRUE(dlg->OpenFileList({shortRec}));
  ASSERT_TRUE(Playing(0, shortRec));
  EXPECT_TRUE(A::IsTopMost(d));
  ASSERT_TRUE(dlg->On_FullScreen());
  EndSoon(0);
  ASSERT_TRUE(WaitFor([&] { return ends == 2; }, 60000)) << ends;
  EXPECT_FALSE(A::FullScreenMode(d));
  EXPECT_FALSE(Show()->isWindow());
  EXPECT_FALSE(A::IsTopMost(d));
  EXPECT_EQ(A::StickOnTopMode(d), 1);
}

TEST_F(MainFullScreen, DoubleClickOnTheSingleWindowTogglesFullScreen) {
  CLumavistDlg* d = dlg.get();
  const QString rec = Recording("a.rec", 8);
  ASSERT_TRUE(dlg->OpenFileList({rec}));
  ASSERT_TRUE(Playing(0, rec));
  QTest::mouseDClick(Picture(0), Qt::LeftButton);
  EXPECT_TRUE(A::FullScreenMode(d));
  EXPECT_TRUE(Show()->isWindow());
  QTest::mouseDClick(Picture(0), Qt::LeftButton);
  EXPECT_FALSE(A::FullScreenMode(d));
  EXPECT_FALSE(Show()->isWindow());

  // With four windows the display area shows the clicked one alone instead.
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  QTest::mouseDClick(Picture(0), Qt::LeftButton);
  EXPECT_FALSE(A::FullScreenMode(d));
  EXPECT_TRUE(Show()->IsSelWndMaximized());
  QTest::mouseDClick(Picture(0), Qt::LeftButton);
  EXPECT_FALSE(A::FullScreenMode(d));
  EXPECT_FALSE(Show()->IsSelWndMaximized());
  // Only the first window of a single grid asks for full screen.
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(1));
  EXPECT_FALSE(dlg->On_DbClickPlayWnd(1));
  EXPECT_FALSE(A::FullScreenMode(d));
}

TEST_F(MainFullScreen, PressesOnTheMainWindowReachTheDisplayAreasHandling) {
  CLumavistDlg* d = dlg.get();
  QMenu* menu = A::ContextMenu(d);
  ASSERT_NE(menu, nullptr);
  const QRect area(Show()->mapToGlobal(QPoint(0, 0)), Show()->size());
  const QRect title(A::TitleBar(d)->mapToGlobal(QPoint(0, 0)), A::TitleBar(d)->size());

  // A right press outside the display area pops nothing up.
  PressOnMainWindow(Qt::RightButton, title.center());
  QTest::qWait(50);
  EXPECT_FALSE(menu->isVisible());
  // Inside it, the display area's context menu comes up.
  QCursor::setPos(area.center());
  PressOnMainWindow(Qt::RightButton, area.center());
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
  menu->hide();
  ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }));

  // The left button still drags the frameless window by its title bar.
  const QPoint before = dlg->pos(), grab = title.center();
  QMouseEvent press(QEvent::MouseButtonPress, dlg->mapFromGlobal(grab), grab, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &press);
  const QPoint to = grab + QPoint(40, 30);
  QMouseEvent move(QEvent::MouseMove, dlg->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, dlg->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &release);
  ASSERT_TRUE(WaitFor([&] { return dlg->pos() == before + QPoint(40, 30); })) << dlg->pos().x() << "," << dlg->pos().y();
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(MainFullScreen, PlayModePopupChecksTheCurrentMode) {
  CLumavistDlg* d = dlg.get();
  QMenu* popup = A::PlayModePopup(d);
  ASSERT_NE(popup, nullptr);
  const struct {
    int mode, checked;
  } cases[] = {{3, 3}, {2, 2}, {4, 4}, {1, 1}, {7, 1}};
  for (const auto& c : cases) {
    A::PlayMode(d) = c.mode;
    ASSERT_TRUE(dlg->On_ShowPlayModeMenu());
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); })) << c.mode;
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(A::PlayModeAction(d, m)->isChecked(), m == c.checked) << c.mode << " " << m;
    EXPECT_TRUE(popup->isEnabled());
    popup->hide();
    ASSERT_TRUE(WaitFor([&] { return !popup->isVisible(); }));
  }
  // Not to be changed during synchronised playback.
  ASSERT_TRUE(Show()->SetSyncMode(true));
  ASSERT_TRUE(dlg->On_ShowPlayModeMenu());
  EXPECT_FALSE(popup->isEnabled());
  popup->hide();
  ASSERT_TRUE(Show()->SetSyncMode(false));
  ASSERT_TRUE(dlg->On_ShowPlayModeMenu());
  EXPECT_TRUE(popup->isEnabled());
  popup->hide();
}

TEST_F(MainFullScreen, ScreenshotWithBothBarsSlidIn) {
  CLumavistDlg* d = dlg.get();
  const QString rec = Recording("a.rec", 8);
  ASSERT_TRUE(dlg->OpenFileList({rec}));
  ASSERT_TRUE(Playing(0, rec));
  ASSERT_TRUE(dlg->On_FullScreen());
  const QRect scr = QGuiApplication::primaryScreen()->geometry();
  const int W = scr.width(), H = scr.height();
  QWidget* status = A::StatusBarStrip(d);
  QWidget* ctrl = A::CtrlBarStrip(d);
  const int hs = status->height(), hc = ctrl->height();

  // Touching the top edge slides both bars in.
  QCursor::setPos(W / 2, 1);
  ASSERT_TRUE(WaitFor([&] {
    return status->isVisible() && ctrl->isVisible() && A::BarSlideIn(d, true) &&
           A::BarSlideIn(d, true)->state() == QAbstractAnimation::Stopped &&
           A::BarSlideIn(d, false)->state() == QAbstractAnimation::Stopped &&
           status->geometry() == QRect(0, 0, W, hs) && ctrl->geometry() == QRect(0, H - hc, W, hc);
  }));
  // The picture has the status bar's colour along the top, the control
  // bar's along the bottom and the recording between them.
  QImage shot;
  ASSERT_TRUE(WaitFor([&] {
    shot = Screen();
    return Near(CommonColour(shot, 2, hs - 3), 0, 28, 39) && Near(CommonColour(shot, H - hc + 2, H - 3), 0, 22, 30);
  })) << std::hex << CommonColour(shot, 2, hs - 3) << " " << CommonColour(shot, H - hc + 2, H - 3);
  const QRgb middle = CommonColour(shot, H / 2 - 20, H / 2 + 20);
  EXPECT_FALSE(Near(middle, 0, 28, 39) || Near(middle, 0, 22, 30)) << std::hex << middle;
  const QString folder = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts");
  QDir().mkpath(folder);
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/lumavist_fullscreen_bars.png")));

  QCursor::setPos(scr.center());
  EXPECT_TRUE(dlg->On_FullScreen());
  EXPECT_FALSE(A::FullScreenMode(d));
}
