/*
 * Lets the user set hue, contrast, saturation and brightness with four sliders and reports them
 * together through Sig_AdjustColor. The sliders hold the state, and the value labels only mirror
 * it. A slider move runs its On_Change slot, which updates one label and emits all four values,
 * the other three read from their sliders. SetColor and On_Reset move the sliders from code and so
 * pass through the same slots once ConnectSignals has run. Init has to create the controls before
 * it styles, connects and labels them.
 */
#include "coloradjustdlg.h"

#include <QFont>
#include <QGridLayout>
#include <QSlider>
#include <QSpacerItem>
#include <new>

#include "dialoghost.h"
#include "languageparser.h"
#include "skinbutton.h"
#include "themedcontrols.h"

using lumavist::Text;

namespace {

// The number picks the groove image, so 2 loads color_adjustment_line_2.png. The handle's side
// margins of -6 offset the groove's 6, letting the handle reach past both groove ends, and the
// negative top margin lifts it above the 6 pixel groove.
QString SliderStyle(int line) {
  return QStringLiteral(
             "QSlider::groove:horizontal{margin-left:6px;margin-right:6px;height:6px;border:none;"
             "background-image:url(:/Resources/color_adjustment_line_%1.png);}"
             "QSlider::handle:horizontal{width:13px;height:26px;margin-top:-20px;margin-bottom:0px;"
             "margin-left:-6px;margin-right:-6px;"
             "border-image:url(:/Resources/color_adjustment_poine_n.png);}"
             "QSlider::handle:horizontal:hover{border-image:url(:/Resources/"
             "color_adjustment_poine_p.png);}"
             "QSlider::handle:horizontal:pressed{border-image:url(:/Resources/"
             "color_adjustment_poine_p.png);}")
      .arg(line);
}

// Takes the member by reference and fills it only while it is null, so a slider that already
// exists keeps its value and settings. Returns false only when the allocation fails.
bool MakeSlider(QSlider*& slider, QWidget* parent, const char* name) {
  if (slider) return true;
  slider = new (std::nothrow) QSlider(parent);
  if (!slider) return false;
  slider->setObjectName(QString::fromLatin1(name));
  slider->setFocusPolicy(Qt::NoFocus);
  // The maximum goes first because setValue clamps to the current range, which is 0 to 99 on a new
  // QSlider. The minimum stays at 0.
  slider->setMaximum(ColorAdjustDlg::kMaxValue);
  slider->setValue(ColorAdjustDlg::kDefaultValue);
  slider->setOrientation(Qt::Horizontal);
  // Equal minimum and maximum heights fix the slider at 46 pixels, while its width follows the
  // grid column.
  slider->setMinimumSize(0, 46);
  slider->setMaximumSize(QWIDGETSIZE_MAX, 46);
  return true;
}

// Follows the same create-once rule as MakeSlider. The value labels ask for centring, and the
// captions keep the alignment TextLabel gives them.
bool MakeLabel(TextLabel*& label, QWidget* parent, bool centred) {
  if (label) return true;
  label = new (std::nothrow) TextLabel(parent);
  if (!label) return false;
  if (centred) label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  return true;
}

}  // namespace

ColorAdjustDlg::ColorAdjustDlg(QWidget* parent) : CustomDialog(parent) {}

ColorAdjustDlg::~ColorAdjustDlg() = default;

// InitBkgs and ConnectSignals both refuse to work without the sliders and the reset button, so
// CreateWidgets comes before them. Connecting after creation also means that the default values
// set in MakeSlider emit no Sig_AdjustColor. RetranslateTexts comes last and gives the value
// labels their first numbers, read from the sliders.
bool ColorAdjustDlg::Init() {
  CustomDialog::SetupUI(this);
  CreateWidgets(m_pClientContainer);
  InitBkgs();
  ConnectSignals();
  CustomDialog::ReTranslateUI(this);
  RetranslateTexts();
  return true;
}

bool ColorAdjustDlg::CreateWidgets(QWidget* client) {
  if (!client) return false;
  if (!gridLayout) {
    gridLayout = new (std::nothrow) QGridLayout(client);
    if (!gridLayout) return false;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(10);
    // The -1 leaves the top margin to the widget style, while the other three sides are fixed.
    gridLayout->setContentsMargins(20, -1, 0, 3);
  }
  // Placement depends on the grid being empty, not on which controls were just made. If a creation
  // step below fails, nothing has been placed yet, and a later call can still fill the whole grid.
  // Once it is filled, a repeated call places nothing twice.
  const bool fresh = gridLayout->count() == 0;
  if (!MakeLabel(m_pLabelSaturationValue, client, true)) return false;
  if (!MakeSlider(m_pSlider_Contrast, client, "m_pSlider_Contrast")) return false;
  if (!MakeLabel(m_pLabelSaturation, client, false)) return false;
  if (!MakeLabel(m_pLabelBrightnessValue, client, true)) return false;
  if (!MakeSlider(m_pSlider_Hue, client, "m_pSlider_Hue")) return false;
  if (!MakeLabel(m_pLabelBrightness, client, false)) return false;
  if (!MakeLabel(m_pLabelContrast, client, false)) return false;
  if (!MakeLabel(m_pLabelHueValue, client, true)) return false;
  if (!MakeLabel(m_pLabelHue, client, false)) return false;
  if (!MakeSlider(m_pSlider_Saturation, client, "m_pSlider_Saturation")) return false;
  if (!MakeSlider(m_pSlider_Brightness, client, "m_pSlider_Brightness")) return false;
  if (!MakeLabel(m_pLabelContrastValue, client, true)) return false;
  if (!m_pBtnReset) {
    m_pBtnReset = new (std::nothrow) CSkinButton(client);
    if (!m_pBtnReset) return false;
    m_pBtnReset->setObjectName(QStringLiteral("m_pBtnReset"));
    m_pBtnReset->setFocusPolicy(Qt::NoFocus);
  }
  // A spacer has no parent widget. The layout takes ownership of it in addItem below.
  if (!m_pSpacerReset) {
    m_pSpacerReset =
        new (std::nothrow) QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!m_pSpacerReset) return false;
  }
  // Rows 0 to 3 each hold caption, slider and value, in the order hue, contrast, saturation,
  // brightness. In row 4 the expanding spacer spans columns 0 and 1, which keeps the reset button
  // under the values.
  if (fresh) {
    gridLayout->addWidget(m_pLabelHue, 0, 0);
    gridLayout->addWidget(m_pSlider_Hue, 0, 1);
    gridLayout->addWidget(m_pLabelHueValue, 0, 2);
    gridLayout->addWidget(m_pLabelContrast, 1, 0);
    gridLayout->addWidget(m_pSlider_Contrast, 1, 1);
    gridLayout->addWidget(m_pLabelContrastValue, 1, 2);
    gridLayout->addWidget(m_pLabelSaturation, 2, 0);
    gridLayout->addWidget(m_pSlider_Saturation, 2, 1);
    gridLayout->addWidget(m_pLabelSaturationValue, 2, 2);
    gridLayout->addWidget(m_pLabelBrightness, 3, 0);
    gridLayout->addWidget(m_pSlider_Brightness, 3, 1);
    gridLayout->addWidget(m_pLabelBrightnessValue, 3, 2);
    gridLayout->addItem(m_pSpacerReset, 4, 0, 1, 2);
    gridLayout->addWidget(m_pBtnReset, 4, 2);
  }
  return true;
}

// These string-based connections are matched by signature at run time, so a renamed slot would
// fail here and not at compile time, which is why each result is tested. A failure returns at once
// and leaves the earlier connections in place. Call it once per dialog: a second call would
// connect everything again, and each slider move would then emit twice.
bool ColorAdjustDlg::ConnectSignals() {
  CustomDialog::ConnectSignals();
  if (!m_pBtnReset || !connect(m_pBtnReset, SIGNAL(clicked()), this, SLOT(On_Reset())))
    return false;
  if (!m_pSlider_Brightness || !connect(m_pSlider_Brightness, SIGNAL(valueChanged(int)), this,
                                        SLOT(On_ChangeBrightness(int))))
    return false;
  if (!m_pSlider_Hue ||
      !connect(m_pSlider_Hue, SIGNAL(valueChanged(int)), this, SLOT(On_ChangeHue(int))))
    return false;
  if (!m_pSlider_Contrast || !connect(m_pSlider_Contrast, SIGNAL(valueChanged(int)), this,
                                      SLOT(On_ChangeConstract(int))))
    return false;
  if (!m_pSlider_Saturation || !connect(m_pSlider_Saturation, SIGNAL(valueChanged(int)), this,
                                        SLOT(On_ChangeSaturation(int))))
    return false;
  return true;
}

// All needed controls are tested before the base is called, so a false result means that nothing
// was changed.
bool ColorAdjustDlg::InitBkgs() {
  // The bottom bar is the sub-frame and the button strip under it.
  if (!m_pBtnMinimize || !m_pBtnMaximize || !m_pSubFrame || !m_pBottomContainer ||
      !m_pBtnReset || !SlidersExist())
    return false;
  CustomDialog::InitBkgs();
  m_pBtnMinimize->setVisible(false);
  m_pBtnMaximize->setVisible(false);
  m_pSubFrame->setVisible(false);
  m_pBottomContainer->setVisible(false);
  m_pBtnReset->SetBitmap(QStringLiteral(":/Resources/BtnTransBkg_3.png"), true, false);
  // The image numbers 1 to 4 follow the grid rows from top to bottom.
  m_pSlider_Hue->setStyleSheet(SliderStyle(1));
  m_pSlider_Contrast->setStyleSheet(SliderStyle(2));
  m_pSlider_Saturation->setStyleSheet(SliderStyle(3));
  m_pSlider_Brightness->setStyleSheet(SliderStyle(4));
  return true;
}

// May be called again after a language change: captions get their new texts, and the value labels
// are rebuilt from the sliders, so no setting is lost.
void ColorAdjustDlg::RetranslateTexts() {
  CustomDialog::ReTranslateUI(this);
  const QString family = CLanguageParser::CurrentLanguageTypeStr();
  const QColor colour(152, 158, 160);
  SetTitleText(Text("IDS_PlaySetDlg_ColorAdjust", "Color Adjust"));
  struct Row {
    TextLabel* caption;
    const char* key;
    const char* fallback;
    TextLabel* value;
    QSlider* slider;
  };
  // One row ties a caption and its text key to the matching value label and slider. The pointers
  // are read afresh on each call and may be null, hence the tests in the loop.
  const Row rows[4] = {
      {m_pLabelHue, "IDS_PlaySetDlg_Hue", "Hue", m_pLabelHueValue, m_pSlider_Hue},
      {m_pLabelContrast, "IDS_PlaySetDlg_Constrast", "Constrast", m_pLabelContrastValue,
       m_pSlider_Contrast},
      {m_pLabelSaturation, "IDS_PlaySetDlg_Chromaticity", "Saturation", m_pLabelSaturationValue,
       m_pSlider_Saturation},
      {m_pLabelBrightness, "IDS_PlaySetDlg_Lightness", "Brightness", m_pLabelBrightnessValue,
       m_pSlider_Brightness},
  };
  for (const Row& row : rows) {
    if (row.caption) {
      row.caption->SetFontCfg(colour, family, 12, false);
      row.caption->setText(Text(row.key, row.fallback));
    }
    if (row.value) {
      row.value->SetFontCfg(colour, family, 12, false);
      if (row.slider) row.value->setText(QString::number(row.slider->value()));
    }
  }
  if (m_pBtnReset)
    m_pBtnReset->SetCenterWndText(Text("IDS_PlaySetDlg_ResetDefaultSetting", "Restore"),
                                  QFont(family, 8), QColor(203, 182, 81), QColor(234, 226, 130),
                                  QColor(187, 160, 57), QColor(203, 182, 81));
}

// The slots need all four sliders even when one moves, because each signal carries the complete
// set.
bool ColorAdjustDlg::SlidersExist() const {
  return m_pSlider_Brightness && m_pSlider_Contrast && m_pSlider_Saturation && m_pSlider_Hue;
}

// Once connected, each setValue that changes a slider emits at once, with the later sliders still
// at their old values. Going from 50, 50, 50, 50 to 60, 50, 40, 50 first emits 60, 50, 50, 50 and
// then the final set. Without the sliders it does nothing and still returns true.
bool ColorAdjustDlg::SetColor(int brightness, int contrast, int saturation, int hue) {
  if (!SlidersExist()) return true;
  m_pSlider_Brightness->setValue(brightness);
  m_pSlider_Contrast->setValue(contrast);
  m_pSlider_Saturation->setValue(saturation);
  m_pSlider_Hue->setValue(hue);
  // The labels are also written directly, because setValue with an unchanged value emits nothing
  // and the slots would not run.
  if (m_pLabelBrightnessValue) m_pLabelBrightnessValue->setText(QString::number(brightness));
  if (m_pLabelContrastValue) m_pLabelContrastValue->setText(QString::number(contrast));
  if (m_pLabelSaturationValue) m_pLabelSaturationValue->setText(QString::number(saturation));
  if (m_pLabelHueValue) m_pLabelHueValue->setText(QString::number(hue));
  return true;
}

// Sig_AdjustColor takes brightness, contrast, saturation, hue, which is not the order of the grid
// rows. Keep the moved value in its own place when editing these four slots.
bool ColorAdjustDlg::On_ChangeBrightness(int nValue) {
  if (!SlidersExist()) return false;
  if (m_pLabelBrightnessValue) m_pLabelBrightnessValue->setText(QString::number(nValue));
  emit Sig_AdjustColor(nValue, m_pSlider_Contrast->value(), m_pSlider_Saturation->value(),
                       m_pSlider_Hue->value());
  return true;
}

bool ColorAdjustDlg::On_ChangeConstract(int nValue) {
  if (!SlidersExist()) return false;
  if (m_pLabelContrastValue) m_pLabelContrastValue->setText(QString::number(nValue));
  emit Sig_AdjustColor(m_pSlider_Brightness->value(), nValue, m_pSlider_Saturation->value(),
                       m_pSlider_Hue->value());
  return true;
}

bool ColorAdjustDlg::On_ChangeSaturation(int nValue) {
  if (!SlidersExist()) return false;
  if (m_pLabelSaturationValue) m_pLabelSaturationValue->setText(QString::number(nValue));
  emit Sig_AdjustColor(m_pSlider_Brightness->value(), m_pSlider_Contrast->value(), nValue,
                       m_pSlider_Hue->value());
  return true;
}

bool ColorAdjustDlg::On_ChangeHue(int nValue) {
  if (!SlidersExist()) return false;
  if (m_pLabelHueValue) m_pLabelHueValue->setText(QString::number(nValue));
  emit Sig_AdjustColor(m_pSlider_Brightness->value(), m_pSlider_Contrast->value(),
                       m_pSlider_Saturation->value(), nValue);
  return true;
}

// Each slider that is off its default emits through its slot first, so two moved sliders give two
// signals and then the one below.
bool ColorAdjustDlg::On_Reset() {
  if (SlidersExist()) {
    m_pSlider_Brightness->setValue(kDefaultValue);
    m_pSlider_Contrast->setValue(kDefaultValue);
    m_pSlider_Saturation->setValue(kDefaultValue);
    m_pSlider_Hue->setValue(kDefaultValue);
  }
  const QString text = QString::number(kDefaultValue);
  for (TextLabel* label :
       {m_pLabelBrightnessValue, m_pLabelContrastValue, m_pLabelSaturationValue, m_pLabelHueValue})
    if (label) label->setText(text);
  // Sent even if no slider moved or the sliders are missing, so a reset always ends with one
  // signal carrying the four defaults.
  emit Sig_AdjustColor(kDefaultValue, kDefaultValue, kDefaultValue, kDefaultValue);
  return true;
}
