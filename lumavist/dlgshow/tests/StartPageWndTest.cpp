// The start page: its buttons and drop-down menu, the signals the display
// area relays, its layout, both languages, and a picture of it kept for
// review.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "dlgshow.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "startpagewnd.h"

namespace {

struct Lang {
  explicit Lang(int type) {
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(type);
  }
  ~Lang() {
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(2);
  }
};

QString ArtefactDir() {
  const QString dir = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/artefacts");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

TEST(StartPageWnd, ButtonsMenuAndSignalsThroughTheDisplayArea) {
  Lang english(2);
  CDlgShow area;
  area.resize(1000, 640);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  ASSERT_TRUE(area.UpdateLayout());
  StartPageWnd* page = area.GetStartPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  QWidget* menu = page->GetOpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(menu->size(), QSize(204, 64));
  EXPECT_EQ(page->GetBtnOpenFile()->pos(), QPoint(171, 268));
  EXPECT_EQ(page->GetBtnOpenMenu()->pos(), QPoint(342, 268));

  QSignalSpy files(&area, &CDlgShow::Sig_OpenFiles);
  QSignalSpy folder(&area, &CDlgShow::Sig_OpenFolder);
  QSignalSpy url(&area, &CDlgShow::Sig_OpenURL);
  QSignalSpy press(&area, &CDlgShow::Sig_MousePressEvent);

  // The arrow drops the menu one pixel under "Open File", left edges
  // aligned; "Open File" then leaves it open.
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  ASSERT_TRUE(menu->isVisible());
  const QPoint under = page->GetBtnOpenFile()->mapTo(page, QPoint(0, page->GetBtnOpenFile()->height() + 1));
  EXPECT_EQ(menu->pos(), under);
  QTest::mouseClick(page->GetBtnOpenFile(), Qt::LeftButton);
  EXPECT_EQ(files.count(), 1);
  EXPECT_TRUE(menu->isVisible());
  // A second click on the arrow keeps it shown.
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  EXPECT_TRUE(menu->isVisible());

  // A menu entry hides the menu and raises its signal once.
  QTest::mouseClick(page->GetBtnOpenURL(), Qt::LeftButton);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(url.count(), 1);
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  QTest::mouseClick(page->GetBtnOpenFolder(), Qt::LeftButton);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(folder.count(), 1);
  EXPECT_EQ(url.count(), 1);
  EXPECT_EQ(files.count(), 1);

  // The mouse leaving the page hides the menu without a signal.
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  ASSERT_TRUE(menu->isVisible());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(page, &leave);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(folder.count() + url.count() + files.count(), 3);

  // A right click outside the buttons hides the menu and reaches the area.
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  ASSERT_TRUE(menu->isVisible());
  QTest::mouseClick(page, Qt::RightButton, Qt::NoModifier, QPoint(5, page->height() - 5));
  EXPECT_FALSE(menu->isVisible());
  ASSERT_EQ(press.count(), 1);

  // A resize hides the menu too.
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  ASSERT_TRUE(menu->isVisible());
  area.resize(980, 620);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return page->width() == 980; }));
  EXPECT_FALSE(menu->isVisible());

  // The picture of the page, kept with the test results.
  area.resize(1000, 640);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return page->width() == 1000; }));
  QTest::mouseClick(page->GetBtnOpenMenu(), Qt::LeftButton);
  const QString shot = ArtefactDir() + QStringLiteral("/start_page.png");
  EXPECT_TRUE(area.grab().save(shot)) << shot.toStdString();
}

TEST(StartPageWnd, CornersAndCentreFollowThePageSize) {
  Lang english(2);
  QWidget parent;
  StartPageWnd* page = new StartPageWnd(&parent);
  ASSERT_TRUE(page->LayoutChildren() == false);
  ASSERT_TRUE(page->Init());
  const int centreW = page->GetCenterWnd()->width(), centreH = page->GetCenterWnd()->height();
  const int rightW = page->GetTopRight()->width();
  ASSERT_GT(centreW, 0);
  struct Case {
    int w, h;
  } cases[] = {{1000, 700}, {1001, 501}, {centreW - 100, centreH - 41}};
  for (const Case& c : cases) {
    page->resize(c.w, c.h);
    ASSERT_TRUE(page->LayoutChildren());
    EXPECT_EQ(page->GetTopLeft()->pos(), QPoint(0, 0));
    EXPECT_EQ(page->GetTopRight()->pos(), QPoint(c.w - rightW - 1, 0)) << c.w;
    // Narrower than the panel: a negative position, clipped both sides.
    EXPECT_EQ(page->GetCenterWnd()->pos(), QPoint((c.w - centreW) / 2, (c.h - centreH) / 2)) << c.w;
  }
  EXPECT_LT(page->GetCenterWnd()->x(), 0);
}

TEST(StartPageWnd, TextsInBothLanguages) {
  QWidget parent;
  StartPageWnd* page = new StartPageWnd(&parent);
  QString folderEn, urlEn, folderZh;
  Lang english(2);
  {
    ASSERT_TRUE(page->Init());
    CLanguageParser::FindString("IDS_Global_OpenFolder", folderEn, QString());
    CLanguageParser::FindString("IDS_Global_OpenURL", urlEn, QString());
    EXPECT_EQ(folderEn, QString("Open Directory"));
    EXPECT_EQ(urlEn, QString("Open URL"));
    const QImage en = page->GetBtnOpenFolder()->grab().toImage();
    CLanguageParser::DeleteInstance();
    CLanguageParser::GetInstance()->LoadStringFile(1);
    ASSERT_TRUE(page->ReTranslateUI());
    CLanguageParser::FindString("IDS_Global_OpenFolder", folderZh, QString());
    EXPECT_NE(folderZh, folderEn);
    // The entry is drawn anew in the other language.
    EXPECT_NE(page->GetBtnOpenFolder()->grab().toImage(), en);
  }
}
