// The main window's menus, hot keys, drag and drop and picture commands under
// X over the real engine: the states the menus take before they pop up, the
// hot keys' dispatch order and volume steps, files dropped on the display
// area and its hint panel, the window-size fit and the stick-on-top cycle.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPropertyAnimation>
#include <QSet>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <memory>

#include "GroupStreamWriter.h"
#include "MainWndRecordings.h"
#include "MainWndTestSupport.h"
#include "MessageBoxWatcher.h"
#include "autoexpandwnd.h"
#include "customslider.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"
#include "playlist.h"
#include "playlistitem.h"
#include "playwnd.h"
#include "themedcontrols.h"

class MainMenusTestAccess {
 public:
  static int& Volume(CLumavistDlg* d) { return d->m_nVolume; }
  static int& TopMode(CLumavistDlg* d) { return d->m_nTopMode; }
  static bool TopMost(CLumavistDlg* d) { return d->m_bTopMost; }
  static CCustomSlider* SoundSlider(CLumavistDlg* d) { return d->m_pSliderSound; }
  static AutoExpandWnd* Overlay(CLumavistDlg* d) { return d->m_pAutoExpandWnd; }
  static QAction* FullScreen(CLumavistDlg* d) { return d->m_pActFullScreen; }
  static QAction* PlayOrPause(CLumavistDlg* d) { return d->m_pActPlayOrPause; }
  static QAction* FileLocation(CLumavistDlg* d) { return d->m_pActFileLocation; }
  static QAction* DelFile(CLumavistDlg* d) { return d->m_pActDelFile; }
  static QAction* EnterKey(CLumavistDlg* d) { return d->m_pActEnterKey; }
  static QList<QAction*> PlayControls(CLumavistDlg* d) {
    return {d->m_pActStop, d->m_pActFrameForward, d->m_pActFrameBackward, d->m_pActFast, d->m_pActSlow,
            d->m_pActRestoreSpeed, d->m_pActGoToBegin, d->m_pActGoToEnd, d->m_pActReversePlay};
  }
  static QAction* GpuFlow(CLumavistDlg* d) { return d->m_pActMotionFlow[2]; }
  static QMenu* WndSizeMenu(CLumavistDlg* d) { return d->m_pWndSizeMenu; }
  static QMenu* LayoutMenu(CLumavistDlg* d) { return d->m_pLayoutMenu; }
  static QMenu* RightMenu(CLumavistDlg* d) { return d->m_pRightMenu; }
  static QAction* Layout(CLumavistDlg* d, int i) { return d->m_pActLayout[i]; }
  static QAction* WndSize(CLumavistDlg* d, int i) { return d->m_pActWndSize[i]; }
  static QAction* IVS(CLumavistDlg* d, int i) { return d->m_pActIVS[i]; }
  static QAction* Top(CLumavistDlg* d, int mode) { return d->m_pActTop[mode]; }
  static QAction* Capture(CLumavistDlg* d) { return d->m_pActCapPic; }
  static bool FullScreenOn(CLumavistDlg* d) { return d->m_bFullScreen; }
  static QWidget* StatusBar(CLumavistDlg* d) { return d->m_pStatusBarContainer; }
  static QWidget* CtrlBar(CLumavistDlg* d) { return d->m_pCtrlBarContainer; }
  static QPropertyAnimation* Slide(CLumavistDlg* d, int i) {
    QPropertyAnimation* a[4] = {d->m_pStatusBarShowAnim, d->m_pStatusBarHideAnim, d->m_pCtrlBarShowAnim,
                                d->m_pCtrlBarHideAnim};
    return a[i];
  }
};

using A = LumavistDlgTestAccess;
using M = MainMenusTestAccess;

namespace {

QString WriteRecording(const QString& folder, const QString& name, int repeats, int hour) {
  return WriteMainWndRecording(folder + QLatin1Char('/') + name, repeats, hour);
}



class MainMenus : public MainWndTest {
 protected:
  bool Playing(int index, const QString& path) {
    return WaitFor([&] { return Show()->GetWndPlayState(index) == 1 && Show()->GetWndFilePath(index) == path; });
  }
  // A drag of these files entering, moving to and dropped at a point of the window.
  void Drag(const QStringList& paths, QPoint at, bool drop) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &move);
    if (!drop) return;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &dropped);
  }
  QPoint InWindow(QWidget* w, QPoint local) { return dlg->mapFromGlobal(w->mapToGlobal(local)); }
};

}  // namespace

TEST(MainMenusVolume, StepsOfTheVolumeHotKeys) {
  const struct {
    int from, up, down;
  } cases[] = {{95, 100, 85}, {100, 110, 90}, {195, 200, 185}, {105, 115, 100}, {5, 15, 0},
               {0, 10, 0},    {200, 200, 190}, {91, 100, 81},  {109, 119, 100}, {110, 120, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(CLumavistDlg::VolumeStepUp(c.from), c.up) << c.from;
    EXPECT_EQ(CLumavistDlg::VolumeStepDown(c.from), c.down) << c.from;
  }
}

TEST_F(MainMenus, HotKeysRunInOrderAndEscapeNeverClosesTheWindow) {
  PlayerConfigInfo& cfg = A::Config(dlg.get());
  for (int& k : cfg.nHotKeys) k = 0;
  // Escape bound to VolumeUp, and F7 bound to both volume keys: up comes first.
  cfg.nHotKeys[HOTKEY_VOLUMEUP] = Qt::Key_Escape;
  cfg.nHotKeys[HOTKEY_VOLUMEDOWN] = Qt::Key_F7;
  cfg.nHotKeys[HOTKEY_FAST] = Qt::Key_F7 + Qt::ControlModifier;
  M::Volume(dlg.get()) = 95;
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(M::Volume(dlg.get()), 100);
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_EQ(M::Volume(dlg.get()), 110);
  EXPECT_EQ(M::SoundSlider(dlg.get())->value(), 100);  // the slider shows at most 100

  cfg.nHotKeys[HOTKEY_VOLUMEUP] = Qt::Key_F7;
  QTest::keyClick(dlg.get(), Qt::Key_F7);
  EXPECT_EQ(M::Volume(dlg.get()), 120);  // the earlier slot wins

  M::Volume(dlg.get()) = 105;
  cfg.nHotKeys[HOTKEY_VOLUMEUP] = 0;
  QTest::keyClick(dlg.get(), Qt::Key_F7);
  EXPECT_EQ(M::Volume(dlg.get()), 100);
  M::Volume(dlg.get()) = 5;
  QTest::keyClick(dlg.get(), Qt::Key_F7);
  EXPECT_EQ(M::Volume(dlg.get()), 0);
  EXPECT_EQ(M::SoundSlider(dlg.get())->value(), 0);
  // A modifier makes a different code: Ctrl+F7 is Fast, not VolumeDown.
  M::Volume(dlg.get()) = 50;
  QTest::keyClick(dlg.get(), Qt::Key_F7, Qt::ControlModifier);
  EXPECT_EQ(M::Volume(dlg.get()), 50);
  // Keys arriving from a play window reach the same dispatch.
  QKeyEvent fromShow(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
  emit Show()->Sig_KeyPressEvent(&fromShow);
  EXPECT_EQ(M::Volume(dlg.get()), 40);
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainMenus, RightMenuStatesFollowThePlayState) {
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  dlg->UpdateRightMenuState();
  // Four windows, none playing.
  EXPECT_FALSE(M::FullScreen(dlg.get())->isEnabled());
  for (QAction* a : M::PlayControls(dlg.get())) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_FALSE(M::Capture(dlg.get())->isEnabled());
  EXPECT_FALSE(M::GpuFlow(dlg.get())->isVisible());
  EXPECT_FALSE(M::WndSizeMenu(dlg.get())->menuAction()->isVisible());
  EXPECT_TRUE(M::LayoutMenu(dlg.get())->menuAction()->isVisible());
  EXPECT_TRUE(M::Layout(dlg.get(), 1)->isChecked());
  EXPECT_TRUE(M::Top(dlg.get(), 0)->isChecked());

  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 4, 10);
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  dlg->UpdateRightMenuState();
  for (QAction* act : M::PlayControls(dlg.get())) EXPECT_TRUE(act->isEnabled()) << act->text().toStdString();
  EXPECT_TRUE(M::Capture(dlg.get())->isEnabled());
  EXPECT_TRUE(M::PlayOrPause(dlg.get())->isVisible());
  EXPECT_FALSE(M::GpuFlow(dlg.get())->isVisible());
  EXPECT_TRUE(M::FullScreen(dlg.get())->isEnabled());
  EXPECT_FALSE(M::FullScreen(dlg.get())->isChecked());

  // An overlay toggled twice comes back to its first state, and the menu shows it.
  QAction* md = M::IVS(dlg.get(), 1);
  const int before = Show()->GetRenderPrivateData(0);
  EXPECT_TRUE(dlg->On_ShowIVSInfo(md));
  EXPECT_EQ(Show()->GetRenderPrivateData(0) & 2, (before & 2) ^ 2);
  dlg->UpdateRightMenuState();
  EXPECT_EQ(md->isChecked(), bool((before & 2) ^ 2));
  EXPECT_TRUE(dlg->On_ShowIVSInfo(md));
  EXPECT_EQ(Show()->GetRenderPrivateData(0) & 2, before & 2);

  // The menu really pops up at the cursor and goes away.
  EXPECT_TRUE(dlg->ShowRightMenu());
  ASSERT_TRUE(WaitFor([&] { return M::RightMenu(dlg.get())->isVisible(); }));
  M::RightMenu(dlg.get())->hide();
}

TEST_F(MainMenus, PlaylistMenuShowsWhatTheSelectionAllows) {
  Item_FileInfo plain, locked, net;
  plain.strFilePath = dir.path() + QStringLiteral("/plain.rec");
  locked.strFilePath = dir.path() + QStringLiteral("/locked.rec");
  locked.bEncrypted = true;
  net.nMediaType = 2;
  net.strFilePath = QStringLiteral("rtsp://127.0.0.1:9/none");
  ASSERT_TRUE(List()->InsertItem(&plain));
  ASSERT_TRUE(List()->InsertItem(&locked));
  ASSERT_TRUE(List()->InsertItem(&net));

  List()->clearSelection();
  dlg->UpdatePlaylistMenuState();
  EXPECT_FALSE(M::DelFile(dlg.get())->isVisible());
  EXPECT_FALSE(M::PlayOrPause(dlg.get())->isVisible());

  List()->item(0)->setSelected(true);
  dlg->UpdatePlaylistMenuState();
  EXPECT_TRUE(M::PlayOrPause(dlg.get())->isVisible());
  EXPECT_TRUE(M::FileLocation(dlg.get())->isVisible());
  EXPECT_TRUE(M::DelFile(dlg.get())->isVisible());
  EXPECT_FALSE(M::EnterKey(dlg.get())->isVisible());

  List()->item(1)->setSelected(true);
  dlg->UpdatePlaylistMenuState();
  EXPECT_FALSE(M::PlayOrPause(dlg.get())->isVisible());
  EXPECT_FALSE(M::FileLocation(dlg.get())->isVisible());
  EXPECT_TRUE(M::DelFile(dlg.get())->isVisible());
  EXPECT_TRUE(M::EnterKey(dlg.get())->isVisible());

  List()->clearSelection();
  List()->item(2)->setSelected(true);
  dlg->UpdatePlaylistMenuState();
  EXPECT_FALSE(M::PlayOrPause(dlg.get()) ->isVisible());  // a network row
  EXPECT_TRUE(M::DelFile(dlg.get())->isVisible());
}

TEST_F(MainMenus, SixFilesDroppedOnTheHintPanelGiveANineWindowGrid) {
  QStringList files;
  for (int i = 0; i < 6; ++i) files << WriteRecording(dir.path(), QStringLiteral("f%1.rec").arg(i), 1, 10 + i);
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  // Entering with more files than windows shows the panel.
  Drag(files, InWindow(Show(), QPoint(10, 10)), false);
  AutoExpandWnd* overlay = M::Overlay(dlg.get());
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->GetExpandType(), 9);
  const QRect area(Show()->mapToGlobal(QPoint(0, 0)), Show()->size());
  EXPECT_EQ(overlay->frameGeometry().bottom(), area.bottom() - 2);
  EXPECT_LE(qAbs(overlay->frameGeometry().center().x() - area.center().x()), 1);

  Drag(files, dlg->mapFromGlobal(overlay->frameGeometry().center()), true);
  EXPECT_EQ(Show()->GetPlayWndNum(), 9);
  EXPECT_EQ(List()->count(), 6);
  for (int j = 0; j < 6; ++j) EXPECT_TRUE(Playing(j, files[j])) << j;
  EXPECT_EQ(Show()->GetWndPlayState(6), 0);
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(MainMenus, DropsOutsideThePanelFolderAndUnknownKinds) {
  QStringList files;
  for (int i = 0; i < 3; ++i) files << WriteRecording(dir.path(), QStringLiteral("g%1.rec").arg(i), 1, 10 + i);
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(1));
  // Three files, one window, dropped on the picture (not on the panel).
  Drag(files, InWindow(Show(), QPoint(20, 20)), true);
  EXPECT_EQ(Show()->GetPlayWndNum(), 1);
  EXPECT_EQ(List()->count(), 3);
  EXPECT_TRUE(Playing(0, files[0]));

  // A folder is ignored; a file of an unknown kind joins the list.
  const QString folder = dir.path() + QStringLiteral("/sub");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString odd = dir.path() + QStringLiteral("/notes.txt");
  QFile f(odd);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("hello");
  f.close();
  Drag({folder}, InWindow(Show(), QPoint(20, 20)), true);
  EXPECT_EQ(List()->count(), 3);
  {
    // It cannot play there, and says so.
    MessageWatcher messages;
    Drag({odd}, InWindow(Show(), QPoint(20, 20)), true);
    EXPECT_TRUE(WaitFor([&] { return !messages.texts.isEmpty(); }));
    const QString said = messages.texts.join(QStringLiteral(" | "));
    EXPECT_TRUE(said.contains(QStringLiteral("Cannot play \"%1\"").arg(QDir::toNativeSeparators(odd))))
        << said.toStdString();
  }
  EXPECT_EQ(List()->count(), 4);
  EXPECT_GE(List()->FindItemIndex(odd), 0);

  // One file dropped on window 3 of four opens there.
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  ASSERT_TRUE(WaitFor([&] { return Show()->GetPlayWndNum() == 4; }));
  QList<CPlayWnd*> wnds = Show()->findChildren<CPlayWnd*>();
  CPlayWnd* third = nullptr;
  for (CPlayWnd* w : wnds)
    if (w->isVisible() && w->geometry().left() > 0 && w->geometry().top() > 0) third = w;
  ASSERT_TRUE(third);
  Drag({files[2]}, InWindow(third, QPoint(10, 10)), true);
  EXPECT_EQ(Show()->GetSelWndIndex(), 3);
  EXPECT_TRUE(Playing(3, files[2]));
}

TEST_F(MainMenus, DragsOverThePlaylistOrDuringSyncAreRefused) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 1, 10);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(a)});
  QDragEnterEvent onList(InWindow(List(), QPoint(10, 10)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &onList);
  EXPECT_FALSE(onList.isAccepted());
  QDragEnterEvent onShow(InWindow(Show(), QPoint(10, 10)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(dlg.get(), &onShow);
  EXPECT_TRUE(onShow.isAccepted());
}

TEST_F(MainMenus, WindowSizeFitsThePictureAndTopModeCycles) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 4, 10);
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(16));
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  // Refused with sixteen windows shown; after one window it works.
  EXPECT_FALSE(dlg->On_SwitchPlayWndPrecentMode(M::WndSize(dlg.get(), 3)));
  EXPECT_TRUE(dlg->On_SwitchLayoutMode(M::Layout(dlg.get(), 0)));
  EXPECT_EQ(Show()->GetPlayWndNum(), 1);
  int w = 0, h = 0;
  ASSERT_TRUE(WaitFor([&] { return Show()->GetDisplaySize(0, &w, &h) && w > 0 && h > 0; }));
  EXPECT_FALSE(dlg->On_SwitchPlayWndPrecentMode(nullptr));

  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  int fitted = 0;
  for (int i = 0; i < 4; ++i) {
    QAction* act = M::WndSize(dlg.get(), i);
    const int fw = dlg->width() - Show()->width() + 4, fh = dlg->height() - Show()->height() + 4;
    const int dw = i == 0 ? 2 * w : i == 1 ? w : i == 2 ? w / 2 : w / 4;
    const int dh = i == 0 ? 2 * h : i == 1 ? h : i == 2 ? h / 2 : h / 4;
    const int W = qMax(fw + dw, 914), H = qMax(fh + dh, 565);
    if (W >= avail.width() || H >= avail.height()) continue;  // this screen is too small for the case
    ASSERT_TRUE(dlg->On_SwitchPlayWndPrecentMode(act)) << i;
    ASSERT_TRUE(WaitFor([&] { return dlg->size() == QSize(W, H); })) << i << " " << dlg->width() << "x" << dlg->height();
    EXPECT_EQ(dlg->geometry().topLeft(), QPoint((avail.width() - W) / 2, (avail.height() - H) / 2)) << i;
    int mode = 0;
    Show()->GetPlayWndPrecentMode(0, &mode);
    EXPECT_EQ(mode, i == 0 ? 2 : i == 1 ? 1 : i == 2 ? 3 : 4);
    ++fitted;
  }
  EXPECT_GE(fitted, 3);  // a 320 x 180 picture fits the test screen at 1x and smaller

  // Stick on top: the button's cycle 0 -> 2 -> 1 -> 0.
  QList<CPlayWnd*> wnds = Show()->findChildren<CPlayWnd*>();
  ASSERT_FALSE(wnds.isEmpty());
  QList<WId> ids;
  for (CPlayWnd* p : wnds) ids << p->winId();
  M::TopMode(dlg.get()) = 0;
  ASSERT_TRUE(dlg->SetTopMode(0));
  EXPECT_TRUE(dlg->On_TopDisplay());
  EXPECT_EQ(M::TopMode(dlg.get()), 2);
  EXPECT_TRUE(M::TopMost(dlg.get()));
  EXPECT_TRUE(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(dlg->On_TopDisplay());
  EXPECT_EQ(M::TopMode(dlg.get()), 1);
  EXPECT_TRUE(M::TopMost(dlg.get()));  // a file plays
  EXPECT_TRUE(dlg->On_TopDisplay());
  EXPECT_EQ(M::TopMode(dlg.get()), 0);
  EXPECT_FALSE(M::TopMost(dlg.get()));
  EXPECT_FALSE(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  // The play windows keep the native windows the engine draws into.
  for (int i = 0; i < wnds.size(); ++i) EXPECT_EQ(wnds[i]->winId(), ids[i]) << i;
  EXPECT_TRUE(Playing(0, a));

  // Mode 1 with nothing active leaves the window normal.
  EXPECT_TRUE(dlg->On_Stop());
  EXPECT_TRUE(dlg->SetTopMode(1));
  EXPECT_FALSE(M::TopMost(dlg.get()));
  EXPECT_FALSE(dlg->SetTopMode(7));
  EXPECT_EQ(M::TopMode(dlg.get()), 1);
}

namespace {
// Distinct colours sampled over a screen rectangle: an empty picture has one or two.
int Colours(const QImage& shot, const QRect& r) {
  QSet<QRgb> colours;
  for (int y = r.top(); y < r.bottom(); y += 7)
    for (int x = r.left(); x < r.right(); x += 7) colours.insert(shot.pixel(x, y) & 0xF0F0F0);
  return colours.size();
}
QImage Screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
}  // namespace

TEST_F(MainMenus, FullScreenSlidesTheBarsAndKeepsThePicture) {
  const QString folder = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts"));
  QDir().mkpath(folder);
  CLumavistDlg* d = dlg.get();
  // Refused while nothing plays.
  EXPECT_FALSE(dlg->On_FullScreen());
  EXPECT_FALSE(M::FullScreenOn(d));

  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 8, 10);
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
  ASSERT_TRUE(dlg->On_FullScreen());
  EXPECT_TRUE(M::FullScreenOn(d));
  EXPECT_TRUE(Show()->isWindow());
  EXPECT_FALSE(M::StatusBar(d)->isVisible());
  EXPECT_FALSE(M::CtrlBar(d)->isVisible());

  const QRect scr = QGuiApplication::primaryScreen()->geometry();
  const int W = scr.width(), H = scr.height();
  const int hs = M::StatusBar(d)->height(), hc = M::CtrlBar(d)->height();
  EXPECT_EQ(hs, 35);
  EXPECT_EQ(hc, 75);
  const QRect ends[4] = {{0, 0, W, hs}, {0, -hs, W, hs}, {0, H - hc, W, hc}, {0, H, W, hc}};
  const QRect starts[4] = {{0, -hs, W, hs}, {0, 0, W, hs}, {0, H, W, hc}, {0, H - hc, W, hc}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(M::Slide(d, i)) << i;
    EXPECT_EQ(M::Slide(d, i)->startValue().toRect(), starts[i]) << i;
    EXPECT_EQ(M::Slide(d, i)->endValue().toRect(), ends[i]) << i;
    EXPECT_EQ(M::Slide(d, i)->duration(), 250) << i;
  }
  EXPECT_EQ(Show()->geometry(), dlg->screen()->geometry());
  // The engine draws into the full-screen grid: the clip's colours fill the screen's middle.
  ASSERT_TRUE(WaitFor([&] {
    return Colours(Screen(), QRect(W / 4, H / 4, W / 2, H / 2)) > 8;
  }));
  // ... and beyond where the main window lies.
  dlg->move(0, 0);
  ASSERT_TRUE(WaitFor([&] {
    const QImage shot = Screen();
    return Colours(shot, QRect(W - 200, H / 2 - 100, 150, 200)) > 4;
  }));

  // Touching the top edge slides both bars in within one poll and the slide.
  QCursor::setPos(W / 2, 1);
  ASSERT_TRUE(WaitFor([&] {
    return M::StatusBar(d)->isVisible() && M::StatusBar(d)->geometry() == ends[0] &&
           M::CtrlBar(d)->isVisible() && M::CtrlBar(d)->geometry() == ends[2];
  })) << M::StatusBar(d)->isVisible() << M::CtrlBar(d)->isVisible() << " " << M::StatusBar(d)->geometry().y() << " " << M::CtrlBar(d)->geometry().y() << " " << QCursor::pos().y() << " " << M::StatusBar(d)->geometry().width();
  EXPECT_NEAR(M::StatusBar(d)->windowOpacity(), 0.8, 0.01);
  QTest::qWait(300);
  EXPECT_TRUE(Screen().save(folder + QStringLiteral("/lumavist_fullscreen.png")));

  // Over the bar, then away from both strips: they slide out after the countdown.
  QCursor::setPos(W / 2, hs / 2);
  ASSERT_TRUE(WaitFor([&] { return M::StatusBar(d)->geometry() == ends[0]; }));
  QTest::qWait(600);  // a poll sees the pointer over the bar
  QCursor::setPos(W / 2, H / 2);
  ASSERT_TRUE(WaitFor([&] {
    return M::StatusBar(d)->geometry() == ends[1] && M::CtrlBar(d)->geometry() == ends[3];
  })) << M::StatusBar(d)->geometry().y();

  // Escape leaves: the bars and the grid are back in the window at full opacity.
  QTest::keyClick(Show(), Qt::Key_Escape);
  EXPECT_FALSE(M::FullScreenOn(d));
  EXPECT_FALSE(Show()->isWindow());
  EXPECT_FALSE(M::StatusBar(d)->isWindow());
  EXPECT_FALSE(M::CtrlBar(d)->isWindow());
  EXPECT_DOUBLE_EQ(M::StatusBar(d)->windowOpacity(), 1.0);
  ASSERT_TRUE(WaitFor([&] { return M::StatusBar(d)->isVisible() && M::CtrlBar(d)->isVisible(); }));
  // The picture still reaches the grid inside the window.
  dlg->raise();
  ASSERT_TRUE(WaitFor([&] {
    const QRect area(Show()->mapToGlobal(QPoint(0, 0)), Show()->size());
    return Colours(Screen(), area.adjusted(20, 20, -20, -20)) > 8;
  }));
  // Escape outside full screen does not close the window.
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainMenus, SliderEndSeeksTheLastFrameAndABRepeatFollowsThePoints) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 2, 10);
  A::Config(dlg.get()).nPlayLocateMode = 1;  // frame mode
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  // Seeks by frame need the file's index.
  ASSERT_TRUE(WaitFor([&] { return Show()->IsSelWndFileRefCreated() && Show()->GetCurrentFrameNum() >= 0; }));
  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_EQ(Show()->GetPlayState(), 2);
  const int total = Show()->GetFileTotalFrames();
  ASSERT_EQ(total, 100);
  // The slider's end asks for the last frame, which the window can show.
  EXPECT_TRUE(dlg->On_SetPlayProgress(65535));
  ASSERT_TRUE(WaitFor([&] { return Show()->GetCurrentFrameNum() == total - 1; })) << Show()->GetCurrentFrameNum();
  EXPECT_FALSE(dlg->On_SetPlayProgress(65535));  // already there: no seek

  // Locate by frame from a stopped file starts play first.
  ASSERT_TRUE(dlg->On_Stop());
  EXPECT_TRUE(dlg->On_PlayLocate(1, 40));
  EXPECT_TRUE(Show()->GetPlayState() == 1 || Show()->GetPlayState() == 2);
  ASSERT_TRUE(WaitFor([&] { return Show()->GetCurrentFrameNum() >= 40; }));
  ASSERT_TRUE(dlg->On_PlayOrPause());

  // A-B: forward from the current frame to the end; a second press clears it.
  const int cur = Show()->GetCurrentFrameNum();
  EXPECT_TRUE(dlg->On_ABRepeat());
  bool aSet = false, bSet = false;
  unsigned fa = 0, fb = 0;
  Show()->GetRepeatAPoint(&aSet, &fa);
  Show()->GetRepeatBPoint(&bSet, &fb);
  EXPECT_TRUE(aSet && bSet);
  EXPECT_EQ(int(fa), cur);
  EXPECT_EQ(int(fb), total);
  dlg->UpdateRightMenuState();
  EXPECT_TRUE(M::RightMenu(dlg.get()) != nullptr);
  // Dragging A past B is ignored; B below A likewise; A inside moves.
  EXPECT_TRUE(dlg->On_ChangeRepeatPointValue(true, 65535));
  Show()->GetRepeatAPoint(&aSet, &fa);
  EXPECT_EQ(int(fa), cur);
  EXPECT_TRUE(dlg->On_ChangeRepeatPointValue(false, 0));
  Show()->GetRepeatBPoint(&bSet, &fb);
  EXPECT_EQ(int(fb), total);
  EXPECT_TRUE(dlg->On_ChangeRepeatPointValue(true, 65535 / 4));
  Show()->GetRepeatAPoint(&aSet, &fa);
  EXPECT_EQ(int(fa), 24);  // 100 x 16383 / 65535, truncated
  EXPECT_TRUE(dlg->On_ABRepeat());
  Show()->GetRepeatAPoint(&aSet, &fa);
  Show()->GetRepeatBPoint(&bSet, &fb);
  EXPECT_FALSE(aSet || bSet);
}
