// A slider whose handle jumps to the pressed position at once.
#pragma once
#include <QSlider>

class ProgressSlider : public QSlider {
  Q_OBJECT

 public:
  explicit ProgressSlider(QWidget* parent = nullptr);

 signals:
  void SignalMousePressed(int nValue);
  void SignalMouseRelessed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
