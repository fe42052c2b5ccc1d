/*
 * Replaces QSlider's mouse handling: moves and releases turn the pointer's x into a value, which
 * ChangeValue sets and signals, while a press is only announced.
 */
#include "customslider.h"

#include <QMouseEvent>

CCustomSlider::CCustomSlider(QWidget* parent) : QSlider(parent) {
  setOrientation(Qt::Horizontal);
  setFocusPolicy(Qt::NoFocus);
}

CCustomSlider::~CCustomSlider() = default;

bool CCustomSlider::ChangeValue(int value) {
  if (value < 0) return false;
  setValue(value);
  emit Sig_ChangeValue(value);
  return true;
}

bool CCustomSlider::ValueAt(int x, int& value) const {
  const int w = width();
  if (w <= 0) return false;
  // Multiplied in 64 bits so that large ranges can't overflow. Width 200, range 0 to 100 and x 50
  // give 25.
  const qint64 v = static_cast<qint64>(x) * (maximum() - minimum()) / w;
  value = static_cast<int>(qBound<qint64>(INT_MIN, v, INT_MAX));
  return true;
}

void CCustomSlider::mousePressEvent(QMouseEvent*) { emit Sig_MousePress(); }

void CCustomSlider::mouseMoveEvent(QMouseEvent* event) {
  int value = 0;
  if (ValueAt(event->pos().x(), value)) ChangeValue(value);
}

void CCustomSlider::mouseReleaseEvent(QMouseEvent* event) {
  int value = 0;
  if (ValueAt(event->pos().x(), value)) ChangeValue(value);
  emit Sig_MouseRelease();
}
