/*
 * Turns mouse and wheel input into signals and paints the label black. Press and move events emit
 * a pointer to m_ptCursor, which the next such event overwrites, so a receiver that needs the
 * point later must copy it.
 */
#include "ViewLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

ViewLabel::ViewLabel(QWidget* parent) : QLabel(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ViewLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_ptCursor = event->localPos();
    emit SignalMousePressEv(&m_ptCursor);
  }
  update();
}

void ViewLabel::mouseMoveEvent(QMouseEvent* event) {
  m_ptCursor = event->localPos();
  emit SignalMouseMoveEv(&m_ptCursor);
}

void ViewLabel::mouseReleaseEvent(QMouseEvent*) { emit SignalMouseReleaseEv(); }

void ViewLabel::mouseDoubleClickEvent(QMouseEvent*) { emit SignalDoubleClick(); }

void ViewLabel::wheelEvent(QWheelEvent* event) { emit SignalWheelEv(event->angleDelta().y()); }

// Calls QWidget's handler instead of QLabel's, so no label text or pixmap is drawn over the black.
void ViewLabel::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
  }
  QWidget::paintEvent(event);
}
