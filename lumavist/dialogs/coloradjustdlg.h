// Brightness, contrast, saturation and hue sliders whose every change is
// sent at once; Restore puts all four back to 64.
#pragma once
#include "customdialog.h"

class QGridLayout;
class QSlider;
class QSpacerItem;
class TextLabel;

class ColorAdjustDlg : public CustomDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 410;
  static constexpr int kHeight = 260;
  // Each value runs from 0 to kMaxValue; kDefaultValue is the start and
  // what Restore sets.
  static constexpr int kMaxValue = 128;
  static constexpr int kDefaultValue = 64;

  explicit ColorAdjustDlg(QWidget* parent = nullptr);
  ~ColorAdjustDlg() override;

  bool Init();
  bool SetColor(int brightness, int contrast, int saturation, int hue);
  bool ConnectSignals() override;
  bool InitBkgs() override;

 signals:
  bool Sig_AdjustColor(int nBrightness, int nContrast, int nSaturation, int nHue);

 public slots:
  bool On_ChangeBrightness(int nValue);
  bool On_ChangeHue(int nValue);
  bool On_ChangeConstract(int nValue);
  bool On_ChangeSaturation(int nValue);
  bool On_Reset();

 protected:
  bool CreateWidgets(QWidget* client);
  void RetranslateTexts();
  bool SlidersExist() const;

  QGridLayout* gridLayout = nullptr;
  TextLabel* m_pLabelSaturationValue = nullptr;
  QSlider* m_pSlider_Contrast = nullptr;
  TextLabel* m_pLabelSaturation = nullptr;
  TextLabel* m_pLabelBrightnessValue = nullptr;
  QSlider* m_pSlider_Hue = nullptr;
  TextLabel* m_pLabelBrightness = nullptr;
  TextLabel* m_pLabelContrast = nullptr;
  TextLabel* m_pLabelHueValue = nullptr;
  TextLabel* m_pLabelHue = nullptr;
  QSlider* m_pSlider_Saturation = nullptr;
  QSlider* m_pSlider_Brightness = nullptr;
  TextLabel* m_pLabelContrastValue = nullptr;
  CSkinButton* m_pBtnReset = nullptr;
  QSpacerItem* m_pSpacerReset = nullptr;
};
