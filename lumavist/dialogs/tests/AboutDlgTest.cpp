// The about dialog: the build date's form, the engine version and the logo.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "DialogTestSupport.h"
#include "aboutdlg.h"

using namespace dialogtest;

namespace {

class About : public AboutDlg {
 public:
  QLabel* Player() const { return m_pLabelPlayerVision; }
  QLabel* Engine() const { return m_pLabelVidcoreVision; }
  QLabel* Company() const { return m_pLabelCompanyVision; }
  QLabel* Logo() const { return m_pLabelPlayerIcon; }
};

unsigned int g_version = 0;
unsigned int Version() { return g_version; }

}  // namespace

TEST(AboutDlg, FormatBuildDate) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"Mar  8 2016", "20160308"}, Case{"Jan 28 2016", "20160128"},
                        Case{"Dec 31 1999", "19991231"}, Case{"Mar 8 2016", "20160308"},
                        Case{"mar 18 2016", "2016mar18"}, Case{"Foo  1 2020", "2020Foo01"},
                        Case{"2016", ""}, Case{"Mar 8", ""}, Case{"Mar   8 2016", ""},
                        Case{"", ""}}) {
    EXPECT_EQ(AboutDlg::FormatBuildDate(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
        << c.in;
  }
}

TEST(AboutDlg, VersionsLogoAndButtons) {
  UseLanguage(2);
  lumavist::SetSdkVersionSource(&Version);
  struct Case {
    unsigned int version;
    const char* text;
  };
  for (const Case& c : {Case{0x0702001Eu, "Vidcore.dll, V7.2.0.30"},
                        Case{0xFF01FE80u, "Vidcore.dll, V255.1.254.128"}}) {
    g_version = c.version;
    About dlg;
    ASSERT_TRUE(dlg.SetVersionInfo());
    dlg.resize(AboutDlg::kWidth, AboutDlg::kHeight);
    dlg.show();
    EXPECT_EQ(dlg.Engine()->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(dlg.Player()->text(), QStringLiteral("Lumavist, V7.2.0 Build") +
                                        AboutDlg::FormatBuildDate(AboutDlg::BuildDate()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Lumavist, V7\\.2\\.0 Build\\d{8}$"))
                    .match(dlg.Player()->text())
                    .hasMatch());
    EXPECT_EQ(TitleOf(&dlg), QStringLiteral("About"));
    EXPECT_FALSE(dlg.Company()->text().isEmpty());
    EXPECT_TRUE(dlg.Company()->wordWrap());
    EXPECT_EQ(dlg.Logo()->pixmap(Qt::ReturnByValue).size(), QSize(64, 64));
    EXPECT_EQ(dlg.Logo()->size(), QSize(64, 64));
    EXPECT_EQ(VisibleBottomButtons(&dlg).size(), 1u);  // OK alone
    EXPECT_EQ(VisibleTitleButtons(&dlg), 1);
  }
  lumavist::SetSdkVersionSource(nullptr);
}
