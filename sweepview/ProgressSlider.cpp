/*
 * Moves the handle to a pressed position and announces the press and release, setting the value
 * before the press signal goes out.
 */
#include "ProgressSlider.h"

#include <QMouseEvent>

ProgressSlider::ProgressSlider(QWidget* parent) : QSlider(parent) {}

void ProgressSlider::mousePressEvent(QMouseEvent* event) {
  QSlider::mousePressEvent(event);
  if (width() <= 0) return;
  const float ratio = static_cast<float>(event->localPos().x()) / static_cast<float>(width());
  // On a slider 200 pixels wide with range 0 to 100, a press at x = 50 gives ratio 0.25 and value
  // 25; fractions are cut off.
  const int value = minimum() + static_cast<int>(static_cast<float>(maximum() - minimum()) * ratio);
  setValue(value);
  emit SignalMousePressed(value);
}

void ProgressSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  emit SignalMouseRelessed();
}
