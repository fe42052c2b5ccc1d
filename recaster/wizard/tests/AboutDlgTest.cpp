/*
 * Checks the about box in two parts: the function that turns a compiler date into digits, by a
 * table, and the dialog itself, shown on screen in both languages and closed through each of its
 * two buttons. The fixture collects the visible label texts, so a window has to be exposed before
 * they are read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "AboutDlg.h"
#include "DialogTestSupport.h"

namespace {

// The input has the form of __DATE__, where a day below 10 is padded with a space: "Jan  3 2015"
// must give 20150103. Text that does not split into month, day and year gives an empty string.
TEST(AboutDlgDate, FormatBuildDate) {
  const struct {
    const char* date;
    const char* digits;
  } cases[] = {
      {"Dec 15 2014", "20141215"}, {"Jan  3 2015", "20150103"}, {"Dec  5 2014", "20141205"},
      {"Sep 30 2026", "20260930"},
      // An unknown month stays as it stands.
      {"Foo 15 2014", "2014Foo15"},
      {"Dec152014", ""},           {"Dec 1 5 2 0", ""},         {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AboutDlg::FormatBuildDate(QString::fromLatin1(c.date)), QString::fromLatin1(c.digits))
        << c.date;
  // The program's own build date gives eight digits.
  const QString own = AboutDlg::FormatBuildDate(QStringLiteral(__DATE__));
  EXPECT_EQ(own.size(), 8);
  // An unknown month would leave letters in the text, and toUInt would then return 0.
  EXPECT_TRUE(own.toUInt() > 20000000) << own.toStdString();
}

class AboutDlgTest : public RecasterDialogTest {
 protected:
  QStringList Texts(QWidget* w) {
    QStringList texts;
    // Hidden and empty labels are left out, so a match means that the text can be seen.
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty()) texts << l->text();
    return texts;
  }
};

TEST_F(AboutDlgTest, ShowsItsTextsInEitherLanguage) {
  // Built with the same function as the dialog's text, so this checks that the version is shown;
  // the table above checks the digits.
  const QString version =
      QStringLiteral("V4.0.0 build") + AboutDlg::FormatBuildDate(QStringLiteral(__DATE__));
  // 1 is English and 0 Chinese. The language is set before the dialog is made, since Init looks
  // its texts up.
  for (int language : {1, 0}) {
    SetTextLanguage(language);
    AboutDlg dlg;
    ASSERT_TRUE(dlg.Init());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.size(), QSize(360, 200));
    const QStringList texts = Texts(&dlg);
    EXPECT_TRUE(texts.contains(FindLangText(QStringLiteral("FMT_ToolName"))));
    EXPECT_TRUE(texts.contains(FindLangText(QStringLiteral("FMT_About"))));
    EXPECT_TRUE(texts.contains(FindLangText(QStringLiteral("FMT_CompanyName"))));
    EXPECT_TRUE(texts.contains(version)) << texts.join(QLatin1Char('|')).toStdString();
    QLabel* logo = dlg.findChild<QLabel*>(QStringLiteral("LabelImage"));
    QLabel* maker = dlg.findChild<QLabel*>(QStringLiteral("LabelOrvIcon"));
    ASSERT_TRUE(logo && maker);
    EXPECT_EQ(logo->size(), QSize(48, 48));
    EXPECT_EQ(maker->size(), QSize(70, 9));
    Screenshot(&dlg, QStringLiteral("about-%1.png").arg(language ? "en" : "zh"));

    // Close ends the box.
    const QList<CSkinButton*> close = SkinButtons(&dlg, QSize(79, 24));
    // The size tells the buttons apart: 79 by 24 is the Close button, 24 by 24 the one in the
    // title bar.
    ASSERT_EQ(close.size(), 1);
    QSignalSpy finished(&dlg, &QDialog::finished);
    QTest::mouseClick(close.first(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(finished.count(), 1);
  }
}

TEST_F(AboutDlgTest, TheTitleBarCloseEndsItToo) {
  SetTextLanguage(1);
  AboutDlg dlg;
  ASSERT_TRUE(dlg.Init());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QList<CSkinButton*> close = SkinButtons(&dlg, QSize(24, 24));
  ASSERT_EQ(close.size(), 1);
  QTest::mouseClick(close.first(), Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
  // Closing from the title bar counts as a rejection, not as an acceptance.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

}  // namespace
