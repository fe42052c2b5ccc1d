// A clickable section header of the operating panel.
#pragma once
#include <QWidget>

class Headline : public QWidget {
  Q_OBJECT

 public:
  explicit Headline(QWidget* parent = nullptr);

 signals:
  void SignalMousePressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};
