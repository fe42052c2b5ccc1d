// An RTSP stream in a play window of the display area: GStreamer's RTSP
// server on loopback through our stream client into the engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>

#include "MessageBoxWatcher.h"
#include "GstRtspServer.h"
#include "RtspTestSupport.h"
#include "dlgshow.h"
#include "languageparser.h"
#include "openinfo.h"

namespace {

// Checks the condition first and the clock second, so a condition that already holds returns at
// once. The wait between checks runs the Qt event loop; a plain sleep would hold back the queued
// signals and timers the condition depends on.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// Counts the thumbnails the area relays; it owns each image.
class ThumbSink : public QObject {
  Q_OBJECT
 public slots:
  // The size is copied before the image is deleted. A null image still counts, with an empty size.
  void On_Thumbnail(QString url, QImage* image, Item_FileInfo*) {
    ++count;
    size = image ? image->size() : QSize();
    this->url = url;
    delete image;
  }

 public:
  int count = 0;
  QSize size;
  QString url;
};

class DlgShowStream : public ::testing::Test {
 protected:
  // The skip returns before the area exists, so TearDown then resets an empty pointer.
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    CLanguageParser::DeleteInstance();
    // Type 2 loads the English texts, which the tests match word for word.
    CLanguageParser::GetInstance()->LoadStringFile(2);
    area = std::make_unique<CDlgShow>();
    area->resize(320, 200);
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
  }
  void TearDown() override { area.reset(); }
  MessageWatcher messages;
  std::unique_ptr<CDlgShow> area;
};

TEST_F(DlgShowStream, PlaysMakesOneThumbnailAndReportsTheServerGone) {
  GstRtspServer server;
  ASSERT_TRUE(server.Start(DLGSHOW_RTSP_SERVER, 90));
  ThumbSink sink;
  // Signal and slot are matched as text at run time, so a mistyped signature shows up here and not
  // as a thumbnail that never arrives.
  ASSERT_TRUE(QObject::connect(area.get(), SIGNAL(Sig_UpdateThumbnail(QString, QImage*, Item_FileInfo*)), &sink,
                               SLOT(On_Thumbnail(QString, QImage*, Item_FileInfo*))));
  OpenInfo info;
  info.nMediaType = 2;
  info.strPath = server.Url();
  info.nTransmitMode = 0;
  ASSERT_TRUE(area->OpenFileInWnd(0, &info));
  CPlayWnd* w = area->GetPlayWnd(0);
  EXPECT_EQ(w->GetOpenType(), 2);
  ASSERT_TRUE(WaitFor([w]() { return w->GetPlayState() == 1; })) << messages.texts.join("|").toStdString();
  ASSERT_TRUE(WaitFor([&]() { return sink.count > 0; }));
  // The wait above ends at the first thumbnail; this pause gives a wrong second one time to arrive
  // before the count is checked.
  QTest::qWait(500);
  EXPECT_EQ(sink.count, 1);
  EXPECT_EQ(sink.size, QSize(96, 64));
  EXPECT_EQ(sink.url, server.Url());
  // Commands that need a file give nothing for a stream.
  EXPECT_EQ(area->GetFileTotalFrames(), 0);
  // The child is ended with SIGKILL and cannot close the session itself, so the client has to
  // notice the loss.
  server.Stop();
  ASSERT_TRUE(WaitFor([w]() { return w->GetPlayState() == 0; }, 30000));
  EXPECT_TRUE(WaitFor([this]() { return messages.Saw(QStringLiteral("Network disconnected.")); }));
}

TEST_F(DlgShowStream, AStreamWithoutMediaIsClosed) {
  rtsptest::FakeRtspServer fake(rtsptest::SilentStream());
  OpenInfo info;
  info.nMediaType = 2;
  info.strPath = QStringLiteral("rtsp://127.0.0.1:%1/s").arg(fake.Port());
  CPlayWnd* w = area->GetPlayWnd(0);
  ASSERT_TRUE(w->Open(&info));
  // The open has succeeded but nothing plays yet: the window is in state 4, not the 1 of a playing
  // stream, and must later fall to 0.
  EXPECT_EQ(w->GetPlayState(), 4);
  ASSERT_TRUE(WaitFor([w]() { return w->GetPlayState() == 0; }, 30000));
  EXPECT_TRUE(WaitFor([this]() { return messages.Saw(QStringLiteral("Network disconnected.")); }));
}

// Nothing listens on the port, so Open itself fails, unlike the silent server, where Open succeeds
// and the window closes later.
TEST_F(DlgShowStream, AnUnreachableServerIsRefused) {
  OpenInfo info;
  info.nMediaType = 2;
  info.strPath = QStringLiteral("rtsp://127.0.0.1:%1/s").arg(rtsptest::ClosedPort());
  EXPECT_FALSE(area->GetPlayWnd(0)->Open(&info));
  EXPECT_TRUE(WaitFor([this]() { return messages.Saw(QStringLiteral("Opening conversation failed.")); }));
}

}  // namespace

#include "DlgShowStreamTest.moc"
