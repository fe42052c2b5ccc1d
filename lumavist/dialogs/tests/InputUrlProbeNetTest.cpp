// The open-URL dialog's trial connection against GStreamer's RTSP server,
// a closed port and a silent listener, all on loopback.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "DialogTestSupport.h"
#include "RtspTestSupport.h"
#include "inputurldlg.h"

using namespace dialogtest;

namespace {

class UrlDlg : public InputURLDlg {
 public:
  QLineEdit* Url() const { return m_pEditURL; }
  QLineEdit* Port() const { return m_pEditPort; }
  QComboBox* Mode() const { return m_pComboTransmitMode; }
};

struct Outcome {
  bool accepted = false;
  std::vector<Shown> boxes;
};

// Types the URL, picks the transport (and port text for HTTP) and presses OK.
Outcome PressOk(const std::string& url, int mode, const QString& port = QString()) {
  UrlDlg dlg;
  EXPECT_TRUE(dlg.Init());
  dlg.resize(InputURLDlg::kWidth, InputURLDlg::kHeight);
  dlg.show();
  dlg.Url()->setText(QString::fromStdString(url));
  dlg.Mode()->setCurrentIndex(mode);
  if (!port.isNull()) {
    dlg.Port()->clear();
    QTest::keyClicks(dlg.Port(), port);
  }
  Outcome out;
  out.boxes = BoxesDuring([&] { out.accepted = dlg.On_OK(); });
  EXPECT_EQ(out.accepted, dlg.result() == QDialog::Accepted) << url;
  EXPECT_EQ(out.accepted, !dlg.isVisible()) << url;
  return out;
}

}  // namespace

TEST(InputURLDlgProbe, OutcomesOfTheTrialConnection) {
  UseLanguage(2);
  MainWindowScope main;
  rtsptest::GstServer server;
  ASSERT_TRUE(server.Start("basic", "", 50));
  rtsptest::SilentListener silent;
  const std::string silentUrl = "rtsp://127.0.0.1:" + std::to_string(silent.Port()) + "/s";
  const QString httpPort = QString::number(server.Port());

  struct Case {
    const char* what;
    std::string url;
    int mode;
    QString port;
    const char* message;  // null: accepted
  };
  const std::vector<Case> cases = {
      {"tcp", server.Url("/stream", "user:secret"), 0, QString(), nullptr},
      {"udp", server.Url("/stream", "user:secret"), 1, QString(), nullptr},
      {"http on the server's port", server.Url("/stream", "user:secret"), 2, httpPort, nullptr},
      {"wrong password", server.Url("/stream", "user:wrong"), 0, QString(),
       "Authentication information error."},
      {"closed port", "rtsp://127.0.0.1:" + std::to_string(rtsptest::ClosedPort()) + "/s", 0,
       QString(), "Connection failed."},
      {"silent listener", silentUrl, 0, QString(), "Connection timed out."},
      {"foreign scheme", "foo://127.0.0.1/stream", 0, QString(), "Unsupported protocol type."},
      // Out of the field's range: refused before any connection, so the silent
      // listener's time-out is never reached.
      {"port 65536", silentUrl, 2, QStringLiteral("65536"), "Connection failed."},
  };
  // Streamtap's time base, scaled down so the time-out comes quickly.
  setenv("STREAMTAP_TIME_SCALE", "0.1", 1);
  for (const Case& c : cases) {
    const Outcome out = PressOk(c.url, c.mode, c.port);
    if (!c.message) {
      EXPECT_TRUE(out.accepted) << c.what;
      EXPECT_TRUE(out.boxes.empty()) << c.what;
      continue;
    }
    EXPECT_FALSE(out.accepted) << c.what;
    ASSERT_EQ(out.boxes.size(), 1u) << c.what;
    EXPECT_EQ(out.boxes[0].text, QString::fromUtf8(c.message)) << c.what;
    EXPECT_EQ(out.boxes[0].title, QStringLiteral("Hint")) << c.what;
    EXPECT_EQ(out.boxes[0].parent, main.Window()) << c.what;
  }
  unsetenv("STREAMTAP_TIME_SCALE");
}
