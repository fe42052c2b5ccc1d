// The open-URL dialog's parts, transport switching and what it hands on,
// without a network peer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "DialogTestSupport.h"
#include "inputurldlg.h"
#include "themedcontrols.h"

using namespace dialogtest;

namespace {

class UrlDlg : public InputURLDlg {
 public:
  QLineEdit* Url() const { return m_pEditURL; }
  QLineEdit* Port() const { return m_pEditPort; }
  QComboBox* Mode() const { return m_pComboTransmitMode; }
  QLabel* LabelUrl() const { return m_pLabelURL; }
  QLabel* LabelMode() const { return m_pLabelTransmitMode; }
  QLabel* LabelPort() const { return m_pLabelPort; }
};

}  // namespace

TEST(InputURLDlg, PartsAndTextsOfBothTextSources) {
  struct Case {
    int language;
    const char* title;
    const char* url;
    const char* mode;
    const char* port;
  };
  for (const Case& c : {Case{2, "Open URL", "URL:", "Connection Mode:", "Port No.:"},
                        Case{0, "Open URL", "URL:", "Transmit Mode:", "Port:"}}) {
    UseLanguage(c.language);
    UrlDlg dlg;
    ASSERT_TRUE(dlg.Init());
    dlg.resize(InputURLDlg::kWidth, InputURLDlg::kHeight);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(TitleOf(&dlg), QString::fromUtf8(c.title));
    EXPECT_EQ(dlg.LabelUrl()->text(), QString::fromUtf8(c.url));
    EXPECT_EQ(dlg.LabelMode()->text(), QString::fromUtf8(c.mode));
    EXPECT_EQ(dlg.LabelPort()->text(), QString::fromUtf8(c.port));
    EXPECT_EQ(dlg.size(), QSize(380, 180));
    EXPECT_EQ(dlg.LabelUrl()->width(), 80);
    EXPECT_EQ(dlg.Mode()->height(), 24);
    ASSERT_EQ(dlg.Mode()->count(), 3);
    EXPECT_EQ(dlg.Mode()->itemText(0), QStringLiteral("TCP"));
    EXPECT_EQ(dlg.Mode()->itemText(1), QStringLiteral("UDP"));
    EXPECT_EQ(dlg.Mode()->itemText(2), QStringLiteral("HTTP"));
    EXPECT_EQ(dlg.Mode()->currentIndex(), 0);
    EXPECT_FALSE(dlg.Port()->isVisible());
    EXPECT_FALSE(dlg.LabelPort()->isVisible());
    EXPECT_TRUE(dlg.Port()->text().isEmpty());
    EXPECT_TRUE(dlg.Url()->text().isEmpty());
    EXPECT_EQ(dlg.Url()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(dlg.Port()->contextMenuPolicy(), Qt::NoContextMenu);
    // Title, close; OK and Cancel.
    EXPECT_EQ(VisibleTitleButtons(&dlg), 1);
    EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 2u);
  }
  UseLanguage(2);
}

TEST(InputURLDlg, PortRowFollowsHttpAndIsHandedOnOnlyForIt) {
  UseLanguage(2);
  UrlDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.resize(InputURLDlg::kWidth, InputURLDlg::kHeight);
  dlg.show();
  dlg.Url()->setText(QStringLiteral("   "));

  dlg.Mode()->setCurrentIndex(2);
  EXPECT_TRUE(dlg.Port()->isVisible());
  EXPECT_TRUE(dlg.LabelPort()->isVisible());
  EXPECT_EQ(dlg.Port()->text(), QStringLiteral("80"));
  dlg.Port()->setText(QStringLiteral("8080"));

  QString url;
  int mode = -1, port = -1;
  ASSERT_TRUE(dlg.GetURLInfo(url, mode, port));
  EXPECT_EQ(url, QStringLiteral("   "));  // not trimmed
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(port, 8080);

  dlg.Mode()->setCurrentIndex(1);
  EXPECT_FALSE(dlg.Port()->isVisible());
  EXPECT_EQ(dlg.Port()->text(), QStringLiteral("8080"));  // left alone while hidden
  ASSERT_TRUE(dlg.GetURLInfo(url, mode, port));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(port, 0);

  dlg.Mode()->setCurrentIndex(2);
  EXPECT_EQ(dlg.Port()->text(), QStringLiteral("80"));
  dlg.Port()->clear();
  ASSERT_TRUE(dlg.GetURLInfo(url, mode, port));
  EXPECT_EQ(port, 0);

  // A five-digit number past 65535 can be typed (the field's range calls it
  // unfinished, not invalid), but it is not an acceptable port.
  QTest::keyClicks(dlg.Port(), QStringLiteral("65536"));
  EXPECT_EQ(dlg.Port()->text(), QStringLiteral("65536"));
  EXPECT_FALSE(dlg.Port()->hasAcceptableInput());
}

TEST(InputURLDlg, EmptyUrlIsRefusedWithoutConnecting) {
  UseLanguage(2);
  MainWindowScope main;
  UrlDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.show();
  bool result = true;
  const auto boxes = BoxesDuring([&] { result = dlg.On_OK(); });
  EXPECT_FALSE(result);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Hint"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("The URL is empty."));
  EXPECT_EQ(boxes[0].parent, main.Window());
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), 0);
}

TEST(InputURLDlg, ProbeRefusesBadArgumentsBeforeTheClient) {
  UrlDlg dlg;
  ASSERT_TRUE(dlg.Init());
  EXPECT_EQ(dlg.ProbeURL(QString(), 0, 0), -1);
  EXPECT_EQ(dlg.ProbeURL(QStringLiteral("rtsp://127.0.0.1/x"), -1, 0), -1);
  EXPECT_EQ(dlg.ProbeURL(QStringLiteral("rtsp://127.0.0.1/x"), 3, 0), -1);
  EXPECT_EQ(dlg.ProbeURL(QStringLiteral("rtsp://127.0.0.1/x"), 2, -1), -1);
}
