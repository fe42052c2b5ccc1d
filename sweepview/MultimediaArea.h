// The play bar under the video: times and progress, the play buttons, sound.
#pragma once
#include <QDialog>

class QButtonGroup;
class QLabel;
class QPushButton;
class ProgressSlider;

class MultimediaArea : public QDialog {
  Q_OBJECT

 public:
  explicit MultimediaArea(QWidget* parent = nullptr);

  QLabel* m_labCurrTime;
  ProgressSlider* m_sliderProgressBar;
  QLabel* m_labFileTime;
  QPushButton* m_btnOperWiget;
  QPushButton* m_btnPlaySlow;
  QPushButton* m_btnPlayStepBack;
  QPushButton* m_btnPlayPlayPause;
  QPushButton* m_btnPlayStop;
  QPushButton* m_btnPlayStep;
  QPushButton* m_btnPlayFast;
  QPushButton* m_btnVoice;
  ProgressSlider* m_sliderVoice;
  QButtonGroup* m_btnGPlayState;

 protected:
  // Keys stop here: an embedded panel neither closes nor passes them on.
  void keyPressEvent(QKeyEvent*) override {}
};
