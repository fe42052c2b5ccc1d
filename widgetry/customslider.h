// Horizontal slider that jumps to where it is clicked or dragged.
#pragma once
#include <QSlider>

#include "widgetry_export.h"

class WIDGETRY_EXPORT CCustomSlider : public QSlider {
  Q_OBJECT
 public:
  explicit CCustomSlider(QWidget* parent = nullptr);
  ~CCustomSlider() override;

 signals:
  void Sig_ChangeValue(int nPos);
  void Sig_MousePress();
  void Sig_MouseRelease();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool ChangeValue(int value);
  // The value under x; false for a slider without width.
  bool ValueAt(int x, int& value) const;
};
