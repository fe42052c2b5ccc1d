// A table header with a check box drawn in its first section.
#pragma once
#include <QHeaderView>

class CheckedHeader : public QHeaderView {
  Q_OBJECT
 public:
  CheckedHeader(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~CheckedHeader() override;

  // Both act only while the header is enabled.
  void SetChecked(bool checked);
  void SetCheckedNoSignal(bool checked);

 signals:
  void toggled(bool checked);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  bool m_bChecked = false;
};
