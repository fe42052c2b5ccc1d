// Castdesk's window end to end with the real Streamhub and Segcast on
// 127.0.0.1: tasks made through their dialogs publish, their copied address
// is read back by ffprobe (RTSP) and played by hls.js in headless Chromium
// (HLS), the play picture pauses and resumes them, Delete takes the publish
// away (404); a file that cannot be published says so; closing the window
// with a task of each kind ends them all and frees both ports.
#include <QClipboard>
#include <QProcess>
#include <QUrl>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CastdeskTestSupport.h"
#include "DialogReach.h"
#include "HtrlPublisher.h"
#include "PublishSettings.h"
#include "PublishTestSupport.h"
#include "RtspPulisher.h"
#include "RtspTestSupport.h"
#include "ServerPorts.h"

using namespace castdesktest;

namespace {

const bool g_ip = [] {
  qputenv("CASTDESK_LOCAL_IP", "127.0.0.1");
  return true;
}();

QString TaskFixture(const char* name) { return (QString::fromUtf8(SUITE_FIXTURE_DIR) + QStringLiteral("/castdesk_tasks/")) + name; }

std::string RunShell(const QString& cmd, int seconds = 60) {
  int st = -1;
  return pubtest::RunCommand(cmd.toStdString(), &st, seconds);
}

// The HTTP status a GET of the URL gets.
int HttpStatus(const QString& url) {
  return QString::fromStdString(RunShell(QStringLiteral("curl -s -o /dev/null -m 10 -w %{http_code} ") + url)).toInt();
}

// The status code of an RTSP DESCRIBE of the URL on 127.0.0.1 (0 when none came).
int RtspStatus(const QString& url) {
  const QUrl u(url);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(u.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "DESCRIBE " + url.toStdString() + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n";
    send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[512];
    while (reply.find("\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return reply.rfind("RTSP/1.0 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

bool CanBind(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

class EndToEnd : public CastdeskTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(ChooseServerPorts());
    Make(2);
    boxes = std::make_unique<Boxes>();
  }
  void TearDown() override {
    CastdeskTest::TearDown();
    boxes.reset();
    CRtspPulisher::DestroyServer();
    CHtrlPublisher::DestroyServer();
  }

  // Shows the kind's dialog as the window does and fills it: source (for
  // the local and network dialogs), protocol index (0 RTSP, 1 HLS), then a
  // press on its publish button.
  template <class D>
  void Create(EFILEITEMTYPE kind, const QString& source, int protocolIndex) {
    bool pressed = false;
    OnNextDialog<D>([&](D* d) {
      DialogFields f = CastdeskDialogTestAccess::Of(d);
      if (f.source) f.source->setText(source);
      f.protocol->setCurrentIndex(protocolIndex);
      QTest::mousePress(f.publish, Qt::LeftButton);
      QTest::mouseRelease(f.publish, Qt::LeftButton);
      pressed = true;
    });
    win->OnShowDlg(kind);
    ASSERT_TRUE(pressed);
  }
  int LastRow() { return Table()->rowCount() - 1; }
  bool RowState(int row, const char* text) { return Cell(row, 2) && Cell(row, 2)->text() == QLatin1String(text); }
  QPoint CellCentre(int row, int column) {
    QWidget* w = Table()->cellWidget(row, column);
    return w->mapTo(Table()->viewport(), w->rect().center());
  }
  bool ShowsPicture(int row, const char* picture) {
    const QPixmap* shown = Button(row)->pixmap();
    return shown && !shown->isNull() && shown->toImage() == QPixmap(QLatin1String(picture)).toImage();
  }
  // A click on the row, then on the copy button: the clipboard's address.
  QString CopyAddress(int row) {
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(row, 1));
    QApplication::clipboard()->clear();
    QTest::mouseClick(A::Copy(Data()), Qt::LeftButton);
    return QApplication::clipboard()->text(QClipboard::Clipboard);
  }
  // Pause by the pause picture, resume by the play picture.
  void PauseAndPlay(int row) {
    QTest::mouseClick(Button(row), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return RowState(row, "Pause"); }, 30000));
    EXPECT_TRUE(ShowsPicture(row, ":/Resources/play.png"));
    QTest::mouseClick(Button(row), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return RowState(row, "Succeeded"); }, 30000));
    EXPECT_TRUE(ShowsPicture(row, ":/Resources/pause.png"));
  }
  // Delete of the row by the control area's button; the row goes with the
  // task's last record.
  void Delete(int row) {
    const int rows = Table()->rowCount();
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(row, 1));
    ASSERT_TRUE(A::Del(Ctrl())->isEnabled());
    QTest::mouseClick(A::Del(Ctrl()), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Table()->rowCount() == rows - 1; }));
  }
  // Answers the result boxes (an HLS task's silent-audio note, for one).
  std::unique_ptr<Boxes> boxes;
  // The probe's first codec is H.264, whatever FFmpeg logged before it.
  static bool ProbedH264(const QString& probed) {
    return QString::fromStdString(pubtest::WithoutLogLines(probed.toStdString())).startsWith(QStringLiteral("h264"));
  }
  // A live task shows "Succeeded" once its source runs; its address answers
  // from the first packet on, which a loaded machine can take a while to make.
  bool Answers(const QString& url) {
    for (int i = 0; i < 150; ++i) {
      if (RtspStatus(url) == 200) return true;
      QTest::qWait(200);
    }
    return false;
  }
  // ffprobe's codec lines and its messages, which show why a probe failed.
  QString Ffprobe(const QString& url) {
    return QString::fromStdString(
        RunShell(QStringLiteral("ffprobe -v error -rtsp_transport tcp -show_entries stream=codec_name -of csv=p=0 ") + url));
  }
};

}  // namespace

TEST_F(EndToEnd, LocalFileOverRtsp) {
  Create<CLocalFileDlg>(FILE_ITEM_LOCAL, TaskFixture("ff.ts"), 0);
  ASSERT_EQ(Table()->rowCount(), 1);
  ASSERT_TRUE(WaitFor([&] { return RowState(0, "Succeeded"); }, 60000));
  EXPECT_TRUE(ShowsPicture(0, ":/Resources/pause.png"));
  const QString url = CopyAddress(0);
  EXPECT_TRUE(url.startsWith(QStringLiteral("rtsp://127.0.0.1:%1/vod/").arg(CPublishSettings::GetInstance()->GetRtspPort())))
      << url.toStdString();
  QString probed = Ffprobe(url);
  EXPECT_TRUE(ProbedH264(probed)) << url.toStdString() << ": " << probed.toStdString();
  // A resumed task shows its state before its publisher has data again.
  PauseAndPlay(0);
  EXPECT_TRUE(Answers(url)) << url.toStdString();
  probed = Ffprobe(url);
  EXPECT_TRUE(ProbedH264(probed)) << url.toStdString() << ": " << probed.toStdString();
  Delete(0);
  EXPECT_EQ(RtspStatus(url), 404);
  EXPECT_TRUE(A::UrlBox(Data())->text().isEmpty());
}

TEST_F(EndToEnd, LocalFileOverHlsPlayedByHlsJs) {
  const QString web = QString::fromUtf8(CASTDESK_WEB_DIR);
  if (access("/usr/bin/chromium-headless-shell", X_OK) != 0 ||
      access((web + "/node_modules/puppeteer-core/package.json").toLocal8Bit().constData(), R_OK) != 0)
    GTEST_SKIP() << "headless Chromium or the web players are not installed (tools/install-deps)";
  Create<CLocalFileDlg>(FILE_ITEM_LOCAL, TaskFixture("ff.ts"), 1);
  ASSERT_TRUE(WaitFor([&] { return RowState(0, "Succeeded"); }, 60000));
  const QString url = CopyAddress(0);
  EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:%1/").arg(CPublishSettings::GetInstance()->GetHlsPort())) &&
              url.endsWith(QStringLiteral(".m3u8")))
      << url.toStdString();
  PauseAndPlay(0);
  // The player runs in its own process while this one's event loop carries on.
  const QString shot = ArtefactDir() + QStringLiteral("/hls-local-file.png");
  QProcess player;
  player.start(QStringLiteral("node"), {web + QStringLiteral("/play.js"), QStringLiteral("hls"), url,
                                        QStringLiteral("8"), shot});
  ASSERT_TRUE(player.waitForStarted());
  EXPECT_TRUE(WaitFor([&] { return player.state() == QProcess::NotRunning; }, 240000));
  const QString out = QString::fromUtf8(player.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("\"ok\":true"))) << out.toStdString();
  EXPECT_FALSE(out.contains(QStringLiteral("\"fatal\":\""))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("\"width\":160,\"height\":120"))) << out.toStdString();
  EXPECT_EQ(HttpStatus(url), 200);
  Delete(0);
  EXPECT_EQ(HttpStatus(url), 404);
}

TEST_F(EndToEnd, NetworkStreamFromGStreamer) {
  rtsptest::GstServer server;
  ASSERT_TRUE(server.Start("none", "", 750));
  Create<CStreamFileDlg>(FILE_ITEM_STREAM, QString::fromStdString(server.Url()), 0);
  ASSERT_TRUE(WaitFor([&] { return RowState(0, "Succeeded"); }, 60000));
  const QString url = CopyAddress(0);
  EXPECT_TRUE(url.contains(QStringLiteral("/live/"))) << url.toStdString();
  EXPECT_TRUE(Answers(url)) << url.toStdString();
  const QString probed = Ffprobe(url);
  EXPECT_TRUE(ProbedH264(probed)) << url.toStdString() << ": " << probed.toStdString();
  PauseAndPlay(0);
  Delete(0);
  EXPECT_EQ(RtspStatus(url), 404);
}

TEST_F(EndToEnd, Desktop) {
  Create<CDeskTopFileDlg>(FILE_ITEM_DESKTOP, QString(), 0);
  ASSERT_TRUE(WaitFor([&] { return RowState(0, "Succeeded"); }, 60000));
  const QString url = CopyAddress(0);
  EXPECT_TRUE(url.contains(QStringLiteral("/live/"))) << url.toStdString();
  EXPECT_TRUE(Answers(url)) << url.toStdString();
  const QString probed = Ffprobe(url);
  EXPECT_TRUE(ProbedH264(probed)) << url.toStdString() << ": " << probed.toStdString();
  PauseAndPlay(0);
  Delete(0);
  EXPECT_EQ(RtspStatus(url), 404);
}

TEST_F(EndToEnd, FileThatCannotBePublished) {
  Create<CLocalFileDlg>(FILE_ITEM_LOCAL, TaskFixture("ff.mp4"), 0);
  ASSERT_TRUE(WaitFor([&] { return !boxes->seen.empty(); }, 60000));
  EXPECT_EQ(boxes->seen[0].text, QStringLiteral("Creating castdesking failed. The system format is not supported."));
  QTest::qWait(200);
  EXPECT_TRUE(RowState(0, "Failed"));
  EXPECT_TRUE(!Button(0)->pixmap() || Button(0)->pixmap()->isNull());
}

TEST_F(EndToEnd, ClosingEndsThreeRunningTasks) {
  rtsptest::GstServer server;
  ASSERT_TRUE(server.Start("none", "", 750));
  win->OnPublic(0, 2, QStringLiteral("file"), TaskFixture("ff.ts"), QStringLiteral("closefile"));
  win->OnPublic(1, 0, QStringLiteral("net"), QString::fromStdString(server.Url()), QStringLiteral("closenet"));
  win->OnPublic(2, 2, QStringLiteral("desk"), QStringLiteral("Desktop"), QStringLiteral("closedesk"));
  ASSERT_TRUE(WaitFor([&] { return RowState(0, "Succeeded") && RowState(1, "Succeeded") && RowState(2, "Succeeded"); },
                      60000));
  const size_t boxesBefore = boxes->seen.size();
  std::vector<int> ids;
  for (int r = 0; r < 3; ++r) ids.push_back(Button(r)->GetTaskId());
  const int rtsp = CPublishSettings::GetInstance()->GetRtspPort();
  const int hls = CPublishSettings::GetInstance()->GetHlsPort();
  EXPECT_FALSE(CanBind(rtsp));
  EXPECT_FALSE(CanBind(hls));

  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(win->close());
  const qint64 ms = t.elapsed();
  // No question was asked; every thread has ended and is gone, and both
  // servers are down: their ports can be bound again.
  EXPECT_FALSE(win->isVisible());
  EXPECT_EQ(boxes->seen.size(), boxesBefore);
  for (int id : ids) EXPECT_EQ(A::Thread(win.get(), id), nullptr) << id;
  EXPECT_TRUE(CanBind(rtsp));
  EXPECT_TRUE(CanBind(hls));
  std::fprintf(stderr, "closing with three tasks took %lld ms\n", static_cast<long long>(ms));
}
