/*
 * Builds the play bar in its constructor as a column of two rows: current time, progress slider
 * and file time above; panel button, six play buttons, voice button and volume slider below. Small
 * helpers make the spacers and image buttons. The widgets are children of the dialog and are
 * deleted with it. No signals are connected here; the public members let users of the class do
 * that and update the times and sliders.
 */
#include "MultimediaArea.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

#include "PanelStyle.h"
#include "ProgressSlider.h"

namespace {
// Fixed in width, so it keeps its w pixels when the bar is resized. The layout it is added to
// takes ownership.
QSpacerItem* Gap(int w) { return new QSpacerItem(w, 20, QSizePolicy::Fixed, QSizePolicy::Minimum); }
QSpacerItem* Stretch() { return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

QPushButton* Button(QWidget* parent, const char* name, int size, const QString& image, bool disabled) {
  auto* b = new QPushButton(parent);
  b->setObjectName(name);
  b->setMinimumSize(size, size);
  // Without focus, a click on the button leaves the keyboard focus where it was.
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(ButtonStyle(image, disabled));
  b->setText(QString());
  return b;
}
}  // namespace

MultimediaArea::MultimediaArea(QWidget* parent) : QDialog(parent) {
  // Embedded in the dialog's layout, never a window of its own.
  setWindowFlags(Qt::Widget);
  setObjectName("MultimediaArea");
  resize(885, 103);
  // Equal minimum and maximum pin the height at 103 pixels; only the width follows the surrounding
  // layout.
  setMinimumHeight(103);
  setMaximumHeight(103);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The QWidget rule also reaches the child widgets, while the border is tied to the object name
  // and so is drawn around the bar alone. Renaming the object would lose the border.
  setStyleSheet("QWidget{background-color: #011a24;}\n#MultimediaArea{border: 1px solid; color: #cecfd0;}\n");
  setWindowTitle("Form");

  auto* outer = new QHBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 5);
  outer->addLayout(column);
  column->addItem(new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed));

  auto* progress = new QHBoxLayout;
  progress->addItem(Gap(10));
  m_labCurrTime = new QLabel("00:00:00", this);
  m_labCurrTime->setObjectName("m_labCurrTime");
  m_labCurrTime->setStyleSheet("color:#cecfd0;");
  progress->addWidget(m_labCurrTime);
  progress->addItem(Gap(10));
  m_sliderProgressBar = new ProgressSlider(this);
  m_sliderProgressBar->setObjectName("m_sliderProgressBar");
  m_sliderProgressBar->setOrientation(Qt::Horizontal);
  m_sliderProgressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  m_sliderProgressBar->setMinimumSize(0, 0);
  m_sliderProgressBar->setFocusPolicy(Qt::NoFocus);
  // The range is 0 to 1000 whatever the length of the file, so positions have to be scaled:
  // halfway is 500.
  m_sliderProgressBar->setMaximum(1000);
  m_sliderProgressBar->setStyleSheet(SliderStyle(3));
  progress->addWidget(m_sliderProgressBar);
  progress->addItem(Gap(10));
  m_labFileTime = new QLabel("00:00:00", this);
  m_labFileTime->setObjectName("m_labFileTime");
  m_labFileTime->setStyleSheet("color:#cecfd0;");
  progress->addWidget(m_labFileTime);
  progress->addItem(Gap(10));
  column->addLayout(progress);
  column->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));

  auto* buttons = new QHBoxLayout;
  buttons->addItem(Gap(10));
  m_btnOperWiget = Button(this, "m_btnOperWiget", 24, "PlayComponent/list-hide", false);
  buttons->addWidget(m_btnOperWiget);
  // This stretch and the one after the play buttons share the spare width equally, which centres
  // the buttons between the side groups rather than in the whole bar.
  buttons->addItem(Stretch());
  auto* play = new QHBoxLayout;
  play->setSpacing(0);
  m_btnPlaySlow = Button(this, "m_btnPlaySlow", 30, "PlayComponent/slow", true);
  m_btnPlayStepBack = Button(this, "m_btnPlayStepBack", 30, "PlayComponent/stepback", true);
  m_btnPlayPlayPause = Button(this, "m_btnPlayPlayPause", 54, "PlayComponent/pause", false);
  m_btnPlayStop = Button(this, "m_btnPlayStop", 30, "PlayComponent/stop", true);
  m_btnPlayStop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_btnPlayStep = Button(this, "m_btnPlayStep", 30, "PlayComponent/step", true);
  m_btnPlayStep->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_btnPlayFast = Button(this, "m_btnPlayFast", 30, "PlayComponent/fast", true);
  // The array order is the order on screen, from left to right.
  QPushButton* row[] = {m_btnPlaySlow, m_btnPlayStepBack, m_btnPlayPlayPause, m_btnPlayStop, m_btnPlayStep,
                        m_btnPlayFast};
  // The buttons are added without ids, so the group gives them automatic negative ones; tell them
  // apart by pointer, not by position.
  m_btnGPlayState = new QButtonGroup(this);
  for (int i = 0; i < 6; ++i) {
    // The first button gets no spacer, so six buttons have five gaps.
    if (i) play->addItem(new QSpacerItem(10, 10, QSizePolicy::Fixed, QSizePolicy::Minimum));
    play->addWidget(row[i]);
    m_btnGPlayState->addButton(row[i]);
  }
  buttons->addLayout(play);
  buttons->addItem(Stretch());
  m_btnVoice = Button(this, "m_btnVoice", 20, "PlayComponent/voice", false);
  m_btnVoice->setFixedSize(20, 20);
  buttons->addWidget(m_btnVoice);
  buttons->addItem(Gap(10));
  m_sliderVoice = new ProgressSlider(this);
  m_sliderVoice->setObjectName("m_sliderVoice");
  m_sliderVoice->setOrientation(Qt::Horizontal);
  m_sliderVoice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  m_sliderVoice->setFocusPolicy(Qt::NoFocus);
  // The range starts at 1, so this slider cannot be dragged to zero volume.
  m_sliderVoice->setRange(1, 100);
  m_sliderVoice->setValue(50);
  m_sliderVoice->setTickPosition(QSlider::NoTicks);
  m_sliderVoice->setStyleSheet(SliderStyle(2));
  buttons->addWidget(m_sliderVoice);
  buttons->addItem(Gap(9));
  column->addLayout(buttons);
  column->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
}
