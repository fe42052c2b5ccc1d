// Skin buttons: strip cutting, the state each paints, and their small rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>

#include "skinbutton.h"
#include "skinmergebutton.h"
#include "test_images.h"

using widgetry_test::BandImage;
using widgetry_test::PixelAt;

namespace {

const QColor kN(200, 0, 0), kH(0, 200, 0), kP(0, 0, 200), kD(200, 200, 0);

void Enter(QWidget& w) {
  QEvent e(QEvent::Enter);
  QApplication::sendEvent(&w, &e);
}
void Leave(QWidget& w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}

class SkinButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(SkinButtonTest, CutsFourStripsAndPaintsByPriority) {
  // 79 x 96 with both flags false: four 79 x 24 states.
  const QString path = BandImage(dir, "four.png", 79, 24, {kN, kH, kP, kD});
  CSkinButton b;
  EXPECT_EQ(b.objectName(), QStringLiteral("CSkinButton"));
  EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
  ASSERT_TRUE(b.SetBitmap(path, false, false));
  EXPECT_EQ(b.minimumSize(), QSize(79, 24));
  EXPECT_EQ(b.maximumSize(), QSize(79, 24));
  b.show();

  EXPECT_EQ(PixelAt(b, 40, 12), kN);
  Enter(b);
  EXPECT_EQ(PixelAt(b, 40, 12), kH);
  QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(PixelAt(b, 40, 12), kP);
  QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(PixelAt(b, 40, 12), kH);

  // Selected beats hover, and stays while the cursor comes and goes.
  b.SetSelected(true);
  EXPECT_EQ(PixelAt(b, 40, 12), kP);
  Leave(b);
  EXPECT_EQ(PixelAt(b, 40, 12), kP);
  Enter(b);
  EXPECT_EQ(PixelAt(b, 40, 12), kP);
  // Disabled beats everything.
  b.setEnabled(false);
  EXPECT_EQ(PixelAt(b, 40, 12), kD);
  b.setEnabled(true);
  b.SetSelected(false);
  EXPECT_EQ(PixelAt(b, 40, 12), kH);
}

TEST_F(SkinButtonTest, ThreeStripsWithoutDisabledOrWithoutHover) {
  // 24 x 72 without a disabled strip: normal, hover, pressed of 24 x 24.
  const QString noDisabled = BandImage(dir, "close.png", 24, 24, {kN, kH, kP});
  CSkinButton b;
  ASSERT_TRUE(b.SetBitmap(noDisabled, true, false));
  EXPECT_EQ(b.maximumSize(), QSize(24, 24));
  b.show();
  b.setEnabled(false);  // keeps following hover and press
  EXPECT_EQ(PixelAt(b, 12, 12), kN);
  Enter(b);
  EXPECT_EQ(PixelAt(b, 12, 12), kH);
  b.SetSelected(true);
  EXPECT_EQ(PixelAt(b, 12, 12), kP);

  // Without a hover strip: normal, pressed, disabled; hovering shows normal.
  const QString noHover = BandImage(dir, "nohover.png", 24, 24, {kN, kP, kD});
  CSkinButton c;
  ASSERT_TRUE(c.SetBitmap(noHover, false, true));
  c.show();
  Enter(c);
  EXPECT_EQ(PixelAt(c, 12, 12), kN);
  QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(PixelAt(c, 12, 12), kP);
  // Leaving with the button held drops the pressed look at once.
  Leave(c);
  EXPECT_EQ(PixelAt(c, 12, 12), kN);
  QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  c.setEnabled(false);
  EXPECT_EQ(PixelAt(c, 12, 12), kD);
}

TEST_F(SkinButtonTest, LeftoverRowsAreUnused) {
  // 98 rows over four strips: 24 rows each, the last two rows never shown.
  const QString path = BandImage(dir, "odd.png", 60, 24, {kN, kH, kP, kD}, 2);
  CSkinButton b;
  ASSERT_TRUE(b.SetBitmap(path, false, false));
  EXPECT_EQ(b.maximumSize(), QSize(60, 24));
  b.show();
  b.setEnabled(false);
  const QImage shot = b.grab().toImage();
  for (int y = 0; y < 24; ++y) EXPECT_EQ(shot.pixelColor(30, y), kD) << y;
}

TEST_F(SkinButtonTest, SamePathIsNotReloadedAndKeepsSelection) {
  const QString first = BandImage(dir, "a.png", 30, 10, {kN, kH, kP, kD});
  const QString second = BandImage(dir, "b.png", 40, 12, {kH, kN, kP, kD});
  CSkinButton b;
  ASSERT_TRUE(b.SetBitmap(first, false, false));
  b.SetSelected(true);
  // The same path again: nothing reloaded, the flags of this call not applied.
  EXPECT_TRUE(b.SetBitmap(first, true, true));
  EXPECT_TRUE(b.IsSelected());
  b.show();
  b.setEnabled(false);
  EXPECT_EQ(PixelAt(b, 5, 5), kD);
  b.setEnabled(true);
  // A new path clears the selection and resizes.
  ASSERT_TRUE(b.SetBitmap(second, false, false));
  EXPECT_FALSE(b.IsSelected());
  EXPECT_EQ(b.maximumSize(), QSize(40, 12));
  EXPECT_EQ(PixelAt(b, 5, 5), kH);
}

TEST_F(SkinButtonTest, FailedLoadAndRefusedBottomRect) {
  CSkinButton b;
  b.setFixedSize(33, 17);
  EXPECT_FALSE(b.SetBitmap(dir.filePath("missing.png"), false, false));
  EXPECT_EQ(b.maximumSize(), QSize(33, 17));
  // The failed path is not stored: loading it again really tries again.
  EXPECT_FALSE(b.SetBitmap(dir.filePath("missing.png"), false, false));

  const QColor w(255, 255, 255);
  EXPECT_TRUE(b.SetBottomWndText("x", QRect(0, 0, 10, 10), QFont(), w, w, w, w, Qt::AlignCenter));
  EXPECT_FALSE(b.SetBottomWndText("y", QRect(0, 0, 0, 10), QFont(), w, w, w, w, Qt::AlignCenter));
  EXPECT_FALSE(b.SetBottomWndText("y", QRect(0, 0, 10, -1), QFont(), w, w, w, w, Qt::AlignCenter));

  b.SetToolTipText(QString());
  EXPECT_TRUE(b.toolTip().isEmpty());
  b.SetToolTipText("tip");
  b.setToolTip("other");
  b.SetToolTipText(QString());
  EXPECT_EQ(b.toolTip(), QStringLiteral("tip"));
}

TEST_F(SkinButtonTest, CaptionDrawnInStateColour) {
  const QString path = BandImage(dir, "black.png", 80, 30, {Qt::black, Qt::black, Qt::black, Qt::black});
  CSkinButton b;
  ASSERT_TRUE(b.SetBitmap(path, false, false));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(26);
  font.setBold(true);
  b.SetCenterWndText(QStringLiteral("\u2588\u2588\u2588"), font, QColor(250, 0, 0), QColor(0, 250, 0),
                     QColor(0, 0, 250), QColor(250, 250, 0));
  b.show();
  EXPECT_EQ(PixelAt(b, 40, 15), QColor(250, 0, 0));
  Enter(b);
  EXPECT_EQ(PixelAt(b, 40, 15), QColor(0, 250, 0));
}

TEST_F(SkinButtonTest, StretchButtonKeepsWidthAndStretches) {
  const QString path = BandImage(dir, "s.png", 20, 24, {kN, kH, kP, kD});
  StretchSkinButton b;
  EXPECT_EQ(b.objectName(), QStringLiteral("CSkinButton"));
  b.resize(200, 50);
  ASSERT_TRUE(b.SetBitmap(path, false, false));
  EXPECT_EQ(b.width(), 200);
  EXPECT_EQ(b.minimumHeight(), 24);
  EXPECT_EQ(b.maximumHeight(), 24);
  b.show();
  EXPECT_EQ(PixelAt(b, 190, 12), kN);
  Enter(b);
  EXPECT_EQ(PixelAt(b, 190, 12), kH);
}

TEST_F(SkinButtonTest, MergeButtonStripsAndStates) {
  // A 16 x 64 icon strip: four 16-row icons; with no disabled slice, 21 rows.
  const QString icons = BandImage(dir, "icons.png", 16, 16, {kN, kH, kP, kD});
  const QString back = BandImage(dir, "back.png", 60, 24, {Qt::gray, Qt::black, Qt::black, Qt::black});
  SkinMergeButton b;
  EXPECT_EQ(QString::fromLatin1(b.metaObject()->className()), QStringLiteral("SkinMergeButton"));
  b.setFixedSize(66, 28);
  ASSERT_TRUE(b.SetBkBitmap(back, false, false));
  EXPECT_EQ(b.maximumSize(), QSize(60, 24));  // the slice size replaces the earlier one
  ASSERT_TRUE(b.SetBitmap(icons, false, false));
  b.show();
  EXPECT_EQ(PixelAt(b, 40, 12), QColor(Qt::gray));
  EXPECT_EQ(PixelAt(b, 12, 12), kN);
  // Pressing never shows the pressed icon; only SetSelected does.
  QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(PixelAt(b, 12, 12), kN);
  QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  b.SetSelected(true);
  EXPECT_EQ(PixelAt(b, 12, 12), kP);
  Enter(b);  // hover wins over selected when there is a hover slice
  EXPECT_EQ(PixelAt(b, 12, 12), kH);
  b.setEnabled(false);
  EXPECT_EQ(PixelAt(b, 12, 12), kD);

  // The same path with other flags keeps the first cut.
  EXPECT_TRUE(b.SetBitmap(icons, true, true));
  EXPECT_EQ(PixelAt(b, 12, 12), kD);

  // No hover and no disabled slice: normal, pressed. Disabled looks enabled,
  // hovering shows pressed when selected, else normal.
  const QString two = BandImage(dir, "two.png", 16, 16, {kN, kP});
  SkinMergeButton c;
  ASSERT_TRUE(c.SetBkBitmap(back, false, false));
  ASSERT_TRUE(c.SetBitmap(two, true, true));
  c.show();
  c.setEnabled(false);
  Enter(c);
  EXPECT_EQ(PixelAt(c, 12, 12), kN);
  c.SetSelected(true);
  EXPECT_EQ(PixelAt(c, 12, 12), kP);

  // 64 rows cut in three: 21-row slices, the last row left out.
  const QString tall = BandImage(dir, "tall.png", 16, 21, {kN, kH, kP}, 1);
  SkinMergeButton d;
  ASSERT_TRUE(d.SetBkBitmap(back, false, false));
  ASSERT_TRUE(d.SetBitmap(tall, true, false));
  d.show();
  d.SetSelected(true);
  EXPECT_EQ(PixelAt(d, 12, 12), kP);
}

TEST_F(SkinButtonTest, OrvButtonIconStatesAndSize) {
  const QString icons = BandImage(dir, "orv.png", 16, 16, {kN, kH, kP, kD});
  const QString back = BandImage(dir, "orvbk.png", 50, 20, {Qt::gray, Qt::black, Qt::black, Qt::black});
  COrvSkinButton b;
  ASSERT_TRUE(b.SetBkBitmap(back));
  ASSERT_TRUE(b.SetBitmap(icons, false, false));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(10);
  ASSERT_TRUE(b.SetCenterWndText(QStringLiteral("Add"), Qt::white, font));
  EXPECT_EQ(b.maximumSize(), QSize(QFontMetrics(font).horizontalAdvance("Add") + 32, 20));
  b.show();
  EXPECT_EQ(PixelAt(b, 9, 9), kN);
  // A release latches the pressed look; hovering shows hover over it; leaving clears both.
  QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(b.IsSelected());
  EXPECT_EQ(PixelAt(b, 9, 9), kP);
  Enter(b);
  EXPECT_EQ(PixelAt(b, 9, 9), kH);
  Leave(b);
  EXPECT_FALSE(b.IsSelected());
  EXPECT_EQ(PixelAt(b, 9, 9), kN);
  b.setEnabled(false);
  EXPECT_EQ(PixelAt(b, 9, 9), kD);
  EXPECT_FALSE(b.SetBkBitmap(dir.filePath("missing.png")));
}
