// The drawing surface of one view cell: the engine draws the view's picture
// into its native window; Qt only ever paints it black.
#pragma once
#include <QLabel>
#include <QPointF>

class ViewLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ViewLabel(QWidget* parent = nullptr);

 signals:
  void SignalMouseMoveEv(QPointF* point);
  void SignalMousePressEv(QPointF* point);
  void SignalDoubleClick();
  void SignalMouseReleaseEv();
  void SignalWheelEv(int nDelza);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The last reported mouse position, in the label's pixels.
  QPointF m_ptCursor;
};
