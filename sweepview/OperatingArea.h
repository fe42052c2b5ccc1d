// The operating panel: mounting type, display modes per mounting, the PTZ
// direction pad, zoom and the speed sliders.
#pragma once
#include <QDialog>

class Headline;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;
class ProgressSlider;

class OperatingArea : public QDialog {
  Q_OBJECT

 public:
  explicit OperatingArea(QWidget* parent = nullptr);

  Headline* m_headInstallStyle;
  QLabel* m_labMountType;
  QPushButton* btnShowInstallWidget;
  QWidget* m_widgetInstall;
  QPushButton* m_btnCeiling;
  QPushButton* m_btnWall;
  QPushButton* m_btnFloor;
  QButtonGroup* m_btnGInstallStyle;

  Headline* m_headDisplayMode;
  QLabel* m_labDisplayMode;
  QPushButton* btnShowDisplayWidget;
  QStackedWidget* m_widgetDisplay;
  QWidget* page_4;
  QWidget* page_3;
  QWidget* page_5;
  QButtonGroup* m_btnGCeilingView;
  QButtonGroup* m_btnGWallView;
  QButtonGroup* m_btnGFloorView;
  // Mode buttons by display mode (null where the page has none).
  QPushButton* m_btnCeilingViewByMode[11];
  QPushButton* m_btnWallViewByMode[11];
  QPushButton* m_btnFloorViewByMode[11];

  Headline* m_headPTZControl;
  QLabel* m_labPTZControl;
  QPushButton* btnShowCradleHeadWidget;
  QWidget* m_widgetCradleHead;
  QPushButton* m_btnLeftUp;
  QPushButton* m_btnUp;
  QPushButton* m_btnRightUp;
  QPushButton* m_btnLeft;
  QPushButton* m_btnAutoCruise;
  QPushButton* m_btnRight;
  QPushButton* m_btnLeftDown;
  QPushButton* m_btnDown;
  QPushButton* m_btnRightDown;
  QButtonGroup* m_btnGPTZDirection;
  QPushButton* m_btnEnlarge;
  QLabel* m_labZoom;
  QPushButton* m_btnShrink;
  QLabel* m_labelCruiseSpeed;
  ProgressSlider* m_sliderCruiseSpeed;
  QLabel* m_labelCruiseSpeedNum;
  QLabel* m_labelPanSpeed;
  ProgressSlider* m_sliderPanSpeed;
  QLabel* m_labelPanSpeedNum;
  QLabel* m_labelTiltSpeed;
  ProgressSlider* m_sliderTiltSpeed;
  QLabel* m_labelTiltSpeedNum;

  // The image base of each display mode's button on a mounting's page.
  static QString ModeImage(int place, int mode);

 protected:
  void keyPressEvent(QKeyEvent*) override {}
};
