// The pixmap progress bar: what it draws at each value and the value rules.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include "qprogressbarex.h"

namespace {

const QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0);

QString Picture(const QTemporaryDir& dir, const char* name, QRgb colour) {
  QImage image(40, 10, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(QLatin1String(name));
  EXPECT_TRUE(image.save(path));
  return path;
}

// A bar 201 pixels wide over a green fill, so what it leaves undrawn shows.
struct Bar {
  Bar() {
    bar.resize(201, 10);
    QPalette p = bar.palette();
    p.setColor(QPalette::Window, QColor(kGreen));
    bar.setPalette(p);
    bar.setAutoFillBackground(true);
  }
  // The last column drawn from the foreground, -1 for none; the rest must be
  // background (or the fill when nothing is drawn).
  int LastForeground(QRgb rest) {
    const QImage shot = bar.grab().toImage();
    int last = -1;
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb c = shot.pixel(x, shot.height() / 2) & 0xffffff;
      if (c == (kBlue & 0xffffff) && last == x - 1)
        last = x;
      else if (c != (rest & 0xffffff))
        return -2;  // neither: a fault
    }
    return last;
  }
  QProgressBarEx bar;
};

}  // namespace

TEST(ProgressBarEx, DrawsTheForegroundInProportion) {
  QTemporaryDir dir;
  const QString bg = Picture(dir, "bg.png", kRed), fg = Picture(dir, "fg.png", kBlue);
  Bar b;
  // No pictures: nothing drawn, whatever the value.
  EXPECT_TRUE(b.bar.SetValue(50));
  EXPECT_EQ(b.LastForeground(kGreen), -1);

  ASSERT_TRUE(b.bar.SetPixmaps(bg, fg));
  const struct {
    unsigned max, value;
    int last;
  } cases[] = {
      {100, 0, -1},    // the background only
      {100, 50, 100},  // x 0 to 100 on 201 pixels
      {100, 1, 2},     // int(201 * 0.01) = 2
      {100, 99, 198},  // the fullest the bar shows
      {3, 2, 134},     // int(201 * 2 / 3)
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(b.bar.SetMaxValue(c.max));
    ASSERT_TRUE(b.bar.SetValue(c.value));
    EXPECT_EQ(b.LastForeground(kRed), c.last) << c.value << " of " << c.max;
  }
}

TEST(ProgressBarEx, ValueAndPictureRules) {
  QTemporaryDir dir;
  const QString bg = Picture(dir, "bg.png", kRed), fg = Picture(dir, "fg.png", kBlue);
  Bar b;
  // An empty path on either side loads nothing.
  EXPECT_FALSE(b.bar.SetPixmaps(bg, QString()));
  EXPECT_FALSE(b.bar.SetPixmaps(QString(), fg));
  EXPECT_TRUE(b.bar.SetValue(10));
  EXPECT_EQ(b.LastForeground(kGreen), -1);
  // A foreground that does not load: false, nothing drawn.
  EXPECT_FALSE(b.bar.SetPixmaps(bg, dir.filePath("missing.png")));
  EXPECT_EQ(b.LastForeground(kGreen), -1);
  ASSERT_TRUE(b.bar.SetPixmaps(bg, fg));

  // The maximum itself is refused and the value stays: 100 of 100 is never shown.
  ASSERT_TRUE(b.bar.SetValue(50));
  EXPECT_FALSE(b.bar.SetValue(100));
  EXPECT_FALSE(b.bar.SetValue(101));
  EXPECT_EQ(b.LastForeground(kRed), 100);
  // A maximum of 0 is refused; a smaller maximum keeps the value below it.
  EXPECT_FALSE(b.bar.SetMaxValue(0));
  EXPECT_EQ(b.LastForeground(kRed), 100);
  ASSERT_TRUE(b.bar.SetMaxValue(10));
  EXPECT_EQ(b.LastForeground(kRed), 180);  // 9 of 10: int(201 * 0.9)
  EXPECT_FALSE(b.bar.SetValue(10));
  EXPECT_TRUE(b.bar.SetValue(0));
  EXPECT_EQ(b.LastForeground(kRed), -1);
}
