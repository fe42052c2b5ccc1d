// The colour dialog: sliders and numbers, the order of the emitted values,
// Restore, and the kept values coming back.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QSlider>
#include <QTest>

#include "DialogTestSupport.h"
#include "coloradjustdlg.h"

using namespace dialogtest;

namespace {

class ColourDlg : public ColorAdjustDlg {
 public:
  // Brightness, contrast, saturation, hue.
  QSlider* Slider(int i) const {
    QSlider* s[4] = {m_pSlider_Brightness, m_pSlider_Contrast, m_pSlider_Saturation, m_pSlider_Hue};
    return s[i];
  }
  QLabel* Value(int i) const {
    QLabel* l[4] = {m_pLabelBrightnessValue, m_pLabelContrastValue, m_pLabelSaturationValue,
                    m_pLabelHueValue};
    return l[i];
  }
  QGridLayout* Grid() const { return gridLayout; }
  CSkinButton* Reset() const { return m_pBtnReset; }
};

using Values = std::array<int, 4>;

void Watch(ColorAdjustDlg& dlg, std::vector<Values>& out) {
  QObject::connect(&dlg, &ColorAdjustDlg::Sig_AdjustColor, [&out](int b, int c, int s, int h) {
    out.push_back(Values{b, c, s, h});
    return true;
  });
}

void Open(ColourDlg& dlg) {
  ASSERT_TRUE(dlg.Init());
  dlg.resize(ColorAdjustDlg::kWidth, ColorAdjustDlg::kHeight);
  dlg.show();
  QApplication::processEvents();
}

QString CellText(QGridLayout* grid, int row, int column) {
  QLayoutItem* item = grid->itemAtPosition(row, column);
  QLabel* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
  return label ? label->text() : QString();
}

}  // namespace

TEST(ColorAdjustDlg, OpensWithFourSlidersAt64AndNoBottomButtons) {
  UseLanguage(2);
  ColourDlg dlg;
  Open(dlg);
  EXPECT_EQ(TitleOf(&dlg), QStringLiteral("Color Adjustment"));
  const char* captions[4] = {"Hue", "Contrast", "Saturation", "Brightness"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(CellText(dlg.Grid(), row, 0), QString::fromUtf8(captions[row]));
    EXPECT_EQ(CellText(dlg.Grid(), row, 2), QStringLiteral("64"));
  }
  EXPECT_EQ(dlg.Grid()->itemAtPosition(0, 1)->widget(), dlg.Slider(3));  // hue on top
  EXPECT_EQ(dlg.Grid()->itemAtPosition(3, 1)->widget(), dlg.Slider(0));  // brightness last
  EXPECT_EQ(dlg.Grid()->itemAtPosition(4, 2)->widget(), dlg.Reset());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dlg.Slider(i)->value(), 64);
    EXPECT_EQ(dlg.Slider(i)->minimum(), 0);
    EXPECT_EQ(dlg.Slider(i)->maximum(), 128);
    EXPECT_EQ(dlg.Slider(i)->height(), 46);
    EXPECT_EQ(dlg.Slider(i)->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(dlg.Slider(i)->orientation(), Qt::Horizontal);
  }
  EXPECT_EQ(dlg.Reset()->size(), QSize(130, 30));
  EXPECT_TRUE(VisibleBottomButtons(&dlg).empty());
  EXPECT_EQ(VisibleTitleButtons(&dlg), 1);

  // Without a table the code's own captions, typo and all.
  UseLanguage(0);
  ColourDlg plain;
  Open(plain);
  EXPECT_EQ(TitleOf(&plain), QStringLiteral("Color Adjust"));
  EXPECT_EQ(CellText(plain.Grid(), 1, 0), QStringLiteral("Constrast"));
  UseLanguage(2);
}

TEST(ColorAdjustDlg, EachSliderSendsAllFourInOrder) {
  UseLanguage(2);
  for (int moved = 0; moved < 4; ++moved) {
    ColourDlg dlg;
    Open(dlg);
    std::vector<Values> sent;
    Watch(dlg, sent);
    dlg.Slider(moved)->setValue(100);
    ASSERT_EQ(sent.size(), 1u) << moved;
    Values want{64, 64, 64, 64};
    want[moved] = 100;
    EXPECT_EQ(sent[0], want) << moved;
    EXPECT_EQ(dlg.Value(moved)->text(), QStringLiteral("100"));
  }
}

TEST(ColorAdjustDlg, RestoreEndsAt64) {
  UseLanguage(2);
  ColourDlg dlg;
  Open(dlg);
  std::vector<Values> sent;
  Watch(dlg, sent);
  dlg.Slider(0)->setValue(10);
  dlg.Slider(3)->setValue(120);
  sent.clear();
  QTest::mouseClick(dlg.Reset(), Qt::LeftButton);
  // Each moved slider sends on the way, then the final 64s.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Values{64, 64, 64, 120}));
  EXPECT_EQ(sent.back(), (Values{64, 64, 64, 64}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dlg.Slider(i)->value(), 64);
    EXPECT_EQ(dlg.Value(i)->text(), QStringLiteral("64"));
  }
}

TEST(ColorAdjustDlg, KeptValuesComeBackAndAreSentOnce) {
  UseLanguage(2);
  ColourDlg dlg;
  Open(dlg);
  std::vector<Values> sent;
  Watch(dlg, sent);  // the main window connects before SetColor
  EXPECT_TRUE(dlg.SetColor(90, 40, 64, 64));
  const int want[4] = {90, 40, 64, 64};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dlg.Slider(i)->value(), want[i]);
    EXPECT_EQ(dlg.Value(i)->text(), QString::number(want[i]));
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back(), (Values{90, 40, 64, 64}));
}
