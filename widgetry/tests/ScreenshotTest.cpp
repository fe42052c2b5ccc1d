// A message box with skin buttons, in English and Chinese, rendered on the
// display: every text has real glyphs (no missing-glyph boxes) and the
// picture is kept beside the tests for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include "languageparser.h"
#include "messagebox.h"
#include "skinbutton.h"

namespace {

QString Text(const char* key) {
  QString out;
  CLanguageParser::FindString(key, out, QString());
  return out;
}

QImage Render(const QFont& font, const QString& s) {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(image.rect(), Qt::AlignCenter, s);
  return image;
}

// Drawn through Qt's font fallback, a character must look unlike a code
// point no font has: that one comes out as the missing-glyph box (or nothing).
void ExpectRealGlyphs(const QFont& font, const QString& text) {
  const QImage missing = Render(font, QString(QChar(0xE7FF)));
  for (QChar ch : text) {
    if (ch.isSpace()) continue;
    EXPECT_NE(Render(font, QString(ch)), missing)
        << "no glyph for U+" << std::hex << ch.unicode() << " in " << font.family().toStdString();
  }
}

int InkPixels(const QImage& image, const QRect& area, QRgb background) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixel(x, y) != background) ++n;
  return n;
}

}  // namespace

TEST(MessageBoxScreenshot, EnglishAndChineseRenderTheirGlyphs) {
  struct Case {
    int type;
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {2, "msgbox_en.png", "The file list will be cleared. Continue?"},
      {1, "msgbox_zh_chs.png", "文件列表将被清空，是否继续？"},
  };
  const QString outDir = QString::fromUtf8(SUITE_TEST_BIN_DIR) + QStringLiteral("/widgetry_screenshots");
  ASSERT_TRUE(QDir().mkpath(outDir));

  for (const Case& c : cases) {
    ASSERT_TRUE(CLanguageParser::GetInstance()->LoadStringFile(c.type));
    const QString title = Text("IDS_Global_Information");
    const QString ok = Text("IDS_Global_OK");
    const QString cancel = Text("IDS_Global_Cancel");
    const QString message = QString::fromUtf8(c.message);

    CustomMessageBox box(title, message, nullptr, 2);
    box.show();
    QApplication::processEvents();
    const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(outDir + QLatin1Char('/') + QLatin1String(c.file)));
    EXPECT_EQ(shot.size(), QSize(300, 150));

    // The captions' font is a real CJK font on this platform and covers them.
    const QFont captionFont(QString::fromUtf8("宋体"), 9);
    EXPECT_EQ(QFontInfo(captionFont).family(), QStringLiteral("WenQuanYi Zen Hei"));
    const QFontMetrics captionMetrics(captionFont);
    for (QChar ch : ok + cancel) EXPECT_TRUE(captionMetrics.inFont(ch)) << ch.unicode();
    if (c.type == 1) {
      const QFontMetrics cjk(QFont(QStringLiteral("WenQuanYi Zen Hei")));
      for (QChar ch : title + message) EXPECT_TRUE(cjk.inFont(ch)) << ch.unicode();
    }

    QLabel* label = box.findChild<QLabel*>(QStringLiteral("LabelContent"));
    QLabel* titleLabel = box.findChild<QLabel*>(QStringLiteral("LabelTitle"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(titleLabel, nullptr);
    ExpectRealGlyphs(label->font(), message);
    ExpectRealGlyphs(titleLabel->font(), title);
    ExpectRealGlyphs(captionFont, ok + cancel);

    // Ink where the texts are: the message, the title, both buttons.
    const QRect msgArea(label->mapTo(&box, QPoint(0, 0)), label->size());
    EXPECT_GT(InkPixels(shot, msgArea, shot.pixel(msgArea.left() + 1, msgArea.top() + 1)), 30);
    const QRect titleArea(titleLabel->mapTo(&box, QPoint(0, 0)), titleLabel->size());
    EXPECT_GT(InkPixels(shot, titleArea, shot.pixel(titleArea.left(), titleArea.top())), 10);
    for (CSkinButton* b : box.findChildren<CSkinButton*>()) {
      if (!b->isVisible() || b->parentWidget()->objectName() != QStringLiteral("ModalBtnsContainer"))
        continue;
      const QRect r(b->mapTo(&box, QPoint(0, 0)), b->size());
      int white = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (qRed(shot.pixel(x, y)) > 230 && qGreen(shot.pixel(x, y)) > 230 && qBlue(shot.pixel(x, y)) > 230)
            ++white;
      EXPECT_GT(white, 10) << "caption missing on a button";
    }
  }
}
