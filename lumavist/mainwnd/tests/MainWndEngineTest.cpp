// The main window over the real engine under X: its geometry on two screen
// sizes, command-line files opening and playing, the play modes at the end
// of a file, the player timer, the settings written at exit, and
// screenshots of the window playing in English and in Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QLayout>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "FfmpegPictures.h"
#include "GroupStreamWriter.h"
#include "MainWndRecordings.h"
#include "MainWndTestSupport.h"
#include "MessageBoxWatcher.h"
#include "customplayerslider.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"
#include "playwnd.h"
#include "playlist.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using A = LumavistDlgTestAccess;

namespace {

QString WriteRecording(const QString& folder, const QString& name, int repeats, int hour) {
  return WriteMainWndRecording(folder + QLatin1Char('/') + name, repeats, hour);
}


// Accepts the folder picker once it is up (it starts in the current folder).
void AcceptPickerWhenShown() {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer] {
    if (auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
    }
  });
  timer->start(20);
}

}  // namespace

// ---------------------------------------------------------------- geometry

// Runs inside a child started on an Xvfb of the asked size.
TEST(MainWndGeometryProbe, Check) {
  const QByteArray want = qgetenv("LUMAVIST_PROBE_SIZE");
  if (want.isEmpty()) GTEST_SKIP() << "run by MainWndGeometry";
  ASSERT_TRUE(IsXcb());
  QTemporaryDir dir;
  CLumavistDlg::SetConfigFolder(dir.path());
  CLumavistDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.size(), want == "1160x660" ? QSize(1160, 660) : QSize(914, 565));
  EXPECT_EQ(dlg.minimumSize(), QSize(914, 565));
  const auto w = [&](const char* name) {
    // The display area's start page has buttons of the same names.
    QWidget* found = nullptr;
    for (QWidget* c : dlg.findChildren<QWidget*>(QLatin1String(name)))
      if (!A::Show(&dlg)->isAncestorOf(c)) found = c;
    EXPECT_NE(found, nullptr) << name;
    return found ? found->geometry() : QRect();
  };
  const QRect list = w("m_pPlaylistCtrlContainer");
  const QRect main = w("m_pMainWndContainer");
  EXPECT_EQ(list.width(), 250);
  EXPECT_LT(list.right(), main.left());
  EXPECT_EQ(w("m_pTitleBarContainer").height(), 35);
  EXPECT_EQ(w("m_pStatusBarContainer").height(), 35);
  EXPECT_EQ(w("m_pCtrlBarContainer").height(), 75);
  EXPECT_EQ(w("m_pProgressBarContainer").height(), 24);
  EXPECT_EQ(w("m_pCtrlBtnsContainer").height(), 50);
  EXPECT_EQ(w("m_pListToolBarContainer").height(), 36);
  // The status bar is above the display area, the control bar below it.
  EXPECT_LT(w("m_pStatusBarContainer").bottom(), A::Show(&dlg)->geometry().top());
  EXPECT_GT(w("m_pCtrlBarContainer").top(), A::Show(&dlg)->geometry().bottom());
  EXPECT_EQ(A::Slider(&dlg)->height(), 24);
  EXPECT_EQ(A::CurTime(&dlg)->width(), 50);
  EXPECT_EQ(w("m_pBtnSearch").height(), 36);
  struct Skin {
    const char* name;
    QSize size;
  } skins[] = {{"m_pBtnLanguage", {80, 15}},   {"m_pBtnMainMenu", {24, 24}},   {"m_pBtnMin", {24, 24}},
               {"m_pBtnMax", {24, 24}},        {"m_pBtnExit", {24, 24}},       {"m_pBtnListAdd", {26, 26}},
               {"m_pBtnListDelete", {26, 26}}, {"m_pBtnPlayMode", {26, 26}},   {"m_pBtnSearch", {48, 36}},
               {"m_pBtnPanoPlayer", {26, 26}}, {"m_pBtnPartZoom", {26, 26}},   {"m_pBtnCapPic", {26, 26}},
               {"m_pBtnConCapPic", {26, 26}},  {"m_pBtnTopMode", {26, 26}},    {"m_pBtnFullScreen", {26, 26}},
               {"m_pBtnPlaylist", {26, 26}},   {"m_pBtnOpenFiles", {26, 26}},  {"m_pBtnTools", {26, 26}},
               {"m_pBtnReversePlay", {26, 26}}, {"m_pBtnSlow", {26, 26}},      {"m_pBtnLastFrame", {26, 26}},
               {"m_pBtnPlayOrPause", {50, 50}}, {"m_pBtnStop", {26, 26}},      {"m_pBtnNextFrame", {26, 26}},
               {"m_pBtnFast", {26, 26}},       {"m_pBtnSyncPlay", {26, 26}},   {"m_pBtnMute", {26, 26}},
               {"m_pBtnLayout", {26, 26}}};
  for (const Skin& s : skins) EXPECT_EQ(w(s.name).size(), s.size) << s.name;
  EXPECT_EQ(w("m_pSliderSound").size(), QSize(70, 18));
  CLumavistDlg::SetConfigFolder(QString());
}

// Starts an Xvfb of each size on a free display and the probe above on it.
TEST(MainWndGeometry, OnScreensOf1920And1919PixelsWidth) {
  if (!QFile::exists(QStringLiteral("/usr/bin/Xvfb"))) GTEST_SKIP() << "no Xvfb";
  struct Case {
    const char* screen;
    const char* want;
  } cases[] = {{"1920x1080x24", "1160x660"}, {"1919x1080x24", "914x565"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    int n = 140 + (getpid() % 50);
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
           QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
      ++n;
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                        QLatin1String(c.screen), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); }));
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(n));
    env.insert(QStringLiteral("LUMAVIST_PROBE_SIZE"), QLatin1String(c.want));
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=MainWndGeometryProbe.Check")});
    const bool done = probe.waitForFinished(90000);
    const QByteArray out = probe.readAll();
    if (!done) probe.kill();
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    ASSERT_TRUE(done) << out.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  }
}

// ---------------------------------------------------------------- engine runs

class MainWndEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsXcb()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(dir.isValid());
    CLumavistDlg::SetConfigFolder(dir.path());
    CLanguageParser::DeleteInstance();
    qputenv("SUITE_SYSTEM_LANGID", "1033");
  }
  void TearDown() override {
    if (dlg) {
      dlg->UnInit();
      dlg.reset();
    }
    CLumavistDlg::SetConfigFolder(QString());
    qunsetenv("SUITE_SYSTEM_LANGID");
    CLanguageParser::DeleteInstance();
  }
  void Start() {
    dlg = std::make_unique<CLumavistDlg>();
    ASSERT_TRUE(dlg->Init());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->LoadPlaylistFiles();
  }
  CDlgShow* Show() { return A::Show(dlg.get()); }
  CPlaylist* List() { return A::List(dlg.get()); }
  bool Playing(int index, const QString& path) {
    return WaitFor([&] { return Show()->GetWndPlayState(index) == 1 && Show()->GetWndFilePath(index) == path; });
  }

  QTemporaryDir dir;
  std::unique_ptr<CLumavistDlg> dlg;
};

TEST_F(MainWndEngine, CommandLineFilesEnterThePlayListAndPlay) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 4, 10);
  const QString b = WriteRecording(dir.path(), QStringLiteral("b.rec"), 1, 11);
  Start();
  EXPECT_FALSE(dlg->OpenFileList({}));
  EXPECT_TRUE(dlg->OpenFileList({a, b}));
  EXPECT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->FindItemIndex(a), 0);
  EXPECT_EQ(List()->FindItemIndex(b), 1);
  // One window is shown, so only the first path plays.
  EXPECT_TRUE(Playing(0, a));
  EXPECT_EQ(Show()->GetWndPlayState(1), 0);

  // The player timer moves the slider and the time labels.
  ASSERT_TRUE(WaitFor([&] {
    return A::Slider(dlg.get())->GetValue() > 0 && A::CurTime(dlg.get())->text() != QLatin1String("00:00:00");
  })) << A::CurTime(dlg.get())->text().toStdString();
  EXPECT_EQ(A::TotalTime(dlg.get())->text(), QStringLiteral("00:00:07"));
  EXPECT_TRUE(A::FrameNum(dlg.get())->text().endsWith(QStringLiteral("/200"))) << A::FrameNum(dlg.get())->text().toStdString();
  EXPECT_TRUE(A::Slider(dlg.get())->IsActive());
  EXPECT_EQ(A::PlayState(dlg.get())->text(), QStringLiteral("Play"));
  const int first = A::Slider(dlg.get())->GetValue();
  ASSERT_TRUE(WaitFor([&] { return A::Slider(dlg.get())->GetValue() > first; }));

  // Pause and stop through the buttons' slots.
  EXPECT_TRUE(dlg->On_PlayOrPause());
  EXPECT_EQ(Show()->GetPlayState(), 2);
  EXPECT_EQ(A::PlayState(dlg.get())->text(), QStringLiteral("Pause"));
  EXPECT_TRUE(dlg->On_Stop());
  EXPECT_EQ(Show()->GetPlayState(), 3);
  EXPECT_FALSE(dlg->On_Stop());
  EXPECT_EQ(A::Slider(dlg.get())->GetValue(), 0);
  EXPECT_FALSE(A::Slider(dlg.get())->IsActive());
  EXPECT_EQ(A::CurTime(dlg.get())->text(), QStringLiteral("00:00:00"));
}

// Every file that cannot be played says which file it is and why, in the
// language in use, and the player plays the next file as before.
TEST_F(MainWndEngine, UnplayableFilesSayWhichAndWhy) {
  const QString good = WriteRecording(dir.path(), QStringLiteral("good.rec"), 1, 10);
  const QString empty = dir.filePath(QStringLiteral("empty.rec"));
  ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
  const QString folder = dir.filePath(QStringLiteral("folder.rec"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString missing = dir.filePath(QStringLiteral("missing.rec"));
  const QString noise = dir.filePath(QStringLiteral("noise.rec"));
  {
    QByteArray bytes(256 * 1024, 0);
    uint32_t x = 12345;
    for (char& c : bytes) c = char((x = x * 1103515245u + 12345u) >> 24);
    QFile f(noise);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  const QString nomap = MainWndFixture("nomap.vob");
  ASSERT_TRUE(QFile::exists(nomap));
  Start();
  const struct {
    QString path;
    const char* reason;
  } cases[] = {
      {empty, "the file is empty."},
      {folder, "it is a folder, not a recording."},
      {missing, "the file does not exist."},
      {noise, "it is not a recording the player can read."},
      {nomap, "it is a program stream without a stream map, which says what its streams hold."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    MessageWatcher watcher;
    dlg->OpenFileList({c.path});
    const QString want =
        QStringLiteral("Cannot play \"%1\": %2").arg(QDir::toNativeSeparators(c.path), QLatin1String(c.reason));
    EXPECT_EQ(watcher.texts.count(want), 1) << watcher.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(Show()->GetWndPlayState(0), 1);
  }
  // In Chinese, from the other table; the box on screen is kept as a picture.
  dlg->On_ChangeLanguageCN_EN();
  ASSERT_EQ(A::Config(dlg.get()).nLanguage, 1);
  {
    const QString artefacts = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts");
    QDir().mkpath(artefacts);
    QStringList texts;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->inherits("NonModalMessageBox")) continue;
        QTest::qWait(300);
        dlg->screen()->grabWindow(0).toImage().save(artefacts + QStringLiteral("/lumavist_unplayable_zh.png"));
        for (QLabel* l : w->findChildren<QLabel*>())
          if (!l->text().isEmpty()) texts << l->text();
        static_cast<QDialog*>(w)->reject();
      }
    });
    answer.start();
    dlg->OpenFileList({nomap});
    answer.stop();
    const QString want = QString::fromUtf8("无法播放“%1”：%2").arg(
        QDir::toNativeSeparators(nomap), QString::fromUtf8("这是没有节目流映射的节目流，映射说明其中各流的内容。"));
    EXPECT_EQ(texts.count(want), 1) << texts.join(QLatin1Char('|')).toStdString();
  }
  dlg->On_ChangeLanguageCN_EN();
  // Still a player: the next file plays.
  EXPECT_TRUE(dlg->OpenFileList({good}));
  EXPECT_TRUE(Playing(0, good));
}

TEST_F(MainWndEngine, PlayModesAtTheEndOfAFile) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 2, 10);
  const QString b = WriteRecording(dir.path(), QStringLiteral("b.rec"), 2, 11);
  Start();
  OpenInfo net;
  net.nMediaType = 2;
  net.strPath = QStringLiteral("rtsp://127.0.0.1:9/none");
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  ASSERT_TRUE(List()->AddNetStream(&net));
  OpenInfo add;
  add.strPath = b;
  ASSERT_TRUE(List()->AddFile(&add));  // rows: a, stream, b

  struct Case {
    int mode;
    const QString& ended;
    int wantState;
    const QString& wantPath;
  } cases[] = {
      {1, a, 3, a},  // single: stops
      {2, a, 1, b},  // order: the stream row is passed over
      {2, b, 3, b},  // order: stops after the last row
      {3, a, 1, a},  // repeat one
      {4, b, 1, a},  // repeat all: wraps to the first row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ended " << c.ended.toStdString());
    OpenInfo info;
    List()->GetItemOpenInfo(List()->FindItemIndex(c.ended), &info);
    ASSERT_TRUE(dlg->OpenFileInWnd(0, &info));
    ASSERT_TRUE(Playing(0, c.ended));
    A::PlayMode(dlg.get()) = c.mode;
    EXPECT_TRUE(dlg->On_FilePlayEnd(0));
    EXPECT_TRUE(WaitFor([&] {
      return Show()->GetWndPlayState(0) == c.wantState && Show()->GetWndFilePath(0) == c.wantPath;
    })) << Show()->GetWndPlayState(0) << " " << Show()->GetWndFilePath(0).toStdString();
  }

  // Repeat all with only the ended file and a stream left: the file plays again.
  List()->DeleteItemAt(List()->FindItemIndex(b));
  OpenInfo info;
  List()->GetItemOpenInfo(List()->FindItemIndex(a), &info);
  ASSERT_TRUE(dlg->OpenFileInWnd(0, &info));
  A::PlayMode(dlg.get()) = 4;
  EXPECT_TRUE(dlg->On_FilePlayEnd(0));
  EXPECT_TRUE(Playing(0, a));
  // Order: nothing after a but the stream, so the window stops.
  A::PlayMode(dlg.get()) = 2;
  EXPECT_TRUE(dlg->On_FilePlayEnd(0));
  EXPECT_TRUE(WaitFor([&] { return Show()->GetWndPlayState(0) == 3; }));

  // The engine's own end of a file, in order mode, opens the next row.
  ASSERT_TRUE(List()->AddFile(&add));
  ASSERT_TRUE(dlg->OpenFileInWnd(0, &info));
  ASSERT_TRUE(Playing(0, a));
  EXPECT_TRUE(WaitFor([&] { return Show()->GetWndFilePath(0) == b && Show()->GetWndPlayState(0) == 1; }, 30000));
}

TEST_F(MainWndEngine, ExitWritesBothFilesAndTheProgressSurvivesARestart) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 5, 10);
  const QString b = WriteRecording(dir.path(), QStringLiteral("b.rec"), 1, 11);
  Start();
  A::Config(dlg.get()).bKeepPlayProgress = true;
  A::Config(dlg.get()).bExitKeepPlaylistFiles = true;
  ASSERT_TRUE(dlg->OpenFileList({a, b}));
  ASSERT_TRUE(Playing(0, a));
  ASSERT_TRUE(WaitFor([&] { return Show()->GetWndPlayedTime(0) >= 2; }));
  dlg->On_PlayOrPause();
  const int played = Show()->GetWndPlayedTime(0);
  ASSERT_GE(played, 2);
  dlg->UnInit();
  dlg.reset();

  ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("GlobalConfig.xml"))));
  PlayerConfigInfo saved;
  CPlayerConfig store;
  ASSERT_TRUE(store.ReadConfigFile(dir.filePath(QStringLiteral("PlayerConfig.xml")), &saved));
  ASSERT_EQ(saved.listPlaylistFiles.size(), 2);
  EXPECT_EQ(saved.listPlaylistFiles[0].strFilePath, a);
  EXPECT_EQ(saved.listPlaylistFiles[0].nFilePlayProgress, played);
  EXPECT_EQ(saved.listPlaylistFiles[1].strFilePath, b);
  EXPECT_EQ(saved.listPlaylistFiles[1].nFilePlayProgress, 0);

  // The next start puts the list back in its order, and opening the file
  // seeks to the saved second.
  CLanguageParser::DeleteInstance();
  Start();
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->FindItemIndex(a), 0);
  OpenInfo info;
  ASSERT_TRUE(List()->GetItemOpenInfo(0, &info));
  ASSERT_TRUE(dlg->On_OpenFileInSelWnd(&info));
  EXPECT_TRUE(WaitFor([&] { return Show()->GetWndPlayedTime(0) >= played; }));
}

TEST_F(MainWndEngine, ScreenshotsPlayingInEnglishAndChinese) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("Sample recording.rec"), 8, 9);
  const QString folder = (QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts"));
  QDir().mkpath(folder);
  Start();
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  dlg->move(0, 0);
  dlg->raise();
  for (int lang : {2, 1}) {
    SCOPED_TRACE(lang);
    if (A::Config(dlg.get()).nLanguage != lang) dlg->On_ChangeLanguageCN_EN();
    // A picture on screen and the timer past its first turn.
    ASSERT_TRUE(WaitFor([&] { return A::CurTime(dlg.get())->text() != QLatin1String("00:00:00"); }));
    QTest::qWait(600);
    const QRect r = dlg->frameGeometry();
    const QImage shot = dlg->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString path = folder + (lang == 2 ? QStringLiteral("/lumavist_playing_en.png")
                                             : QStringLiteral("/lumavist_playing_zh.png"));
    EXPECT_TRUE(shot.save(path));
    // The display area shows the clip's colour bars, not an empty picture.
    const QRect area(Show()->mapTo(dlg.get(), QPoint(0, 0)), Show()->size());
    QSet<QRgb> colours;
    for (int y = area.top(); y < area.bottom(); y += 7)
      for (int x = area.left(); x < area.right(); x += 7) colours.insert(shot.pixel(x, y) & 0xF0F0F0);
    EXPECT_GT(colours.size(), 20) << path.toStdString();
  }
}

// The player's own sample as ./run makes it (x264 with two B pictures, made
// by the sample's maker): opened from the command line it plays with its
// frame counter running forward only, and after a seek and steps both ways a
// snapshot of each picture, B pictures among them, is FFmpeg's picture of that
// frame within the display's colour tolerance, nearer to it than to its
// neighbours. The rate it plays at is logged, not checked (a wall-clock figure).
TEST_F(MainWndEngine, TheSampleWithBPicturesPlaysEveryPictureRight) {
  const QString sample = dir.filePath(QStringLiteral("lumavist-sample.rec"));
  ASSERT_EQ(std::system(((std::string("'") + MAKE_SAMPLE_PROGRAM + "' '") + MainWndFixture("sample.264").toStdString() + "' '" +
                         MainWndFixture("sample.ulaw").toStdString() + "' '" + sample.toStdString() + "'").c_str()),
            0);
  const gs::Bytes raw = gs::ReadFile(MainWndFixture("sample369.yuv").toStdString());
  const std::string yuv(raw.begin(), raw.end());
  const int w = 640, h = 360, first = 369;
  ASSERT_EQ(yuv.size(), size_t(w) * h * 3 / 2 * 6);
  Start();
  ASSERT_TRUE(dlg->OpenFileList({sample}));
  ASSERT_TRUE(Playing(0, sample));
  ASSERT_TRUE(WaitFor([&] { return Show()->GetFileTotalFrames() == 750; }));
  EXPECT_TRUE(A::FrameNum(dlg.get())->text().endsWith(QStringLiteral("/750"))) << A::FrameNum(dlg.get())->text().toStdString();

  QElapsedTimer clock;
  clock.start();
  const int from = Show()->GetCurrentFrameNum();
  int last = from;
  bool backwards = false;
  EXPECT_TRUE(WaitFor([&] {
    const int n = Show()->GetCurrentFrameNum();
    if (n < last) backwards = true;
    last = n;
    return n >= from + 50;
  })) << "the frame counter counts";
  EXPECT_FALSE(backwards) << "the frame counter went back while playing";
  RecordProperty("pictures_per_second", QString::number(1000.0 * (last - from) / double(clock.elapsed()), 'f', 1).toStdString());

  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_EQ(Show()->GetPlayState(), 2);
  CPlayWnd* wnd = Show()->GetPlayWnd(0);
  ASSERT_NE(wnd, nullptr);
  auto expectShown = [&](int n) {
    EXPECT_EQ(Show()->GetCurrentFrameNum(), n);
    QString path;
    ASSERT_EQ(wnd->CapPic(0, dir.filePath(QStringLiteral("shots")), &path), 1) << n;
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    QFile::remove(path);
    const double here = MeanDifference(shot, FfmpegRgb(yuv, n - first, w, h));
    EXPECT_LT(here, 3.0) << "frame " << n;
    for (int m : {n - 1, n + 1})
      if (m >= first && m < first + 6)
        EXPECT_LT(here, MeanDifference(shot, FfmpegRgb(yuv, m - first, w, h))) << "frame " << n << " vs " << m;
  };
  ASSERT_TRUE(Show()->SetFramePos(370));  // a B picture
  expectShown(370);
  for (int n = 371; n <= 374; ++n) {
    ASSERT_TRUE(Show()->FrameForward()) << n;
    expectShown(n);
  }
  for (int n = 373; n >= 369; --n) {
    ASSERT_TRUE(Show()->FrameBackward()) << n;
    expectShown(n);
  }
}

namespace {

// Probes along the strokes of WriteAnalysisRecording, as fractions of the
// window, with the colour each stroke has.
struct IvsProbe {
  double x, y;
  char colour;
};
const IvsProbe kIvsProbes[] = {{0.25, 0.1, 'r'}, {0.1, 0.25, 'r'},  {0.75, 0.9, 'b'}, {0.7, 0.1, 'g'},
                               {0.55, 0.25, 'g'}, {0.65, 0.5, 'r'}, {0.75, 0.6, 'r'}, {0.25, 0.8, 'r'}};

bool StrokeColour(QRgb p, char c) {
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  return c == 'r' ? r > 200 && g < 70 && b < 70 : c == 'g' ? g > 200 && r < 70 && b < 70 : b > 200 && r < 70 && g < 70;
}

// The probes that find their stroke's colour within 3 pixels, one bit each.
unsigned StrokesOnScreen(QLabel* display) {
  const QImage img =
      QGuiApplication::primaryScreen()->grabWindow(display->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  unsigned bits = 0;
  for (size_t k = 0; k < sizeof kIvsProbes / sizeof kIvsProbes[0]; ++k) {
    const IvsProbe& p = kIvsProbes[k];
    const int cx = int(p.x * img.width()), cy = int(p.y * img.height());
    bool hit = false;
    for (int dy = -3; dy <= 3 && !hit; ++dy)
      for (int dx = -3; dx <= 3 && !hit; ++dx)
        hit = img.rect().contains(cx + dx, cy + dy) && StrokeColour(img.pixel(cx + dx, cy + dy), p.colour);
    if (hit) bits |= 1u << k;
  }
  return bits;
}

int Count(unsigned bits) { return __builtin_popcount(bits); }

}  // namespace

// VCA Info: each of "VCA", "Motion Detection" and "POS Text Overlay" ticked
// off and on through the menu while a recording with rules, targets and an
// alarm plays. Only "VCA" takes the strokes away and brings them back. (The
// group stream carries no motion grid or text; the engine's overlay tests
// switch those.)
TEST_F(MainWndEngine, VcaInfoSwitchesActOnTheirOwnOverlay) {
  const QString a = WriteAnalysisRecording(dir.filePath(QStringLiteral("analysis.rec")), 40);
  Start();
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  QLabel* display = Show()->GetPlayWnd(0)->GetDisplayWnd();
  ASSERT_NE(display, nullptr);
  // The probes that hit on any of six pictures over 600 ms: a group of the
  // clip holds several pictures and only one carries the targets' record.
  auto seen = [&] {
    unsigned bits = 0;
    for (int i = 0; i < 6; ++i) {
      QTest::qWait(100);
      bits |= StrokesOnScreen(display);
    }
    return bits;
  };
  // Whether all the probes `want` hit within 5 s (a loaded machine may show
  // fewer pictures in 600 ms).
  auto shows = [&](unsigned want) {
    unsigned bits = 0;
    for (int i = 0; i < 50 && (bits & want) != want; ++i) {
      QTest::qWait(100);
      bits |= StrokesOnScreen(display);
    }
    return (bits & want) == want;
  };
  const QString folder = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts");
  QDir().mkpath(folder);
  const unsigned all = seen();
  QGuiApplication::primaryScreen()->grabWindow(display->winId()).save(folder + QStringLiteral("/lumavist_vca_on.png"));
  QAction* vca = A::IvsAction(dlg.get(), 0);
  dlg->UpdateRightMenuState();  // as the menu opens
  ASSERT_TRUE(vca->isChecked());
  vca->trigger();
  EXPECT_EQ(Show()->GetRenderPrivateData(0), 6);
  const unsigned without = seen();
  QGuiApplication::primaryScreen()->grabWindow(display->winId()).save(folder + QStringLiteral("/lumavist_vca_off.png"));
  // The strokes: what shows with "VCA" ticked and not without it.
  const unsigned strokes = all & ~without;
  EXPECT_GE(Count(strokes), 6) << "with " << all << " without " << without;
  dlg->UpdateRightMenuState();
  EXPECT_FALSE(vca->isChecked());
  vca->trigger();
  EXPECT_TRUE(shows(strokes)) << "VCA back on";
  for (int i = 1; i < 3; ++i) {
    QAction* act = A::IvsAction(dlg.get(), i);
    dlg->UpdateRightMenuState();
    ASSERT_TRUE(act->isChecked()) << i;
    act->trigger();
    EXPECT_EQ(Show()->GetRenderPrivateData(0), 7 & ~(1 << i));
    EXPECT_TRUE(shows(strokes)) << act->text().toStdString() << " off took rules and targets";
    dlg->UpdateRightMenuState();
    EXPECT_FALSE(act->isChecked()) << i;
    act->trigger();
    EXPECT_EQ(Show()->GetRenderPrivateData(0), 7);
    EXPECT_TRUE(shows(strokes)) << act->text().toStdString() << " back on";
  }
}

TEST_F(MainWndEngine, OpenFolderAddsFilesInNameOrder) {
  // Made out of order, so that the directory's own order is not the name order.
  const QString folder = dir.path() + QStringLiteral("/recordings");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Sub")));
  const QStringList made = {QStringLiteral("d1_05.rec"), QStringLiteral("d1_16.rec"), QStringLiteral("D1_08.rec"),
                            QStringLiteral("d1_2.rec"),  QStringLiteral("d1_10.rec"), QStringLiteral("Sub/d1_1.rec"),
                            QStringLiteral("a.rec")};
  for (const QString& name : made) {
    QFile f(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The first one plays: a real recording.
  WriteRecording(folder, QStringLiteral("a.rec"), 1, 10);
  Start();
  const QString was = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder));
  AcceptPickerWhenShown();
  dlg->On_OpenFolder();
  QDir::setCurrent(was);
  const QStringList order = {QStringLiteral("a.rec"),     QStringLiteral("d1_2.rec"),  QStringLiteral("d1_05.rec"),
                             QStringLiteral("D1_08.rec"), QStringLiteral("d1_10.rec"), QStringLiteral("d1_16.rec"),
                             QStringLiteral("Sub/d1_1.rec")};
  ASSERT_EQ(List()->count(), order.size());
  for (int i = 0; i < order.size(); ++i)
    EXPECT_EQ(List()->FindItemIndex(QDir(folder).absoluteFilePath(order[i])), i) << order[i].toStdString();
  EXPECT_TRUE(Playing(0, QDir(folder).absoluteFilePath(QStringLiteral("a.rec"))));
}

namespace {
// The header's frame counter "C/F" as two numbers; -1 when it reads otherwise.
std::pair<int, int> Counter(TextLabel* label) {
  const QStringList parts = label->text().split(QLatin1Char('/'));
  bool a = false, b = false;
  if (parts.size() != 2) return {-1, -1};
  const int c = parts[0].toInt(&a), f = parts[1].toInt(&b);
  return a && b ? std::make_pair(c, f) : std::make_pair(-1, -1);
}
}  // namespace

TEST_F(MainWndEngine, ReversePlayCountsTheHeaderFrameCounterDown) {
  // FFmpeg's transport stream numbers no frames: the engine counts them.
  const QString ts = MainWndFixture("sample.ts");
  Start();
  ASSERT_TRUE(dlg->OpenFileList({ts}));
  ASSERT_TRUE(Playing(0, ts));
  ASSERT_TRUE(WaitFor([&] { return Show()->IsSelWndFileRefCreated() && Show()->GetFileTotalFrames() == 300; }));
  ASSERT_TRUE(Show()->SetFramePos(250));
  ASSERT_TRUE(WaitFor([&] { return Show()->GetCurrentFrameNum() >= 250; }));
  ASSERT_TRUE(dlg->On_ReversePlay());
  ASSERT_TRUE(Show()->IsBackPlay());
  // Three seconds of backward play: several of its segments.
  std::vector<int> counted;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000) {
    dlg->On_PlayerTimer();
    const auto [c, f] = Counter(A::FrameNum(dlg.get()));
    ASSERT_EQ(f, 300) << A::FrameNum(dlg.get())->text().toStdString();
    counted.push_back(c);
    QTest::qWait(100);
  }
  ASSERT_FALSE(counted.empty());
  for (size_t i = 1; i < counted.size(); ++i)
    EXPECT_LE(counted[i], counted[i - 1]) << "the counter went up at sample " << i;
  EXPECT_LE(counted.front(), 260);
  EXPECT_LT(counted.back(), counted.front() - 40) << "the counter does not count down";
  EXPECT_GE(counted.back(), 0);
}

TEST_F(MainWndEngine, FrameBackThroughTheMainWindowLandsOnEachPicture) {
  const QString a = WriteRecording(dir.path(), QStringLiteral("a.rec"), 4, 10);
  Start();
  ASSERT_TRUE(dlg->OpenFileList({a}));
  ASSERT_TRUE(Playing(0, a));
  ASSERT_TRUE(WaitFor([&] { return Show()->IsSelWndFileRefCreated() && Show()->GetFileTotalFrames() == 200; }));
  ASSERT_TRUE(dlg->On_PlayOrPause());
  ASSERT_TRUE(Show()->SetFramePos(120));
  ASSERT_EQ(Show()->GetCurrentFrameNum(), 120);
  // Back over the key frame at 100 and on into the interval before it, as
  // the button, the menu and the hot key do it.
  for (int n = 119; n >= 85; --n) {
    ASSERT_TRUE(dlg->On_FrameBackward()) << n;
    EXPECT_EQ(Show()->GetCurrentFrameNum(), n);
    dlg->On_PlayerTimer();
    EXPECT_EQ(A::FrameNum(dlg.get())->text(), QStringLiteral("%1/200").arg(n));
  }
  EXPECT_EQ(Show()->GetPlayState(), 2);
}
