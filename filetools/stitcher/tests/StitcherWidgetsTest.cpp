// Stitcher's four list widgets: their style sheets as they stand, the label's
// font settings, the check-box header's clicks and states, and the pictures
// the check box and the header show.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "checkedheader.h"
#include "mergetextlabel.h"
#include "qconvertcheckboxex.h"
#include "qmergelineeditex.h"

namespace {

// The header with its press handler in reach: a disabled widget gets no
// mouse events from the application at all.
class PressableHeader : public CheckedHeader {
 public:
  using CheckedHeader::CheckedHeader;
  void Press(int section) {
    const QPoint at(sectionViewportPosition(section) + sectionSize(section) / 2, height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&release);
  }
};

struct HeaderFixture {
  QStandardItemModel model{2, 3};
  PressableHeader header{Qt::Horizontal};
  HeaderFixture() {
    header.setModel(&model);
    header.resize(300, 30);
    for (int i = 0; i < 3; ++i) header.resizeSection(i, 100);
  }
};

}  // namespace

TEST(StitcherWidgets, StyleSheetsAsTheyStand) {
  QMergeLineEditEx edit(nullptr);
  EXPECT_EQ(edit.objectName(), "QMergeLineEditEx");
  EXPECT_STREQ(edit.metaObject()->className(), "QMergeLineEditEx");
  EXPECT_EQ(edit.styleSheet(),
            QString::fromUtf8(
                "QLineEdit{background-color: rgb(255, 255, 255); border: 2px solid gray; "
                "border-image: url(:/Resources/controls_input_bg_n.png); "
                "selection-background-color: rgb(51,153,255); selection-color: white; "
                "font-family: \"微软雅黑\"; font-size: 12px; font-weight: normal; color: rgb(10,10,10);}"
                "QLineEdit:focus{border-image: url(:/Resources/controls_input_bg_p.png);}"
                "QLineEdit:hover{border-image: url(:/Resources/controls_input_bg_h.png);}"
                "QLineEdit:disabled{border-image: url(:/Resources/controls_input_bg_d.png);}"));

  QConvertCheckBoxEx box(nullptr);
  EXPECT_EQ(box.objectName(), "QConvertCheckBoxEx");
  EXPECT_STREQ(box.metaObject()->className(), "QConvertCheckBoxEx");
  const char* indicator = "#QConvertCheckBoxEx::indicator";
  QString want = QString::fromUtf8(
      "#QConvertCheckBoxEx{font-family: \"微软雅黑\"; font-size:12px; font-weight: normal; "
      "color: rgb(168,175,180);}#QConvertCheckBoxEx:disabled{color: gray;}");
  want += QString("%1{width: 16px; height: 16px;}").arg(indicator);
  const char* unchecked[4][2] = {{"", "transcoding_checkbox_n"},
                                 {":hover", "transcoding_checkbox_h"},
                                 {":pressed", "transcoding_checkbox_n"},
                                 {":disabled", "controls_check_box_d"}};
  for (auto& u : unchecked)
    want += QString("%1:unchecked%2{image: url(:/Resources/%3.png);}").arg(indicator, u[0], u[1]);
  for (const char* s : {"", ":hover", ":pressed", ":disabled"})
    want += QString("%1:checked%2{image: url(:/Resources/transcoding_checkbox_r.png);}").arg(indicator, s);
  EXPECT_EQ(box.styleSheet(), want);

  // Every picture they name is in the resources, at the indicator's size.
  for (const char* p : {"controls_input_bg_n", "controls_input_bg_p", "controls_input_bg_h", "controls_input_bg_d",
                        "controls_check_box_d", "transcoding_checkbox_n", "transcoding_checkbox_h",
                        "transcoding_checkbox_r"}) {
    const QPixmap pix(QString(":/Resources/%1.png").arg(p));
    EXPECT_FALSE(pix.isNull()) << p;
    if (QString(p).contains("check")) {
      EXPECT_EQ(pix.size(), QSize(16, 16)) << p;
    }
  }
}

TEST(StitcherWidgets, MergeTextLabelWritesItsFontIntoItsStyleSheet) {
  QWidget parent;
  MergeTextLabel* label = new MergeTextLabel(&parent);
  EXPECT_EQ(label->parentWidget(), &parent);
  EXPECT_FALSE(label->isWindow());
  EXPECT_STREQ(label->metaObject()->className(), "MergeTextLabel");
  EXPECT_EQ(label->objectName(), "MergeTextLabel");
  EXPECT_EQ(label->styleSheet(),
            "#MergeTextLabel{font-family: \"Arial\"; font-size: 10px; font-weight: normal; color: rgb(0,0,0);}");
  struct Case {
    QColor color;
    QString family;
    int px;
    bool bold;
    const char* sheet;
  } cases[] = {
      {QColor(12, 34, 56, 0), QString(), 14, true,
       "#MergeTextLabel{font-family: \"Arial\"; font-size: 14px; font-weight: bold; color: rgb(12,34,56);}"},
      {QColor(255, 0, 0), QString::fromUtf8("微软雅黑"), 9, false,
       "#MergeTextLabel{font-family: \"微软雅黑\"; font-size: 9px; font-weight: normal; color: rgb(255,0,0);}"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(label->SetFontCfg(c.color, c.family, c.px, c.bold));
    EXPECT_EQ(label->styleSheet(), QString::fromUtf8(c.sheet));
  }
  // The look is applied: the text comes out in the colour, bold.
  label->SetFontCfg(QColor(12, 34, 56, 0), QString(), 14, true);
  label->ensurePolished();
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->font().pixelSize(), 14);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(12, 34, 56));
}

TEST(StitcherWidgets, TheHeaderTogglesOnSectionZeroOnly) {
  HeaderFixture f;
  EXPECT_STREQ(f.header.metaObject()->className(), "CheckedHeader");
  EXPECT_TRUE(f.header.sectionsClickable());
  QSignalSpy toggled(&f.header, &CheckedHeader::toggled);
  QSignalSpy pressed(&f.header, &QHeaderView::sectionPressed);
  f.header.Press(0);
  f.header.Press(0);
  ASSERT_EQ(toggled.size(), 2);
  EXPECT_EQ(toggled[0][0].toBool(), true);
  EXPECT_EQ(toggled[1][0].toBool(), false);
  EXPECT_EQ(pressed.size(), 0);  // never sorted or selected by the header
  f.header.Press(1);
  EXPECT_EQ(toggled.size(), 2);
  ASSERT_EQ(pressed.size(), 1);
  EXPECT_EQ(pressed[0][0].toInt(), 1);

  f.header.SetChecked(true);
  ASSERT_EQ(toggled.size(), 3);
  EXPECT_EQ(toggled[2][0].toBool(), true);
  f.header.SetCheckedNoSignal(false);
  EXPECT_EQ(toggled.size(), 3);
  f.header.Press(0);  // false -> true
  EXPECT_EQ(toggled.last()[0].toBool(), true);

  // Disabled: the setters are ignored and a press on section 0 is the
  // header's own.
  f.header.setEnabled(false);
  f.header.SetChecked(false);
  f.header.SetCheckedNoSignal(false);
  const int before = toggled.size();
  f.header.Press(0);
  EXPECT_EQ(toggled.size(), before);
  EXPECT_EQ(pressed.size(), 2);
  EXPECT_EQ(pressed.last()[0].toInt(), 0);
  f.header.setEnabled(true);
  f.header.Press(0);
  EXPECT_EQ(toggled.last()[0].toBool(), false);  // it was still checked
}

TEST(StitcherWidgets, TheHeaderDrawsItsCheckBoxInSectionZero) {
  HeaderFixture f;
  f.header.show();
  // The checked picture's blue fill, in section 0 only and only when checked.
  auto blue = [&](int section) {
    const QImage shot = f.header.grab().toImage();
    const int x0 = f.header.sectionViewportPosition(section);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = x0; x < x0 + 100; ++x) n += (shot.pixel(x, y) & 0xFFFFFF) == 0x2182D2;
    return n;
  };
  f.header.SetCheckedNoSignal(false);
  EXPECT_EQ(blue(0), 0);
  f.header.SetCheckedNoSignal(true);
  EXPECT_GT(blue(0), 60);
  EXPECT_EQ(blue(1), 0);
}

TEST(StitcherWidgets, TheCheckBoxShowsItsPictureByState) {
  struct Case {
    bool enabled, checked;
    const char* picture;
  } cases[] = {
      {true, false, "transcoding_checkbox_n"},
      {true, true, "transcoding_checkbox_r"},
      {false, false, "controls_check_box_d"},
      {false, true, "transcoding_checkbox_r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    QConvertCheckBoxEx box(nullptr);
    box.setText("Convert");
    box.setChecked(c.checked);
    box.setEnabled(c.enabled);
    box.resize(120, 24);
    box.show();
    QApplication::processEvents();
    const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QStyleOptionButton opt;
    opt.initFrom(&box);
    const QRect ind = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, &box);
    ASSERT_EQ(ind.size(), QSize(16, 16));
    // The picture over the box's own background.
    QImage want(16, 16, QImage::Format_ARGB32_Premultiplied);
    want.fill(shot.pixel(0, 0));
    QPainter(&want).drawImage(0, 0, QImage(QString(":/Resources/%1.png").arg(c.picture)));
    EXPECT_EQ(shot.copy(ind), want);
    // Grey text when disabled, the light grey of the style sheet otherwise:
    // the text's darkest pixel is its colour.
    const QRgb text = c.enabled ? qRgb(168, 175, 180) : qRgb(128, 128, 128);
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < shot.height(); ++y)
      for (int x = ind.right() + 2; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < qGray(darkest)) darkest = shot.pixel(x, y);
    EXPECT_NEAR(qRed(darkest), qRed(text), 6);
    EXPECT_NEAR(qGreen(darkest), qGreen(text), 6);
    EXPECT_NEAR(qBlue(darkest), qBlue(text), 6);
  }
}

// The output path box is light with dark text, as its sheet says, in every
// state: its frames are Stitcher's own, not the player's dark ones of the
// same names, which the library still carries for its other pictures.
TEST(StitcherWidgets, ThePathBoxIsLightWithDarkText) {
  struct Case {
    const char* state;
    bool enabled, focus;
    int minFill;  // the lowest channel of the field's middle
  } cases[] = {
      {"normal", true, false, 250},
      {"focus", true, true, 250},
      {"disabled", false, false, 225},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    QWidget window;
    QMergeLineEditEx* edit = new QMergeLineEditEx(&window);
    edit->setText("/tmp/merged.mp4");
    edit->setFixedSize(300, 23);
    edit->setEnabled(c.enabled);
    QLineEdit* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 30);
    window.resize(320, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    (c.focus ? static_cast<QWidget*>(edit) : elsewhere)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->hasFocus(), c.focus);
    const QImage shot = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Right of the text, inside the frame.
    const QRgb fill = shot.pixel(shot.width() - 20, shot.height() / 2);
    EXPECT_GE(std::min({qRed(fill), qGreen(fill), qBlue(fill)}), c.minFill);
    // The text, at the left, is near black where it is darkest.
    int darkest = 255;
    for (int y = 3; y < shot.height() - 3; ++y)
      for (int x = 3; x < 120; ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    if (c.enabled) {
      EXPECT_LT(darkest, 60);
    } else {
      EXPECT_LT(darkest, 200);  // the disabled text, still readable on the light field
    }
  }
  // The library's own pictures are still there beside Stitcher's frames.
  EXPECT_EQ(QImage(QStringLiteral(":/Resources/btns_2.png")).size(), QSize(60, 96));
}
