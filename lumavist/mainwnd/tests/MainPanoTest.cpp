// The panorama dialog opened from the main window over the real engine under
// X: the player's windows pause around it and play on after, what the
// dialog is handed (file, capture folder and format, the default keys, the
// row's key) seen through the dialog's own title, snapshots and keys, and
// the failure box for a file or an address it cannot start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <csignal>
#include <functional>
#include <memory>

#include "MessageBoxWatcher.h"
#include "GstRtspServer.h"
#include "MainWndTestSupport.h"
#include "RtspTestSupport.h"
#include "Sweepview.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"
#include "playhelper.h"
#include "playlist.h"
#include "playlistitem.h"
#include "skinbutton.h"

using A = LumavistDlgTestAccess;

namespace {


// A copy of one of the fixture's recordings ("plain.rec" with sound, or
// "locked.rec" encrypted with the key "密钥ab") under the given path.
QString CopyRecording(const char* which, const QString& path) {
  const QString from = (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/mainwnd_pano/")) + QLatin1String(which);
  EXPECT_TRUE(QFile::copy(from, path)) << from.toStdString();
  return path;
}

// What one request did: its result, and whether the dialog came up.
struct PanoRun {
  bool result = false;
  bool shown = false;
};

// Runs the command while a timer looks for the modal panorama dialog; once it
// is up, `inside` sees it, and the dialog is closed unless `inside` did.
PanoRun RunPano(const std::function<bool()>& command, const std::function<void(Sweepview*)>& inside = {}) {
  PanoRun run;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* pano = qobject_cast<Sweepview*>(QApplication::activeModalWidget());
    if (!pano) return;
    look.stop();
    run.shown = true;
    if (inside) inside(pano);
    if (pano->isVisible()) pano->close();
  });
  look.start();
  run.result = command();
  return run;
}

// Presses the dialog's snapshot key (the default F11) until a picture is in
// the folder; returns its path (empty after `tries` presses).
QString SnapshotInto(Sweepview* pano, const QString& folder, int tries = 100) {
  for (int i = 0; i < tries; ++i) {
    QTest::keyClick(pano, Qt::Key_F11);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (!files.isEmpty()) return QDir(folder).filePath(files.first());
    QTest::qWait(100);
  }
  return QString();
}

int Colours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 5)
    for (int x = 0; x < image.width(); x += 5) colours.insert(image.pixel(x, y) & 0xF0F0F0);
  return colours.size();
}

class MainPano : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    if (!Ready()) return;
    ASSERT_EQ(A::Config(dlg.get()).nLanguage, 2);
  }
  bool Playing(int index) { return WaitFor([&] { return Show()->GetWndPlayState(index) == 1; }); }
  // Playing, and really moving on.
  bool PlaysOn(int index) {
    const int from = Show()->GetWndPlayedTime(index);
    return Show()->GetWndPlayState(index) == 1 &&
           WaitFor([&] { return Show()->GetWndPlayedTime(index) > from; });
  }
  QString File(const char* name) { return dir.filePath(QLatin1String(name)); }

  // A box nobody expects would otherwise wait for a user for ever.
  MessageWatcher boxes;
};

}  // namespace

TEST_F(MainPano, OneWindowPausesWhileTheDialogRunsAndPlaysOnInSessionsInARow) {
  const QString a = CopyRecording("plain.rec", File("fisheye one.rec"));
  PlayerConfigInfo& cfg = A::Config(dlg.get());
  const QString shots = File("shots bmp");
  cfg.strCapPicFolder = shots;
  cfg.nCapPicSaveType = 0;
  // The user's own snapshot and exit keys: the dialog still takes the defaults.
  cfg.nHotKeys[HOTKEY_CAPPIC] = Qt::Key_F2;
  cfg.nHotKeys[HOTKEY_EXIT] = Qt::Key_F3;

  // Nothing open: no command, and the entry and button are off.
  EXPECT_FALSE(dlg->On_OpenFEC());
  dlg->UpdateRightMenuState();
  EXPECT_FALSE(A::FisheyeAction(dlg.get())->isEnabled());
  EXPECT_FALSE(A::PanoButton(dlg.get())->isEnabled());

  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0));
  dlg->UpdateRightMenuState();
  EXPECT_TRUE(A::FisheyeAction(dlg.get())->isEnabled());
  ASSERT_TRUE(A::PanoButton(dlg.get())->isEnabled());

  // Playing, through the status bar's button.
  int inside = -1;
  QString title, shot;
  PanoRun run = RunPano(
      [&] {
        QTest::mouseClick(A::PanoButton(dlg.get()), Qt::LeftButton);
        return true;
      },
      [&](Sweepview* pano) {
        inside = Show()->GetWndPlayState(0);
        EXPECT_EQ(A::Pano(dlg.get()), pano);
        if (QLabel* name = pano->findChild<QLabel*>(QStringLiteral("m_labelFileName"))) title = name->text();
        shot = SnapshotInto(pano, shots);
        QTest::keyClick(pano, Qt::Key_W, Qt::ControlModifier);  // the default exit key
        EXPECT_TRUE(WaitFor([&] { return !pano->isVisible(); }));
      });
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(title, QStringLiteral("fisheye one.rec"));
  EXPECT_TRUE(shot.endsWith(QStringLiteral(".bmp"))) << shot.toStdString();
  const QImage picture(shot);
  EXPECT_EQ(picture.size(), QSize(320, 180));
  EXPECT_GT(Colours(picture), 20);
  EXPECT_EQ(A::Pano(dlg.get()), nullptr);
  EXPECT_TRUE(PlaysOn(0));

  // Paused, through the context-menu entry: nothing is toggled.
  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_EQ(Show()->GetWndPlayState(0), 2);
  dlg->UpdateRightMenuState();
  ASSERT_TRUE(A::FisheyeAction(dlg.get())->isEnabled());
  inside = -1;
  run = RunPano(
      [&] {
        A::FisheyeAction(dlg.get())->trigger();
        return true;
      },
      [&](Sweepview*) { inside = Show()->GetWndPlayState(0); });
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(inside, 2);
  EXPECT_EQ(Show()->GetWndPlayState(0), 2);

  // Playing again, through the fisheye hot key (default Ctrl+P): the second
  // session pauses and resumes as the first did.
  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_TRUE(Playing(0));
  inside = -1;
  run = RunPano(
      [&] {
        QTest::keyClick(dlg.get(), Qt::Key_P, Qt::ControlModifier);
        return true;
      },
      [&](Sweepview*) { inside = Show()->GetWndPlayState(0); });
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(inside, 2);
  EXPECT_TRUE(PlaysOn(0));

  // Stopped: refused.
  ASSERT_TRUE(dlg->On_Stop());
  run = RunPano([&] { return dlg->On_OpenFEC(); });
  EXPECT_FALSE(run.result);
  EXPECT_FALSE(run.shown);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(MainPano, OtherWindowsPauseOnlyWhenTheSelectedOnePlays) {
  const QString a = CopyRecording("plain.rec", File("a.rec"));
  const QString b = CopyRecording("plain.rec", File("b.rec"));
  const QString c = CopyRecording("plain.rec", File("c.rec"));
  ASSERT_TRUE(dlg->On_ChangePlayWndNum(4));
  ASSERT_TRUE(dlg->OpenFileList({a, b}));
  ASSERT_TRUE(Playing(0) && Playing(1));

  // Two playing, the second selected: both pause and both resume.
  Show()->On_ChangeSelWnd(1);
  int in0 = -1, in1 = -1;
  PanoRun run = RunPano([&] { return dlg->On_OpenFEC(); },
                        [&](Sweepview*) {
                          in0 = Show()->GetWndPlayState(0);
                          in1 = Show()->GetWndPlayState(1);
                        });
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(in0, 2);
  EXPECT_EQ(in1, 2);
  EXPECT_TRUE(PlaysOn(0));
  EXPECT_TRUE(PlaysOn(1));

  // The selected window paused, one stopped, one playing: nothing is
  // toggled, and the playing one plays on behind the dialog.
  OpenInfo third;
  third.nMediaType = 1;
  third.strPath = c;
  ASSERT_TRUE(dlg->OpenFileInWnd(2, &third));
  ASSERT_TRUE(Playing(2));
  Show()->On_ChangeSelWnd(0);
  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_TRUE(dlg->StopWnd(1));
  ASSERT_EQ(Show()->GetWndPlayState(0), 2);
  ASSERT_EQ(Show()->GetWndPlayState(1), 3);
  QList<int> states;
  bool behind = false;
  run = RunPano([&] { return dlg->On_OpenFEC(); },
                [&](Sweepview*) {
                  for (int i = 0; i < 3; ++i) states << Show()->GetWndPlayState(i);
                  behind = PlaysOn(2);
                });
  EXPECT_TRUE(run.shown);
  EXPECT_EQ(states, QList<int>({2, 3, 1}));
  EXPECT_TRUE(behind);
  EXPECT_EQ(Show()->GetWndPlayState(0), 2);
  EXPECT_EQ(Show()->GetWndPlayState(1), 3);
  EXPECT_TRUE(PlaysOn(2));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(MainPano, TheRowKeyAndTheCaptureSettingsReachTheDialog) {
  const QString key = QString::fromUtf8("密钥ab");
  const QString path = CopyRecording("locked.rec", File("locked.rec"));
  Item_FileInfo row;
  row.nMediaType = 1;
  row.strFilePath = path;
  row.bEncrypted = true;
  row.strDecryptKey = key;
  ASSERT_TRUE(List()->InsertItem(&row));
  OpenInfo info;
  ASSERT_TRUE(List()->GetItemOpenInfo(List()->FindItemIndex(path), &info));
  ASSERT_TRUE(dlg->OpenFileInWnd(0, &info));
  ASSERT_TRUE(Playing(0));

  PlayerConfigInfo& cfg = A::Config(dlg.get());
  cfg.nCapPicSaveType = 1;
  struct Case {
    const char* folder;
    QString rowKey;
    bool decodes;
  } cases[] = {{"shots right key", key, true}, {"shots wrong key", QStringLiteral("wrong"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(List()->UpdateItemByPath(path, c.rowKey));
    cfg.strCapPicFolder = File(c.folder);
    QString shot;
    // A wrong key gives the decoder nothing it can use: no picture comes.
    const PanoRun run = RunPano([&] { return dlg->On_OpenFEC(); },
                                [&](Sweepview* pano) { shot = SnapshotInto(pano, File(c.folder), c.decodes ? 100 : 15); });
    EXPECT_TRUE(run.shown);
    const QImage picture(shot);
    if (c.decodes) {
      EXPECT_TRUE(shot.endsWith(QStringLiteral(".jpg"))) << shot.toStdString();
      // The JPEG coder keeps whole 16-line rows of blocks.
      EXPECT_EQ(picture.width(), 320);
      EXPECT_GE(picture.height(), 176);
      EXPECT_GT(Colours(picture), 20);
    } else {
      EXPECT_TRUE(picture.isNull() || Colours(picture) < 20) << shot.toStdString();
    }
  }
  EXPECT_TRUE(PlaysOn(0));
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(MainPano, AFileTheDialogCannotStartShowsTheFailureBoxAndTouchesNothing) {
  const QString a = CopyRecording("plain.rec", File("gone.rec"));
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0));
  // The window keeps its open file; the dialog opens the path anew.
  ASSERT_TRUE(QFile::remove(a));
  const PanoRun run = RunPano([&] { return dlg->On_OpenFEC(); });
  EXPECT_TRUE(run.result);
  EXPECT_FALSE(run.shown);
  EXPECT_TRUE(boxes.texts.contains(QStringLiteral("Fisheye Expansion Failed"))) << boxes.texts.join('|').toStdString();
  EXPECT_TRUE(boxes.texts.contains(QStringLiteral("Hint"))) << boxes.texts.join('|').toStdString();
  EXPECT_EQ(A::Pano(dlg.get()), nullptr);
  EXPECT_TRUE(PlaysOn(0));
}

TEST_F(MainPano, ANetworkStreamIsNotHandedOverByTheKeyAndFailsInTheDialog) {
  GstRtspServer server;
  ASSERT_TRUE(server.Start(PANO_RTSP_SERVER));
  // The window hands its first picture to the play list from the decoder's
  // thread; the test ends only after it has arrived.
  int thumbnails = 0;
  QObject counting;
  QObject::connect(Show(), &CDlgShow::Sig_UpdateThumbnail, &counting,
                   [&](QString, QImage*, Item_FileInfo*) { ++thumbnails; });
  OpenInfo net;
  net.nMediaType = 2;
  net.strPath = server.Url();
  ASSERT_TRUE(dlg->OpenFileInWnd(0, &net));
  ASSERT_TRUE(Playing(0)) << boxes.texts.join('|').toStdString();
  ASSERT_EQ(Show()->GetWndOpenType(0), 2);
  dlg->On_UpdateCtrlsState();
  dlg->UpdateRightMenuState();
  EXPECT_FALSE(A::PanoButton(dlg.get())->isEnabled());
  EXPECT_FALSE(A::FisheyeAction(dlg.get())->isEnabled());

  // The hot key does nothing for a stream.
  PanoRun run = RunPano([&] {
    QTest::keyClick(dlg.get(), Qt::Key_P, Qt::ControlModifier);
    return true;
  });
  EXPECT_FALSE(run.shown);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

  // The command itself hands the address over; the dialog cannot open it as
  // a file, so the failure box comes and the stream plays on.
  run = RunPano([&] { return dlg->On_OpenFEC(); });
  EXPECT_TRUE(run.result);
  EXPECT_FALSE(run.shown);
  EXPECT_TRUE(boxes.texts.contains(QStringLiteral("Fisheye Expansion Failed"))) << boxes.texts.join('|').toStdString();
  EXPECT_EQ(Show()->GetWndPlayState(0), 1);
  EXPECT_EQ(Show()->GetWndFilePath(0), server.Url());
  EXPECT_TRUE(WaitFor([&] { return thumbnails > 0; }));
}
