// Synchronised playback from the main window under X over the real engine:
// when it is refused, two recordings running together with the timeline
// docked under the window and following it, seeks from the timeline, the
// maximised window leaving room for the timeline, and the bottom bars
// swapping places when the run ends in full screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <limits>
#include <memory>
#include <poll.h>
#include <unistd.h>

#include "MessageBoxWatcher.h"
#include "GstRtspServer.h"
#include "GroupStreamWriter.h"
#include "MainWndRecordings.h"
#include "MainWndTestSupport.h"
#include "RtspTestSupport.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"
#include "playwnd.h"
#include "skinbutton.h"
#include "syncplayprogressdlg.h"
#include "syncplayprogressfullscreendlg.h"
#include "themedcontrols.h"

class MainSyncPlayTestAccess {
 public:
  static SyncPlayProgressDlg* Dock(CLumavistDlg* d) { return d->m_pSyncPlayProgressDlg; }
  static SyncPlayProgressFullScreenDlg* Bar(CLumavistDlg* d) { return d->m_pSyncPlayProgressFullScreenDlg; }
  static CSkinButton* Button(CLumavistDlg* d) { return d->m_pBtnSyncPlay; }
  static QWidget* CtrlBar(CLumavistDlg* d) { return d->m_pCtrlBarContainer; }
  static bool Maximized(CLumavistDlg* d) { return d->m_bMaximized; }
  // Show and hide slides of the sync bar, then of the control bar.
  static QPropertyAnimation* Slide(CLumavistDlg* d, int i) {
    QPropertyAnimation* a[4] = {d->m_pSyncBarShowAnim, d->m_pSyncBarHideAnim, d->m_pCtrlBarShowAnim,
                                d->m_pCtrlBarHideAnim};
    return a[i];
  }
};

using A = LumavistDlgTestAccess;
using S = MainSyncPlayTestAccess;

namespace {

// 201 pictures 18 s apart: an hour of the day from hour:minute. Alone a
// window plays them in 8 s; in a synchronised run they take the hour.
QString WriteHour(const QString& folder, const QString& name, int hour, int minute) {
  const std::vector<gs::AccessUnit> clip =
      gs::SplitAccessUnits(gs::ReadFile(MainWndFixture("clip.264").toStdString()));
  std::vector<gs::AccessUnit> all;
  for (int i = 0; i < 4; ++i) all.insert(all.end(), clip.begin(), clip.end());
  all.push_back(clip.front());  // the clip's first picture, an IDR
  gs::BuildOptions o;
  o.width = 320;
  o.height = 180;
  o.startFrameNum = 1;
  o.periodMs = 18000;
  o.start.hour = hour;
  o.start.minute = minute;
  gs::Recording rec(gs::MakeZqwbHeader(1, 0x100));
  rec.AddStream(gs::BuildH264GroupStream(all, o));
  const QString path = folder + QLatin1Char('/') + name;
  EXPECT_TRUE(gs::WriteRecordingFile(path.toStdString(), {&rec}));
  return path;
}

class MainSyncPlay : public MainWndTest {
 protected:
  void BeforeShow() override {
    dlg->move(40, 30);
  }
  void SetUp() override {
    MainWndTest::SetUp();
    if (!Ready()) return;
    ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  }
  bool Open(int index, const QString& path, int type = 1) {
    OpenInfo info;
    info.nMediaType = type;
    info.strPath = path;
    return dlg->OpenFileInWnd(index, &info) &&
           WaitFor([&] { return Show()->GetWndPlayState(index) == 1; });
  }
  // 10:00-11:00 paused in window 0 and 10:30-11:30 playing in window 1.
  void OpenTwo() {
    ASSERT_TRUE(Open(0, WriteHour(dir.path(), QStringLiteral("a.rec"), 10, 0)));
    ASSERT_TRUE(Show()->GetPlayWnd(0)->Pause());
    ASSERT_TRUE(Open(1, WriteHour(dir.path(), QStringLiteral("b.rec"), 10, 30)));
  }
  // Where the docked timeline belongs: under the window, as wide as it.
  QRect DockPlace() {
    return QRect(dlg->mapToGlobal(QPoint(0, dlg->height())), QSize(dlg->width(), SyncPlayProgressDlg::kHeight));
  }
  bool Docked() {
    SyncPlayProgressDlg* dock = S::Dock(dlg.get());
    return dock && dock->isVisible() && dock->geometry() == DockPlace();
  }
  static double At(int h, int m) { return (h * 3600 + m * 60) / double(23 * 3600 + 59 * 60 + 59); }
};

}  // namespace

TEST_F(MainSyncPlay, RefusedWithFewerThanTwoWindows) {
  EXPECT_FALSE(dlg->On_SyncPlay());
  ASSERT_TRUE(Open(0, WriteHour(dir.path(), QStringLiteral("a.rec"), 10, 0)));
  dlg->On_UpdateCtrlsState();
  EXPECT_FALSE(S::Button(dlg.get())->isEnabled());
  EXPECT_FALSE(dlg->On_SyncPlay());
  EXPECT_FALSE(Show()->IsSyncPlay());
  EXPECT_EQ(S::Dock(dlg.get()), nullptr);
  EXPECT_EQ(Show()->GetWndPlayState(0), 1);
}

TEST_F(MainSyncPlay, RefusedWithANetworkStreamAmongTheWindows) {
  GstRtspServer server;
  ASSERT_TRUE(server.Start(MAINWND_RTSP_SERVER));
  MessageWatcher messages;
  QSignalSpy thumbs(Show(), &CDlgShow::Sig_UpdateThumbnail);
  ASSERT_TRUE(Open(0, WriteHour(dir.path(), QStringLiteral("a.rec"), 10, 0)));
  ASSERT_TRUE(Open(1, WriteHour(dir.path(), QStringLiteral("b.rec"), 10, 30)));
  ASSERT_TRUE(Open(2, server.Url(), 2));
  ASSERT_EQ(Show()->GetWndOpenType(2), 2);
  dlg->On_UpdateCtrlsState();
  EXPECT_FALSE(S::Button(dlg.get())->isEnabled());
  EXPECT_FALSE(dlg->On_SyncPlay());
  EXPECT_TRUE(messages.texts.contains(QStringLiteral("The operation is not supported during playing network stream.")))
      << messages.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(Show()->IsSyncPlay());
  EXPECT_EQ(S::Dock(dlg.get()), nullptr);
  EXPECT_EQ(Show()->GetWndPlayState(2), 1);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(Show()->GetPlayWnd(i)->IsSyncGroup()) << i;
  // The stream's thumbnail travels queued from the decoder and is freed by
  // the play list that receives it: let it arrive before the window goes.
  EXPECT_TRUE(WaitFor([&] { return thumbs.count() > 0; }));
}

// A stream plays once its header has come: the header then says so by itself,
// with the stream's address, and the picture commands are enabled.
TEST_F(MainSyncPlay, APlayingRtspStreamShowsInTheHeader) {
  GstRtspServer server;
  ASSERT_TRUE(server.Start(MAINWND_RTSP_SERVER));
  QSignalSpy thumbs(Show(), &CDlgShow::Sig_UpdateThumbnail);
  OpenInfo info;
  info.nMediaType = 2;
  info.strPath = server.Url();
  ASSERT_TRUE(dlg->OpenFileInWnd(0, &info));
  ASSERT_TRUE(WaitFor([&] { return Show()->GetWndPlayState(0) == 1; }));
  // No call of the test's own brings the header up to date.
  EXPECT_TRUE(WaitFor([&] { return A::PlayState(dlg.get())->text() == QStringLiteral("Play"); }, 3000))
      << A::PlayState(dlg.get())->text().toStdString();
  EXPECT_TRUE(WaitFor([&] { return A::FileName(dlg.get())->toolTip() == server.Url(); }, 3000))
      << A::FileName(dlg.get())->toolTip().toStdString();
  EXPECT_TRUE(A::StopButton(dlg.get())->isEnabled());
  EXPECT_TRUE(A::CapPicButton(dlg.get())->isEnabled());
  EXPECT_TRUE(A::PartZoomButton(dlg.get())->isEnabled());
  EXPECT_FALSE(MainSyncPlayTestAccess::Button(dlg.get())->isEnabled());
  EXPECT_TRUE(WaitFor([&] { return thumbs.count() > 0; }));
}

TEST_F(MainSyncPlay, TwoRecordingsRunWithTheTimelineDockedUnderTheWindow) {
  OpenTwo();
  CLumavistDlg* d = dlg.get();
  dlg->On_UpdateCtrlsState();
  ASSERT_TRUE(S::Button(d)->isEnabled());
  QTest::mouseClick(S::Button(d), Qt::LeftButton);
  ASSERT_TRUE(Show()->IsSyncPlay());
  EXPECT_TRUE(S::Button(d)->IsSelected());
  ASSERT_TRUE(S::Dock(d) && S::Bar(d));
  EXPECT_FALSE(S::Bar(d)->isVisible());
  ASSERT_TRUE(WaitFor([&] { return Docked(); })) << S::Dock(d)->isVisible();
  // One bar per recording, named by window.
  auto label = [&](const char* name) { return S::Dock(d)->findChild<QLabel*>(QLatin1String(name)); };
  ASSERT_TRUE(label("m_pLabelFileName_0") && label("m_pLabelFileName_1") && label("m_pLabelPlayPosSysTime"));
  EXPECT_EQ(label("m_pLabelFileName_0")->text(), QStringLiteral("  1.  a.rec"));
  EXPECT_EQ(label("m_pLabelFileName_1")->text(), QStringLiteral("  2.  b.rec"));
  EXPECT_FALSE(label("m_pLabelPlayPosSysTime")->isHidden());

  // It follows the window's bottom edge and width.
  dlg->move(dlg->x() + 60, dlg->y() + 40);
  ASSERT_TRUE(WaitFor([&] { return dlg->pos() == QPoint(100, 70) && Docked(); })) << S::Dock(d)->geometry().y();
  dlg->resize(dlg->width() + 80, dlg->height() + 20);
  ASSERT_TRUE(WaitFor([&] { return S::Dock(d)->width() == dlg->width() && Docked(); }));

  // Seeks from the timeline: nothing outside 0..1 or without a time.
  VCX_SYSTEM_TIME t{};
  EXPECT_FALSE(dlg->On_SyncPlayLocate(At(10, 45), nullptr));
  for (double f : {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN()}) EXPECT_FALSE(dlg->On_SyncPlayLocate(f, &t)) << f;
  // 0 and 1 pass on to the display area, which refuses times outside the run.
  EXPECT_FALSE(dlg->On_SyncPlayLocate(0.0, &t));
  EXPECT_FALSE(dlg->On_SyncPlayLocate(1.0, &t));
  // 10:45 through the timeline's own signal: both windows go there, three
  // quarters into the first file and a quarter into the second.
  emit S::Dock(d)->Sig_SyncPlayLocate(At(10, 45), &t);
  CPlayWnd* w0 = Show()->GetPlayWnd(0);
  CPlayWnd* w1 = Show()->GetPlayWnd(1);
  auto minuteOf = [](CPlayWnd* w) {
    VCX_SYSTEM_TIME now{};
    return w->GetCurGlobalTime(&now) ? int(now.dwHour * 60 + now.dwMin) : -1;
  };
  ASSERT_TRUE(WaitFor([&] {
    const int m0 = minuteOf(w0), m1 = minuteOf(w1);
    return m0 >= 10 * 60 + 40 && m0 <= 10 * 60 + 50 && m1 >= 10 * 60 + 40 && m1 <= 10 * 60 + 50;
  })) << minuteOf(w0) << " " << minuteOf(w1);
  EXPECT_TRUE(Show()->IsSyncActive(0));
  EXPECT_TRUE(Show()->IsSyncActive(1));

  // The button again ends the run: the timeline goes and forgets the range.
  QTest::mouseClick(S::Button(d), Qt::LeftButton);
  EXPECT_FALSE(Show()->IsSyncPlay());
  EXPECT_FALSE(S::Button(d)->IsSelected());
  EXPECT_FALSE(S::Dock(d)->isVisible());
  EXPECT_FALSE(S::Bar(d)->isVisible());
  EXPECT_TRUE(label("m_pLabelPlayPosSysTime")->isHidden());
  EXPECT_FALSE(dlg->On_SyncPlayLocate(At(10, 45), &t));
  // Both play on by themselves (to their ends, which may come soon).
  EXPECT_FALSE(w0->IsSyncGroup());
  EXPECT_FALSE(w1->IsSyncGroup());
  // The window moving now leaves the hidden timeline alone.
  dlg->move(40, 30);
  ASSERT_TRUE(WaitFor([&] { return dlg->pos() == QPoint(40, 30); }));
  EXPECT_FALSE(S::Dock(d)->isVisible());
}

TEST_F(MainSyncPlay, MaximisingDuringTheRunLeavesRoomForTheTimeline) {
  OpenTwo();
  CLumavistDlg* d = dlg.get();
  const QRect avail = dlg->screen()->availableGeometry();
  const QRect reduced(avail.topLeft(), QSize(avail.width(), avail.height() - SyncPlayProgressDlg::kHeight));
  EXPECT_TRUE(dlg->isSizeGripEnabled());
  ASSERT_TRUE(dlg->On_ShowMaximized());
  ASSERT_TRUE(WaitFor([&] { return dlg->geometry() == avail; }));
  EXPECT_FALSE(dlg->isSizeGripEnabled());
  // Starting while maximised fits the window again above the timeline.
  ASSERT_TRUE(dlg->On_SyncPlay());
  EXPECT_TRUE(S::Maximized(d));
  ASSERT_TRUE(WaitFor([&] { return dlg->geometry() == reduced && Docked(); })) << dlg->geometry().height();
  EXPECT_EQ(S::Dock(d)->geometry().bottom(), avail.bottom());
  // Restored and maximised again during the run: the same room is left.
  ASSERT_TRUE(dlg->On_ShowMaximized());
  EXPECT_FALSE(S::Maximized(d));
  EXPECT_TRUE(dlg->isSizeGripEnabled());
  ASSERT_TRUE(WaitFor([&] { return dlg->geometry() != reduced && Docked(); }));
  ASSERT_TRUE(dlg->On_ShowMaximized());
  ASSERT_TRUE(WaitFor([&] { return dlg->geometry() == reduced && Docked(); }));
  // Ending it while maximised gives the window the whole area back.
  ASSERT_TRUE(dlg->On_SyncPlay());
  EXPECT_TRUE(S::Maximized(d));
  ASSERT_TRUE(WaitFor([&] { return dlg->geometry() == avail; })) << dlg->geometry().height();
  EXPECT_FALSE(S::Dock(d)->isVisible());
}

TEST_F(MainSyncPlay, StopEndsTheRun) {
  OpenTwo();
  CLumavistDlg* d = dlg.get();
  ASSERT_TRUE(dlg->On_SyncPlay());
  ASSERT_TRUE(Show()->IsSyncPlay());
  ASSERT_TRUE(WaitFor([&] { return Docked(); }));
  // Stop halts every window of the run and leaves synchronised mode.
  ASSERT_TRUE(dlg->On_Stop());
  EXPECT_FALSE(Show()->IsSyncPlay());
  EXPECT_FALSE(Show()->GetPlayWnd(0)->IsSyncGroup());
  EXPECT_FALSE(Show()->GetPlayWnd(1)->IsSyncGroup());
  EXPECT_FALSE(S::Dock(d)->isVisible());
  EXPECT_TRUE(WaitFor([&] { return Show()->GetWndPlayState(0) == 3 && Show()->GetWndPlayState(1) == 3; }));
}

TEST_F(MainSyncPlay, EndingInFullScreenSlidesTheControlBarBackIn) {
  OpenTwo();
  CLumavistDlg* d = dlg.get();
  QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
  ASSERT_TRUE(dlg->On_FullScreen());
  ASSERT_TRUE(dlg->On_SyncPlay());
  ASSERT_TRUE(Show()->IsSyncPlay());
  ASSERT_TRUE(S::Bar(d));
  EXPECT_FALSE(S::Dock(d)->isVisible());

  const QRect scr = QGuiApplication::primaryScreen()->geometry();
  const int W = scr.width(), H = scr.height();
  const int hb = S::Bar(d)->height(), hc = S::CtrlBar(d)->height();
  EXPECT_EQ(hb, SyncPlayProgressFullScreenDlg::kHeight);
  const QRect barShown(0, H - hb, W, hb), barHidden(0, H, W, hb);
  const QRect ctrlShown(0, H - hc, W, hc), ctrlHidden(0, H, W, hc);
  const QRect starts[2] = {barHidden, barShown}, ends[2] = {barShown, barHidden};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(S::Slide(d, i)) << i;
    EXPECT_EQ(S::Slide(d, i)->targetObject(), S::Bar(d)) << i;
    EXPECT_EQ(S::Slide(d, i)->startValue().toRect(), starts[i]) << i;
    EXPECT_EQ(S::Slide(d, i)->endValue().toRect(), ends[i]) << i;
    EXPECT_EQ(S::Slide(d, i)->duration(), 250) << i;
  }
  // The timeline slides in at the bottom in the control bar's place.
  ASSERT_TRUE(WaitFor([&] {
    return S::Bar(d)->isVisible() && S::Bar(d)->geometry() == barShown && S::CtrlBar(d)->geometry() == ctrlHidden;
  })) << S::Bar(d)->geometry().y() << " " << S::CtrlBar(d)->geometry().y();

  // Its cancel button ends the run: it slides out and the control bar back in.
  emit S::Bar(d)->Sig_CancelSyncPlay();
  EXPECT_FALSE(Show()->IsSyncPlay());
  ASSERT_TRUE(S::Slide(d, 2));
  EXPECT_EQ(S::Slide(d, 2)->endValue().toRect(), ctrlShown);
  ASSERT_TRUE(WaitFor([&] {
    return S::CtrlBar(d)->isVisible() && S::CtrlBar(d)->geometry() == ctrlShown &&
           S::Bar(d)->geometry() == barHidden;
  })) << S::CtrlBar(d)->geometry().y() << " " << S::Bar(d)->geometry().y();
  EXPECT_EQ(S::Slide(d, 2)->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(S::Slide(d, 1)->state(), QAbstractAnimation::Stopped);
  ASSERT_TRUE(dlg->On_FullScreen());
  EXPECT_FALSE(S::Dock(d)->isVisible());
}
