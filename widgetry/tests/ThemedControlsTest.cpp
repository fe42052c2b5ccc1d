// Themed standard controls and the text label.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include "themedcontrols.h"
#include "test_images.h"

// The whole sheet is compared, including its tabs and uneven spaces, so any change to the text
// built in SetFontCfg shows up here.
TEST(TextLabel, StyleTextByteForByte) {
  TextLabel label;
  EXPECT_EQ(label.objectName(), QStringLiteral("TextLabel"));
  // Never configured: white, 10 px, Arial (alpha is not used).
  EXPECT_EQ(label.styleSheet(),
            QStringLiteral("#TextLabel {\n\tfont-family: \"Arial\";\n\tfont-size: 10px; \n   "
                           "font-weight: normal; \n\tcolor: rgb(255,255,255); \n}"));
  EXPECT_TRUE(label.SetFontCfg(QColor(10, 20, 30), 14, true));
  EXPECT_EQ(label.styleSheet(),
            QStringLiteral("#TextLabel {\n\tfont-family: \"Arial\";\n\tfont-size: 14px; \n   "
                           "font-weight: bold; \n\tcolor: rgb(10,20,30); \n}"));
  EXPECT_TRUE(label.SetFontCfg(QColor(255, 0, 0, 7), QStringLiteral("WenQuanYi Zen Hei"), 12, false));
  EXPECT_EQ(label.styleSheet(),
            QStringLiteral("#TextLabel {\n\tfont-family: \"WenQuanYi Zen Hei\";\n\tfont-size: 12px; \n   "
                           "font-weight: normal; \n\tcolor: rgb(255,0,0); \n}"));
  // An empty family falls back to Arial instead of leaving empty quotes in the sheet.
  EXPECT_TRUE(label.SetFontCfg(QColor(1, 2, 3), QString(), 9, false));
  EXPECT_TRUE(label.styleSheet().startsWith(QStringLiteral("#TextLabel {\n\tfont-family: \"Arial\";")));
}

// Takes every resource path out of the live style sheets and loads it, so a misspelt path or an
// image missing from the resources fails by name.
TEST(ThemedControls, NamesAndEveryImageTheStylesName) {
  QCheckBoxEx check;
  QComboBoxEx combo;
  QDoubleSpinBoxEx spin;
  QLineEditEx edit;
  QMenuEx menu;
  QRadioButtonEx radio;
  const std::vector<std::pair<QWidget*, const char*>> all = {
      {&check, "QCheckBoxEx"}, {&combo, "QComboBoxEx"}, {&spin, "QDoubleSpinBoxEx"},
      {&edit, "QLineEditEx"},  {&menu, "QMenuEx"},      {&radio, "QRadioButtonEx"}};
  const QRegularExpression url(QStringLiteral("url\\((:/Resources/[^)]+)\\)"));
  // Counts uses, not different files: the menu names one image four times and adds 4.
  int images = 0;
  for (const auto& [w, name] : all) {
    EXPECT_EQ(w->objectName(), QString::fromLatin1(name));
    auto it = url.globalMatch(w->styleSheet());
    while (it.hasNext()) {
      const QString path = it.next().captured(1);
      QImage image(path);
      EXPECT_FALSE(image.isNull()) << path.toStdString();
      ++images;
    }
  }
  // The sheets name 43 images in all. The lower bound makes the test fail if the pattern stops
  // matching and the loop checks nothing.
  EXPECT_GE(images, 40);
  EXPECT_EQ(QImage(QStringLiteral(":/Resources/controls_check_box_n.png")).size(), QSize(16, 16));
  EXPECT_EQ(QImage(QStringLiteral(":/Resources/controls_radio_btn_2_d.png")).size(), QSize(12, 12));
  EXPECT_EQ(QImage(QStringLiteral(":/Resources/controls_input_bg_h.png")).size(), QSize(90, 24));
  EXPECT_EQ(QImage(QStringLiteral(":/Resources/controls_up_p.png")).size(), QSize(20, 10));
  EXPECT_EQ(QImage(QStringLiteral(":/Resources/controls_dropdown_p.png")).size(), QSize(20, 20));
  // QDoubleSpinBox's own range, decimals and step still hold.
  EXPECT_DOUBLE_EQ(spin.maximum(), 99.99);
  EXPECT_EQ(spin.decimals(), 2);
}

TEST(ThemedControls, SkinImagesHaveTheirSizes) {
  const std::vector<std::pair<const char*, QSize>> images = {
      {":/Resources/top_close.png", {24, 72}},   {":/Resources/top_max.png", {24, 72}},
      {":/Resources/top_minimize.png", {24, 72}}, {":/Resources/top_restore.png", {24, 72}},
      {":/Resources/btns_1.png", {60, 96}},       {":/Resources/btns_2.png", {60, 96}},
      {":/Resources/tips.png", {34, 34}},         {":/Resources/transcoding_add.png", {16, 64}}};
  // An image that fails to load has size 0 by 0, so this also catches a missing file.
  for (const auto& [path, size] : images)
    EXPECT_EQ(QImage(QString::fromLatin1(path)).size(), size) << path;
}

// The style text is static and shared by all menus. Five more menus must not lengthen it, and
// UpdateStyle must bring it back to a menu whose own sheet was cleared.
TEST(QMenuEx, SharedStyleBuiltOnce) {
  QMenuEx first;
  const int length = QMenuEx::m_strStyle.size();
  EXPECT_GT(length, 0);
  std::vector<std::unique_ptr<QMenuEx>> more;
  for (int i = 0; i < 5; ++i) more.emplace_back(new QMenuEx());
  EXPECT_EQ(QMenuEx::m_strStyle.size(), length);
  first.setStyleSheet(QString());
  first.UpdateStyle();
  EXPECT_EQ(first.styleSheet(), QMenuEx::m_strStyle);
  QMenuEx::SetFont(1);
  EXPECT_EQ(QMenuEx::m_strStyle.size(), length);
}

TEST(QComboBoxEx, DisabledShowsTheDisabledFrame) {
  QComboBoxEx combo;
  // The empty item keeps text away from the sampled pixel.
  combo.addItem(QString());
  combo.resize(120, 24);
  combo.show();
  // At x 40 of 120 the pixel lies clear of the border and of the 20 px drop-down at the right, so
  // it shows the frame image alone. That image is what tells the two states apart.
  const QColor enabled = widgetry_test::PixelAt(combo, 40, 12);
  combo.setEnabled(false);
  const QColor disabled = widgetry_test::PixelAt(combo, 40, 12);
  EXPECT_EQ(enabled, QColor(0, 28, 39));
  EXPECT_EQ(disabled, QColor(30, 36, 40));
}
